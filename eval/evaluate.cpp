// King safety (shield or centralisation), pawn structure, rook file mobility and
// minor-piece placement. Each side's king and pawns switch to their endgame rules
// when the opponent's pieces other than pawns and king are worth 1800 or less.
// Both phase sums and the knight and bishop placement sum are kept in the record by
// make and unmake, and read here as they stand.
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"

namespace {

using Board_table = signed char[64];

// Tables read rank 1 first, file a to h in each row.
constexpr Board_table pst_king_middle = {
    30,  30,  30,  -10, 0,   -10, 30,  30,   //
    -5,  -5,  -5,  -10, -10, -10, -5,  -5,   //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -5,  -5,  -5,  -10, -10, -10, -5,  -5,   //
    30,  30,  30,  -10, 0,   -10, 30,  30,
};
constexpr Board_table pst_king_end = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 5, 10, 10, 10, 10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 10, 10, 10, 5, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};
constexpr Board_table pst_pawn_middle = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  21, 21, 0,  0,  0,   //
    0,  0,  0,  25, 25, 0,  0,  0,   //
    0,  0,  5,  25, 25, 5,  0,  0,   //
    0,  0,  5,  30, 30, 5,  0,  0,   //
    30, 30, 30, 35, 35, 30, 30, 30,  //
    0,  0,  0,  0,  0,  0,  0,  0,
};
// The pawn endgame table and the passed bonus have one value per rank.
constexpr signed char pst_pawn_end_rank[8] = {0, 0, 10, 20, 30, 40, 50, 0};
constexpr short passed_pawn_bonus_rank[8] = {0, 0, 20, 30, 50, 70, 150, 0};

// A table of small non-negative values split into bit planes: the sum of the table
// over a set of squares is then a handful of popcounts instead of a walk. Values that
// are all multiples of a unit are split in units, which leaves fewer planes; a plane
// with no square costs nothing once the table is known at compile time.
struct Planes {
  u64 plane[7];
  int unit;
};
template <typename Value>
constexpr Planes Split(const Value* table, int unit = 1) {
  Planes planes{};
  planes.unit = unit;
  for (int s = 0; s < 64; ++s)
    for (int bit = 0; bit < 7; ++bit)
      if ((table[s] / unit) & (1 << bit)) planes.plane[bit] |= u64{1} << s;
  return planes;
}
constexpr int Table_sum(const Planes& planes, u64 set) {
  int sum = 0;
  for (int bit = 0; bit < 7; ++bit) sum += std::popcount(set & planes.plane[bit]) << bit;
  return planes.unit * sum;
}
template <typename Value>
constexpr bool Splits_exactly(const Value* table, int unit) {
  for (int s = 0; s < 64; ++s)
    if (table[s] < 0 || table[s] % unit != 0 || table[s] / unit >= 128) return false;
  return true;
}
template <typename Value>
using Square_values = std::array<Value, 64>;
template <typename Value>
constexpr Square_values<Value> Rank_table(const Value* by_rank) {
  Square_values<Value> t{};
  for (int s = 0; s < 64; ++s) t[s] = by_rank[s / 8];
  return t;
}
template <typename Value>
constexpr Square_values<Value> Turned(const Value* table) {
  Square_values<Value> t{};
  for (int s = 0; s < 64; ++s) t[s] = table[63 - s];
  return t;
}

constexpr int middlegame_threshold = 1800;
// A side plays the middlegame while the opponent's phase sum is above the threshold.
// Read from the packed sums without taking them apart: the placement part in the low
// half never carries into the phase part, so the phase part is above the threshold
// exactly when the whole word reaches the next phase unit past it.
constexpr bool Middle_against(u64 opponent_sums) {
  return opponent_sums >= u64{middlegame_threshold + 1} << 32;
}
static_assert(Middle_against((u64{1801} << 32)) && !Middle_against((u64{1800} << 32) | 0xFFFFFFFFu) &&
              Middle_against(u64{2000} << 32) && !Middle_against(u64{1600} << 32 | 40));
