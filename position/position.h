// The position record, the move word and the undo record, with make/unmake,
// Zobrist keys and the record self-test; and, from this folder's own headers, the
// move list and the constant square tables that every layer above shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "position/list.h"
#include "position/placement.h"
#include "position/tables.h"

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// Piece kinds; the colour follows from which set or name array holds the kind.
enum : u8 { kind_none = 0, kind_pawn = 1, kind_knight = 2, kind_bishop = 3, kind_rook = 4, kind_queen = 5, kind_king = 6 };

inline constexpr i32 material_value[7] = {0, 100, 400, 400, 600, 1200, 90000};

struct T_Bitboard {
  u64 all_piece;
  u64 all_white_piece;
  u64 all_black_piece;
  u64 white_piece[7];  // entry 0 unused
  u64 black_piece[7];
  u8 white_name_from_coord[64];
  u8 black_name_from_coord[64];
  // The seven flags an undo record keeps, then the side to move: one aligned 8-byte
  // word that make saves with a single copy.
  u8 taking_passage_yes;
  u8 taking_passage_x;
  u8 taking_passage_y;
  u8 castling_Q;
  u8 castling_K;
  u8 castling_q;
  u8 castling_k;
  u8 colour_move;  // 1 white, 0 black
  u64 hash_key;
  i32 eval;  // material, white minus black
  // Running sums of piece_sums over each colour's pieces, for the evaluation: the
  // phase sum and the knight and bishop placement sum, read with Phase_of and
  // Placement_of.
  u64 white_sums;
  u64 black_sums;
};

// Eight bytes aligned, so that make and unmake copy the record's flag word whole; the
// last byte, past the flags, carries colour_move along and unmake writes the side to
// move over it.
struct alignas(8) T_Undo {
  u8 taking_passage_yes;
  u8 taking_passage_x;
  u8 taking_passage_y;
  u8 castling_Q;
  u8 castling_K;
  u8 castling_q;
  u8 castling_k;
};
static_assert(sizeof(T_Undo) == 8);
// The key update compares the four castling flags of both records at once.
static_assert(offsetof(T_Bitboard, castling_k) == offsetof(T_Bitboard, castling_Q) + 3 &&
              offsetof(T_Undo, castling_k) == offsetof(T_Undo, castling_Q) + 3);

// Move word, a non-negative i32:
//   bits  0-5   captured kind (capture types 2, 5, 22-25), else 0
//   bits  6-11  type
//   bits 12-17  from square
//   bits 18-23  to square (the king's destination for castling)
//   bits 24-26  moving kind (1 for every promotion)
//   bits 27-29  castling only: the rook's code (below), 0 for a rook in the corner
enum : i32 {
  quiet = 1,
  capture = 2,
  castling_queen_side = 3,
  castling_king_side = 4,
  taking_passage = 5,
  promotion_knight = 12,
  promotion_queen = 15,
  capture_promotion_knight = 22,
  capture_promotion_queen = 25,
};

constexpr i32 Move_word(int piece, int to, int from, int type, int captured) {
  return (piece << 24) | (to << 18) | (from << 12) | (type << 6) | captured;
}
constexpr int Move_captured(i32 m) { return m & 63; }
constexpr int Move_type(i32 m) { return (m >> 6) & 63; }
constexpr int Move_from(i32 m) { return (m >> 12) & 63; }
constexpr int Move_to(i32 m) { return (m >> 18) & 63; }
constexpr int Move_piece(i32 m) { return (m >> 24) & 7; }
static_assert(Move_word(1, 28, 12, quiet, 0) == (1 << 24) + (28 << 18) + (12 << 12) + (1 << 6));

