// Make and unmake, white and black twins side by side, defined here so that the
// search loops inline them. Included by position/position.h after the records.
//
// Plain steps and captures, most moves by far, take the short path written here; the
// rarer types (castling, en passant, promotions) go through make.cpp. Every set change
// is one exclusive-or with a mask of the squares left and entered, and the running
// phase and placement sums follow each lift, put and shift. The moving and captured
// kinds come from the move word, which the generator fills from the name arrays.
//
// Unmake puts back all seven flags of the undo record at once: between a make and its
// unmake every change to the flags is undone again (the child's own moves, the null
// move), so the record holds exactly what the position had before the move.
#pragma once
#include <cstddef>
#include <cstring>

namespace make_steps {

// The seven flags lie side by side, in the same order, in both records.
constexpr bool Flags_side_by_side() {
  return offsetof(T_Bitboard, taking_passage_x) == offsetof(T_Bitboard, taking_passage_yes) + 1 &&
         offsetof(T_Bitboard, taking_passage_y) == offsetof(T_Bitboard, taking_passage_yes) + 2 &&
         offsetof(T_Bitboard, castling_Q) == offsetof(T_Bitboard, taking_passage_yes) + 3 &&
         offsetof(T_Bitboard, castling_K) == offsetof(T_Bitboard, taking_passage_yes) + 4 &&
         offsetof(T_Bitboard, castling_q) == offsetof(T_Bitboard, taking_passage_yes) + 5 &&
         offsetof(T_Bitboard, castling_k) == offsetof(T_Bitboard, taking_passage_yes) + 6 &&
         offsetof(T_Undo, taking_passage_yes) == 0 && offsetof(T_Undo, taking_passage_x) == 1 &&
         offsetof(T_Undo, taking_passage_y) == 2 && offsetof(T_Undo, castling_Q) == 3 &&
         offsetof(T_Undo, castling_K) == 4 && offsetof(T_Undo, castling_q) == 5 && offsetof(T_Undo, castling_k) == 6;
}
static_assert(Flags_side_by_side());
inline constexpr std::size_t flag_bytes = 7;
// The record's flag word, the seven flags and colour_move, lies on an 8-byte boundary.
static_assert(offsetof(T_Bitboard, taking_passage_yes) % 8 == 0 &&
              offsetof(T_Bitboard, colour_move) == offsetof(T_Bitboard, taking_passage_yes) + flag_bytes &&
              sizeof(T_Undo) == 8);

// One 8-byte copy; the undo record's last byte takes colour_move along.
inline void Save_flags(T_Undo& u, const T_Bitboard& b) { std::memcpy(&u, &b.taking_passage_yes, sizeof u); }
// One 8-byte copy back; the word's last byte, colour_move, is set right after by unmake.
inline void Restore_flags(T_Bitboard& b, const T_Undo& u) { std::memcpy(&b.taking_passage_yes, &u, sizeof u); }

// Lift, put and shift for one colour, with the kind given.
inline void Lift_white(T_Bitboard& b, int kind, int s) {
  const u64 bit = square_bit[s];
  b.all_white_piece ^= bit;
  b.white_piece[kind] ^= bit;
  b.white_name_from_coord[s] = 0;
  b.white_sums -= piece_sums[kind][s];
}
inline void Put_white(T_Bitboard& b, int kind, int s) {
  const u64 bit = square_bit[s];
  b.white_name_from_coord[s] = static_cast<u8>(kind);
  b.all_white_piece ^= bit;
  b.white_piece[kind] ^= bit;
  b.white_sums += piece_sums[kind][s];
}
// A move on the board leaves the phase part as it is: the two entries differ only
// in placement.
inline void Shift_white(T_Bitboard& b, int kind, int s, int t) {
  const u64 bits = square_bit[s] | square_bit[t];
  b.all_white_piece ^= bits;
  b.white_piece[kind] ^= bits;
  b.white_name_from_coord[s] = 0;
  b.white_name_from_coord[t] = static_cast<u8>(kind);
  b.white_sums += piece_sums[kind][t] - piece_sums[kind][s];
}

inline void Lift_black(T_Bitboard& b, int kind, int s) {
  const u64 bit = square_bit[s];
  b.all_black_piece ^= bit;
  b.black_piece[kind] ^= bit;
  b.black_name_from_coord[s] = 0;
  b.black_sums -= piece_sums[kind][s];
}
inline void Put_black(T_Bitboard& b, int kind, int s) {
  const u64 bit = square_bit[s];
  b.black_name_from_coord[s] = static_cast<u8>(kind);
  b.all_black_piece ^= bit;
  b.black_piece[kind] ^= bit;
  b.black_sums += piece_sums[kind][s];
}
// A move on the board leaves the phase part as it is: the two entries differ only
// in placement.
inline void Shift_black(T_Bitboard& b, int kind, int s, int t) {
  const u64 bits = square_bit[s] | square_bit[t];
  b.all_black_piece ^= bits;
  b.black_piece[kind] ^= bits;
  b.black_name_from_coord[s] = 0;
  b.black_name_from_coord[t] = static_cast<u8>(kind);
  b.black_sums += piece_sums[kind][t] - piece_sums[kind][s];
}

// Clear the right of that colour whose rook stands on the square, read from the flags
// (make.cpp); out of line, as only Chess960 rights need them.
void White_rook_square_rights(T_Bitboard& b, int square);
void Black_rook_square_rights(T_Bitboard& b, int square);

// The flags a white king or rook gives up by moving.
inline void White_mover_flags(T_Bitboard& b, int kind, int from) {
  if (kind == kind_king) {
    b.castling_Q = 0;
    b.castling_K = 0;
  } else if (kind == kind_rook) {
    if (Chess960_rights(b)) [[unlikely]] {
      White_rook_square_rights(b, from);
    } else {
      if (from == 0) b.castling_Q = 0;
      if (from == 7) b.castling_K = 0;
    }
  }
}
inline void Black_mover_flags(T_Bitboard& b, int kind, int from) {
  if (kind == kind_king) {
    b.castling_q = 0;
    b.castling_k = 0;
  } else if (kind == kind_rook) {
    if (Chess960_rights(b)) [[unlikely]] {
      Black_rook_square_rights(b, from);
    } else {
      if (from == 56) b.castling_q = 0;
      if (from == 63) b.castling_k = 0;
    }
  }
}

// A rook taken on its castling square takes the opponent's right with it.
inline void White_takes_rook_flags(T_Bitboard& b, int captured, int to) {
  if (captured == kind_rook) {
    if (Chess960_rights(b)) [[unlikely]] {
      Black_rook_square_rights(b, to);
    } else {
      if (to == 56) b.castling_q = 0;
      if (to == 63) b.castling_k = 0;
    }
  }
}
inline void Black_takes_rook_flags(T_Bitboard& b, int captured, int to) {
  if (captured == kind_rook) {
    if (Chess960_rights(b)) [[unlikely]] {
      White_rook_square_rights(b, to);
    } else {
      if (to == 0) b.castling_Q = 0;
      if (to == 7) b.castling_K = 0;
    }
  }
}

// Castling, en passant and promotions, in make.cpp; the flags and the side to move
// are already set or put back when these run.
void Make_rare_white(T_Bitboard& b, i32 m);
void Make_rare_black(T_Bitboard& b, i32 m);
void Unmake_rare_white(T_Bitboard& b, i32 m);
void Unmake_rare_black(T_Bitboard& b, i32 m);

}  // namespace make_steps

