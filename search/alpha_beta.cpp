// The interior nodes: a principal-variation search with table cut-offs, null move
// with verification, check and capture extensions and a one-ply late-move
// reduction. The white and black twins are mirror images; nothing is negated.
#include "movegen/movegen.h"
#include "search/nodes.h"

namespace {

// Null move: the child keeps this much less depth than the node (the move itself
// plus a reduction), the verification search this much less, and the fail-high is
// verified only with at least this much depth left.
constexpr int null_child_reduction = 4;
constexpr int null_verify_reduction = 5;
constexpr int null_min_horizon = 5;
constexpr int null_min_remaining = 2;
constexpr int null_verify_min_remaining = 6;
// Late-move reduction: indices up to end_captures + this are never reduced.
constexpr int unreduced_quiets = 2;
constexpr int reduce_min_remaining = 3;

inline bool Null_move_allowed(u8 horizon, u8 ply, i32 last_type, u8 pv_node, u8 in_check, u8 after_null) {
  return !after_null && horizon >= null_min_horizon && horizon - ply >= null_min_remaining && !pv_node &&
         last_type != capture && !in_check;
}

// Step 7: the node's moves, ordered by capture key, killers and the hash move.
//
// Most nodes end on the hash move, a capture or a killer, so the quiet moves are
// appended only when the move loop reaches them. The order is exactly that of the
// whole list: a killer or the hash move is taken out of the quiet part only when the
// quiet generator writes that very move word (which Generated tells without
// generating), and it is left out when the quiet moves are appended behind the front.
// The whole list is built at once when it might not fit, and when the second killer's
// place would depend on which quiet move comes first (no capture in front of the
// first killer's place and the first killer not a quiet move of the node).
struct T_Deferred {
  bool pending = false;
  int pulled_count = 0;
  i32 pulled[3] = {};
};

// Puts a move taken out of the quiet part at position t of the front.
inline void Insert_at(T_List& list, int t, i32 move) {
  for (int j = list.end_list; j > t; --j) {
    list.move[j] = list.move[j - 1];
    list.sort[j] = list.sort[j - 1];
  }
  list.move[t] = move;
  list.sort[t] = Move_type(move) == quiet ? 0 : Move_type(move);  // castling keeps its key
  list.end_list = static_cast<u8>(list.end_list + 1);
}

// The sort passes from `first_pass` on (the earlier ones are done), then the killers
// and the table's move.
template <void (*Generate_quiets)(T_List&, const T_Bitboard&), bool (*Generated)(const T_Bitboard&, i32)>
inline T_Deferred Order(const T_Search& s, T_List& list, const T_Bitboard& b, u8 ply, const u64* own, i32 hash_move, int first_pass) {
  T_Deferred deferred;
  for (int i = first_pass; i + 1 < list.end_captures; ++i) Sort_captures_pass(list, i);
  const int captures = list.end_captures;
  const int p = (captures > 0 && list.sort[0] >= 0) ? 1 : 0;
  const i32 first = s.killer_first[ply], second = s.killer_second[ply];
  const bool first_quiet = first != 0 && Generated(b, first);
  const bool second_quiet = second != 0 && second != first && Generated(b, second);
  if (captures + 3 + Quiet_move_bound(own) >= list_capacity || (p == captures && !first_quiet && second_quiet)) {
    Generate_quiets(list, b);
    Killers_to_front(s, list, static_cast<u8>(p), ply);
    Bring_to(list, hash_move, 0);
    return deferred;
  }
  deferred.pending = true;
  if (first_quiet) {
    Insert_at(list, p, first);
    deferred.pulled[deferred.pulled_count++] = first;
  } else {
    Bring_to(list, first, p);
  }
  if (second_quiet) {
    Insert_at(list, p + 1, second);
    deferred.pulled[deferred.pulled_count++] = second;
  } else {
    Bring_to(list, second, p + 1);
  }
  const bool hash_placed = (first_quiet && hash_move == first) || (second_quiet && hash_move == second);
  if (hash_move != 0 && !hash_placed && Generated(b, hash_move)) {
    Insert_at(list, 0, hash_move);
    deferred.pulled[deferred.pulled_count++] = hash_move;
  } else {
    Bring_to(list, hash_move, 0);
  }
  return deferred;
}

// Appends the quiet moves behind the front, without those already placed in it.
template <void (*Generate_quiets)(T_List&, const T_Bitboard&)>
inline void Append_quiets(T_List& list, const T_Bitboard& b, const T_Deferred& deferred) {
  const int start = list.end_list;
  Generate_quiets(list, b);
  if (deferred.pulled_count == 0) return;
  int n = start;
  for (int j = start; j < list.end_list; ++j) {
    const i32 move = list.move[j];
    // The unused slots hold 0, which is no move word.
    if ((deferred.pulled[0] == move) | (deferred.pulled[1] == move) | (deferred.pulled[2] == move)) continue;
    list.move[n] = move;
    list.sort[n] = list.sort[j];
    ++n;
  }
  list.end_list = static_cast<u8>(n);
}

// The move picker: the node's moves in the order above, asked for place by place.
// With a capture and no move from the table, the first move is the best capture
// whatever the killers are: the rest of the order waits until the loop reaches the
// second move (Order_rest), and a node that ends on that capture never needs it. The
// quiet moves are appended when the loop reaches the end of what the list holds. The
// list stays the node's own (its moves are stored by their place in it) and is
// handed in with the node's record, board and ply at every step rather than kept in
// the picker; the loop keeps the place itself, in a register, and does its own work
// for the second move in the same branch as Order_rest.
template <bool white, bool helper>
class T_Move_picker {
 public:
  T_Move_picker(T_List& list, const T_Search& s, const T_Bitboard& b, u8 ply, const T_Hash_entry& entry, u64 key) {
    if constexpr (white)
      Generator_captures_white<helper>(list, b);
    else
      Generator_captures_black<helper>(list, b);
    const i32 hash_move = Hash_move_of(entry, key);
    order_waits_ = list.end_captures > 0 && hash_move == 0;
    if (order_waits_)
      Sort_captures_pass(list, 0);
    else
      deferred_ = Order_from(list, s, b, ply, hash_move, 0);
  }

