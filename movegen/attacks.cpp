// Is a king (or a castling square) attacked? Rays first, then knights, the king and
// pawns, returning the kind of the first attacker found.
#include <bit>

#include "movegen/movegen.h"
#include "movegen/ray.h"
#include "movegen/slider.h"

namespace {

using Table = tables_detail::Table;

// The kind on the nearest occupied square of a ray when it is one of the two given
// enemy kinds, else 0.
template <Scan scan>
inline u8 Ray_attacker(const Table& ray, int s, u64 occupied, const u8* enemy_name, int kind_a, int kind_b) {
  const u64 blockers = ray[s] & occupied;
  if (!blockers) return 0;
  const u8 kind = enemy_name[Nearest<scan>(blockers)];
  return (kind == kind_a || kind == kind_b) ? kind : 0;
}

// A ray can only hold an attacker when some enemy slider of its kind lies on one of
// the king's lines at all (rook_lines, bishop_lines): the common case skips the ray
// walks.

// The squares from which an enemy pawn attacks a king on k, exactly as the ordered
// tests read them: k + 7 and k + 9 for a white king below the eighth rank, k - 7 and
// k - 9 for a black king from square 14 on, each without the wrap across the board.
constexpr Table Pawn_attackers(int direction) {
  Table t{};
  for (int k = 0; k < 64; ++k) {
    if (direction > 0 ? k >= 56 : k < 14) continue;
    const int towards_h = direction > 0 ? k + 9 : k - 7, towards_a = direction > 0 ? k + 7 : k - 9;
    if (k % 8 != 7) t[k] |= u64{1} << towards_h;
    if (k % 8 != 0) t[k] |= u64{1} << towards_a;
  }
  return t;
}
constexpr Table white_king_pawn_attackers = Pawn_attackers(1);
constexpr Table black_king_pawn_attackers = Pawn_attackers(-1);
static_assert(white_king_pawn_attackers[4] == ((u64{1} << 11) | (u64{1} << 13)));
static_assert(white_king_pawn_attackers[24] == (u64{1} << 33) && white_king_pawn_attackers[60] == 0);
static_assert(black_king_pawn_attackers[19] == ((u64{1} << 10) | (u64{1} << 12)));
static_assert(black_king_pawn_attackers[13] == 0 && black_king_pawn_attackers[15] == (u64{1} << 6));

// Whether any piece of the enemy sets attacks square k, by attack-set intersections;
// a slider's lines are looked at only when such an enemy slider stands on one of them.
inline bool Attacked(int k, u64 occupied, const u64* enemy, const Table& pawn_attackers) {
  const u64 straight = enemy[kind_rook] | enemy[kind_queen], diagonal = enemy[kind_bishop] | enemy[kind_queen];
  if ((knight_attack[k] & enemy[kind_knight]) | (king_attack[k] & enemy[kind_king]) |
      (pawn_attackers[k] & enemy[kind_pawn]))
    return true;
  if ((rook_lines[k] & straight) && (Rook_attacks(k, occupied) & straight)) return true;
  return (bishop_lines[k] & diagonal) && (Bishop_attacks(k, occupied) & diagonal);
}

// The squares that stop a lone attacker on c from reaching a king on k: c itself and,
// for a slider, the squares between the two (the crossing of their attack sets along
// the line they share).
inline u64 Blocking_squares(int k, int c, u64 occupied, u64 straight, u64 diagonal) {
  const u64 checker = u64{1} << c;
  if (Rook_attacks(k, occupied) & checker & straight) return checker | (Rook_attacks(k, occupied) & Rook_attacks(c, occupied));
  if (Bishop_attacks(k, occupied) & checker & diagonal)
    return checker | (Bishop_attacks(k, occupied) & Bishop_attacks(c, occupied));
  return checker;
}

inline u64 Evasion_targets(u64 king, u64 occupied, const u64* enemy, const Table& pawn_attackers) {
  if (!king) return ~u64{0};
  const int k = std::countr_zero(king);
  const u64 straight = enemy[kind_rook] | enemy[kind_queen], diagonal = enemy[kind_bishop] | enemy[kind_queen];
  const u64 attackers = (knight_attack[k] & enemy[kind_knight]) | (king_attack[k] & enemy[kind_king]) |
                        (pawn_attackers[k] & enemy[kind_pawn]) | (Rook_attacks(k, occupied) & straight) |
                        (Bishop_attacks(k, occupied) & diagonal);
  if (!attackers) return ~u64{0};
  if (attackers & (attackers - 1)) return 0;
  return Blocking_squares(k, std::countr_zero(attackers), occupied, straight, diagonal);
}

// Pieces of the set `pieces` that stand first on one of square k's lines towards a
// slider of `straight` (rook lines) or `diagonal` (bishop lines).
inline u64 First_on_lines(int k, u64 occupied, u64 pieces, u64 straight, u64 diagonal) {
  u64 first = 0;
  if (rook_lines[k] & straight) first |= Rook_attacks(k, occupied) & pieces;
  if (bishop_lines[k] & diagonal) first |= Bishop_attacks(k, occupied) & pieces;
  return first;
}

inline T_Move_checks Move_checks(u64 own_king, u64 enemy_king, u64 occupied, u64 own_all, const u64* own,
                                 const u64* enemy, const Table& pawn_attackers, bool in_check) {
  T_Move_checks c{};
  if (in_check) {
    c.shields = ~u64{0};
  } else if (own_king) {
    c.shields = First_on_lines(std::countr_zero(own_king), occupied, own_all, enemy[kind_rook] | enemy[kind_queen],
                               enemy[kind_bishop] | enemy[kind_queen]);
  }
  if (enemy_king) {
    const int k = std::countr_zero(enemy_king);
    c.check_squares[kind_pawn] = pawn_attackers[k];
    c.check_squares[kind_knight] = knight_attack[k];
    c.check_squares[kind_bishop] = Bishop_attacks(k, occupied);
    c.check_squares[kind_rook] = Rook_attacks(k, occupied);
    c.check_squares[kind_queen] = c.check_squares[kind_bishop] | c.check_squares[kind_rook];
    c.discoverers =
        First_on_lines(k, occupied, own_all, own[kind_rook] | own[kind_queen], own[kind_bishop] | own[kind_queen]);
  }
  return c;
}

}  // namespace