inline void Make_move_white(T_Undo& u, T_Bitboard& b, i32 m) {
  using namespace make_steps;
  const int type = Move_type(m), from = Move_from(m), to = Move_to(m), kind = Move_piece(m);
  Save_flags(u, b);
  b.taking_passage_yes = 0;
  b.colour_move = 0;
  if (type == quiet) {
    Shift_white(b, kind, from, to);
    b.all_piece ^= square_bit[from] | square_bit[to];
    if (kind == kind_pawn) {
      if (to - from == 16) {
        b.taking_passage_yes = 1;
        b.taking_passage_x = static_cast<u8>(from % 8);
        b.taking_passage_y = static_cast<u8>((from + 8) / 8);
      }
    } else {
      White_mover_flags(b, kind, from);
    }
  } else if (type == capture) {
    const int captured = Move_captured(m);
    b.eval += material_value[captured];
    Lift_black(b, captured, to);
    Shift_white(b, kind, from, to);
    b.all_piece ^= square_bit[from];
    White_mover_flags(b, kind, from);
    White_takes_rook_flags(b, captured, to);
  } else {
    Make_rare_white(b, m);
  }
}

inline void Make_move_black(T_Undo& u, T_Bitboard& b, i32 m) {
  using namespace make_steps;
  const int type = Move_type(m), from = Move_from(m), to = Move_to(m), kind = Move_piece(m);
  Save_flags(u, b);
  b.taking_passage_yes = 0;
  b.colour_move = 1;
  if (type == quiet) {
    Shift_black(b, kind, from, to);
    b.all_piece ^= square_bit[from] | square_bit[to];
    if (kind == kind_pawn) {
      if (to - from == -16) {
        b.taking_passage_yes = 1;
        b.taking_passage_x = static_cast<u8>(from % 8);
        b.taking_passage_y = static_cast<u8>((from - 8) / 8);
      }
    } else {
      Black_mover_flags(b, kind, from);
    }
  } else if (type == capture) {
    const int captured = Move_captured(m);
    b.eval -= material_value[captured];
    Lift_white(b, captured, to);
    Shift_black(b, kind, from, to);
    b.all_piece ^= square_bit[from];
    Black_mover_flags(b, kind, from);
    Black_takes_rook_flags(b, captured, to);
  } else {
    Make_rare_black(b, m);
  }
}