constexpr int shield_gap = 20;
constexpr int free_file_bonus = 20;
constexpr int free_side_bonus = 10;
constexpr int doubled_pawn_penalty = 20;

constexpr u64 file_a = 0x0101010101010101ULL;

// The king term of one colour, from its own side: in the middlegame the table value
// less 20 for each of the three squares in front of the king (k + 7, k + 8, k + 9 for
// white, k - 7, k - 8, k - 9 for black) without an own piece of any kind, a square off
// the board always being a gap; in the endgame the endgame table. Everything that
// depends on the square alone is looked up by it: the shield squares on the board, and
// the table value with all three gaps already taken off, so that the term is that
// value plus 20 for each covered shield square. Each of the three columns is an array
// of its own, read straight by the square.
struct King_table {
  u64 shield[64];
  i32 middle_bare[64];  // the middlegame value with an empty shield
  i32 end[64];
};
constexpr King_table King_squares(int direction) {
  King_table t{};
  for (int k = 0; k < 64; ++k) {
    for (int d = 7; d <= 9; ++d) {
      const int s = k + direction * d;
      if (s >= 0 && s < 64) t.shield[k] |= u64{1} << s;
    }
    t.middle_bare[k] = pst_king_middle[k] - 3 * shield_gap;
    t.end[k] = pst_king_end[k];
  }
  return t;
}
// Both colours' tables in one object: one address serves both king terms.
struct King_tables {
  King_table white, black;
};
constexpr King_tables king_tables = {King_squares(1), King_squares(-1)};
constexpr const King_table& white_king = king_tables.white;
constexpr const King_table& black_king = king_tables.black;
static_assert(white_king.shield[0] == ((u64{1} << 7) | (u64{1} << 8) | (u64{1} << 9)) &&
              white_king.middle_bare[6] == -30 && black_king.shield[62] == (u64{7} << 53) &&
              black_king.shield[60] == (u64{7} << 51) && white_king.shield[60] == 0 && black_king.shield[3] == 0 &&
              white_king.end[27] == 15 && black_king.middle_bare[58] == -30);

// Every square of own_all carries a name: the record keeps the colour's set as the
// union of its kind sets, and the set for kind 0 stays empty.
inline int King_term(const King_table& table, u64 king, bool middle, u64 own_all) {
  const unsigned k = std::countr_zero(king);
  if (!middle) return table.end[k];
  return table.middle_bare[k] + shield_gap * std::popcount(table.shield[k] & own_all);
}

// White's pawn tables, and black's read at 63 - s, as bit planes.
constexpr Square_values<signed char> pst_pawn_end = Rank_table(pst_pawn_end_rank);
constexpr Planes white_pawn_middle = Split(pst_pawn_middle);
constexpr Planes white_pawn_end = Split(pst_pawn_end.data(), 10);
constexpr Planes black_pawn_middle = Split(Turned(pst_pawn_middle).data());
constexpr Planes black_pawn_end = Split(Turned(pst_pawn_end.data()).data(), 10);
// The passed bonus, summed over the passed set in the endgame.
constexpr Square_values<short> passed_pawn_bonus = Rank_table(passed_pawn_bonus_rank);
constexpr Planes white_passed = Split(passed_pawn_bonus.data(), 10);
constexpr Planes black_passed = Split(Turned(passed_pawn_bonus.data()).data(), 10);
static_assert(Splits_exactly(pst_pawn_middle, 1) && Splits_exactly(pst_pawn_end.data(), 10) &&
              Splits_exactly(passed_pawn_bonus.data(), 10));
static_assert(Table_sum(white_passed, u64{1} << 48 | u64{1} << 16) == 170 &&
              Table_sum(black_passed, u64{1} << 8 | u64{1} << 32) == 150 + 30);
static_assert(Table_sum(white_pawn_end, ~u64{0}) == 8 * 150 && Table_sum(black_pawn_end, u64{1} << 8) == 50 &&
              Table_sum(white_pawn_middle, u64{1} << 51) == 35 && Table_sum(black_pawn_middle, u64{1} << 12) == 35);

