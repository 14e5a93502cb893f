// Static evaluation: the positional part of the score from white's side. Material
// is not counted here; the record carries it in eval.
#pragma once
#include "position/position.h"

// Two instances of one body: the main thread's search calls the plain one with the
// game's board alone, so that it compiles with the board's address known; the helper
// threads' search calls the one with any_board true. Each keeps its own pawn cache:
// the plain one's is shared, so only one thread at a time may call it.
template <bool any_board = false>
i32 Evaluate(const T_Bitboard& b);
int Rook_file_mobility(int square, u64 occupied, u64 own);

// Evaluate's terms one by one, each from white's side, for the "eval" command: their
// sum is Evaluate(b). A side plays by its middlegame rules (king shield, pawn table)
// while the opponent's pieces other than pawns and king are worth more than 1800.
struct T_Eval_terms {
  bool white_middle;
  bool black_middle;
  i32 king;
  i32 pawns;
  i32 rook_files;
  i32 placement;  // knights and bishops
};
T_Eval_terms Evaluate_terms(const T_Bitboard& b);