  // Before place 1 is asked for: the rest of the order, when it waited.
  void Order_rest(T_List& list, const T_Search& s, const T_Bitboard& b, u8 ply) {
    if (order_waits_) deferred_ = Order_from(list, s, b, ply, 0, 1);
  }

  // Whether the node has a move at place i, asked for i = 0, 1, 2 ... in turn.
  bool Holds(T_List& list, const T_Bitboard& b, int i) {
    if (i == list.end_list) {
      if (!deferred_.pending) return false;
      deferred_.pending = false;
      if constexpr (white)
        Append_quiets<Generator_move_white<helper>>(list, b, deferred_);
      else
        Append_quiets<Generator_move_black<helper>>(list, b, deferred_);
      if (i == list.end_list) return false;
    }
    return true;
  }

 private:
  static T_Deferred Order_from(T_List& list, const T_Search& s, const T_Bitboard& b, u8 ply, i32 hash_move,
                               int first_pass) {
    if constexpr (white)
      return Order<Generator_move_white<helper>, Quiet_generated_white<helper>>(s, list, b, ply, b.white_piece, hash_move,
                                                               first_pass);
    else
      return Order<Generator_move_black<helper>, Quiet_generated_black<helper>>(s, list, b, ply, b.black_piece, hash_move,
                                                               first_pass);
  }