inline int Eval_king(const T_Bitboard& b, bool white_middle, bool black_middle) {
  int score = 0;
  if (const u64 king = b.white_piece[kind_king]) score += King_term(white_king, king, white_middle, b.all_white_piece);
  if (const u64 king = b.black_piece[kind_king]) score -= King_term(black_king, king, black_middle, b.all_black_piece);
  return score;
}

constexpr u64 file_h = file_a << 7;

// Every square below (above) a square of the set, on its file.
constexpr u64 Fill_down(u64 set) {
  set |= set >> 8;
  set |= set >> 16;
  return set | set >> 32;
}
constexpr u64 Fill_up(u64 set) {
  set |= set << 8;
  set |= set << 16;
  return set | set << 32;
}

// The highest pawn of every file that holds two or more: one per doubled file.
constexpr int Doubled_files(u64 pawns) { return std::popcount(pawns & Fill_up(pawns << 8) & ~Fill_down(pawns >> 8)); }

// Free-file terms of one side's pawns, given the squares that have an enemy pawn
// ahead on their own file: 20 for a pawn with no enemy pawn ahead, 10 for each
// neighbouring file without one (from the next rank on), and the passed set: the
// pawns whose two sides are free, an edge counting as a free side.
struct Free_files {
  int score;
  u64 passed;
};
constexpr Free_files Free_file_terms(u64 pawns, u64 enemy_ahead) {
  const u64 free = pawns & ~enemy_ahead;
  const u64 right = free & ~file_h & ~(enemy_ahead >> 1);
  const u64 left = free & ~file_a & ~(enemy_ahead << 1);
  return {free_file_bonus * std::popcount(free) + free_side_bonus * (std::popcount(right) + std::popcount(left)),
          (right & left) | (right & file_a) | (left & file_h)};
}

// The pawn terms depend only on the two pawn sets and the two phases.
constexpr int Pawn_structure(u64 white_pawns, u64 black_pawns, bool white_middle, bool black_middle) {
  int score = 0;
  // Each table summed with its own planes, known at compile time.
  score += white_middle ? Table_sum(white_pawn_middle, white_pawns) : Table_sum(white_pawn_end, white_pawns);
  score -= black_middle ? Table_sum(black_pawn_middle, black_pawns) : Table_sum(black_pawn_end, black_pawns);

  const Free_files white = Free_file_terms(white_pawns, Fill_down(black_pawns >> 8));
  score += white.score;
  if (!white_middle) score += Table_sum(white_passed, white.passed);
  const Free_files black = Free_file_terms(black_pawns, Fill_up(white_pawns << 8));
  score -= black.score;
  if (!black_middle) score -= Table_sum(black_passed, black.passed);

  score -= doubled_pawn_penalty * Doubled_files(white_pawns);
  score += doubled_pawn_penalty * Doubled_files(black_pawns);
  return score;
}

constexpr bool Pawn_structure_is_zero_without_pawns() {
  return Pawn_structure(0, 0, false, false) == 0 && Pawn_structure(0, 0, true, false) == 0 &&
         Pawn_structure(0, 0, false, true) == 0 && Pawn_structure(0, 0, true, true) == 0;
}

// The pawn structure changes far less often than the pieces, so its score is kept in
// a small direct-mapped cache. An entry holds the full pawn sets it was computed for,
// and the phases are folded into the slot: the slot is the hash of the pawn sets
// (one multiply of white's set plus black's moved three squares, a single address
// step) exclusive-or the two phase bits, so the same pawn sets with other phases land
// elsewhere, and an entry whose pawn sets match was computed for the phases of its
// slot. A hit is always the exact value. An untouched entry stands for no pawns at
// all, whose score is 0 in every phase. Each searching thread has its own cache, so
// an entry is never half written by another: the main thread's search (the plain
// Evaluate) a plain array, reached at a fixed address, each helper thread one of its
// own.
struct T_Pawn_entry {
  u64 white_pawns;
  u64 black_pawns;
  i32 score;
};
constexpr int pawn_cache_bits = 12;
T_Pawn_entry pawn_cache[1 << pawn_cache_bits];
thread_local T_Pawn_entry helper_pawn_cache[1 << pawn_cache_bits];
static_assert(Pawn_structure_is_zero_without_pawns());

