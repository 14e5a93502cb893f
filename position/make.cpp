// The rarer moves of make and unmake, white and black twins side by side: castling,
// en passant and promotions. The inline short path in make.h has saved or put back
// the flags and the side to move before these run. The kinds here come from the name
// arrays, and all_piece is rebuilt with one OR at the end.
#include "position/position.h"

namespace make_steps {

namespace {

// The kind lifted or shifted is the one the name array holds on the square.
inline void Lift_white_at(T_Bitboard& b, int s) { Lift_white(b, b.white_name_from_coord[s], s); }
inline void Shift_white_at(T_Bitboard& b, int s, int t) { Shift_white(b, b.white_name_from_coord[s], s, t); }
inline void Lift_black_at(T_Bitboard& b, int s) { Lift_black(b, b.black_name_from_coord[s], s); }
inline void Shift_black_at(T_Bitboard& b, int s, int t) { Shift_black(b, b.black_name_from_coord[s], s, t); }

// Castling with the king or the rook starting elsewhere than on the e-file and a
// corner (Chess960): the king and the rook are lifted before either is put down, as
// one may land on the other's square or stay where it stands. The standard moves take
// two shifts.
inline bool Plain_castling(i32 m) { return (m >> 27) == 0 && (Move_from(m) & 7) == 4; }
[[gnu::cold, gnu::noinline]] void Castle_white(T_Bitboard& b, int king_from, int king_to, int rook_from, int rook_to) {
  Lift_white(b, kind_king, king_from);
  Lift_white(b, kind_rook, rook_from);
  Put_white(b, kind_king, king_to);
  Put_white(b, kind_rook, rook_to);
}
[[gnu::cold, gnu::noinline]] void Castle_black(T_Bitboard& b, int king_from, int king_to, int rook_from, int rook_to) {
  Lift_black(b, kind_king, king_from);
  Lift_black(b, kind_rook, rook_from);
  Put_black(b, kind_king, king_to);
  Put_black(b, kind_rook, rook_to);
}

}  // namespace

// A flag of 0 names a square too (its code reads 7); clearing a flag already 0 changes
// nothing.
[[gnu::noinline]] void White_rook_square_rights(T_Bitboard& b, int square) {
  if (square == Castling_code(b.castling_Q)) b.castling_Q = 0;
  if (square == (Castling_code(b.castling_K) ^ 7)) b.castling_K = 0;
}
[[gnu::noinline]] void Black_rook_square_rights(T_Bitboard& b, int square) {
  if (square == 56 + Castling_code(b.castling_q)) b.castling_q = 0;
  if (square == 56 + (Castling_code(b.castling_k) ^ 7)) b.castling_k = 0;
}

void Make_rare_white(T_Bitboard& b, i32 m) {
  const int captured = Move_captured(m), type = Move_type(m), from = Move_from(m), to = Move_to(m);
  switch (type) {
    case castling_queen_side:
      if (Plain_castling(m)) {
        Shift_white_at(b, from, to);
        Shift_white_at(b, 0, 3);
      } else {
        Castle_white(b, from, to, Castling_rook_from(m), Castling_rook_to(m));
      }
      b.castling_Q = 0;
      b.castling_K = 0;
      break;
    case castling_king_side:
      if (Plain_castling(m)) {
        Shift_white_at(b, from, to);
        Shift_white_at(b, 7, 5);
      } else {
        Castle_white(b, from, to, Castling_rook_from(m), Castling_rook_to(m));
      }
      b.castling_Q = 0;
      b.castling_K = 0;
      break;
    case taking_passage:
      Shift_white_at(b, from, to);
      Lift_black_at(b, to - 8);
      b.eval += 100;
      break;
    case 12: case 13: case 14: case 15:
      Lift_white_at(b, from);
      Put_white(b, type - 10, to);
      b.eval += material_value[type - 10] - 100;
      break;
    case 22: case 23: case 24: case 25:
      b.eval += material_value[b.black_name_from_coord[to]] + material_value[type - 20] - 100;
      Lift_black_at(b, to);
      Lift_white_at(b, from);
      Put_white(b, type - 20, to);
      White_takes_rook_flags(b, captured, to);
      break;
    default:
      return;
  }
  b.all_piece = b.all_white_piece | b.all_black_piece;
}

void Make_rare_black(T_Bitboard& b, i32 m) {
  const int captured = Move_captured(m), type = Move_type(m), from = Move_from(m), to = Move_to(m);
  switch (type) {
    case castling_queen_side:
      if (Plain_castling(m)) {
        Shift_black_at(b, from, to);
        Shift_black_at(b, 56, 59);
      } else {
        Castle_black(b, from, to, Castling_rook_from(m), Castling_rook_to(m));
      }
      b.castling_q = 0;
      b.castling_k = 0;
      break;
    case castling_king_side:
      if (Plain_castling(m)) {
        Shift_black_at(b, from, to);
        Shift_black_at(b, 63, 61);
      } else {
        Castle_black(b, from, to, Castling_rook_from(m), Castling_rook_to(m));
      }
      b.castling_q = 0;
      b.castling_k = 0;
      break;
    case taking_passage:
      Shift_black_at(b, from, to);
      Lift_white_at(b, to + 8);
      b.eval -= 100;
      break;
    case 12: case 13: case 14: case 15:
      Lift_black_at(b, from);
      Put_black(b, type - 10, to);
      b.eval -= material_value[type - 10] - 100;
      break;
    case 22: case 23: case 24: case 25:
      b.eval -= material_value[b.white_name_from_coord[to]] + material_value[type - 20] - 100;
      Lift_white_at(b, to);
      Lift_black_at(b, from);
      Put_black(b, type - 20, to);
      Black_takes_rook_flags(b, captured, to);
      break;
    default:
      return;
  }
  b.all_piece = b.all_white_piece | b.all_black_piece;
}

void Unmake_rare_white(T_Bitboard& b, i32 m) {
  const int captured = Move_captured(m), type = Move_type(m), from = Move_from(m), to = Move_to(m);
  switch (type) {
    case castling_queen_side:
      if (Plain_castling(m)) {
        Shift_white_at(b, to, from);
        Shift_white_at(b, 3, 0);
      } else {
        Castle_white(b, to, from, Castling_rook_to(m), Castling_rook_from(m));
      }
      break;
    case castling_king_side:
      if (Plain_castling(m)) {
        Shift_white_at(b, to, from);
        Shift_white_at(b, 5, 7);
      } else {
        Castle_white(b, to, from, Castling_rook_to(m), Castling_rook_from(m));
      }
      break;
    case taking_passage:
      Shift_white_at(b, to, from);
      Put_black(b, captured, to - 8);
      b.eval -= 100;
      break;
    case 12: case 13: case 14: case 15:
      b.eval -= material_value[b.white_name_from_coord[to]] - 100;
      Lift_white_at(b, to);
      Put_white(b, kind_pawn, from);
      break;
    case 22: case 23: case 24: case 25:
      b.eval -= material_value[b.white_name_from_coord[to]] - 100 + material_value[captured];
      Lift_white_at(b, to);
      Put_white(b, kind_pawn, from);
      Put_black(b, captured, to);
      break;
    default:
      return;
  }
  b.all_piece = b.all_white_piece | b.all_black_piece;
}

void Unmake_rare_black(T_Bitboard& b, i32 m) {
  const int captured = Move_captured(m), type = Move_type(m), from = Move_from(m), to = Move_to(m);
  switch (type) {
    case castling_queen_side:
      if (Plain_castling(m)) {
        Shift_black_at(b, to, from);
        Shift_black_at(b, 59, 56);
      } else {
        Castle_black(b, to, from, Castling_rook_to(m), Castling_rook_from(m));
      }
      break;
    case castling_king_side:
      if (Plain_castling(m)) {
        Shift_black_at(b, to, from);
        Shift_black_at(b, 61, 63);
      } else {
        Castle_black(b, to, from, Castling_rook_to(m), Castling_rook_from(m));
      }
      break;
    case taking_passage:
      Shift_black_at(b, to, from);
      Put_white(b, captured, to + 8);
      b.eval += 100;
      break;
    case 12: case 13: case 14: case 15:
      b.eval += material_value[b.black_name_from_coord[to]] - 100;
      Lift_black_at(b, to);
      Put_black(b, kind_pawn, from);
      break;
    case 22: case 23: case 24: case 25:
      b.eval += material_value[b.black_name_from_coord[to]] - 100 + material_value[captured];
      Lift_black_at(b, to);
      Put_black(b, kind_pawn, from);
      Put_white(b, captured, to);
      break;
    default:
      return;
  }
  b.all_piece = b.all_white_piece | b.all_black_piece;
}

}  // namespace make_steps