inline void Unmake_move_white(T_Bitboard& b, const T_Undo& u, i32 m) {
  using namespace make_steps;
  const int type = Move_type(m), from = Move_from(m), to = Move_to(m), kind = Move_piece(m);
  Restore_flags(b, u);
  b.colour_move = 1;
  if (type == quiet) {
    Shift_white(b, kind, to, from);
    b.all_piece ^= square_bit[from] | square_bit[to];
  } else if (type == capture) {
    const int captured = Move_captured(m);
    Shift_white(b, kind, to, from);
    Put_black(b, captured, to);
    b.all_piece ^= square_bit[from];
    b.eval -= material_value[captured];
  } else {
    Unmake_rare_white(b, m);
  }
}

inline void Unmake_move_black(T_Bitboard& b, const T_Undo& u, i32 m) {
  using namespace make_steps;
  const int type = Move_type(m), from = Move_from(m), to = Move_to(m), kind = Move_piece(m);
  Restore_flags(b, u);
  b.colour_move = 0;
  if (type == quiet) {
    Shift_black(b, kind, to, from);
    b.all_piece ^= square_bit[from] | square_bit[to];
  } else if (type == capture) {
    const int captured = Move_captured(m);
    Shift_black(b, kind, to, from);
    Put_white(b, captured, to);
    b.all_piece ^= square_bit[from];
    b.eval += material_value[captured];
  } else {
    Unmake_rare_black(b, m);
  }
}

// The list forms read the move at the index. The search loops call the forms above
// with the move word they hold: a word read back from the list after make's byte
// stores (which may alias anything) would be loaded and taken apart again.
inline void Make_move_white(T_Undo& u, T_Bitboard& b, u8 index, const T_List& list) {
  Make_move_white(u, b, list.move[index]);
}
inline void Make_move_black(T_Undo& u, T_Bitboard& b, u8 index, const T_List& list) {
  Make_move_black(u, b, list.move[index]);
}
inline void Unmake_move_white(T_Bitboard& b, const T_Undo& u, u8 index, const T_List& list) {
  Unmake_move_white(b, u, list.move[index]);
}
inline void Unmake_move_black(T_Bitboard& b, const T_Undo& u, u8 index, const T_List& list) {
  Unmake_move_black(b, u, list.move[index]);
}

inline void Copy_bitboard(T_Bitboard& destination, const T_Bitboard& source) {
  std::memcpy(&destination, &source, sizeof(T_Bitboard));
}