// Castling flags (castling_Q, castling_K, castling_q, castling_k): 0 without the right,
// else 1 + code + 8 * (king file ^ 4), where the code is the rook's file on the queen
// side and the rook's file ^ 7 on the king side. 1 is the king on the e-file with the
// rook in the corner, the only value a standard setup gives; Chess960 setups give the
// others. The castling word carries the code too, so the word alone names its rook:
// the king ends on c1 or g1 (c8, g8), the rook on d1 or f1 (d8, f8).
constexpr int Castling_code(int flag) { return (flag - 1) & 7; }
constexpr u8 Castling_flag(int king_file, int rook_file, bool king_side) {
  return static_cast<u8>(1 + (king_side ? rook_file ^ 7 : rook_file) + 8 * (king_file ^ 4));
}
constexpr int Castling_rook_from(i32 m) {
  const int code = (m >> 27) & 7;
  return (Move_from(m) & 56) | (Move_type(m) == castling_king_side ? code ^ 7 : code);
}
constexpr int Castling_rook_to(i32 m) { return (Move_from(m) & 56) | (Move_type(m) == castling_king_side ? 5 : 3); }
// The castling word of a king on from with the right's flag.
constexpr i32 Castling_word(int from, int type, int flag) {
  const int home = from & 56;
  return Move_word(kind_king, home + (type == castling_king_side ? 6 : 2), from, type, 0) |
         (Castling_code(flag) << 27);
}
// The square a move's text names last: the king's destination, or in Chess960 mode for
// castling the rook's square (the king takes its own rook: e1h1, b1a1).
constexpr int Move_text_to(i32 m, bool chess960) {
  const int type = Move_type(m);
  return chess960 && (type == castling_queen_side || type == castling_king_side) ? Castling_rook_from(m) : Move_to(m);
}
inline constexpr i32 castling_code_bits = 7 << 27;
// Whether any right is a Chess960 one (a flag above 1); with every flag 0 or 1 the rooks
// of the rights stand in the corners. One 4-byte load tests all four.
inline bool Chess960_rights(const T_Bitboard& b) {
  u32 flags;
  std::memcpy(&flags, &b.castling_Q, sizeof flags);
  return (flags & 0xFEFEFEFEu) != 0;
}

// The move as the protocol writes it: from and to squares, and for a promotion the new
// kind's letter ("e2e4", "e7e8q", "e1g1" for white's short castling; in Chess960 mode
// castling is the king taking its own rook, "e1h1"). Writes the text and a closing NUL
// into out (6 bytes at least) and returns the text's length, 4 or 5. No allocation: the
// engine's binary stays free of the C++ runtime's exception paths.
int Move_text(i32 m, char* out, bool chess960 = false);
// The same as a string, for tools and tests.
[[nodiscard]] inline std::string Move_text(i32 m, bool chess960 = false) {
  char text[6];
  return std::string(text, static_cast<std::size_t>(Move_text(m, text, chess960)));
}
// The reverse, for every move the protocol reads ("position ... moves", "searchmoves"):
// the list's index of the move that text names, or -1. text holds four characters and,
// when length is 5, a promotion letter; a promotion without one is the queen's, and a
// 'q' after any other move is passed over. In Chess960 mode castling is the king taking
// its own rook, and the standard form (e1g1, e1c1, e8g8, e8c8) names castling too where
// it can mean nothing else: the king on e1 (e8) and the rook of that side in the corner.
int Move_index_from_text(const T_List& list, const char* text, int length, bool chess960 = false);
static_assert(Castling_flag(4, 0, false) == 1 && Castling_flag(4, 7, true) == 1);
static_assert(Castling_rook_from(Castling_word(1, castling_king_side, Castling_flag(1, 2, true))) == 2 &&
              Castling_rook_from(Castling_word(60, castling_queen_side, 1)) == 56 &&
              Castling_word(4, castling_king_side, 1) == Move_word(kind_king, 6, 4, castling_king_side, 0));

// Make and unmake, white/black twins, and Copy_bitboard: inline, in this folder's
// own header.
#include "position/make.h"

// Zobrist keys.
extern u64 zobrist_piece[2][7][64];  // [colour][kind][square], colour 1 white
inline constexpr u64 zobrist_white_to_move = 0x7C0228DD624EC390ULL;
inline constexpr u64 zobrist_castling_K = 0xB3598055CE64A656ULL;
inline constexpr u64 zobrist_castling_Q = 0x12A8F886AF9418C2ULL;
inline constexpr u64 zobrist_castling_k = 0x1877B67E57A764D5ULL;
inline constexpr u64 zobrist_castling_q = 0xD4490AD346F14431ULL;
inline constexpr u64 zobrist_taking_passage = 0x6BE8C34538F83F11ULL;

// The castling terms by right (Q, K, q, k) and flag: none for flag 0, the constants
// above for flag 1, and for the Chess960 flags fixed numbers of their own.
namespace zobrist_steps {
constexpr u64 Mixed(u64 x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}
struct Castling_terms {
  u64 term[4][65];
};
constexpr Castling_terms Make_castling_terms() {
  Castling_terms t{};
  const u64 standard[4] = {zobrist_castling_Q, zobrist_castling_K, zobrist_castling_q, zobrist_castling_k};
  for (int right = 0; right < 4; ++right)
    for (int flag = 1; flag < 65; ++flag)
      t.term[right][flag] = flag == 1 ? standard[right] : Mixed(u64(right * 65 + flag));
  return t;
}
}  // namespace zobrist_steps
inline constexpr zobrist_steps::Castling_terms zobrist_castling = zobrist_steps::Make_castling_terms();

