// One iteration at the root: every move searched to the iteration's depth with the
// bound of the side not to move left open. The root keeps its list across
// iterations and writes each move's score into the list's sort keys.
#include <cstring>

#include "console/console.h"
#include "movegen/movegen.h"
#include "search/nodes.h"

namespace {

// Without a caller's own: the count restarts and nothing is reported.
void Restart_poll_count(T_Search& s) { s.poll_counter = 1; }
void No_currmove_report(T_Search&, const T_List&, u8, u8, u8) {}

// Killers live for one iteration, and the poll count restarts with it. The stop flag
// belongs to the whole search: Search_reset lowers it, and a stopped search runs no
// further iteration.
inline void Reset_iteration_state(T_Search& s) {
  std::memset(s.killer_first, 0, sizeof s.killer_first);
  std::memset(s.killer_second, 0, sizeof s.killer_second);
  s.poll_counter = 0;
  s.root_moves_completed = 0;
}

inline void Order_root(T_List& list, u64 key) {
  Sort_captures(list);
  const T_Hash_entry& entry = hash_table[Hash_index(key)];
  Hash_move_to_front(list, entry, Hash_check(key));
}

inline void Store_root(const T_List& list, u64 key, int best_index, i32 best, u8 depth) {
  Hash_store_move(Hash_index(key), Hash_check(key), list, static_cast<u8>(best_index), depth);
  Hash_store_score(Hash_index(key), Hash_check(key), best, bound_fail_low, depth);
}

// The root's self-checks write on the main thread; a helper writes nothing and
// counts the failure for the main thread to report.
inline void Self_check_failed(T_Search& s, const char* line) {
  if (s.helper)
    ++s.self_check_failures;
  else
    Write_text(line);
}

inline void Compare_root(T_Search& s, const T_Bitboard& test, const T_Bitboard& b) {
  if (s.helper)
    s.self_check_failures += static_cast<u32>(Compare_bitboard(test, b, false));
  else
    Compare_bitboard(test, b);
}

}  // namespace

void (*search_poll)(T_Search& s) = Restart_poll_count;
void (*search_currmove)(T_Search& s, const T_List& list, u8 number, u8 index, u8 depth) = No_currmove_report;

void Poll_look(T_Search& s) {
  if (s.helper) {
    s.nodes_shown.store(s.nodes, std::memory_order_relaxed);
    s.poll_counter = 1;
  } else {
    search_poll(s);
  }
}

void Search_reset(T_Search& s, const T_Bitboard& b) {
  s.nodes = 0;
  s.nodes_shown.store(0, std::memory_order_relaxed);
  s.poll_counter = 0;
  std::atomic_ref<u8>(s.stop_search).store(0, std::memory_order_relaxed);
  s.self_check_failures = 0;
  std::memset(s.killer_first, 0, sizeof s.killer_first);
  std::memset(s.killer_second, 0, sizeof s.killer_second);
  for (int i = 0; i <= max_ply; ++i) s.search_keys[i] = static_cast<u64>(i);
  s.search_keys[0] = b.hash_key;
}

