// Quiescence: stand pat, then captures and promotions only, with delta masks that
// keep hopeless captures from being generated at all. No legality test: a capture
// of the king proves the previous move illegal and scores as a win.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/nodes.h"

namespace {

// Stand-pat margins: the victim's material value plus a little.
constexpr i32 delta_pawn = 160;
constexpr i32 delta_minor = 500;
constexpr i32 delta_rook = 700;

// Past the last per-ply slot a node scores its stand pat and goes no deeper; the
// path ends there when that score lies inside the window.
template <bool pv_node, bool helper>
inline i32 Deepest_ply(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply) {
  const i32 stand = Evaluate<helper>(b) + b.eval;
  if (pv_node && stand > alpha && stand < beta) Pv_from_line(s, ply, stand);
  return stand;
}

// A node of the principal variation and any other are searched by two instances: the
// flag is handed on unchanged to every child, so a tree is of one kind throughout.
template <bool pv_node, bool helper>
i32 Node_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply);
template <bool pv_node, bool helper>
i32 Node_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply);

template <bool pv_node, bool helper>
i32 Node_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply) {
  // A stopped search's score is thrown away above: a quiescence tree in progress ends
  // at once rather than running to its end.
  if (Node_stopped<helper>(s)) return 0;
  Poll_input(s);
  if (ply >= max_ply) return Deepest_ply<pv_node, helper>(s, b, alpha, beta, ply);
  const i32 stand = Evaluate<helper>(b) + b.eval;
  bool raised = false;
  if (stand > alpha) {
    if (stand >= beta) return stand;
    alpha = stand;
    raised = true;
  }
  i32 best = stand;

  const u64 saved = b.all_black_piece;
  if (stand < alpha - delta_pawn) {
    u64 targets = saved & ~b.black_piece[kind_pawn];
    if (stand < alpha - delta_minor) {
      targets &= ~(b.black_piece[kind_knight] | b.black_piece[kind_bishop]);
      if (stand < alpha - delta_rook) targets &= ~b.black_piece[kind_rook];
    }
    b.all_black_piece = targets;
  }
  T_List list;
  Generator_captures_white<helper>(list, b);
  b.all_black_piece = saved;

  T_Pv own;
  T_Undo undo;
  // The captures are sorted one pass at a time as the loop reaches each place: most
  // calls end at the first capture, and a later pass touches only the places after
  // its own. The list holds captures alone, so the place after them takes the stop.
  list.sort[list.end_captures] = sort_stop;
  for (int i = 0; i < list.end_captures; ++i) {
    Sort_captures_pass_stopped(list, i);
    const i32 move = list.move[i];
    Make_move_white(undo, b, move);
    if constexpr (pv_node) s.line_moves[ply] = move;
    if (Move_captured(move) == kind_king) {
      Unmake_move_white(b, undo, move);
      const i32 score = mate_score - mate_ply_step * ply;
      if constexpr (pv_node) Pv_from_line(s, ply, score);
      return score;
    }
    const i32 r = Node_black<pv_node, helper>(s, b, alpha, beta, ply + 1);
    Unmake_move_white(b, undo, move);
    if (r <= best) continue;
    best = r;
    if (r <= alpha) continue;
    if (r >= beta) return r;
    alpha = r;
    if constexpr (pv_node) Pv_save(s, own);
    raised = true;
  }
  if (!raised) return best;
  if (best == stand) {
    if constexpr (pv_node) Pv_from_line(s, ply, stand);
    return best;
  }
  if constexpr (pv_node) Pv_restore(s, own);
  return best;
}

template <bool pv_node, bool helper>
i32 Node_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply) {
  // A stopped search's score is thrown away above: a quiescence tree in progress ends
  // at once rather than running to its end.
  if (Node_stopped<helper>(s)) return 0;
  Poll_input(s);
  if (ply >= max_ply) return Deepest_ply<pv_node, helper>(s, b, alpha, beta, ply);
  const i32 stand = Evaluate<helper>(b) + b.eval;
  bool lowered = false;
  if (stand < beta) {
    if (stand <= alpha) return stand;
    beta = stand;
    lowered = true;
  }
  i32 best = stand;

  const u64 saved = b.all_white_piece;
  if (stand > beta + delta_pawn) {
    u64 targets = saved & ~b.white_piece[kind_pawn];
    if (stand > beta + delta_minor) {
      targets &= ~(b.white_piece[kind_knight] | b.white_piece[kind_bishop]);
      if (stand > beta + delta_rook) targets &= ~b.white_piece[kind_rook];
    }
    b.all_white_piece = targets;
  }
  T_List list;
  Generator_captures_black<helper>(list, b);
  b.all_white_piece = saved;

  T_Pv own;
  T_Undo undo;
  // The captures are sorted one pass at a time as the loop reaches each place: most
  // calls end at the first capture, and a later pass touches only the places after
  // its own. The list holds captures alone, so the place after them takes the stop.
  list.sort[list.end_captures] = sort_stop;
  for (int i = 0; i < list.end_captures; ++i) {
    Sort_captures_pass_stopped(list, i);
    const i32 move = list.move[i];
    Make_move_black(undo, b, move);
    if constexpr (pv_node) s.line_moves[ply] = move;
    if (Move_captured(move) == kind_king) {
      Unmake_move_black(b, undo, move);
      const i32 score = -(mate_score - mate_ply_step * ply);
      if constexpr (pv_node) Pv_from_line(s, ply, score);
      return score;
    }
    const i32 r = Node_white<pv_node, helper>(s, b, alpha, beta, ply + 1);
    Unmake_move_black(b, undo, move);
    if (r >= best) continue;
    best = r;
    if (r >= beta) continue;
    if (r <= alpha) return r;
    beta = r;
    if constexpr (pv_node) Pv_save(s, own);
    lowered = true;
  }
  if (!lowered) return best;
  if (best == stand) {
    if constexpr (pv_node) Pv_from_line(s, ply, stand);
    return best;
  }
  if constexpr (pv_node) Pv_restore(s, own);
  return best;
}

}  // namespace

template <bool helper>
i32 Quiescence_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply, u8 pv_node) {
  return pv_node ? Node_white<true, helper>(s, b, alpha, beta, ply) : Node_white<false, helper>(s, b, alpha, beta, ply);
}

template <bool helper>
i32 Quiescence_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply, u8 pv_node) {
  return pv_node ? Node_black<true, helper>(s, b, alpha, beta, ply) : Node_black<false, helper>(s, b, alpha, beta, ply);
}

template <bool helper>
i32 Leaf_search_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 pv_node, u8 ply) {
  return Quiescence_white<helper>(s, b, alpha, beta, ply, pv_node);
}

template <bool helper>
i32 Leaf_search_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 pv_node, u8 ply) {
  return Quiescence_black<helper>(s, b, alpha, beta, ply, pv_node);
}

// The instances other files call.
template i32 Quiescence_white<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
template i32 Leaf_search_white<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
template i32 Quiescence_black<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
template i32 Leaf_search_black<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
template i32 Leaf_search_white<true>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
template i32 Leaf_search_black<true>(T_Search&, T_Bitboard&, i32, i32, u8, u8);
