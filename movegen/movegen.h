// Pseudo-legal move generation into a move list, and the king-attack tests that
// decide legality and check.
#pragma once
#include "movegen/slider.h"  // the slider attack sets, for evaluation too
#include "position/position.h"

// Tactical moves (captures, promotions, en passant) with their sort keys, from index 0.
void Generator_captures_white(T_List& list, const T_Bitboard& b);
void Generator_captures_black(T_List& list, const T_Bitboard& b);
// The remaining moves, appended after the tactical ones of the same colour.
void Generator_move_white(T_List& list, const T_Bitboard& b);
void Generator_move_black(T_List& list, const T_Bitboard& b);

// Both lists of the side to move, tactical moves first: the generators that
// colour_move picks.
void Generate_moves(T_List& list, const T_Bitboard& b);

// Whether the quiet generator of that colour writes exactly this move word in the
// position, answered without generating; and a bound on how many quiet moves it
// writes for the given own kind sets (king steps and castling included).
bool Quiet_generated_white(const T_Bitboard& b, i32 move);
bool Quiet_generated_black(const T_Bitboard& b, i32 move);
int Quiet_move_bound(const u64* own_piece);

void Add_castling(int type, T_List& list, int king_square, int destination);
u8 White_castling_square_attacked(const T_Bitboard& b, int square);
u8 Black_castling_square_attacked(const T_Bitboard& b, int square);

// 0 when the king is not attacked (or the colour has no king), else the kind of the
// first attacker found.
u8 King_white_check(const T_Bitboard& b);
u8 King_black_check(const T_Bitboard& b);
// The same question when only yes or no matters (legality and check in the searches
// and perft): true exactly when the function above is non-zero.
bool King_white_attacked(const T_Bitboard& b);
bool King_black_attacked(const T_Bitboard& b);

// While that colour's king is attacked, a move of any other piece that does not end
// on one of these squares leaves it attacked: the lone attacker's square and the
// squares between it and the king; none against two attackers. Every square when
// the king is not attacked or missing. En passant is the one exception (the pawn it
// takes need not stand on the square it ends on), so callers let it through.
u64 Evasion_targets_white(const T_Bitboard& b);
u64 Evasion_targets_black(const T_Bitboard& b);