template <bool any_board>
T_Move_checks Move_checks_white(const T_Bitboard& b, bool in_check) {
  return Move_checks(b.white_piece[kind_king], b.black_piece[kind_king], b.all_piece, b.all_white_piece,
                     b.white_piece, b.black_piece, black_king_pawn_attackers, in_check);
}

template <bool any_board>
T_Move_checks Move_checks_black(const T_Bitboard& b, bool in_check) {
  return Move_checks(b.black_piece[kind_king], b.white_piece[kind_king], b.all_piece, b.all_black_piece,
                     b.black_piece, b.white_piece, white_king_pawn_attackers, in_check);
}

template <bool any_board>
u64 Evasion_targets_white(const T_Bitboard& b) {
  return Evasion_targets(b.white_piece[kind_king], b.all_piece, b.black_piece, white_king_pawn_attackers);
}

template <bool any_board>
u64 Evasion_targets_black(const T_Bitboard& b) {
  return Evasion_targets(b.black_piece[kind_king], b.all_piece, b.white_piece, black_king_pawn_attackers);
}

template T_Move_checks Move_checks_white<false>(const T_Bitboard&, bool);
template T_Move_checks Move_checks_white<true>(const T_Bitboard&, bool);
template T_Move_checks Move_checks_black<false>(const T_Bitboard&, bool);
template T_Move_checks Move_checks_black<true>(const T_Bitboard&, bool);
template u64 Evasion_targets_white<false>(const T_Bitboard&);
template u64 Evasion_targets_white<true>(const T_Bitboard&);
template u64 Evasion_targets_black<false>(const T_Bitboard&);
template u64 Evasion_targets_black<true>(const T_Bitboard&);

