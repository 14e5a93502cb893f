// Pseudo-legal move generation into a move list, and the king-attack tests that
// decide legality and check.
#pragma once
#include "movegen/slider.h"  // the slider attack sets, for evaluation too
#include "position/position.h"

// The generators and the membership tests below have two instances of one body: the
// main thread's search calls the plain one with the game's board alone, so that it
// compiles with the board's address known; the helper threads' search, Generate_moves
// and the tools call the one with any_board true.
//
// Tactical moves (captures, promotions, en passant) with their sort keys, from index 0.
template <bool any_board = false>
void Generator_captures_white(T_List& list, const T_Bitboard& b);
template <bool any_board = false>
void Generator_captures_black(T_List& list, const T_Bitboard& b);
// The remaining moves, appended after the tactical ones of the same colour.
template <bool any_board = false>
void Generator_move_white(T_List& list, const T_Bitboard& b);
template <bool any_board = false>
void Generator_move_black(T_List& list, const T_Bitboard& b);

// Both lists of the side to move, tactical moves first: the generators that
// colour_move picks.
void Generate_moves(T_List& list, const T_Bitboard& b);

// Whether the quiet generator of that colour writes exactly this move word in the
// position, answered without generating; and a bound on how many quiet moves it
// writes for the given own kind sets (king steps and castling included).
template <bool any_board = false>
bool Quiet_generated_white(const T_Bitboard& b, i32 move);
template <bool any_board = false>
bool Quiet_generated_black(const T_Bitboard& b, i32 move);
int Quiet_move_bound(const u64* own_piece);

void Add_castling(int type, T_List& list, int king_square, int destination);
// Whether a piece of the other colour attacks the square (one of those castling asks
// to be safe).
bool White_castling_square_attacked(const T_Bitboard& b, int square);
bool Black_castling_square_attacked(const T_Bitboard& b, int square);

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
// Like the generators, in two instances (see above).
template <bool any_board = false>
u64 Evasion_targets_white(const T_Bitboard& b);
template <bool any_board = false>
u64 Evasion_targets_black(const T_Bitboard& b);
// True for a move that surely leaves the king attacked, given those squares.
inline bool Cannot_evade(u64 evasion_targets, i32 move) {
  return !(evasion_targets & square_bit[Move_to(move)]) && Move_piece(move) != kind_king &&
         Move_type(move) != taking_passage;
}

// What a node learns once about its position so that most of its moves need neither
// king test after they are made: whether the move leaves the mover's king attacked,
// and whether it attacks the other king.
struct T_Move_checks {
  // Own pieces whose leaving their square may uncover an enemy slider's line to the
  // own king; every square while that king is attacked.
  u64 shields;
  // By kind: the squares from which a piece of that kind attacks the enemy king.
  u64 check_squares[7];
  // Own pieces whose leaving their square may uncover an own slider's line to the
  // enemy king.
  u64 discoverers;
};
// For the colour to move (white, black), given whether its king is attacked; in two
// instances like the generators.
template <bool any_board = false>
T_Move_checks Move_checks_white(const T_Bitboard& b, bool in_check);
template <bool any_board = false>
T_Move_checks Move_checks_black(const T_Bitboard& b, bool in_check);

// True when the move surely leaves the mover's king unattacked: it is not the king
// that moves, it is not en passant (which empties a second square), and the piece
// shields nothing. Otherwise the king test decides.
inline bool Surely_legal(const T_Move_checks& checks, i32 move) {
  return Move_piece(move) != kind_king && Move_type(move) != taking_passage &&
         !(checks.shields & square_bit[Move_from(move)]);
}

// Whether a plain step or capture by a pawn, knight, bishop, rook or queen attacks the
// enemy king once made: directly from its new square (the squares between are those
// the table was made with, as the square it left cannot lie between: it would have
// attacked the king already), or, when it left a line of an own slider, as the king
// test finds it. King moves, castling, en passant and promotions ask the king test.
template <bool (*King_attacked)(const T_Bitboard&)>
inline bool Gives_check(const T_Move_checks& checks, const T_Bitboard& after, i32 move) {
  const int type = Move_type(move), piece = Move_piece(move);
  if ((type != quiet && type != capture) || piece == kind_king) return King_attacked(after);
  if (checks.check_squares[piece] & square_bit[Move_to(move)]) return true;
  return (checks.discoverers & square_bit[Move_from(move)]) && King_attacked(after);
}

// Whether a move of the generator's leaves the mover's king unattacked; the position
// is left as it was. For the root, tools and tests: the node loops make the move once.
bool Is_legal(T_Bitboard& b, i32 move);

// Perft: the number of legal move sequences of depth plies (at least 1) from the
// position, which is left as it was.
u64 Perft(T_Bitboard& b, int depth);
// The same split by the root's legal moves, in generation order: visit(move, count)
// for each; returns the total.
template <typename Visit>
u64 Perft_divide(T_Bitboard& b, int depth, Visit&& visit) {
  T_List list;
  T_Undo undo;
  u64 total = 0;
  Generate_moves(list, b);
  const bool white = b.colour_move == 1;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    white ? Make_move_white(undo, b, index, list) : Make_move_black(undo, b, index, list);
    if (!(white ? King_white_attacked(b) : King_black_attacked(b))) {
      const u64 count = depth > 1 ? Perft(b, depth - 1) : 1;
      visit(list.move[i], count);
      total += count;
    }
    white ? Unmake_move_white(b, undo, index, list) : Unmake_move_black(b, undo, index, list);
  }
  return total;
}