// A miss is filled out of line, and takes the rest of the evaluation along so that
// Evaluate hands over to it with a jump: the hit, by far the common case, then runs
// without the registers and stack the structure count needs, and keeps nothing of its
// own across a call.
[[gnu::noinline]] int Pawn_cache_fill(T_Pawn_entry& entry, u64 white_pawns, u64 black_pawns, bool white_middle,
                                      bool black_middle, int rest) {
  entry.white_pawns = white_pawns;
  entry.black_pawns = black_pawns;
  entry.score = Pawn_structure(white_pawns, black_pawns, white_middle, black_middle);
  return rest + entry.score;
}

// The pawn score plus rest.
inline int Eval_pawns(T_Pawn_entry* cache, const T_Bitboard& b, bool white_middle, bool black_middle, int rest) {
  const u64 white_pawns = b.white_piece[kind_pawn], black_pawns = b.black_piece[kind_pawn];
  const u64 mix = (white_pawns + (black_pawns << 3)) * 0x9E3779B97F4A7C15ULL;
  const u64 slot = (mix >> (64 - pawn_cache_bits)) ^ (white_middle ? 1 : 0) ^ (black_middle ? 2 : 0);
  T_Pawn_entry& entry = cache[slot];
  if (entry.white_pawns != white_pawns || entry.black_pawns != black_pawns)
    return Pawn_cache_fill(entry, white_pawns, black_pawns, white_middle, black_middle, rest);
  return rest + entry.score;
}

// The squares above and below each square of the set, up to and including the first
// occupied one: the upper and lower halves of the file attacks of rooks on those
// squares, filled for all of them at once. Sets is a bit set or a pair of them. The
// runs of two and four empty squares are found once, as the squares that top no such
// run; the squares that bottom none are those sets moved down. They are held as the
// squares a run cannot pass, so that every step masks with an and-not of a set at
// hand.
template <typename Sets>
struct Reaches {
  Sets up, down;
};
template <typename Sets>
constexpr Reaches<Sets> File_reaches(Sets rooks, Sets occupied) {
  const Sets no_run_2 = occupied | (occupied << 8), no_run_4 = no_run_2 | (no_run_2 << 16);
  Sets up = rooks, down = rooks;
  up |= (up << 8) & ~occupied;
  down |= (down >> 8) & ~occupied;
  up |= (up << 16) & ~no_run_2;
  down |= (down >> 16) & ~(no_run_2 >> 8);
  up |= (up << 32) & ~no_run_4;
  down |= (down >> 32) & ~(no_run_4 >> 24);
  return {up << 8, down >> 8};
}
constexpr bool Reach_is_file_attack(int s, u64 occupied) {
  const u64 rook = u64{1} << s;
  const Reaches<u64> reach = File_reaches(rook, occupied | rook);
  return (reach.up | reach.down) == File_attacks(s, occupied | rook) && (reach.up & reach.down) == 0;
}
static_assert(Reach_is_file_attack(0, 0) && Reach_is_file_attack(63, 0) && Reach_is_file_attack(27, 0) &&
              Reach_is_file_attack(27, (u64{1} << 11) | (u64{1} << 51)) && Reach_is_file_attack(3, ~u64{0} << 4) &&
              Reach_is_file_attack(60, u64{1} << 4) && Reach_is_file_attack(35, (u64{1} << 3) | (u64{1} << 59)) &&
              Reach_is_file_attack(12, u64{1} << 44) && Reach_is_file_attack(52, u64{1} << 20));

// White's and black's sets side by side, worked on together.
using Set_pair = u64 __attribute__((vector_size(16)));

