// The modern search: a negamax principal-variation search and its quiescence, written
// once for both colours (a template parameter picks the position layer's twins), the
// move picker, the history updates, the root iteration and the deepening helper.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "eval/eval.h"
#include "search/modern.h"

namespace {

// ---- The colour's twins ----
// The position layer's instances for any board (any_board true): this search runs on
// every thread's own board, and the plain instances are kept for the classic search's
// main thread, which the compiler specialises to the game's one board.

template <bool white>
struct Side;

template <>
struct Side<true> {
  static constexpr int colour = 1;
  static void Make(T_Undo& u, T_Bitboard& b, i32 m) { Make_move_white(u, b, m); }
  static void Unmake(T_Bitboard& b, const T_Undo& u, i32 m) { Unmake_move_white(b, u, m); }
  static bool Own_king_attacked(const T_Bitboard& b) { return King_white_attacked(b); }
  static bool Other_king_attacked(const T_Bitboard& b) { return King_black_attacked(b); }
  static T_Move_checks Checks(const T_Bitboard& b, bool in_check) { return Move_checks_white<true>(b, in_check); }
  static u64 Evasions(const T_Bitboard& b) { return Evasion_targets_white<true>(b); }
  static void Captures(T_List& list, const T_Bitboard& b) { Generator_captures_white<true>(list, b); }
  static void Quiets(T_List& list, const T_Bitboard& b) { Generator_move_white<true>(list, b); }
  static bool Quiet_generated(const T_Bitboard& b, i32 m) { return Quiet_generated_white<true>(b, m); }
  static const u64* Own(const T_Bitboard& b) { return b.white_piece; }
  static i32 White_view(i32 score) { return score; }
};

template <>
struct Side<false> {
  static constexpr int colour = 0;
  static void Make(T_Undo& u, T_Bitboard& b, i32 m) { Make_move_black(u, b, m); }
  static void Unmake(T_Bitboard& b, const T_Undo& u, i32 m) { Unmake_move_black(b, u, m); }
  static bool Own_king_attacked(const T_Bitboard& b) { return King_black_attacked(b); }
  static bool Other_king_attacked(const T_Bitboard& b) { return King_white_attacked(b); }
  static T_Move_checks Checks(const T_Bitboard& b, bool in_check) { return Move_checks_black<true>(b, in_check); }
  static u64 Evasions(const T_Bitboard& b) { return Evasion_targets_black<true>(b); }
  static void Captures(T_List& list, const T_Bitboard& b) { Generator_captures_black<true>(list, b); }
  static void Quiets(T_List& list, const T_Bitboard& b) { Generator_move_black<true>(list, b); }
  static bool Quiet_generated(const T_Bitboard& b, i32 m) { return Quiet_generated_black<true>(b, m); }
  static const u64* Own(const T_Bitboard& b) { return b.black_piece; }
  static i32 White_view(i32 score) { return -score; }
};

// The static evaluation from the side to move's view, kept clear of the mate scores.
template <bool white>
inline i32 Static_eval(const T_Bitboard& b) {
  return std::clamp(Modern_evaluate(b), -modern_mate_bound + 1, modern_mate_bound - 1);
}

// A plain step or castling: the moves the histories, killers and counter moves keep.
inline bool Is_quiet(i32 move) {
  const int type = Move_type(move);
  return type == quiet || type == castling_queen_side || type == castling_king_side;
}

// The moves after which the fifty-move count starts again.
inline bool Zeroing(i32 move) { return Move_piece(move) == kind_pawn || !Is_quiet(move); }

inline bool Table_cuts(const T_Modern_hit& hit, i32 alpha, i32 beta) {
  return hit.bound == modern_bound_exact || (hit.bound == modern_bound_lower && hit.score >= beta) ||
         (hit.bound == modern_bound_upper && hit.score <= alpha);
}

// Null move: the child is searched this much shallower, plus one ply for every
// null_depth_divisor plies of depth and for every null_eval_divisor the evaluation
// stands above beta (at most null_eval_most of those).
constexpr int null_min_depth = 3;
constexpr int null_base_reduction = 3;
constexpr int null_depth_divisor = 4;
constexpr int null_eval_divisor = 200;
constexpr int null_eval_most = 3;
// From this depth on a null move's cut-off is verified: the node searched again, the
// null move's depth, without null moves of its own side for three quarters of that, so
// that a side in zugzwang (every move loses, passing would not) is not cut off.
constexpr int null_verify_depth = 10;

// Reverse futility: at most this depth, with this margin per ply.
constexpr int futility_max_depth = 8;
constexpr i32 reverse_futility_margin = 90;

// Late-move reductions: from the table below by depth and move number, one ply less
// in the principal variation and for a checking move, one more when the static
// evaluation is not improving on two plies before, and a ply less or more for each
// lmr_history_divisor of quiet history above or below zero.
constexpr int lmr_min_depth = 3;
constexpr int lmr_unreduced_moves = 2;  // the first moves of a node are searched in full
constexpr double lmr_base = 0.75;
constexpr double lmr_divisor = 2.25;
constexpr int lmr_history_divisor = 8192;

using Reduction_table = std::array<std::array<u8, 64>, 64>;
Reduction_table Make_reductions() {
  Reduction_table t{};
  for (int d = 1; d < 64; ++d)
    for (int n = 1; n < 64; ++n) t[d][n] = static_cast<u8>(lmr_base + std::log(d) * std::log(n) / lmr_divisor);
  return t;
}
const Reduction_table reductions = Make_reductions();

// Futility and late-move pruning of quiet moves near the horizon that may not give
// check, once a move has kept the node from a loss by mate: none when the static evaluation plus a margin of
// futility_base and futility_per_ply per ply of depth still stays at or below alpha,
// and none after (3 + depth^2) moves (half as many when not improving).
constexpr int futility_quiet_depth = 6;
constexpr i32 futility_base = 100;
constexpr i32 futility_per_ply = 100;
constexpr int late_move_depth = 6;
inline int Late_move_count(int depth, bool improving) { return (3 + depth * depth) / (improving ? 1 : 2); }

// Whether the move may check, told before it is made: a plain step or capture onto a
// square that attacks the king or off a line of an own slider to it; any other type.
inline bool May_check(const T_Move_checks& checks, i32 move) {
  const int type = Move_type(move);
  return (type != quiet && type != capture) || (checks.check_squares[Move_piece(move)] & square_bit[Move_to(move)]) ||
         (checks.discoverers & square_bit[Move_from(move)]);
}

// Exchange pruning near the horizon: a move that cannot check is passed over when its
// exchange loses more than this per ply of depth (quiet moves, captures).
constexpr int see_prune_depth = 6;
constexpr i32 see_quiet_margin = 60;
constexpr i32 see_capture_margin = 100;

// Tablebase probes at nodes with this much depth left at least (SyzygyProbeDepth), and
// the depth their results are stored with beyond the node's: they hold at any depth.
constexpr int tablebase_depth_bonus = 6;
inline bool Tablebase_wanted(const T_Bitboard& b, int depth) {
  if (tablebase_pieces == 0 || depth < tablebase_probe_depth || std::popcount(b.all_piece) > tablebase_pieces)
    return false;
  return (b.castling_K | b.castling_Q | b.castling_k | b.castling_q) == 0;
}

// Internal iterative reduction from this depth on.
constexpr int iir_min_depth = 4;

// ---- Histories ----

inline void Gravity(i16& entry, int bonus) {
  const int value = entry + bonus - entry * (bonus < 0 ? -bonus : bonus) / history_limit;
  entry = static_cast<i16>(std::clamp(value, -history_limit, history_limit));
}

constexpr int history_bonus_per_ply = 160;
constexpr int history_bonus_max = 1600;
inline int History_bonus(int depth) { return std::min(history_bonus_per_ply * depth, history_bonus_max); }

// The quiet move's entries: butterfly, and the continuations of the two moves before.
template <bool white>
inline void Update_quiet(T_Modern& m, int ply, i32 move, int bonus) {
  const T_Stack_entry* ss = m.Stack(ply);
  const int piece = Move_piece(move), to = Move_to(move);
  Gravity(m.butterfly[Side<white>::colour][Move_from(move)][to], bonus);
  Gravity((*(ss - 1)->continuation)[piece][to], bonus);
  Gravity((*(ss - 2)->continuation)[piece][to], bonus);
}

// A quiet move that cut off: it becomes a killer and the counter to the move before,
// and gains in the histories what the quiet moves tried before it lose.
template <bool white>
void Reward_quiet(T_Modern& m, int ply, int depth, i32 move, const i32* tried, int tried_count) {
  T_Stack_entry* ss = m.Stack(ply);
  if (ss->killers[0] != move) {
    ss->killers[1] = ss->killers[0];
    ss->killers[0] = move;
  }
  const i32 previous = (ss - 1)->move;
  if (previous != 0) m.counter[1 - Side<white>::colour][Move_piece(previous)][Move_to(previous)] = move;
  const int bonus = History_bonus(depth);
  Update_quiet<white>(m, ply, move, bonus);
  for (int i = 0; i < tried_count; ++i) Update_quiet<white>(m, ply, tried[i], -bonus);
}

// ---- Draws ----

// The fifty-move rule, and a repetition of any position since the last capture or
// pawn move (and since the last null move), in the search or in the game before it.
inline bool Is_draw(const T_Modern& m, int ply) {
  const T_Stack_entry* ss = &m.stack_entries[ply + stack_offset];
  if (ss->halfmove >= 100) return true;
  const int window = std::min(ss->halfmove, ss->since_null);
  const u64 key = m.keys[ply];
  for (int back = 4; back <= window; back += 2) {
    const int at = ply - back;
    if (at >= 0) {
      if (m.keys[at] == key) return true;
    } else {
      if (static_cast<int>(game_ply) + at < 0) return false;
      if (game_keys[game_ply + at] == key) return true;
    }
  }
  return false;
}

// Whether the side to move has a legal move at all (for the fifty-move rule in check).
template <bool white>
bool Any_legal_move(T_Bitboard& b) {
  T_List list;
  Side<white>::Captures(list, b);
  Side<white>::Quiets(list, b);
  for (int i = 0; i < list.end_list; ++i) {
    T_Undo undo;
    Side<white>::Make(undo, b, list.move[i]);
    const bool legal = !Side<white>::Own_king_attacked(b);
    Side<white>::Unmake(b, undo, list.move[i]);
    if (legal) return true;
  }
  return false;
}

// ---- Moving down the path ----

// Whether the side has a piece besides its king and pawns: without one, passing may be
// the only thing it cannot afford (zugzwang), and the null move would hide it.
template <bool white>
inline bool Has_pieces(const T_Bitboard& b) {
  const u64* own = Side<white>::Own(b);
  return (own[kind_knight] | own[kind_bishop] | own[kind_rook] | own[kind_queen]) != 0;
}

// The child's entry after the move: its check, counts and key.
template <bool white>
inline void Enter_child(T_Modern& m, const T_Bitboard& b, int ply, i32 move, bool gives_check) {
  T_Stack_entry* ss = m.Stack(ply);
  T_Stack_entry* child = ss + 1;
  ss->move = move;
  ss->continuation = &m.continuation[Side<white>::colour][Move_piece(move)][Move_to(move)];
  child->in_check = gives_check;
  child->halfmove = Zeroing(move) ? 0 : ss->halfmove + 1;
  child->since_null = ss->since_null + 1;
  m.keys[ply + 1] = b.hash_key;
}

// The line from the ply: the move, then the child's line.
inline void Update_line(T_Modern& m, int ply, i32 move) {
  T_Line& line = m.lines[ply];
  const T_Line& child = m.lines[ply + 1];
  line.moves[0] = move;
  std::memcpy(line.moves + 1, child.moves, sizeof(i32) * static_cast<std::size_t>(child.length));
  line.length = child.length + 1;
}

template <bool white, bool pv>
i32 Quiesce(T_Modern& m, T_Bitboard& b, i32 alpha, i32 beta, int ply);

// ---- The interior node ----

template <bool white, bool pv>
i32 Search(T_Modern& m, T_Bitboard& b, i32 alpha, i32 beta, int depth, int ply, bool cut_node) {
  using S = Side<white>;
  // 1. Horizon: quiescence takes over.
  if (depth <= 0) return Quiesce<white, pv>(m, b, alpha, beta, ply);
  // 2. Poll, and stop.
  Poll_input(m.s);
  if (Stopped(m.s)) return 0;
  T_Stack_entry* ss = m.Stack(ply);
  const bool in_check = ss->in_check;
  if constexpr (pv) {
    m.lines[ply].length = 0;
    if (ply > m.sel_depth) m.sel_depth = ply;
  }
  // 3. Draws: fifty moves (unless mated) and repetitions.
  if (Is_draw(m, ply) && (ss->halfmove < 100 || !in_check || Any_legal_move<white>(b))) return 0;
  // 4. Mate distance: no line from here ends sooner than a mate next move, or later
  // than being mated here.
  alpha = std::max(alpha, -modern_mate + ply);
  beta = std::min(beta, modern_mate - ply - 1);
  if (alpha >= beta) return alpha;
  if (ply >= max_ply) return in_check ? 0 : Static_eval<white>(b);

  // 5. The table: its move first, and outside the principal variation its bound ends
  // the node when deep enough.
  const u64 key = b.hash_key;
  T_Modern_hit hit;
  const bool found = Modern_probe(key, ply, hit);
  const i32 table_move = found && hit.move ? Move_from_code<white>(b, hit.move) : 0;
  if (!pv && found && hit.depth >= depth && Table_cuts(hit, alpha, beta)) return hit.score;

  // 5b. Tablebases: right after a capture or a pawn move (so the fifty-move count is
  // zero, as the tables assume), with few pieces left, the tables' result ends the
  // node when its bound allows (a win is at least a win, a loss at most a loss). In
  // the principal variation a bound that does not end the node still holds: a win
  // is the least the node scores, a loss the most.
  i32 tablebase_floor = -modern_infinite, tablebase_ceiling = modern_infinite;
  if (ply > 0 && ss->halfmove == 0 && Tablebase_wanted(b, depth)) {
    const int wdl = Tablebase_wdl(b);
    if (wdl != tablebase_no_result) {
      const i32 score = wdl >= 2 ? modern_tablebase_win - ply : wdl <= -2 ? -modern_tablebase_win + ply : wdl;
      const u8 bound = wdl >= 2 ? modern_bound_lower : wdl <= -2 ? modern_bound_upper : modern_bound_exact;
      if (bound == modern_bound_exact || (bound == modern_bound_lower ? score >= beta : score <= alpha)) {
        Modern_store(key, ply, 0, score, in_check ? 0 : Static_eval<white>(b), std::min(depth + tablebase_depth_bonus, 255),
                     bound);
        return score;
      }
      if constexpr (pv) {
        if (bound == modern_bound_lower) {
          tablebase_floor = score;
          alpha = std::max(alpha, score);
        } else {
          tablebase_ceiling = score;
        }
      }
    }
  }

  // 6. Internal iterative reduction: a node expected to matter (principal variation,
  // or expected to cut) that the table knows no move for is searched a ply shallower;
  // its next visit finds the move this search stores.
  if (!table_move && depth >= iir_min_depth && (pv || cut_node)) --depth;

  // 7. Static evaluation.
  ss->static_eval = in_check ? -modern_infinite : found ? hit.eval : Static_eval<white>(b);
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = 0;
  const i32 eval = ss->static_eval;
  // Better than two plies before (when neither side was in check there).
  const bool improving = !in_check && (ss - 2)->static_eval != -modern_infinite && eval > (ss - 2)->static_eval;

  // 8. Reverse futility: a node so far above beta that no move of the opponent's is
  // likely to bring the score back down within the depth left.
  if (!pv && !in_check && depth <= futility_max_depth && eval - reverse_futility_margin * depth >= beta &&
      eval < modern_mate_bound)
    return eval;

  // 9. Null move: when even passing keeps the score above beta, the node fails high.
  // Not in check, not right after another null move, and not for a side with pawns
  // alone; a mate it seems to find is not trusted.
  if (!pv && !in_check && (ss - 1)->move != 0 && depth >= null_min_depth && eval >= beta &&
      beta > -modern_mate_bound && Has_pieces<white>(b) &&
      (ply >= m.null_verify_ply || (ply & 1) != m.null_verify_parity)) {
    const int reduction = null_base_reduction + depth / null_depth_divisor +
                          std::min((eval - beta) / null_eval_divisor, null_eval_most);
    const T_Undo saved = Null_move_make(b);
    ss->move = 0;
    ss->continuation = &m.continuation[0][0][0];
    T_Stack_entry* child = ss + 1;
    child->in_check = false;
    child->halfmove = ss->halfmove + 1;
    child->since_null = 0;
    m.keys[ply + 1] = b.hash_key;
    const i32 score = -Search<!white, false>(m, b, -beta, -beta + 1, depth - 1 - reduction, ply + 1, !cut_node);
    Null_move_unmake(b, saved, key);
    if (Stopped(m.s)) return 0;
    if (score >= beta) {
      const i32 cut = score >= modern_mate_bound ? beta : score;
      if (depth < null_verify_depth || m.null_verify_ply != 0) return cut;
      m.null_verify_ply = ply + 3 * (depth - reduction) / 4;
      m.null_verify_parity = ply & 1;
      const i32 verified = Search<white, false>(m, b, beta - 1, beta, depth - reduction, ply, false);
      m.null_verify_ply = 0;
      if (Stopped(m.s)) return 0;
      if (verified >= beta) return cut;
    }
  }

  // 10. The moves.
  T_Picker<white> picker(m, b, ply, table_move, false, in_check);
  const T_Move_checks checks = S::Checks(b, in_check);
  const u64 evasions = in_check ? S::Evasions(b) : ~u64{0};
  i32 best = tablebase_floor, best_move = 0;
  int legal = 0, quiet_count = 0;
  i32 quiets_tried[64];
  for (i32 move; (move = picker.Next()) != 0;) {
    if (in_check && Cannot_evade(evasions, move)) continue;
    const int history = Is_quiet(move) ? Quiet_history(m, ply, S::colour, move) : 0;
    // 11. Futility and late-move pruning: quiet moves that cannot check are passed over.
    if (!in_check && best > -modern_mate_bound && Is_quiet(move) && !May_check(checks, move) &&
        ((depth <= late_move_depth && legal >= Late_move_count(depth, improving)) ||
         (depth <= futility_quiet_depth && eval + futility_base + futility_per_ply * depth <= alpha)))
      continue;
    // 12. Exchange pruning: near the horizon, a move that loses too much material on
    // its square goes too.
    if (!in_check && best > -modern_mate_bound && depth <= see_prune_depth && !May_check(checks, move) &&
        !See_at_least(b, move, -(Is_quiet(move) ? see_quiet_margin : see_capture_margin) * depth))
      continue;
    T_Undo undo;
    S::Make(undo, b, move);
    if (!Surely_legal(checks, move) && S::Own_king_attacked(b)) {
      S::Unmake(b, undo, move);
      continue;
    }
    ++legal;
    ++m.s.nodes;
    Hash_key_update(move, static_cast<u8>(S::colour), b, undo);
    const bool gives_check = Gives_check<S::Other_king_attacked>(checks, b, move);
    Enter_child<white>(m, b, ply, move, gives_check);
    // 13. Check extension.
    const int new_depth = depth - 1 + (gives_check ? 1 : 0);
    // 14. Principal-variation search: the first move with the whole window, the rest
    // with a null window and again with the whole one when they beat alpha.
    i32 score;
    if (legal == 1) {
      score = -Search<!white, pv>(m, b, -beta, -alpha, new_depth, ply + 1, !pv && !cut_node);
    } else {
      // 15. Late-move reduction of a quiet move, searched again in full when it beats
      // alpha all the same.
      int reduction = 0;
      if (depth >= lmr_min_depth && legal > lmr_unreduced_moves && !in_check && Is_quiet(move)) {
        reduction = reductions[std::min(depth, 63)][std::min(legal, 63)];
        reduction += (improving ? 0 : 1) - (pv ? 1 : 0) - (gives_check ? 1 : 0);
        reduction -= history / lmr_history_divisor;
        reduction = std::clamp(reduction, 0, new_depth - 1);
      }
      score = -Search<!white, false>(m, b, -alpha - 1, -alpha, new_depth - reduction, ply + 1, true);
      if (reduction > 0 && score > alpha)
        score = -Search<!white, false>(m, b, -alpha - 1, -alpha, new_depth, ply + 1, !cut_node);
      if constexpr (pv)
        if (score > alpha && score < beta) score = -Search<!white, true>(m, b, -beta, -alpha, new_depth, ply + 1, false);
    }
    S::Unmake(b, undo, move);
    b.hash_key = key;
    // A stopped search's scores mean nothing: leave at once, storing nothing.
    if (Stopped(m.s)) return 0;
    if (score > best) {
      best = score;
      if (score > alpha) {
        best_move = move;
        if (score >= beta) {
          // A cut-off's line is the refutation alone: the child's own search may have
          // been one of a null window, which leaves no line.
          if constexpr (pv) {
            m.lines[ply].moves[0] = move;
            m.lines[ply].length = 1;
          }
          break;
        }
        if constexpr (pv) Update_line(m, ply, move);
        alpha = score;
      }
    }
    if (move != best_move && Is_quiet(move) && quiet_count < 64) quiets_tried[quiet_count++] = move;
  }

  // 16. Mate or stalemate.
  if (legal == 0) return in_check ? -modern_mate + ply : 0;
  // 17. A quiet move that cut off is remembered.
  if (best >= beta && Is_quiet(best_move)) Reward_quiet<white>(m, ply, depth, best_move, quiets_tried, quiet_count);
  if constexpr (pv) best = std::min(best, tablebase_ceiling);
  // 18. The store.
  const u8 bound = best >= beta ? modern_bound_lower : pv && best_move ? modern_bound_exact : modern_bound_upper;
  Modern_store(key, ply, best_move ? Move_code(best_move) : 0, best, in_check ? 0 : ss->static_eval, depth, bound);
  return best;
}

// ---- Quiescence ----

// Captures and promotions from a stand pat, those that lose material left out; in
// check every evasion, and no stand pat.
template <bool white, bool pv>
i32 Quiesce(T_Modern& m, T_Bitboard& b, i32 alpha, i32 beta, int ply) {
  using S = Side<white>;
  Poll_input(m.s);
  if (Stopped(m.s)) return 0;
  T_Stack_entry* ss = m.Stack(ply);
  const bool in_check = ss->in_check;
  if constexpr (pv) {
    m.lines[ply].length = 0;
    if (ply > m.sel_depth) m.sel_depth = ply;
  }
  if (ply >= max_ply) return in_check ? 0 : Static_eval<white>(b);

  const u64 key = b.hash_key;
  T_Modern_hit hit;
  const bool found = Modern_probe(key, ply, hit);
  if (!pv && found && Table_cuts(hit, alpha, beta)) return hit.score;

  i32 best, eval = 0;
  if (in_check) {
    best = -modern_mate + ply;
  } else {
    eval = found ? hit.eval : Static_eval<white>(b);
    best = eval;
    if (best >= beta) return best;
    alpha = std::max(alpha, best);
  }
  ss->static_eval = in_check ? -modern_infinite : eval;

  i32 table_move = found && hit.move ? Move_from_code<white>(b, hit.move) : 0;
  if (!in_check && table_move && Is_quiet(table_move)) table_move = 0;
  T_Picker<white> picker(m, b, ply, table_move, true, in_check);
  const T_Move_checks checks = S::Checks(b, in_check);
  const u64 evasions = in_check ? S::Evasions(b) : ~u64{0};
  i32 best_move = 0;
  int legal = 0;
  for (i32 move; (move = picker.Next()) != 0;) {
    if (in_check && Cannot_evade(evasions, move)) continue;
    // Out of check, the captures that lose material are not searched: the rest of the
    // picker's moves are those.
    if (!in_check && picker.Stage() == Pick_stage::bad_captures) break;
    T_Undo undo;
    S::Make(undo, b, move);
    if (!Surely_legal(checks, move) && S::Own_king_attacked(b)) {
      S::Unmake(b, undo, move);
      continue;
    }
    ++legal;
    ++m.s.nodes;
    Hash_key_update(move, static_cast<u8>(S::colour), b, undo);
    const bool gives_check = Gives_check<S::Other_king_attacked>(checks, b, move);
    Enter_child<white>(m, b, ply, move, gives_check);
    const i32 score = -Quiesce<!white, pv>(m, b, -beta, -alpha, ply + 1);
    S::Unmake(b, undo, move);
    b.hash_key = key;
    if (Stopped(m.s)) return 0;
    if (score > best) {
      best = score;
      if (score > alpha) {
        best_move = move;
        if constexpr (pv) Update_line(m, ply, move);
        if (score >= beta) break;
        alpha = score;
      }
    }
  }
  if (in_check && legal == 0) return -modern_mate + ply;
  const u8 bound = best >= beta ? modern_bound_lower : pv && best_move ? modern_bound_exact : modern_bound_upper;
  Modern_store(key, ply, best_move ? Move_code(best_move) : 0, best, eval, 0, bound);
  return best;
}

// ---- The root ----

// Root moves [first, count) by score, best first; equal scores keep their order.
void Sort_root(T_Modern& m, int first) {
  for (int i = first + 1; i < m.root_count; ++i) {
    const T_Root_move moving = m.root[i];
    int j = i;
    for (; j > first && m.root[j - 1].score < moving.score; --j) m.root[j] = m.root[j - 1];
    m.root[j] = moving;
  }
}

template <bool white>
i32 Root(T_Modern& m, T_Bitboard& b, int depth, i32 alpha, i32 beta, int first) {
  using S = Side<white>;
  T_Search& s = m.s;
  s.root_moves_completed = 0;
  s.poll_counter = 0;
  m.sel_depth = 0;
  const u64 key = b.hash_key;
  T_Stack_entry* ss = m.Stack(0);
  ss->in_check = S::Own_king_attacked(b);
  ss->static_eval = ss->in_check ? -modern_infinite : Static_eval<white>(b);
  ss->halfmove = m.root_halfmove;
  ss->since_null = 1000;
  (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = 0;
  m.keys[0] = key;
  for (int i = first; i < m.root_count; ++i) {
    if (m.root[i].score != -modern_infinite) m.root[i].previous_score = m.root[i].score;
    m.root[i].score = -modern_infinite;
  }
  const T_Move_checks checks = S::Checks(b, ss->in_check);
  const i32 alpha_before = alpha;
  i32 best = -modern_infinite;
  for (int i = first; i < m.root_count; ++i) {
    T_Root_move& root = m.root[i];
    const i32 move = root.move;
    if (!s.helper) modern_currmove(s, move, i + 1, depth);
    T_Undo undo;
    S::Make(undo, b, move);
    ++s.nodes;
    Hash_key_update(move, static_cast<u8>(S::colour), b, undo);
    const bool gives_check = Gives_check<S::Other_king_attacked>(checks, b, move);
    Enter_child<white>(m, b, 0, move, gives_check);
    const int new_depth = depth - 1 + (gives_check ? 1 : 0);
    i32 score;
    if (i == first) {
      score = -Search<!white, true>(m, b, -beta, -alpha, new_depth, 1, false);
    } else {
      score = -Search<!white, false>(m, b, -alpha - 1, -alpha, new_depth, 1, true);
      // Again with the whole window, a fail high too: the line comes from that search.
      if (score > alpha) score = -Search<!white, true>(m, b, -beta, -alpha, new_depth, 1, false);
    }
    S::Unmake(b, undo, move);
    b.hash_key = key;
    // The move cut short keeps its old line and no score; the order of the moves
    // searched to the end is what the iteration gives.
    if (Stopped(s)) break;
    ++s.root_moves_completed;
    if (i == first || score > alpha) {
      root.score = score;
      root.pv.moves[0] = move;
      const T_Line& line = m.lines[1];
      std::memcpy(root.pv.moves + 1, line.moves, sizeof(i32) * static_cast<std::size_t>(line.length));
      root.pv.length = static_cast<u8>(line.length + 1);
      root.pv.score = score;
      best = std::max(best, score);
      if (score > alpha) {
        alpha = score;
        if (score >= beta) break;
      }
    }
  }
  Sort_root(m, first);
  if (first == 0) {
    s.best_from = static_cast<u8>(Move_from(m.root[0].move));
    s.best_to = static_cast<u8>(Move_to(m.root[0].move));
    if (!Stopped(s) && best > -modern_infinite) {
      const u8 bound = best >= beta ? modern_bound_lower : best > alpha_before ? modern_bound_exact : modern_bound_upper;
      Modern_store(key, 0, Move_code(m.root[0].move), best, ss->in_check ? 0 : ss->static_eval, depth, bound);
    }
  }
  return best;
}

}  // namespace

// ---- The picker ----

template <bool white>
T_Picker<white>::T_Picker(T_Modern& m, const T_Bitboard& b, int ply, i32 table_move, bool quiescence, bool in_check)
    : m_(m), b_(b), ply_(ply), table_move_(table_move), stage_(table_move ? Pick_stage::table_move : Pick_stage::generate_captures),
      skip_quiets_(quiescence && !in_check) {
  if (skip_quiets_) return;
  const T_Stack_entry* ss = m.Stack(ply);
  killer_[0] = ss->killers[0];
  killer_[1] = ss->killers[1];
  const i32 previous = (ss - 1)->move;
  if (previous != 0) counter_ = m.counter[1 - Side<white>::colour][Move_piece(previous)][Move_to(previous)];
}

// The place of the highest key in [begin, end), the first of equal ones.
template <bool white>
int T_Picker<white>::Select_best(int begin, int end) {
  int at = begin;
  for (int i = begin + 1; i < end; ++i)
    if (list_.sort[i] > list_.sort[at]) at = i;
  // Bring it to begin, the one there taking its place.
  std::swap(list_.move[at], list_.move[begin]);
  std::swap(list_.sort[at], list_.sort[begin]);
  return begin;
}

namespace {

// Tactical moves by victim, then attacker: the most valuable victim first, and of
// equal victims the least valuable attacker. A promotion to a queen counts as a queen
// gained; under-promotions go with the losing captures.
inline i32 Capture_key(i32 move) {
  const int type = Move_type(move);
  if (type == capture) return 8 * Move_captured(move) - Move_piece(move);
  if (type == taking_passage) return 8 - kind_pawn;
  if (type == promotion_queen) return 8 * kind_queen - kind_pawn;
  if (type == capture_promotion_queen) return 8 * kind_queen + 8 * Move_captured(move);
  return -1;
}

}  // namespace

template <bool white>
i32 T_Picker<white>::Next() {
  using S = Side<white>;
  switch (stage_) {
    case Pick_stage::table_move:
      stage_ = Pick_stage::generate_captures;
      return table_move_;
    case Pick_stage::generate_captures:
      S::Captures(list_, b_);
      for (int i = 0; i < list_.end_captures; ++i) list_.sort[i] = Capture_key(list_.move[i]);
      next_ = 0;
      bad_end_ = 0;
      stage_ = Pick_stage::good_captures;
      [[fallthrough]];
    case Pick_stage::good_captures:
      while (next_ < list_.end_captures) {
        const int i = Select_best(next_, list_.end_captures);
        const i32 move = list_.move[i];
        ++next_;
        if (move == table_move_) continue;
        // A capture that loses material waits for the end, in the order found.
        if (list_.sort[i] < 0 || (Move_type(move) == capture && !See_at_least(b_, move, 0))) {
          list_.move[bad_end_++] = move;
          continue;
        }
        return move;
      }
      stage_ = skip_quiets_ ? Pick_stage::bad_captures : Pick_stage::killer_first;
      if (skip_quiets_) return Next();
      [[fallthrough]];
    case Pick_stage::killer_first:
      stage_ = Pick_stage::killer_second;
      if (!skip_quiets_ && killer_[0] && killer_[0] != table_move_ && S::Quiet_generated(b_, killer_[0])) return killer_[0];
      [[fallthrough]];
    case Pick_stage::killer_second:
      stage_ = Pick_stage::counter_move;
      if (!skip_quiets_ && killer_[1] && killer_[1] != table_move_ && killer_[1] != killer_[0] &&
          S::Quiet_generated(b_, killer_[1]))
        return killer_[1];
      [[fallthrough]];
    case Pick_stage::counter_move:
      stage_ = Pick_stage::generate_quiets;
      if (!skip_quiets_ && counter_ && counter_ != table_move_ && counter_ != killer_[0] && counter_ != killer_[1] &&
          S::Quiet_generated(b_, counter_))
        return counter_;
      [[fallthrough]];
    case Pick_stage::generate_quiets:
      stage_ = Pick_stage::quiets;
      next_ = list_.end_captures;
      if (!skip_quiets_) {
        list_.end_list = list_.end_captures;
        S::Quiets(list_, b_);
        // Sorted whole once, by insertion, best first: most nodes that reach the quiet
        // moves go through many of them.
        for (int i = next_; i < list_.end_list; ++i) {
          const i32 move = list_.move[i], key = Quiet_history(m_, ply_, S::colour, move);
          int j = i;
          for (; j > next_ && list_.sort[j - 1] < key; --j) {
            list_.move[j] = list_.move[j - 1];
            list_.sort[j] = list_.sort[j - 1];
          }
          list_.move[j] = move;
          list_.sort[j] = key;
        }
      }
      [[fallthrough]];
    case Pick_stage::quiets:
      while (!skip_quiets_ && next_ < list_.end_list) {
        const i32 move = list_.move[next_];
        ++next_;
        if (Special(move)) continue;
        return move;
      }
      stage_ = Pick_stage::bad_captures;
      bad_next_ = 0;
      [[fallthrough]];
    case Pick_stage::bad_captures:
      if (bad_next_ < bad_end_) return list_.move[bad_next_++];
      stage_ = Pick_stage::done;
      [[fallthrough]];
    case Pick_stage::done:
      return 0;
  }
  return 0;
}

int Quiet_history(const T_Modern& m, int ply, int colour, i32 move) {
  const T_Stack_entry* ss = &m.stack_entries[ply + stack_offset];
  const int piece = Move_piece(move), to = Move_to(move);
  return m.butterfly[colour][Move_from(move)][to] + (*(ss - 1)->continuation)[piece][to] +
         (*(ss - 2)->continuation)[piece][to];
}

template class T_Picker<true>;
template class T_Picker<false>;

// ---- The public entry points ----

namespace {
void No_modern_currmove(T_Search&, i32, int, int) {}
}  // namespace
void (*modern_currmove)(T_Search& s, i32 move, int number, int depth) = No_modern_currmove;

T_Modern* Modern_create(T_Search& s) {
  T_Modern* m = new T_Modern(s);
  Modern_clear_history(*m);
  return m;
}

void Modern_release(T_Modern* m) { delete m; }

void Modern_clear_history(T_Modern& m) {
  std::memset(m.butterfly, 0, sizeof m.butterfly);
  std::memset(m.continuation, 0, sizeof m.continuation);
  std::memset(m.counter, 0, sizeof m.counter);
}

void Modern_start(T_Modern& m, const T_Bitboard& b, const T_List& legal, int halfmove_clock) {
  Modern_table_ensure();
  // Entries below the root and the path's slots: no move, nothing learnt. The kind-0
  // continuation table is never a real move's, so it stands in for the missing ones.
  for (T_Stack_entry& e : m.stack_entries) {
    e = T_Stack_entry{};
    e.static_eval = -modern_infinite;
    e.continuation = &m.continuation[0][0][0];
  }
  m.root_halfmove = halfmove_clock;
  m.null_verify_ply = 0;
  m.keys[0] = b.hash_key;
  m.root_count = 0;
  T_Bitboard copy;
  Copy_bitboard(copy, b);
  for (int i = 0; i < legal.end_list && m.root_count < max_root_lines; ++i) {
    const i32 move = legal.move[i];
    if (!Is_legal(copy, move)) continue;
    T_Root_move& root = m.root[m.root_count++];
    root.move = move;
    root.score = -modern_infinite;
    root.previous_score = -modern_infinite;
    root.pv.moves[0] = move;
    root.pv.length = 1;
    root.pv.score = -modern_infinite;
  }
  m.s.root_moves_completed = 0;
}

int Modern_sel_depth(const T_Modern& m) { return m.sel_depth; }

T_Root_move* Modern_root_moves(T_Modern& m, int* count) {
  *count = m.root_count;
  return m.root;
}

void Modern_sort_lines(T_Modern& m, int lines) {
  const int n = std::min(lines, m.root_count);
  std::stable_sort(m.root, m.root + n, [](const T_Root_move& a, const T_Root_move& b) { return a.score > b.score; });
  if (n > 0) {
    m.s.best_from = static_cast<u8>(Move_from(m.root[0].move));
    m.s.best_to = static_cast<u8>(Move_to(m.root[0].move));
  }
}

i32 Modern_iteration(T_Modern& m, T_Bitboard& b, int depth, i32 alpha, i32 beta, int first) {
  // No legal move at the root: mated or stalemated there.
  if (m.root_count == 0) return (b.colour_move == 1 ? King_white_attacked(b) : King_black_attacked(b)) ? -modern_mate : 0;
  if (first >= m.root_count) return -modern_infinite;
  return b.colour_move == 1 ? Root<true>(m, b, depth, alpha, beta, first) : Root<false>(m, b, depth, alpha, beta, first);
}

namespace {

// Aspiration windows: from this depth on, this wide on each side of the line's last
// score at first, half as wide again after each failure, and the whole range once
// wider than aspiration_widest.
constexpr int aspiration_min_depth = 4;
constexpr i32 aspiration_first_delta = 25;
constexpr i32 aspiration_widest = 600;

}  // namespace

i32 Modern_aspiration(T_Modern& m, T_Bitboard& b, int depth, int first) {
  if (first >= m.root_count) return Modern_iteration(m, b, depth, -modern_infinite, modern_infinite, first);
  const T_Root_move& line = m.root[first];
  const i32 center = line.score != -modern_infinite ? line.score : line.previous_score;
  if (depth < aspiration_min_depth || center == -modern_infinite || center >= modern_mate_bound ||
      center <= -modern_mate_bound)
    return Modern_iteration(m, b, depth, -modern_infinite, modern_infinite, first);
  i32 delta = aspiration_first_delta;
  i32 alpha = center - delta, beta = center + delta;
  for (;;) {
    const i32 score = Modern_iteration(m, b, depth, alpha, beta, first);
    if (Stopped(m.s) || (score > alpha && score < beta)) return score;
    delta += delta / 2;
    if (delta > aspiration_widest) {
      alpha = -modern_infinite;
      beta = modern_infinite;
    } else if (score <= alpha) {
      // Failed low: the upper side comes down toward the middle, the lower goes past
      // the score found.
      beta = (alpha + beta) / 2;
      alpha = std::max(score - delta, -modern_infinite);
    } else {
      beta = std::min(score + delta, modern_infinite);
    }
  }
}

i32 Modern_deepening(T_Modern& m, T_Bitboard& b, int depth) {
  Modern_table_new_search();
  i32 score = -modern_infinite;
  for (int d = 1; d <= depth; ++d) {
    const i32 r = Modern_aspiration(m, b, d, 0);
    if (Stopped(m.s)) break;
    score = r;
  }
  return score;
}