inline u64 Zobrist_taking_passage_term(u8 x, u8 y) { return zobrist_taking_passage ^ u64(u8(y ^ x)); }

void Init_zobrist();
u32 Zobrist_random();  // the 15-bit source, exposed for tests
void Hash_key_from_scratch(T_Bitboard& b);
void Hash_key_update(const T_List& list, u8 index, u8 colour, T_Bitboard& b, const T_Undo& undo);

namespace zobrist_steps {
u64 Rare_move_terms(i32 m, int c);
}

// The same for the move word itself, inline for the search loops: plain steps and
// captures, most moves by far, before the rarer types (in zobrist.cpp).
inline void Hash_key_update(i32 m, u8 colour, T_Bitboard& b, const T_Undo& undo) {
  const int piece = Move_piece(m), type = Move_type(m), from = Move_from(m), to = Move_to(m);
  const int c = colour ? 1 : 0;
  const auto& own = zobrist_piece[c];
  u64 key = b.hash_key ^ zobrist_white_to_move;
  if (type == quiet)
    key ^= own[piece][from] ^ own[piece][to];
  else if (type == capture)
    key ^= zobrist_piece[1 - c][Move_captured(m)][to] ^ own[piece][from] ^ own[piece][to];
  else
    key ^= zobrist_steps::Rare_move_terms(m, c);
  // The four castling flags sit side by side in both records: one comparison tells
  // whether any changed.
  u32 flags_now, flags_before;
  std::memcpy(&flags_now, &b.castling_Q, sizeof flags_now);
  std::memcpy(&flags_before, &undo.castling_Q, sizeof flags_before);
  if (flags_now != flags_before) {
    if (b.castling_K != undo.castling_K) key ^= zobrist_castling.term[1][b.castling_K] ^ zobrist_castling.term[1][undo.castling_K];
    if (b.castling_Q != undo.castling_Q) key ^= zobrist_castling.term[0][b.castling_Q] ^ zobrist_castling.term[0][undo.castling_Q];
    if (b.castling_k != undo.castling_k) key ^= zobrist_castling.term[3][b.castling_k] ^ zobrist_castling.term[3][undo.castling_k];
    if (b.castling_q != undo.castling_q) key ^= zobrist_castling.term[2][b.castling_q] ^ zobrist_castling.term[2][undo.castling_q];
  }
  if (undo.taking_passage_yes) key ^= Zobrist_taking_passage_term(undo.taking_passage_x, undo.taking_passage_y);
  if (b.taking_passage_yes) key ^= Zobrist_taking_passage_term(b.taking_passage_x, b.taking_passage_y);
  b.hash_key = key;
}

// The null move: the side to move passes. The side flips and en passant goes, with the
// key to match; the returned record puts them back (with the key from before).
inline T_Undo Null_move_make(T_Bitboard& b) {
  T_Undo saved{};
  saved.taking_passage_yes = b.taking_passage_yes;
  saved.taking_passage_x = b.taking_passage_x;
  saved.taking_passage_y = b.taking_passage_y;
  if (b.taking_passage_yes) b.hash_key ^= Zobrist_taking_passage_term(b.taking_passage_x, b.taking_passage_y);
  b.hash_key ^= zobrist_white_to_move;
  b.colour_move ^= 1;
  b.taking_passage_yes = b.taking_passage_x = b.taking_passage_y = 0;
  return saved;
}
inline void Null_move_unmake(T_Bitboard& b, const T_Undo& saved, u64 key) {
  b.taking_passage_yes = saved.taking_passage_yes;
  b.taking_passage_x = saved.taking_passage_x;
  b.taking_passage_y = saved.taking_passage_y;
  b.colour_move ^= 1;
  b.hash_key = key;
}

// Self-test.
i32 test_eval(const T_Bitboard& b);
// Sets the running phase and placement sums from the piece sets.
void Placement_from_scratch(T_Bitboard& b);
// The fields in which b differs from test, each named on the output unless write is
// false; the count of them.
int Compare_bitboard(const T_Bitboard& test, const T_Bitboard& b, bool write = true);