// The sum of Rook_file_mobility over white's rooks less that over black's. Rooks
// sharing a file do not share a reach: the upward reach of the lower one ends at or
// below the upper one, and downwards alike, so one count over the joint reaches is
// the sum of the counts.
inline int Rook_mobility(const T_Bitboard& b) {
  // The rook sets come from two 16-byte reads, white's rooks and queens and black's
  // bishops and rooks, merged in a register: built from two 8-byte stores instead, the
  // pair would be read back through memory the stores have not yet reached.
  Set_pair white_rooks_queens, black_bishops_rooks;
  std::memcpy(&white_rooks_queens, &b.white_piece[kind_rook], sizeof(Set_pair));
  std::memcpy(&black_bishops_rooks, &b.black_piece[kind_bishop], sizeof(Set_pair));
  const Set_pair rooks = __builtin_shufflevector(white_rooks_queens, black_bishops_rooks, 0, 3);
  // Both colours' pieces from one 16-byte read. all_piece, read as 16 bytes from the
  // record's start and copied into the other half, fills both halves in two steps;
  // built in scalar registers, or as the union of the pair, it costs more.
  static_assert(offsetof(T_Bitboard, all_white_piece) == offsetof(T_Bitboard, all_piece) + 8 &&
                offsetof(T_Bitboard, all_black_piece) == offsetof(T_Bitboard, all_white_piece) + 8);
  Set_pair own, all_and_white;
  std::memcpy(&own, &b.all_white_piece, sizeof(Set_pair));
  std::memcpy(&all_and_white, &b.all_piece, sizeof(Set_pair));
  const Set_pair occupied = __builtin_shufflevector(all_and_white, all_and_white, 0, 0);
  const Reaches<Set_pair> reach = File_reaches(rooks, occupied);
  const Set_pair up = reach.up & ~own, down = reach.down & ~own;
  return std::popcount(up[0]) + std::popcount(down[0]) - std::popcount(up[1]) - std::popcount(down[1]);
}

inline int Eval_pieces(const T_Bitboard& b) {
  // Knights and bishops, kept by make and unmake.
  return Rook_mobility(b) + Placement_of(b.white_sums) - Placement_of(b.black_sums);
}

}  // namespace

// Empty squares of the file in both directions plus the first enemy piece each way;
// an own piece ends the count without being counted: the rook's file attack set less
// the own pieces.
int Rook_file_mobility(int s, u64 occupied, u64 own) { return std::popcount(File_attacks(s, occupied) & ~own); }

// A call of its own. Inlined into both quiescence twins (four copies) it saves about
// 0.3% of the bench's instructions but adds about as much again in simulated branch
// mispredicts, so the single copy stays.
template <bool any_board>
[[gnu::noinline]] i32 Evaluate(const T_Bitboard& b) {
  const bool white_middle = Middle_against(b.black_sums), black_middle = Middle_against(b.white_sums);
  return Eval_pawns(any_board ? helper_pawn_cache : pawn_cache, b, white_middle, black_middle,
                    Eval_king(b, white_middle, black_middle) + Eval_pieces(b));
}
template i32 Evaluate<false>(const T_Bitboard&);
template i32 Evaluate<true>(const T_Bitboard&);

// The same sums as Evaluate, taken apart; the pawn terms are counted afresh, not read
// from the cache.
T_Eval_terms Evaluate_terms(const T_Bitboard& b) {
  T_Eval_terms terms{};
  terms.white_middle = Middle_against(b.black_sums);
  terms.black_middle = Middle_against(b.white_sums);
  terms.king = Eval_king(b, terms.white_middle, terms.black_middle);
  terms.pawns =
      Pawn_structure(b.white_piece[kind_pawn], b.black_piece[kind_pawn], terms.white_middle, terms.black_middle);
  terms.rook_files = Rook_mobility(b);
  terms.placement = Placement_of(b.white_sums) - Placement_of(b.black_sums);
  return terms;
}
