// The legal-move tree walk behind "go perft", the perft tool and the generator tests,
// and the one-move legality test.
#include "movegen/movegen.h"

namespace {

// Counts the leaves of the legal-move tree: it generates the mover's moves into a list on this
// frame, makes each one, keeps it only if the mover's king is not attacked, and recurses for the
// other colour; a depth of 1 or less counts legal moves.
template <bool white>
u64 Walk(T_Bitboard& b, int depth) {
  T_List list;
  // One undo record serves every move, as each make is unmade before the next.
  T_Undo undo;
  u64 total = 0;
  if constexpr (white) {
    Generator_captures_white<true>(list, b);
    Generator_move_white<true>(list, b);
  } else {
    Generator_captures_black<true>(list, b);
    Generator_move_black<true>(list, b);
  }
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    if constexpr (white) {
      Make_move_white(undo, b, index, list);
      if (!King_white_attacked(b)) total += depth > 1 ? Walk<false>(b, depth - 1) : 1;
      Unmake_move_white(b, undo, index, list);
    } else {
      Make_move_black(undo, b, index, list);
      if (!King_black_attacked(b)) total += depth > 1 ? Walk<true>(b, depth - 1) : 1;
      Unmake_move_black(b, undo, index, list);
    }
  }
  return total;
}

}  // namespace

// A colour_move of 1 is white to move, as white's make sets it to 0.
u64 Perft(T_Bitboard& b, int depth) { return b.colour_move == 1 ? Walk<true>(b, depth) : Walk<false>(b, depth); }

// Makes the move, checks the mover's king, and unmakes, leaving the position as it was.
bool Is_legal(T_Bitboard& b, i32 move) {
  T_Undo undo;
  bool legal;
  if (b.colour_move == 1) {
    Make_move_white(undo, b, move);
    legal = !King_white_attacked(b);
    Unmake_move_white(b, undo, move);
  } else {
    Make_move_black(undo, b, move);
    legal = !King_black_attacked(b);
    Unmake_move_black(b, undo, move);
  }
  return legal;
}