template <bool helper>
i32 Search_root_white(T_Search& s, T_Bitboard& b, T_List& list, u8 depth) {
  const u64 key = b.hash_key;
  i32 alpha = -score_infinite, best = -score_infinite;
  int best_index = 0;
  bool raised = false, legal = false;
  u8 n = 1;
  Reset_iteration_state(s);
  Order_root(list, key);
  T_Bitboard test;
  Copy_bitboard(test, b);
  T_Pv own;
  T_Undo undo;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    Make_move_white(undo, b, index, list);
    if (King_white_attacked(b)) {
      Unmake_move_white(b, undo, index, list);
      list.sort[i] = -mate_score;
      continue;
    }
    ++s.nodes;
    legal = true;
    if (!s.helper) search_currmove(s, list, n, index, depth);
    const i32 move = list.move[i];
    s.line_moves[0] = move;
    Hash_key_update(list, index, 1, b, undo);
    s.search_keys[1] = b.hash_key;
    const u8 gives_check = King_black_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    i32 r;
    if (i == 0) {
      r = Alpha_beta_black<helper>(s, b, alpha, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_black<helper>(s, b, alpha, alpha + 1, h, 1, type, 0, gives_check, 0);
      if (r > alpha) r = Alpha_beta_black<helper>(s, b, alpha, score_infinite, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_white(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    // Once the search is stopped, a reply search returns what nobody searched: the
    // move takes no part, and the best move stays the best of those completed.
    if (Stopped(s)) continue;
    ++s.root_moves_completed;
    if (r > best) {
      best = r;
      best_index = i;
      s.best_from = static_cast<u8>(Move_from(move));
      s.best_to = static_cast<u8>(Move_to(move));
      if (r > alpha) {
        alpha = r;
        raised = true;
        Pv_save(s, own);
        if (r != s.pv.score) Self_check_failed(s, "ERROR white value \n");
      }
    }
    ++n;
  }
  Compare_root(s, test, b);
  if (!legal) {
    const i32 score = King_white_attacked(b) ? -mate_score : 0;
    s.pv.score = score;
    s.pv.length = 0;
    return score;
  }
  if (raised) Pv_restore(s, own);
  if (!Stopped(s)) Store_root(list, key, best_index, best, depth);  // an interrupted iteration stores nothing
  return best;
}

template <bool helper>
i32 Search_root_black(T_Search& s, T_Bitboard& b, T_List& list, u8 depth) {
  const u64 key = b.hash_key;
  i32 beta = score_infinite, best = score_infinite;
  int best_index = 0;
  bool lowered = false, legal = false;
  u8 n = 1;
  Reset_iteration_state(s);
  Order_root(list, key);
  T_Bitboard test;
  Copy_bitboard(test, b);
  T_Pv own;
  T_Undo undo;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    Make_move_black(undo, b, index, list);
    if (King_black_attacked(b)) {
      Unmake_move_black(b, undo, index, list);
      list.sort[i] = mate_score;
      continue;
    }
    ++s.nodes;
    legal = true;
    if (!s.helper) search_currmove(s, list, n, index, depth);
    const i32 move = list.move[i];
    s.line_moves[0] = move;
    Hash_key_update(list, index, 0, b, undo);
    s.search_keys[1] = b.hash_key;
    const u8 gives_check = King_white_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    i32 r;
    if (i == 0) {
      r = Alpha_beta_white<helper>(s, b, -score_infinite, beta, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_white<helper>(s, b, beta - 1, beta, h, 1, type, 0, gives_check, 0);
      if (r < beta) r = Alpha_beta_white<helper>(s, b, -score_infinite, beta, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_black(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    // Once the search is stopped, a reply search returns what nobody searched: the
    // move takes no part, and the best move stays the best of those completed.
    if (Stopped(s)) continue;
    ++s.root_moves_completed;
    if (r < best) {
      best = r;
      best_index = i;
      s.best_from = static_cast<u8>(Move_from(move));
      s.best_to = static_cast<u8>(Move_to(move));
      if (r < beta) {
        beta = r;
        lowered = true;
        Pv_save(s, own);
        if (r != s.pv.score) Self_check_failed(s, "ERROR black value \n");
      }
    }
    ++n;
  }
  Compare_root(s, test, b);
  if (!legal) {
    const i32 score = King_black_attacked(b) ? mate_score : 0;
    s.pv.score = score;
    s.pv.length = 0;
    return score;
  }
  if (lowered) Pv_restore(s, own);
  if (!Stopped(s)) Store_root(list, key, best_index, best, depth);  // an interrupted iteration stores nothing
  return best;
}

// Several lines: the root keeps the best `lines` moves in root_lines, best first. Each
// move is searched with the score of the last kept line as its bound, so a move that
// enters the kept lines has been searched with an open window above (white) or below
// (black) that bound and its score is exact; until the lines are full every move gets
// the whole window. With one line this is the search above, which the driver uses then.

namespace {

// Puts the principal variation just found, scored r, among the kept lines.
template <bool white>
void Keep_line(T_Search& s, i32 r, int lines) {
  int at = s.root_line_count < lines ? s.root_line_count : lines - 1;
  while (at > 0 && (white ? s.root_lines[at - 1].score < r : s.root_lines[at - 1].score > r)) {
    s.root_lines[at] = s.root_lines[at - 1];
    --at;
  }
  Pv_save(s, s.root_lines[at]);
  if (s.root_line_count < lines) ++s.root_line_count;
}

}  // namespace

i32 Search_root_lines_white(T_Search& s, T_Bitboard& b, T_List& list, u8 depth, int lines) {
  const u64 key = b.hash_key;
  int best_index = 0;
  bool legal = false;
  u8 n = 1;
  s.root_line_count = 0;
  Reset_iteration_state(s);
  Order_root(list, key);
  T_Bitboard test;
  Copy_bitboard(test, b);
  T_Undo undo;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    Make_move_white(undo, b, index, list);
    if (King_white_attacked(b)) {
      Unmake_move_white(b, undo, index, list);
      list.sort[i] = -mate_score;
      continue;
    }
    ++s.nodes;
    legal = true;
    if (!s.helper) search_currmove(s, list, n, index, depth);
    const i32 move = list.move[i];
    s.line_moves[0] = move;
    Hash_key_update(list, index, 1, b, undo);
    s.search_keys[1] = b.hash_key;
    const u8 gives_check = King_black_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    const bool full = s.root_line_count < lines;
    const i32 bound = full ? -score_infinite : s.root_lines[lines - 1].score;
    i32 r;
    if (full) {
      r = Alpha_beta_black(s, b, -score_infinite, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_black(s, b, bound, bound + 1, h, 1, type, 0, gives_check, 0);
      if (r > bound) r = Alpha_beta_black(s, b, bound, score_infinite, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_white(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    if (Stopped(s)) continue;
    ++s.root_moves_completed;
    if (full || r > bound) {
      if (r != s.pv.score) Self_check_failed(s, "ERROR white value \n");
      Keep_line<true>(s, r, lines);
      if (s.root_lines[0].moves[0] == move) best_index = i;
    }
    ++n;
  }
  Compare_root(s, test, b);
  if (!legal) {
    const i32 score = King_white_attacked(b) ? -mate_score : 0;
    s.pv.score = score;
    s.pv.length = 0;
    return score;
  }
  if (s.root_line_count == 0) return -score_infinite;  // stopped before any move completed
  Pv_restore(s, s.root_lines[0]);
  s.best_from = static_cast<u8>(Move_from(s.pv.moves[0]));
  s.best_to = static_cast<u8>(Move_to(s.pv.moves[0]));
  if (!Stopped(s)) Store_root(list, key, best_index, s.pv.score, depth);
  return s.pv.score;
}

i32 Search_root_lines_black(T_Search& s, T_Bitboard& b, T_List& list, u8 depth, int lines) {
  const u64 key = b.hash_key;
  int best_index = 0;
  bool legal = false;
  u8 n = 1;
  s.root_line_count = 0;
  Reset_iteration_state(s);
  Order_root(list, key);
  T_Bitboard test;
  Copy_bitboard(test, b);
  T_Undo undo;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    Make_move_black(undo, b, index, list);
    if (King_black_attacked(b)) {
      Unmake_move_black(b, undo, index, list);
      list.sort[i] = mate_score;
      continue;
    }
    ++s.nodes;
    legal = true;
    if (!s.helper) search_currmove(s, list, n, index, depth);
    const i32 move = list.move[i];
    s.line_moves[0] = move;
    Hash_key_update(list, index, 0, b, undo);
    s.search_keys[1] = b.hash_key;
    const u8 gives_check = King_white_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    const bool full = s.root_line_count < lines;
    const i32 bound = full ? score_infinite : s.root_lines[lines - 1].score;
    i32 r;
    if (full) {
      r = Alpha_beta_white(s, b, -score_infinite, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_white(s, b, bound - 1, bound, h, 1, type, 0, gives_check, 0);
      if (r < bound) r = Alpha_beta_white(s, b, -score_infinite, bound, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_black(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    if (Stopped(s)) continue;
    ++s.root_moves_completed;
    if (full || r < bound) {
      if (r != s.pv.score) Self_check_failed(s, "ERROR black value \n");
      Keep_line<false>(s, r, lines);
      if (s.root_lines[0].moves[0] == move) best_index = i;
    }
    ++n;
  }
  Compare_root(s, test, b);
  if (!legal) {
    const i32 score = King_black_attacked(b) ? mate_score : 0;
    s.pv.score = score;
    s.pv.length = 0;
    return score;
  }
  if (s.root_line_count == 0) return score_infinite;  // stopped before any move completed
  Pv_restore(s, s.root_lines[0]);
  s.best_from = static_cast<u8>(Move_from(s.pv.moves[0]));
  s.best_to = static_cast<u8>(Move_to(s.pv.moves[0]));
  if (!Stopped(s)) Store_root(list, key, best_index, s.pv.score, depth);
  return s.pv.score;
}

// The instances other files call.
template i32 Search_root_white<false>(T_Search&, T_Bitboard&, T_List&, u8);
template i32 Search_root_black<false>(T_Search&, T_Bitboard&, T_List&, u8);
template i32 Search_root_white<true>(T_Search&, T_Bitboard&, T_List&, u8);
template i32 Search_root_black<true>(T_Search&, T_Bitboard&, T_List&, u8);
