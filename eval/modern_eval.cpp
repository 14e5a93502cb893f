// The modern evaluation: material and square tables for every piece, mobility, king
// safety, pawn structure with passed pawns, bishop pair, open files, outposts, threats
// and a tempo, each term a count times a {middlegame, endgame} weight, blended by the
// phase. One body serves the search, which adds the weights as it goes, and the tuner,
// which also wants each term's count: a template parameter picks which. The terms that
// depend on the pawns alone are kept in a small cache per thread.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "eval/eval.h"
#include "eval/modern_weights.h"
#include "movegen/movegen.h"

namespace {

// The groups follow one another without a gap and cover the table.
constexpr bool Groups_cover_table() {
  int next = 0;
  for (const T_Term_group& group : modern_term_groups) {
    if (group.first != next) return false;
    next += group.count;
  }
  return next == modern_term_count;
}
static_assert(Groups_cover_table());
static_assert(std::size(modern_weights) == modern_term_count, "eval/modern_weights.h: one pair per term");

constexpr u64 file_a_set = 0x0101010101010101ULL;
constexpr u64 not_file_a = ~file_a_set;
constexpr u64 not_file_h = ~(file_a_set << 7);

// Colour index 1 for white, 0 for black, as in the rest of the engine.
struct T_Masks {
  u64 ahead[2][8];         // the ranks beyond a rank, seen from the colour
  u64 front[2][64];        // the squares ahead on the square's own file
  u64 passed_span[2][64];  // ahead on its own and both neighbouring files
  u64 attack_span[2][64];  // ahead on the neighbouring files
  u64 adjacent[8];         // the neighbouring files of a file
};
constexpr T_Masks Make_masks() {
  T_Masks t{};
  for (int rank = 0; rank < 8; ++rank) {
    t.ahead[1][rank] = rank == 7 ? 0 : ~u64{0} << (8 * (rank + 1));
    t.ahead[0][rank] = (u64{1} << (8 * rank)) - 1;
  }
  for (int file = 0; file < 8; ++file)
    t.adjacent[file] = (file > 0 ? file_a_set << (file - 1) : 0) | (file < 7 ? file_a_set << (file + 1) : 0);
  for (int colour = 0; colour < 2; ++colour)
    for (int s = 0; s < 64; ++s) {
      const u64 ahead = t.ahead[colour][s / 8];
      t.front[colour][s] = ahead & (file_a_set << (s % 8));
      t.attack_span[colour][s] = ahead & t.adjacent[s % 8];
      t.passed_span[colour][s] = t.front[colour][s] | t.attack_span[colour][s];
    }
  return t;
}
constexpr T_Masks masks = Make_masks();
static_assert(masks.front[1][12] == 0x1010101010100000ULL && masks.front[0][52] == 0x0000101010101010ULL);
static_assert(masks.attack_span[1][8] == 0x0202020202020000ULL && masks.passed_span[0][63] == 0x00C0C0C0C0C0C0C0ULL);

template <bool white>
constexpr int Relative_rank(int s) {
  return white ? s / 8 : 7 - s / 8;
}
template <bool white>
constexpr int Relative_square(int s) {
  return white ? s : s ^ 56;
}
template <bool white>
constexpr u64 Pawn_attacks(u64 pawns) {
  return white ? ((pawns << 7) & not_file_h) | ((pawns << 9) & not_file_a)
               : ((pawns >> 9) & not_file_h) | ((pawns >> 7) & not_file_a);
}
constexpr int Distance(int a, int b) { return std::max(std::abs(a % 8 - b % 8), std::abs(a / 8 - b / 8)); }

// The sums the terms go into. Every term adds its weight times its count, white's
// positive and black's negative; the traced instance also counts.
template <bool traced>
struct T_Sums {
  i32 middle = 0;
  i32 end = 0;
  T_Modern_trace* trace = nullptr;
  template <bool white>
  void Add(int term, int count = 1) {
    const int n = white ? count : -count;
    if constexpr (traced) trace->count[term] = static_cast<i16>(trace->count[term] + n);
    middle += n * modern_weights[term].middle;
    end += n * modern_weights[term].end;
  }
};

// What one side's pieces reach, gathered while its pieces are counted.
struct T_Side_info {
  u64 pawn_attacks = 0;
  u64 attacks = 0;  // pawns, pieces and king
  u64 minor_attacks = 0;
  u64 rook_attacks = 0;
  u64 zone = 0;  // the side's king and the squares around it
  int zone_attackers = 0;  // enemy pieces that reach the zone
};

// ---- Pawns ----
// Material, squares, passed, isolated, doubled, backward and connected pawns of one
// side; returns its passed pawns.
template <bool white, bool traced>
u64 Add_pawns(u64 own, u64 enemy, T_Sums<traced>& sums) {
  constexpr int c = white ? 1 : 0;
  const u64 own_attacks = Pawn_attacks<white>(own), enemy_attacks = Pawn_attacks<!white>(enemy);
  u64 passed = 0;
  sums.template Add<white>(term_material, std::popcount(own));
  for (u64 set = own; set; set &= set - 1) {
    const int s = std::countr_zero(set), file = s % 8, rank = Relative_rank<white>(s);
    const u64 bit = u64{1} << s, adjacent = own & masks.adjacent[file];
    sums.template Add<white>(term_square + Relative_square<white>(s));
    if (!(masks.passed_span[c][s] & enemy) && !(masks.front[c][s] & own)) {
      passed |= bit;
      sums.template Add<white>(term_passed + rank);
    }
    if (!adjacent) {
      sums.template Add<white>(term_isolated);
    } else if (!(adjacent & ~masks.ahead[c][s / 8]) && (enemy_attacks & (white ? bit << 8 : bit >> 8))) {
      // Every neighbour has gone past it and an enemy pawn guards the square ahead.
      sums.template Add<white>(term_backward);
    }
    if (masks.front[c][s] & own) sums.template Add<white>(term_doubled);
    if ((adjacent & (u64{0xFF} << (s & 56))) || (own_attacks & bit)) sums.template Add<white>(term_connected + rank);
  }
  return passed;
}

// The cache: an entry holds the pawn sets it was computed for, so a hit is exact. A
// zeroed entry stands for a position without pawns, whose sums and passed sets are
// indeed all zero.
struct T_Pawn_entry {
  u64 white_pawns;
  u64 black_pawns;
  u64 passed[2];
  i32 middle;
  i32 end;
};
constexpr int pawn_cache_bits = 12;
thread_local T_Pawn_entry pawn_cache[1 << pawn_cache_bits];

template <bool traced>
void Pawn_terms(const T_Bitboard& b, T_Sums<traced>& sums, u64 passed[2]) {
  const u64 white_pawns = b.white_piece[kind_pawn], black_pawns = b.black_piece[kind_pawn];
  if constexpr (traced) {
    passed[1] = Add_pawns<true>(white_pawns, black_pawns, sums);
    passed[0] = Add_pawns<false>(black_pawns, white_pawns, sums);
  } else {
    const u64 mix = (white_pawns ^ (black_pawns * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL;
    T_Pawn_entry& entry = pawn_cache[mix >> (64 - pawn_cache_bits)];
    if (entry.white_pawns != white_pawns || entry.black_pawns != black_pawns) {
      T_Sums<false> pawns;
      entry.passed[1] = Add_pawns<true>(white_pawns, black_pawns, pawns);
      entry.passed[0] = Add_pawns<false>(black_pawns, white_pawns, pawns);
      entry.middle = pawns.middle;
      entry.end = pawns.end;
      entry.white_pawns = white_pawns;
      entry.black_pawns = black_pawns;
    }
    sums.middle += entry.middle;
    sums.end += entry.end;
    passed[0] = entry.passed[0];
    passed[1] = entry.passed[1];
  }
}

// ---- Pieces ----
// Material, squares, mobility, attacks on the enemy king's zone, open files, outposts
// and the bishop pair of one side; fills in what its pieces reach.
template <bool white, bool traced>
void Add_pieces(const T_Bitboard& b, T_Sums<traced>& sums, T_Side_info& own, T_Side_info& enemy) {
  constexpr int c = white ? 1 : 0;
  const u64* mine = white ? b.white_piece : b.black_piece;
  const u64* theirs = white ? b.black_piece : b.white_piece;
  const u64 own_all = white ? b.all_white_piece : b.all_black_piece;
  const u64 occupied = b.all_piece, pawns = mine[kind_pawn] | theirs[kind_pawn];
  const u64 area = ~own_all & ~enemy.pawn_attacks;
  constexpr int mobility_term[6] = {0, 0, term_mobility_knight, term_mobility_bishop, term_mobility_rook,
                                    term_mobility_queen};
  for (int kind = kind_knight; kind <= kind_queen; ++kind) {
    sums.template Add<white>(term_material + kind - 1, std::popcount(mine[kind]));
    for (u64 set = mine[kind]; set; set &= set - 1) {
      const int s = std::countr_zero(set);
      sums.template Add<white>(term_square + (kind - 1) * 64 + Relative_square<white>(s));
      u64 reach;
      switch (kind) {
        case kind_knight: reach = knight_attack[s]; break;
        case kind_bishop: reach = Bishop_attacks(s, occupied); break;
        case kind_rook: reach = Rook_attacks(s, occupied); break;
        default: reach = Bishop_attacks(s, occupied) | Rook_attacks(s, occupied); break;
      }
      own.attacks |= reach;
      if (kind <= kind_bishop) own.minor_attacks |= reach;
      if (kind == kind_rook) own.rook_attacks |= reach;
      sums.template Add<white>(mobility_term[kind] + std::popcount(reach & area));
      if (const u64 zone = reach & enemy.zone) {
        sums.template Add<white>(term_king_zone + kind - kind_knight, std::popcount(zone));
        ++enemy.zone_attackers;
      }
      if (kind >= kind_rook) {
        const u64 file = file_a_set << (s % 8);
        if (!(file & pawns))
          sums.template Add<white>(kind == kind_rook ? term_rook_open : term_queen_open);
        else if (!(file & mine[kind_pawn]))
          sums.template Add<white>(kind == kind_rook ? term_rook_half_open : term_queen_half_open);
      } else if (Relative_rank<white>(s) >= 3 && Relative_rank<white>(s) <= 5 &&
                 (own.pawn_attacks & (u64{1} << s)) && !(masks.attack_span[c][s] & theirs[kind_pawn])) {
        sums.template Add<white>(kind == kind_knight ? term_outpost_knight : term_outpost_bishop);
      }
    }
  }
  if (std::popcount(mine[kind_bishop]) >= 2) sums.template Add<white>(term_bishop_pair);
  if (const u64 king = mine[kind_king]) {
    const int s = std::countr_zero(king);
    sums.template Add<white>(term_square + 5 * 64 + Relative_square<white>(s));
    own.attacks |= king_attack[s];
  }
}

// The king's shelter: own pawns ahead on its file and the two beside, enemy pawns
// coming up those files, a file without pawns; and how many enemy pieces reach its zone
// (a term of the attacking side).
template <bool white, bool traced>
void Add_king(const T_Bitboard& b, T_Sums<traced>& sums, const T_Side_info& own) {
  constexpr int c = white ? 1 : 0;
  const u64* mine = white ? b.white_piece : b.black_piece;
  const u64* theirs = white ? b.black_piece : b.white_piece;
  if (!mine[kind_king]) return;
  const int king = std::countr_zero(mine[kind_king]), king_file = king % 8, king_rank = Relative_rank<white>(king);
  const u64 ahead = masks.ahead[c][king / 8];
  for (int file = std::max(0, king_file - 1); file <= std::min(7, king_file + 1); ++file) {
    const u64 line = (file_a_set << file) & ahead;
    // The nearest pawn ahead: the lowest square for white, the highest for black.
    const auto nearest = [](u64 set) { return white ? std::countr_zero(set) : 63 - std::countl_zero(set); };
    const u64 shield = line & mine[kind_pawn];
    const int shield_gap = shield ? Relative_rank<white>(nearest(shield)) - king_rank : 0;
    if (shield_gap == 1 || shield_gap == 2)
      sums.template Add<white>(term_shield + shield_gap - 1);
    else
      sums.template Add<white>(term_shield_missing);
    if (const u64 storm = line & theirs[kind_pawn]) {
      const int gap = Relative_rank<white>(nearest(storm)) - king_rank;
      if (gap <= 4) sums.template Add<white>(term_storm + gap - 1);
    }
  }
  if (!((file_a_set << king_file) & (mine[kind_pawn] | theirs[kind_pawn]))) sums.template Add<white>(term_king_open_file);
  if (own.zone_attackers) sums.template Add<!white>(term_king_attackers + std::min(own.zone_attackers, 7));
}

// Passed pawns beyond their structure: a free path, and the kings' distances to the
// square ahead.
template <bool white, bool traced>
void Add_passed(const T_Bitboard& b, T_Sums<traced>& sums, u64 passed) {
  constexpr int c = white ? 1 : 0;
  const u64 own_king = (white ? b.white_piece : b.black_piece)[kind_king];
  const u64 enemy_king = (white ? b.black_piece : b.white_piece)[kind_king];
  for (; passed; passed &= passed - 1) {
    const int s = std::countr_zero(passed), rank = Relative_rank<white>(s), ahead = white ? s + 8 : s - 8;
    if (!(masks.front[c][s] & b.all_piece)) sums.template Add<white>(term_passed_free + rank);
    if (own_king) sums.template Add<white>(term_passed_own_king + rank, Distance(std::countr_zero(own_king), ahead));
    if (enemy_king)
      sums.template Add<white>(term_passed_enemy_king + rank, Distance(std::countr_zero(enemy_king), ahead));
  }
}

// Enemy pieces under attack by lesser ones, or attacked and not defended at all.
template <bool white, bool traced>
void Add_threats(const T_Bitboard& b, T_Sums<traced>& sums, const T_Side_info& own, const T_Side_info& enemy) {
  const u64* theirs = white ? b.black_piece : b.white_piece;
  for (int kind = kind_knight; kind <= kind_queen; ++kind)
    sums.template Add<white>(term_pawn_threat + kind - kind_knight, std::popcount(own.pawn_attacks & theirs[kind]));
  sums.template Add<white>(term_minor_threat, std::popcount(own.minor_attacks & theirs[kind_rook]));
  sums.template Add<white>(term_minor_threat + 1, std::popcount(own.minor_attacks & theirs[kind_queen]));
  sums.template Add<white>(term_rook_threat, std::popcount(own.rook_attacks & theirs[kind_queen]));
  const u64 pieces = theirs[kind_knight] | theirs[kind_bishop] | theirs[kind_rook] | theirs[kind_queen];
  sums.template Add<white>(term_hanging, std::popcount(pieces & own.attacks & ~enemy.attacks));
}

template <bool traced>
i32 Evaluate_white_view(const T_Bitboard& b, T_Modern_trace* trace) {
  T_Sums<traced> sums;
  sums.trace = trace;
  u64 passed[2];
  Pawn_terms(b, sums, passed);

  T_Side_info white_side, black_side;
  white_side.pawn_attacks = white_side.attacks = Pawn_attacks<true>(b.white_piece[kind_pawn]);
  black_side.pawn_attacks = black_side.attacks = Pawn_attacks<false>(b.black_piece[kind_pawn]);
  if (const u64 king = b.white_piece[kind_king]) white_side.zone = king | king_attack[std::countr_zero(king)];
  if (const u64 king = b.black_piece[kind_king]) black_side.zone = king | king_attack[std::countr_zero(king)];
  Add_pieces<true>(b, sums, white_side, black_side);
  Add_pieces<false>(b, sums, black_side, white_side);
  Add_king<true>(b, sums, white_side);
  Add_king<false>(b, sums, black_side);
  Add_passed<true>(b, sums, passed[1]);
  Add_passed<false>(b, sums, passed[0]);
  Add_threats<true>(b, sums, white_side, black_side);
  Add_threats<false>(b, sums, black_side, white_side);
  if (b.colour_move)
    sums.template Add<true>(term_tempo);
  else
    sums.template Add<false>(term_tempo);

  const int minors = std::popcount(b.white_piece[kind_knight] | b.white_piece[kind_bishop] |
                                   b.black_piece[kind_knight] | b.black_piece[kind_bishop]);
  const int rooks = std::popcount(b.white_piece[kind_rook] | b.black_piece[kind_rook]);
  const int queens = std::popcount(b.white_piece[kind_queen] | b.black_piece[kind_queen]);
  const int phase = std::min(minors + 2 * rooks + 4 * queens, modern_phase_full);
  if constexpr (traced) trace->phase = phase;
  return Modern_taper(sums.middle, sums.end, phase);
}

}  // namespace

i32 Modern_evaluate(const T_Bitboard& b) {
  const i32 white_view = Evaluate_white_view<false>(b, nullptr);
  return b.colour_move ? white_view : -white_view;
}

i32 Modern_evaluate_traced(const T_Bitboard& b, T_Modern_trace& trace) {
  trace = T_Modern_trace{};
  return Evaluate_white_view<true>(b, &trace);
}