  bool order_waits_ = false;
  T_Deferred deferred_;
};

// Starts loading the table entry of a key into the cache while the caller goes on.
// An entry may straddle two cache lines: both are asked for.
inline void Prefetch_entry(u64 key) {
  const char* entry = reinterpret_cast<const char*>(&hash_table[Hash_index(key)]);
  __builtin_prefetch(entry);
  __builtin_prefetch(entry + sizeof(T_Hash_entry) - 1);
}

// The child's horizon: one more for a checking move and, in PV nodes, for a plain
// capture of an equal or more valuable kind; never more than one in all.
inline u8 Child_horizon(u8 horizon, u8 gives_check, u8 pv_node, i32 move) {
  if (gives_check) return horizon + 1;
  if (pv_node && Move_type(move) == capture && Move_piece(move) <= Move_captured(move)) return horizon + 1;
  return horizon;
}

}  // namespace

namespace {
// Steps 3 to 11 of a node that is not a leaf. Nodes of the principal variation and
// the others, far more, are searched by two instances.
template <bool pv_node, bool helper>
i32 Interior_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 in_check, u8 after_null);
template <bool pv_node, bool helper>
i32 Interior_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 in_check, u8 after_null);
}  // namespace

// Steps 1 and 2 decide whether the node is a leaf; they stay small enough to be taken
// in the parent's frame, so a leaf costs no call of the whole node.
template <bool helper>
i32 Alpha_beta_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 pv_node,
                     u8 in_check, u8 after_null) {
  // 1. Stop.
  if (Node_stopped<helper>(s)) return 0;
  // 2. Horizon (and the last per-ply slot).
  if (ply >= horizon || ply >= max_ply) return Leaf_search_white<helper>(s, b, alpha, beta, pv_node, ply);
  return pv_node ? Interior_white<true, helper>(s, b, alpha, beta, horizon, ply, last_type, in_check, after_null)
                 : Interior_white<false, helper>(s, b, alpha, beta, horizon, ply, last_type, in_check, after_null);
}

