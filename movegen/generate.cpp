// The four generators. Pieces of one kind go in ascending square order, each piece's
// targets in ascending order, rays in fixed absolute direction orders for both colours.
#include <array>
#include <bit>
#include <cstddef>

#include "movegen/movegen.h"
#include "movegen/ray.h"

namespace {

using Table = tables_detail::Table;

inline void Push(T_List& list, std::size_t& n, i32 move, i32 key) {
  if (n < std::size_t{list_capacity}) {
    list.move[n] = move;
    list.sort[n] = key;
    ++n;
  }
}

// Quiet moves go in through a write position in the move array, up to the list's
// capacity, and leave the sort entry as it was.
struct Quiet_writer {
  i32* at;
  i32* end;  // the list's capacity
};
inline void Push_quiet(Quiet_writer& w, i32 move) {
  if (w.at < w.end) *w.at++ = move;
}

// The slider tables the capture generator reads, copied into one object: one base
// address then serves them all, at fixed offsets, and the generator keeps fewer
// registers busy.
struct Slider_tables {
  Table up, left, down, right;
  Table bishop_lines, up_right, up_left, down_left, down_right;
};
constexpr Slider_tables slider_tables{ray_up,       ray_left,     ray_down,    ray_right,
                                      bishop_lines, ray_up_right, ray_up_left, ray_down_left, ray_down_right};
static_assert(slider_tables.left[27] == ray_left[27] && slider_tables.down_right[56] == ray_down_right[56]);

// At most one capture along a ray: its nearest blocker, when that is an enemy piece.
// With an enemy on the ray the ray holds a blocker, so the scan never meets an empty
// set and needs no test for one. The board's occupied set is read only here, where a
// ray holds an enemy, rather than kept in a register through every piece's walk.
template <Scan scan>
inline void Ray_capture(T_List& list, std::size_t& n, u64 ray, int s, const T_Bitboard& b, u64 enemy,
                        const u8* enemy_name, int piece) {
  if (!(ray & enemy)) return;  // no enemy on the ray: nothing to capture
  const u64 blockers = ray & b.all_piece;
  int t;
  if constexpr (scan == Scan::low)
    t = __builtin_ctzll(blockers);
  else
    t = 63 ^ __builtin_clzll(blockers);
  if (!((enemy >> t) & 1)) return;
  const int captured = enemy_name[t];
  Push(list, n, Move_word(piece, t, s, capture, captured), 10 * captured - piece);
}

inline void Step_captures(T_List& list, std::size_t& n, u64 targets, int s, const u8* enemy_name, int piece) {
  for (; targets; targets &= targets - 1) {
    const int t = std::countr_zero(targets);
    const int captured = enemy_name[t];
    Push(list, n, Move_word(piece, t, s, capture, captured), 10 * captured - piece);
  }
}

// The word of each target is the piece's word for square 0 with the target put in.
inline void Step_quiets(Quiet_writer& w, u64 targets, int s, int piece) {
  const i32 word = Move_word(piece, 0, s, quiet, 0);
  for (; targets; targets &= targets - 1) Push_quiet(w, word | (std::countr_zero(targets) << 18));
}
static_assert((Move_word(kind_queen, 0, 9, quiet, 0) | (63 << 18)) == Move_word(kind_queen, 63, 9, quiet, 0));

// Queen, rook, bishop, knight order within one promotion (type = new kind + base).
inline void Promotions(T_List& list, std::size_t& n, int s, int t, int base, int captured) {
  for (int kind = kind_queen; kind >= kind_knight; --kind)
    Push(list, n, Move_word(kind_pawn, t, s, base + kind, captured), base + kind);
}

// A slider's captures along the rook's rays (up, left, down, right) and along the
// bishop's (up-right, up-left, down-left, down-right). A piece with no enemy anywhere
// on its diagonals has nothing to take there; the rook's lines go without that test,
// which passes too often to pay for itself. A queen takes both parts apart.
inline void Rook_ray_captures(T_List& list, std::size_t& n, int s, const T_Bitboard& b, u64 enemy,
                              const u8* enemy_name, int piece) {
  const Slider_tables& q = slider_tables;
  Ray_capture<Scan::low>(list, n, q.up[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::high>(list, n, q.left[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::high>(list, n, q.down[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::low>(list, n, q.right[s], s, b, enemy, enemy_name, piece);
}
inline void Bishop_ray_captures(T_List& list, std::size_t& n, int s, const T_Bitboard& b, u64 enemy,
                                const u8* enemy_name, int piece) {
  const Slider_tables& q = slider_tables;
  if (!(q.bishop_lines[s] & enemy)) return;
  Ray_capture<Scan::low>(list, n, q.up_right[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::low>(list, n, q.up_left[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::high>(list, n, q.down_left[s], s, b, enemy, enemy_name, piece);
  Ray_capture<Scan::high>(list, n, q.down_right[s], s, b, enemy, enemy_name, piece);
}

// Captures of the sliders, shared by both colours: only the enemy set and names differ.
inline void Slider_captures(T_List& list, std::size_t& n, const T_Bitboard& b, const u64* own, u64 enemy,
                            const u8* enemy_name) {
  for (u64 p = own[kind_bishop]; p; p &= p - 1)
    Bishop_ray_captures(list, n, std::countr_zero(p), b, enemy, enemy_name, kind_bishop);
  for (u64 p = own[kind_rook]; p; p &= p - 1)
    Rook_ray_captures(list, n, std::countr_zero(p), b, enemy, enemy_name, kind_rook);
  for (u64 p = own[kind_queen]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    Rook_ray_captures(list, n, s, b, enemy, enemy_name, kind_queen);
    Bishop_ray_captures(list, n, s, b, enemy, enemy_name, kind_queen);
  }
}

// Quiet moves of queens, rooks, bishops and knights, in that order. A slider's empty
// reach comes whole from the attack tables and is then cut into its rays, each
// written ascending. Rays whose squares all lie above the previous ray's go in one
// walk: down, right and up-right from the same square ascend as they stand.
[[gnu::always_inline]] inline void Piece_quiets(Quiet_writer& w, const T_Bitboard& b, const u64* own) {
  const u64 occupied = b.all_piece, empty = ~occupied;
  for (u64 p = own[kind_queen]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    const u64 reach = (Rook_attacks(s, occupied) | Bishop_attacks(s, occupied)) & empty;
    Step_quiets(w, reach & ray_up[s], s, kind_queen);
    Step_quiets(w, reach & ray_left[s], s, kind_queen);
    Step_quiets(w, reach & (ray_down[s] | ray_right[s] | ray_up_right[s]), s, kind_queen);
    Step_quiets(w, reach & ray_up_left[s], s, kind_queen);
    Step_quiets(w, reach & ray_down_left[s], s, kind_queen);
    Step_quiets(w, reach & ray_down_right[s], s, kind_queen);
  }
  for (u64 p = own[kind_rook]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    const u64 reach = Rook_attacks(s, occupied) & empty;
    Step_quiets(w, reach & ray_up[s], s, kind_rook);
    Step_quiets(w, reach & ray_left[s], s, kind_rook);
    Step_quiets(w, reach & (ray_down[s] | ray_right[s]), s, kind_rook);
  }
  for (u64 p = own[kind_bishop]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    const u64 reach = Bishop_attacks(s, occupied) & empty;
    Step_quiets(w, reach & ray_up_right[s], s, kind_bishop);
    Step_quiets(w, reach & ray_up_left[s], s, kind_bishop);
    Step_quiets(w, reach & ray_down_left[s], s, kind_bishop);
    Step_quiets(w, reach & ray_down_right[s], s, kind_bishop);
  }
  for (u64 p = own[kind_knight]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    Step_quiets(w, knight_attack[s] & empty, s, kind_knight);
  }
}

constexpr u64 rank_1 = 0x00000000000000FFULL, rank_2 = rank_1 << 8, rank_7 = rank_1 << 48, rank_8 = rank_1 << 56;
constexpr u64 ranks_3_to_6 = 0x0000FFFFFFFF0000ULL;

// The pawn steps a colour can write, numbered in the order it writes them: pawns by
// ascending square, and on the rank of the double step each pawn's two steps side by
// side, in the pawn's own order (white single first, black double first). A set of
// these numbers, walked upwards, writes the steps in one loop.
//   white: 0-7 rank 1, 8-23 rank 2 (two per pawn), 24-55 ranks 3 to 6
//   black: 0-31 ranks 3 to 6, 32-47 rank 7 (two per pawn), 48-55 rank 8
using Pawn_step_words = std::array<i32, 56>;
constexpr Pawn_step_words White_pawn_step_words() {
  Pawn_step_words w{};
  for (int s = 0; s < 8; ++s) w[s] = Move_word(kind_pawn, s + 8, s, quiet, 0);
  for (int f = 0; f < 8; ++f) {
    w[8 + 2 * f] = Move_word(kind_pawn, 16 + f, 8 + f, quiet, 0);
    w[9 + 2 * f] = Move_word(kind_pawn, 24 + f, 8 + f, quiet, 0);
  }
  for (int s = 16; s < 48; ++s) w[s + 8] = Move_word(kind_pawn, s + 8, s, quiet, 0);
  return w;
}
constexpr Pawn_step_words Black_pawn_step_words() {
  Pawn_step_words w{};
  for (int s = 16; s < 48; ++s) w[s - 16] = Move_word(kind_pawn, s - 8, s, quiet, 0);
  for (int f = 0; f < 8; ++f) {
    w[32 + 2 * f] = Move_word(kind_pawn, 32 + f, 48 + f, quiet, 0);
    w[33 + 2 * f] = Move_word(kind_pawn, 40 + f, 48 + f, quiet, 0);
  }
  for (int s = 56; s < 64; ++s) w[s - 8] = Move_word(kind_pawn, s - 8, s, quiet, 0);
  return w;
}
constexpr Pawn_step_words white_pawn_steps = White_pawn_step_words();
constexpr Pawn_step_words black_pawn_steps = Black_pawn_step_words();
static_assert(white_pawn_steps[11] == Move_word(kind_pawn, 25, 9, quiet, 0) &&
              white_pawn_steps[55] == Move_word(kind_pawn, 55, 47, quiet, 0));
static_assert(black_pawn_steps[32] == Move_word(kind_pawn, 32, 48, quiet, 0) &&
              black_pawn_steps[48] == Move_word(kind_pawn, 48, 56, quiet, 0));

// The eight low bits of the set moved to the even bits 0 to 14.
constexpr u64 Even_bits(u64 byte) {
  byte = (byte | byte << 4) & 0x0F0F;
  byte = (byte | byte << 2) & 0x3333;
  return (byte | byte << 1) & 0x5555;
}
static_assert(Even_bits(0xFF) == 0x5555 && Even_bits(0x81) == 0x4001);

constexpr u64 not_file_a = ~0x0101010101010101ULL;
constexpr u64 not_file_h = ~0x8080808080808080ULL;
constexpr u64 pawn_capture_ranks = 0x00FFFFFFFFFFFF00ULL;  // ranks 2 to 7, where pawns capture

// The pawns that have anything to write in the capture generator: a capture target,
// a promotion rank, or an en-passant chance. The others would write nothing, so
// walking only these keeps the order. All of them stand on ranks 2 to 7. The masks of
// the shifted enemy set hold the file edge and those ranks at once.
inline u64 White_pawns_with_tactics(const T_Bitboard& b, u64 enemy) {
  const u64 pawns = b.white_piece[kind_pawn];
  const u64 capturing = pawns & (((enemy >> 7) & (not_file_h >> 7 & pawn_capture_ranks)) |
                                 ((enemy >> 9) & (not_file_a >> 9 & pawn_capture_ranks)));
  const u64 rest = pawns & (b.taking_passage_yes ? 0x00FF00FF00000000ULL : 0x00FF000000000000ULL);
  return capturing | rest;
}
inline u64 Black_pawns_with_tactics(const T_Bitboard& b, u64 enemy) {
  const u64 pawns = b.black_piece[kind_pawn];
  const u64 capturing = pawns & (((enemy << 7) & (not_file_a << 7 & pawn_capture_ranks)) |
                                 ((enemy << 9) & (not_file_h << 9 & pawn_capture_ranks)));
  const u64 rest = pawns & (b.taking_passage_yes ? 0x00000000FF00FF00ULL : 0x000000000000FF00ULL);
  return capturing | rest;
}

}  // namespace

template <bool any_board>
void Generator_captures_white(T_List& list, const T_Bitboard& b) {
  std::size_t n = 0;
  const u64 enemy = b.all_black_piece;
  const u8* enemy_name = b.black_name_from_coord;
  for (u64 p = White_pawns_with_tactics(b, enemy); p; p &= p - 1) {
    const int s = std::countr_zero(p);
    if (s >= 48) {  // seventh rank: the walked pawns stand on ranks 2 to 7
      if (!(b.all_piece & square_bit[s + 8])) Promotions(list, n, s, s + 8, 10, 0);
      for (u64 t = pawn_attack_white[s] & enemy; t; t &= t - 1) {
        const int to = std::countr_zero(t);
        Promotions(list, n, s, to, 20, enemy_name[to]);
      }
    } else {
      Step_captures(list, n, pawn_attack_white[s] & enemy, s, enemy_name, kind_pawn);
    }
    if (b.taking_passage_yes && s >= 32 && s <= 39) {
      const int t = b.taking_passage_y * 8 + b.taking_passage_x;
      if ((t == s + 9 && s % 8 != 7) || (t == s + 7 && s % 8 != 0))
        Push(list, n, Move_word(kind_pawn, t, s, taking_passage, enemy_name[t - 8]), 5);
    }
  }
  for (u64 p = b.white_piece[kind_knight]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    Step_captures(list, n, knight_attack[s] & enemy, s, enemy_name, kind_knight);
  }
  Slider_captures(list, n, b, b.white_piece, enemy, enemy_name);
  if (const u64 king = b.white_piece[kind_king]) {
    const int k = std::countr_zero(king);
    Step_captures(list, n, king_attack[k] & enemy, k, enemy_name, kind_king);
  }
  list.end_captures = static_cast<u8>(n);
  list.end_list = static_cast<u8>(n);
}

template <bool any_board>
void Generator_captures_black(T_List& list, const T_Bitboard& b) {
  std::size_t n = 0;
  const u64 enemy = b.all_white_piece;
  const u8* enemy_name = b.white_name_from_coord;
  for (u64 p = Black_pawns_with_tactics(b, enemy); p; p &= p - 1) {
    const int s = std::countr_zero(p);
    if (s <= 15) {  // second rank: the walked pawns stand on ranks 2 to 7
      if (!(b.all_piece & square_bit[s - 8])) Promotions(list, n, s, s - 8, 10, 0);
      for (u64 t = pawn_attack_black[s] & enemy; t; t &= t - 1) {
        const int to = std::countr_zero(t);
        Promotions(list, n, s, to, 20, enemy_name[to]);
      }
    } else {
      Step_captures(list, n, pawn_attack_black[s] & enemy, s, enemy_name, kind_pawn);
    }
    if (b.taking_passage_yes && s >= 24 && s <= 31) {
      const int t = b.taking_passage_y * 8 + b.taking_passage_x;
      if ((t == s - 9 && s % 8 != 0) || (t == s - 7 && s % 8 != 7))
        Push(list, n, Move_word(kind_pawn, t, s, taking_passage, enemy_name[t + 8]), 5);
    }
  }
  for (u64 p = b.black_piece[kind_knight]; p; p &= p - 1) {
    const int s = std::countr_zero(p);
    Step_captures(list, n, knight_attack[s] & enemy, s, enemy_name, kind_knight);
  }
  Slider_captures(list, n, b, b.black_piece, enemy, enemy_name);
  if (const u64 king = b.black_piece[kind_king]) {
    const int k = std::countr_zero(king);
    Step_captures(list, n, king_attack[k] & enemy, k, enemy_name, kind_king);
  }
  list.end_captures = static_cast<u8>(n);
  list.end_list = static_cast<u8>(n);
}

void Generate_moves(T_List& list, const T_Bitboard& b) {
  if (b.colour_move == 1) {
    Generator_captures_white<true>(list, b);
    Generator_move_white<true>(list, b);
  } else {
    Generator_captures_black<true>(list, b);
    Generator_move_black<true>(list, b);
  }
}

void Add_castling(int type, T_List& list, int king_square, int destination) {
  const int n = list.end_list;
  if (n >= list_capacity) return;
  list.move[n] = Move_word(kind_king, destination, king_square, type, 0);
  list.sort[n] = type;
  list.end_list = static_cast<u8>(n + 1);
}

namespace {

// The squares from a to b on one rank, both included.
constexpr u64 Span(int a, int b) {
  const int low = a < b ? a : b, high = a < b ? b : a;
  return (2ULL << high) - (1ULL << low);  // 2 << 63 wraps to 0: the squares from low up
}
static_assert(Span(6, 1) == 0x7EULL && Span(56, 63) == 0xFF00000000000000ULL && Span(5, 5) == 0x20ULL);

// Castling under a Chess960 flag (any flag but 1): the king on k, on its first rank,
// goes to c1 or g1 and the rook on the flag's square to d1 or f1 (c8, g8, d8, f8 for
// black). Every square either piece crosses or lands on must be empty but for those two
// pieces, and no square the king stands on, crosses or lands on may be attacked. That
// the castled king is not attacked through the square the rook left is the king test's
// after the move, as for every king move. The castling word, or 0 when it cannot be
// played.
template <bool (*Attacked)(const T_Bitboard&, int)>
[[gnu::cold, gnu::noinline]] i32 Castling_960(const T_Bitboard& b, int k, int type, int flag, int home, const u8* own_name) {
  const i32 m = Castling_word(k, type, flag);
  const int rook = Castling_rook_from(m), king_to = Move_to(m);
  if ((k & 56) != home || own_name[rook] != kind_rook || own_name[k] != kind_king) return 0;
  if (type == castling_king_side ? rook < k : rook > k) return 0;
  const u64 pieces = square_bit[k] | square_bit[rook];
  if (b.all_piece & ~pieces & (Span(k, king_to) | Span(rook, Castling_rook_to(m)))) return 0;
  for (u64 s = Span(k, king_to); s; s &= s - 1)
    if (Attacked(b, std::countr_zero(s))) return 0;
  return m;
}

[[gnu::cold, gnu::noinline]] void Add_castling_word(T_List& list, i32 m) {
  const int n = list.end_list;
  if (n >= list_capacity) return;
  list.move[n] = m;
  list.sort[n] = Move_type(m);
  list.end_list = static_cast<u8>(n + 1);
}

// Whether the king on k castles under a standard right (flag 1): it stands on e1 (e8),
// the squares up to the rook are empty and none the king stands on or crosses is
// attacked. The generator and the membership tests share them.
inline bool Castles_Q(const T_Bitboard& b, int k) {
  return k == 4 && !(b.all_piece & (square_bit[1] | square_bit[2] | square_bit[3])) &&
         !White_castling_square_attacked(b, 2) && !White_castling_square_attacked(b, 3) &&
         !White_castling_square_attacked(b, 4);
}
inline bool Castles_K(const T_Bitboard& b, int k) {
  return k == 4 && !(b.all_piece & (square_bit[5] | square_bit[6])) && !White_castling_square_attacked(b, 4) &&
         !White_castling_square_attacked(b, 5) && !White_castling_square_attacked(b, 6);
}
inline bool Castles_q(const T_Bitboard& b, int k) {
  return k == 60 && !(b.all_piece & (square_bit[57] | square_bit[58] | square_bit[59])) &&
         !Black_castling_square_attacked(b, 58) && !Black_castling_square_attacked(b, 59) &&
         !Black_castling_square_attacked(b, 60);
}
inline bool Castles_k(const T_Bitboard& b, int k) {
  return k == 60 && !(b.all_piece & (square_bit[61] | square_bit[62])) && !Black_castling_square_attacked(b, 60) &&
         !Black_castling_square_attacked(b, 61) && !Black_castling_square_attacked(b, 62);
}

// Castling when either right of the side is a Chess960 one (a flag above 1): each right
// by its own rule, out of the generator's way.
[[gnu::cold, gnu::noinline]] void Castling_chess960_white(T_List& list, const T_Bitboard& b, int k) {
  if (b.castling_Q == 1) {
    if (Castles_Q(b, k)) Add_castling(castling_queen_side, list, k, 2);
  } else if (b.castling_Q) {
    if (const i32 m = Castling_960<White_castling_square_attacked>(b, k, castling_queen_side, b.castling_Q, 0,
                                                                   b.white_name_from_coord))
      Add_castling_word(list, m);
  }
  if (b.castling_K == 1) {
    if (Castles_K(b, k)) Add_castling(castling_king_side, list, k, 6);
  } else if (b.castling_K) {
    if (const i32 m = Castling_960<White_castling_square_attacked>(b, k, castling_king_side, b.castling_K, 0,
                                                                   b.white_name_from_coord))
      Add_castling_word(list, m);
  }
}
[[gnu::cold, gnu::noinline]] void Castling_chess960_black(T_List& list, const T_Bitboard& b, int k) {
  if (b.castling_q == 1) {
    if (Castles_q(b, k)) Add_castling(castling_queen_side, list, k, 58);
  } else if (b.castling_q) {
    if (const i32 m = Castling_960<Black_castling_square_attacked>(b, k, castling_queen_side, b.castling_q, 56,
                                                                   b.black_name_from_coord))
      Add_castling_word(list, m);
  }
  if (b.castling_k == 1) {
    if (Castles_k(b, k)) Add_castling(castling_king_side, list, k, 62);
  } else if (b.castling_k) {
    if (const i32 m = Castling_960<Black_castling_square_attacked>(b, k, castling_king_side, b.castling_k, 56,
                                                                   b.black_name_from_coord))
      Add_castling_word(list, m);
  }
}

}  // namespace

// A standard right (flag 1) castles only the king on e1 (e8): the king found first is
// another one only in a record with two kings, which must never castle with it. The
// membership tests below hold the same rule for words from elsewhere in the tree.
template <bool any_board>
void Generator_move_white(T_List& list, const T_Bitboard& b) {
  const u64 occupied = b.all_piece;
  if (const u64 king = b.white_piece[kind_king]) {
    const int k = std::countr_zero(king);
    Quiet_writer w{list.move + list.end_list, list.move + list_capacity};
    Step_quiets(w, king_attack[k] & ~occupied, k, kind_king);
    list.end_list = static_cast<u8>(w.at - list.move);
    if (Chess960_rights(b)) [[unlikely]] {
      Castling_chess960_white(list, b, k);
    } else {
      if (b.castling_Q && Castles_Q(b, k)) Add_castling(castling_queen_side, list, k, 2);
      if (b.castling_K && Castles_K(b, k)) Add_castling(castling_king_side, list, k, 6);
    }
  }
  Quiet_writer w{list.move + list.end_list, list.move + list_capacity};
  Piece_quiets(w, b, b.white_piece);
  // Pawn steps: seventh-rank steps are promotions and a pawn on the eighth has none,
  // so only ranks 1 to 6 step; second-rank pawns may step twice.
  const u64 stepping = b.white_piece[kind_pawn] & ~(occupied >> 8) & 0x0000FFFFFFFFFFFFULL;
  const u64 twice = stepping & rank_2 & ~(occupied >> 16);
  const u64 second_rank = Even_bits((stepping >> 8) & 0xFF) | (Even_bits(twice >> 8) << 1);  // single, double
  const u64 steps = (stepping & rank_1) | (second_rank << 8) | ((stepping & ranks_3_to_6) << 8);
  for (u64 p = steps; p; p &= p - 1) Push_quiet(w, white_pawn_steps[std::countr_zero(p)]);
  list.end_list = static_cast<u8>(w.at - list.move);
}

template <bool any_board>
void Generator_move_black(T_List& list, const T_Bitboard& b) {
  const u64 occupied = b.all_piece;
  if (const u64 king = b.black_piece[kind_king]) {
    const int k = std::countr_zero(king);
    Quiet_writer w{list.move + list.end_list, list.move + list_capacity};
    Step_quiets(w, king_attack[k] & ~occupied, k, kind_king);
    list.end_list = static_cast<u8>(w.at - list.move);
    if (Chess960_rights(b)) [[unlikely]] {
      Castling_chess960_black(list, b, k);
    } else {
      if (b.castling_q && Castles_q(b, k)) Add_castling(castling_queen_side, list, k, 58);
      if (b.castling_k && Castles_k(b, k)) Add_castling(castling_king_side, list, k, 62);
    }
  }
  Quiet_writer w{list.move + list.end_list, list.move + list_capacity};
  Piece_quiets(w, b, b.black_piece);
  // Pawn steps: second-rank steps are promotions and a pawn on the first has none, so
  // only ranks 3 to 8 step; seventh-rank pawns may step twice, the double step first
  // as targets ascend.
  const u64 stepping = b.black_piece[kind_pawn] & ~(occupied << 8) & 0xFFFFFFFFFFFF0000ULL;
  const u64 twice = stepping & rank_7 & ~(occupied << 16);
  const u64 seventh_rank = Even_bits(twice >> 48) | (Even_bits((stepping >> 48) & 0xFF) << 1);  // double, single
  const u64 steps = ((stepping & ranks_3_to_6) >> 16) | (seventh_rank << 32) | ((stepping & rank_8) >> 8);
  for (u64 p = steps; p; p &= p - 1) Push_quiet(w, black_pawn_steps[std::countr_zero(p)]);
  list.end_list = static_cast<u8>(w.at - list.move);
}

namespace {

// The part of the membership test that does not depend on the colour: a type-1 move
// of a knight, bishop, rook or queen standing on from.
inline bool Piece_step_generated(int piece, int from, int to, u64 occupied) {
  switch (piece) {
    case kind_knight:
      return knight_attack[from] & square_bit[to];
    case kind_bishop:
      return Bishop_attacks(from, occupied) & square_bit[to];
    case kind_rook:
      return Rook_attacks(from, occupied) & square_bit[to];
    case kind_queen:
      return (Rook_attacks(from, occupied) | Bishop_attacks(from, occupied)) & square_bit[to];
    default:
      return false;
  }
}

}  // namespace

template <bool any_board>
bool Quiet_generated_white(const T_Bitboard& b, i32 move) {
  const int type = Move_type(move), from = Move_from(move), to = Move_to(move), piece = Move_piece(move);
  if (Move_captured(move) != 0) return false;
  const u64 occupied = b.all_piece, king = b.white_piece[kind_king];
  if (type == castling_queen_side || type == castling_king_side) {
    if (piece != kind_king || !king || from != std::countr_zero(king)) return false;
    const u8 flag = type == castling_queen_side ? b.castling_Q : b.castling_K;
    if (flag > 1)
      return Castling_960<White_castling_square_attacked>(b, from, type, flag, 0, b.white_name_from_coord) == move;
    if ((move >> 27) != 0 || from != 4) return false;
    if (type == castling_queen_side) return to == 2 && b.castling_Q && Castles_Q(b, from);
    return to == 6 && b.castling_K && Castles_K(b, from);
  }
  if (type != quiet || (move >> 27) != 0 || (occupied & square_bit[to]) || b.white_name_from_coord[from] != piece)
    return false;
  if (piece == kind_king) return from == std::countr_zero(king) && (king_attack[from] & square_bit[to]);
  if (piece == kind_pawn)
    return from < 48 &&
           (to == from + 8 || (to == from + 16 && from >= 8 && from <= 15 && !(occupied & square_bit[from + 8])));
  return Piece_step_generated(piece, from, to, occupied);
}

template <bool any_board>
bool Quiet_generated_black(const T_Bitboard& b, i32 move) {
  const int type = Move_type(move), from = Move_from(move), to = Move_to(move), piece = Move_piece(move);
  if (Move_captured(move) != 0) return false;
  const u64 occupied = b.all_piece, king = b.black_piece[kind_king];
  if (type == castling_queen_side || type == castling_king_side) {
    if (piece != kind_king || !king || from != std::countr_zero(king)) return false;
    const u8 flag = type == castling_queen_side ? b.castling_q : b.castling_k;
    if (flag > 1)
      return Castling_960<Black_castling_square_attacked>(b, from, type, flag, 56, b.black_name_from_coord) == move;
    if ((move >> 27) != 0 || from != 60) return false;
    if (type == castling_queen_side) return to == 58 && b.castling_q && Castles_q(b, from);
    return to == 62 && b.castling_k && Castles_k(b, from);
  }
  if (type != quiet || (move >> 27) != 0 || (occupied & square_bit[to]) || b.black_name_from_coord[from] != piece)
    return false;
  if (piece == kind_king) return from == std::countr_zero(king) && (king_attack[from] & square_bit[to]);
  if (piece == kind_pawn)
    return from >= 16 &&
           (to == from - 8 || (to == from - 16 && from >= 48 && from <= 55 && !(occupied & square_bit[from - 8])));
  return Piece_step_generated(piece, from, to, occupied);
}

template void Generator_captures_white<false>(T_List&, const T_Bitboard&);
template void Generator_captures_white<true>(T_List&, const T_Bitboard&);
template void Generator_captures_black<false>(T_List&, const T_Bitboard&);
template void Generator_captures_black<true>(T_List&, const T_Bitboard&);
template void Generator_move_white<false>(T_List&, const T_Bitboard&);
template void Generator_move_white<true>(T_List&, const T_Bitboard&);
template void Generator_move_black<false>(T_List&, const T_Bitboard&);
template void Generator_move_black<true>(T_List&, const T_Bitboard&);
template bool Quiet_generated_white<false>(const T_Bitboard&, i32);
template bool Quiet_generated_white<true>(const T_Bitboard&, i32);
template bool Quiet_generated_black<false>(const T_Bitboard&, i32);
template bool Quiet_generated_black<true>(const T_Bitboard&, i32);

int Quiet_move_bound(const u64* own) {
  return 27 * std::popcount(own[kind_queen]) + 14 * std::popcount(own[kind_rook]) +
         13 * std::popcount(own[kind_bishop]) + 8 * std::popcount(own[kind_knight]) + 10 +
         2 * std::popcount(own[kind_pawn]);
}