bool King_white_attacked(const T_Bitboard& b) {
  const u64 king = b.white_piece[kind_king];
  return king && Attacked(std::countr_zero(king), b.all_piece, b.black_piece, white_king_pawn_attackers);
}

bool King_black_attacked(const T_Bitboard& b) {
  const u64 king = b.black_piece[kind_king];
  return king && Attacked(std::countr_zero(king), b.all_piece, b.white_piece, black_king_pawn_attackers);
}

u8 King_white_check(const T_Bitboard& b) {
  const u64 king = b.white_piece[kind_king];
  if (!king) return 0;
  const int k = std::countr_zero(king);
  const u64 occupied = b.all_piece;
  const u8* enemy = b.black_name_from_coord;
  if (rook_lines[k] & (b.black_piece[kind_rook] | b.black_piece[kind_queen])) {
    if (u8 a = Ray_attacker<Scan::low>(ray_up, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_left, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::low>(ray_right, k, occupied, enemy, kind_rook, kind_queen)) return a;
  }
  if (bishop_lines[k] & (b.black_piece[kind_bishop] | b.black_piece[kind_queen])) {
    if (u8 a = Ray_attacker<Scan::low>(ray_up_right, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::low>(ray_up_left, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down_left, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down_right, k, occupied, enemy, kind_bishop, kind_queen)) return a;
  }
  if (knight_attack[k] & b.black_piece[kind_knight]) return kind_knight;
  if (king_attack[k] & b.black_piece[kind_king]) return kind_king;
  if (k < 56 && ((k % 8 != 0 && enemy[k + 7] == kind_pawn) || (k % 8 != 7 && enemy[k + 9] == kind_pawn)))
    return kind_pawn;
  return 0;
}

u8 King_black_check(const T_Bitboard& b) {
  const u64 king = b.black_piece[kind_king];
  if (!king) return 0;
  const int k = std::countr_zero(king);
  const u64 occupied = b.all_piece;
  const u8* enemy = b.white_name_from_coord;
  if (rook_lines[k] & (b.white_piece[kind_rook] | b.white_piece[kind_queen])) {
    if (u8 a = Ray_attacker<Scan::low>(ray_up, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_left, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down, k, occupied, enemy, kind_rook, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::low>(ray_right, k, occupied, enemy, kind_rook, kind_queen)) return a;
  }
  if (bishop_lines[k] & (b.white_piece[kind_bishop] | b.white_piece[kind_queen])) {
    if (u8 a = Ray_attacker<Scan::low>(ray_up_right, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::low>(ray_up_left, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down_left, k, occupied, enemy, kind_bishop, kind_queen)) return a;
    if (u8 a = Ray_attacker<Scan::high>(ray_down_right, k, occupied, enemy, kind_bishop, kind_queen)) return a;
  }
  if (knight_attack[k] & b.white_piece[kind_knight]) return kind_knight;
  if (king_attack[k] & b.white_piece[kind_king]) return kind_king;
  if (k >= 14 && ((k % 8 != 7 && enemy[k - 7] == kind_pawn) || (k % 8 != 0 && enemy[k - 9] == kind_pawn)))
    return kind_pawn;
  return 0;
}

// Castling squares lie on the first (eighth) rank; the attack-set test serves them as
// it serves the king.
bool White_castling_square_attacked(const T_Bitboard& b, int q) {
  return Attacked(q, b.all_piece, b.black_piece, white_king_pawn_attackers);
}

bool Black_castling_square_attacked(const T_Bitboard& b, int q) {
  return Attacked(q, b.all_piece, b.white_piece, black_king_pawn_attackers);
}