namespace {

template <bool pv_node, bool helper>
i32 Interior_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 in_check, u8 after_null) {
  // 3. Entry.
  const u64 key = b.hash_key;
  i32 best = -score_infinite;
  bool legal = false, raised = false;
  // The poll's count (a leaf's quiescence search counts itself).
  Poll_input(s);
  // 4. Repetition.
  if (Is_repetition(s, ply)) {
    if constexpr (pv_node) Pv_from_line(s, ply, 0);
    return 0;
  }
  // 5. Table cut-off, outside PV nodes. The entry's place is taken once for the
  // probe, the table move and the stores.
  T_Hash_entry& entry = hash_table[Hash_index(key)];
  if constexpr (!pv_node) {
    const i32 s = Hash_probe_white(entry, key, ply, horizon, alpha, beta);
    if (s != hash_no_entry) return s;
  }
  // 5a. Tablebase: the tables' win, draw or loss ends the node.
  if (Tablebase_due(b, horizon, ply, last_type)) {
    const i32 table_score = Tablebase_node(b, ply);
    if (table_score != hash_no_entry) {
      if constexpr (pv_node) Pv_from_line(s, ply, table_score);
      return table_score;
    }
  }
  // 6. Null move, verified when deep enough; its nodes are not counted.
  if (Null_move_allowed(horizon, ply, last_type, pv_node, in_check, after_null)) {
    const T_Undo saved = Null_move_make(b);
    const u64 saved_nodes = s.nodes;
    const i32 r = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, horizon - null_child_reduction, ply + 1, last_type, 0, 0, 1);
    Null_move_unmake(b, saved, key);
    s.nodes = saved_nodes;
    if (Node_stopped<helper>(s)) return 0;
    if (r >= beta) {
      if (horizon - ply < null_verify_min_remaining) return beta;
      const i32 v = Alpha_beta_white<helper>(s, b, beta - 1, beta, horizon - null_verify_reduction, ply, last_type, 0, 0, 1);
      if (v >= beta) return beta;
    }
  }
  // 7. Generation and ordering.
  T_List list;
  T_Move_picker<true, helper> picker(list, s, b, ply, entry, key);
  // 8. Reduction limit.
  const int limit = list.end_captures + unreduced_quiets;
  // In check, a move that cannot be legal is passed over without being made: making
  // it would find the king attacked and touch nothing else.
  const u64 evasions = in_check ? Evasion_targets_white<helper>(b) : ~u64{0};
  T_Move_checks checks;
  // 9. Move loop.
  T_Pv own;
  T_Undo undo;
  int best_index = 0, pv_index = 0;
  for (int i = 0;; ++i) {
    // Past the first move: the rest of the order, and what settles most later moves'
    // legality and check (the first move is tested in full: most nodes that end on it
    // never need the rest).
    if (i == 1) {
      picker.Order_rest(list, s, b, ply);
      checks = Move_checks_white<helper>(b, in_check);
    }
    if (!picker.Holds(list, b, i)) break;
    const i32 move = list.move[i];
    if (in_check && Cannot_evade(evasions, move)) continue;
    const bool known = i > 0;
    const u8 index = static_cast<u8>(i);
    Make_move_white(undo, b, move);
    if (!(known && Surely_legal(checks, move)) && King_white_attacked(b)) {
      Unmake_move_white(b, undo, move);
      continue;
    }
    ++s.nodes;
    legal = true;
    if constexpr (pv_node) s.line_moves[ply] = move;
    Hash_key_update(move, 1, b, undo);
    s.search_keys[ply + 1] = b.hash_key;
    if (horizon > ply + 1) Prefetch_entry(b.hash_key);  // the child will probe its entry
    const bool check = known ? Gives_check<King_black_attacked>(checks, b, move) : King_black_attacked(b);
    const u8 gives_check = check ? 1 : 0;
    const u8 h = Child_horizon(horizon, gives_check, pv_node, move);
    if (h > ply + 1 && horizon == ply + 1) Prefetch_entry(b.hash_key);  // extended into an interior node
    const i32 type = Move_type(move);
    i32 r;
    if constexpr (pv_node) {
      if (i == 0) {
        r = Alpha_beta_black<helper>(s, b, alpha, beta, h, ply + 1, type, 1, gives_check, after_null);
      } else {
        r = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, h, ply + 1, type, 0, gives_check, after_null);
        if (r > alpha) r = Alpha_beta_black<helper>(s, b, alpha, beta, h, ply + 1, type, 1, gives_check, after_null);
      }
    } else {
      const bool reduce = i > limit && !gives_check && !in_check && h - ply >= reduce_min_remaining;
      if (reduce) r = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, h - 1, ply + 1, type, 0, 0, after_null);
      if (!reduce || r > alpha) r = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, h, ply + 1, type, 0, gives_check, after_null);
    }
    Unmake_move_white(b, undo, move);
    b.hash_key = key;
    // A child cut short by a stop returns a score nobody searched: leave at once,
    // with no table store and no killer, and let every caller up to the root ignore it.
    if (Node_stopped<helper>(s)) return 0;
    if (r <= best) continue;
    if (r > alpha && r >= beta) {
      // 10. Cut-off.
      if (type != capture) Killer_update(s, ply, move);
      Hash_store(entry, list, index, key, r, bound_fail_high, ply, horizon);
      return r;
    }
    if (r > alpha) {
      alpha = r;
      raised = true;
      pv_index = i;
      if constexpr (pv_node) Pv_save(s, own);
    }
    best = r;
    best_index = i;
  }
  // 11. Mate, stalemate, or the stores of a node that ran through its moves.
  if (!legal) {
    const i32 score = King_white_attacked(b) ? -(mate_score - mate_ply_step * ply) : 0;
    if constexpr (pv_node) Pv_from_line(s, ply, score);
    return score;
  }
  const u8 depth = static_cast<u8>(horizon - ply);
  if (raised) {
    if constexpr (pv_node) Pv_restore(s, own);
    Hash_store_move(entry, Hash_check(key), list, static_cast<u8>(pv_index), depth);
    Hash_store_score(entry, Hash_check(key), alpha, bound_exact, depth);
  } else {
    Hash_store_move(entry, Hash_check(key), list, static_cast<u8>(best_index), depth);
    Hash_store_score(entry, Hash_check(key), best, bound_fail_low, depth);
  }
  return best;
}

}  // namespace

// Steps 1 and 2 decide whether the node is a leaf; they stay small enough to be taken
// in the parent's frame, so a leaf costs no call of the whole node.
template <bool helper>
i32 Alpha_beta_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 pv_node,
                     u8 in_check, u8 after_null) {
  // 1. Stop.
  if (Node_stopped<helper>(s)) return 0;
  // 2. Horizon (and the last per-ply slot).
  if (ply >= horizon || ply >= max_ply) return Leaf_search_black<helper>(s, b, alpha, beta, pv_node, ply);
  return pv_node ? Interior_black<true, helper>(s, b, alpha, beta, horizon, ply, last_type, in_check, after_null)
                 : Interior_black<false, helper>(s, b, alpha, beta, horizon, ply, last_type, in_check, after_null);
}

namespace {

template <bool pv_node, bool helper>
i32 Interior_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type, u8 in_check, u8 after_null) {
  // 3. Entry.
  const u64 key = b.hash_key;
  i32 best = score_infinite;
  bool legal = false, lowered = false;
  // The poll's count (a leaf's quiescence search counts itself).
  Poll_input(s);
  // 4. Repetition.
  if (Is_repetition(s, ply)) {
    if constexpr (pv_node) Pv_from_line(s, ply, 0);
    return 0;
  }
  // 5. Table cut-off, outside PV nodes. The entry's place is taken once for the
  // probe, the table move and the stores.
  T_Hash_entry& entry = hash_table[Hash_index(key)];
  if constexpr (!pv_node) {
    const i32 s = Hash_probe_black(entry, key, ply, horizon, alpha, beta);
    if (s != hash_no_entry) return s;
  }
  // 5a. Tablebase: the tables' win, draw or loss ends the node.
  if (Tablebase_due(b, horizon, ply, last_type)) {
    const i32 table_score = Tablebase_node(b, ply);
    if (table_score != hash_no_entry) {
      if constexpr (pv_node) Pv_from_line(s, ply, table_score);
      return table_score;
    }
  }
  // 6. Null move, verified when deep enough; its nodes are not counted.
  if (Null_move_allowed(horizon, ply, last_type, pv_node, in_check, after_null)) {
    const T_Undo saved = Null_move_make(b);
    const u64 saved_nodes = s.nodes;
    const i32 r = Alpha_beta_white<helper>(s, b, beta - 1, beta, horizon - null_child_reduction, ply + 1, last_type, 0, 0, 1);
    Null_move_unmake(b, saved, key);
    s.nodes = saved_nodes;
    if (Node_stopped<helper>(s)) return 0;
    if (r <= alpha) {
      if (horizon - ply < null_verify_min_remaining) return alpha;
      const i32 v = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, horizon - null_verify_reduction, ply, last_type, 0, 0, 1);
      if (v <= alpha) return alpha;
    }
  }
  // 7. Generation and ordering.
  T_List list;
  T_Move_picker<false, helper> picker(list, s, b, ply, entry, key);
  // 8. Reduction limit.
  const int limit = list.end_captures + unreduced_quiets;
  // In check, a move that cannot be legal is passed over without being made.
  const u64 evasions = in_check ? Evasion_targets_black<helper>(b) : ~u64{0};
  T_Move_checks checks;
  // 9. Move loop.
  T_Pv own;
  T_Undo undo;
  int best_index = 0, pv_index = 0;
  for (int i = 0;; ++i) {
    // Past the first move: the rest of the order, and what settles most later moves'
    // legality and check (the first move is tested in full: most nodes that end on it
    // never need the rest).
    if (i == 1) {
      picker.Order_rest(list, s, b, ply);
      checks = Move_checks_black<helper>(b, in_check);
    }
    if (!picker.Holds(list, b, i)) break;
    const i32 move = list.move[i];
    if (in_check && Cannot_evade(evasions, move)) continue;
    const bool known = i > 0;
    const u8 index = static_cast<u8>(i);
    Make_move_black(undo, b, move);
    if (!(known && Surely_legal(checks, move)) && King_black_attacked(b)) {
      Unmake_move_black(b, undo, move);
      continue;
    }
    ++s.nodes;
    legal = true;
    if constexpr (pv_node) s.line_moves[ply] = move;
    Hash_key_update(move, 0, b, undo);
    s.search_keys[ply + 1] = b.hash_key;
    if (horizon > ply + 1) Prefetch_entry(b.hash_key);  // the child will probe its entry
    const bool check = known ? Gives_check<King_white_attacked>(checks, b, move) : King_white_attacked(b);
    const u8 gives_check = check ? 1 : 0;
    const u8 h = Child_horizon(horizon, gives_check, pv_node, move);
    if (h > ply + 1 && horizon == ply + 1) Prefetch_entry(b.hash_key);  // extended into an interior node
    const i32 type = Move_type(move);
    i32 r;
    if constexpr (pv_node) {
      if (i == 0) {
        r = Alpha_beta_white<helper>(s, b, alpha, beta, h, ply + 1, type, 1, gives_check, after_null);
      } else {
        r = Alpha_beta_white<helper>(s, b, beta - 1, beta, h, ply + 1, type, 0, gives_check, after_null);
        if (r < beta) r = Alpha_beta_white<helper>(s, b, alpha, beta, h, ply + 1, type, 1, gives_check, after_null);
      }
    } else {
      const bool reduce = i > limit && !gives_check && !in_check && h - ply >= reduce_min_remaining;
      if (reduce) r = Alpha_beta_white<helper>(s, b, beta - 1, beta, h - 1, ply + 1, type, 0, 0, after_null);
      if (!reduce || r < beta) r = Alpha_beta_white<helper>(s, b, beta - 1, beta, h, ply + 1, type, 0, gives_check, after_null);
    }
    Unmake_move_black(b, undo, move);
    b.hash_key = key;
    // A child cut short by a stop returns a score nobody searched: leave at once,
    // with no table store and no killer, and let every caller up to the root ignore it.
    if (Node_stopped<helper>(s)) return 0;
    if (r >= best) continue;
    if (r < beta && r <= alpha) {
      // 10. Cut-off.
      if (type != capture) Killer_update(s, ply, move);
      Hash_store(entry, list, index, key, r, bound_fail_high, ply, horizon);
      return r;
    }
    if (r < beta) {
      beta = r;
      lowered = true;
      pv_index = i;
      if constexpr (pv_node) Pv_save(s, own);
    }
    best = r;
    best_index = i;
  }
  // 11. Mate, stalemate, or the stores of a node that ran through its moves.
  if (!legal) {
    const i32 score = King_black_attacked(b) ? mate_score - mate_ply_step * ply : 0;
    if constexpr (pv_node) Pv_from_line(s, ply, score);
    return score;
  }
  const u8 depth = static_cast<u8>(horizon - ply);
  if (lowered) {
    if constexpr (pv_node) Pv_restore(s, own);
    Hash_store_move(entry, Hash_check(key), list, static_cast<u8>(pv_index), depth);
    Hash_store_score(entry, Hash_check(key), beta, bound_exact, depth);
  } else {
    Hash_store_move(entry, Hash_check(key), list, static_cast<u8>(best_index), depth);
    Hash_store_score(entry, Hash_check(key), best, bound_fail_low, depth);
  }
  return best;
}

}  // namespace

// The instances other files call.
template i32 Alpha_beta_white<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8, i32, u8, u8, u8);
template i32 Alpha_beta_black<false>(T_Search&, T_Bitboard&, i32, i32, u8, u8, i32, u8, u8, u8);
template i32 Alpha_beta_white<true>(T_Search&, T_Bitboard&, i32, i32, u8, u8, i32, u8, u8, u8);
template i32 Alpha_beta_black<true>(T_Search&, T_Bitboard&, i32, i32, u8, u8, i32, u8, u8, u8);
