// One iteration at the root: every move searched to the iteration's depth with the
// bound of the side not to move left open. The root keeps its list across
// iterations and writes each move's score into the list's sort keys.
#include <cstring>

#include "console/console.h"
#include "movegen/movegen.h"
#include "search/search.h"

u64 nodes;
u8 stop_search;
u8 best_from;
u8 best_to;
u8 root_moves_completed;
u16 poll_counter;

namespace {

// Without a caller's own: the count restarts and nothing is reported.
void Restart_poll_count() { poll_counter = 1; }
void No_currmove_report(const T_List&, u8, u8, u8) {}

// Killers live for one iteration; the poll count and the stop flag restart with it.
inline void Reset_iteration_state() {
  std::memset(killer_first, 0, sizeof killer_first);
  std::memset(killer_second, 0, sizeof killer_second);
  poll_counter = 0;
  stop_search = 0;
  root_moves_completed = 0;
}

inline void Order_root(T_List& list, u64 key) {
  Sort_captures(list);
  const T_Hash_entry& entry = hash_table[Hash_index(key)];
  if (entry.move_key == Hash_check(key)) Hash_move_to_front(list, entry);
}

inline void Store_root(const T_List& list, u64 key, int best_index, i32 best, u8 depth) {
  Hash_store_move(Hash_index(key), Hash_check(key), list, static_cast<u8>(best_index), depth);
  Hash_store_score(Hash_index(key), Hash_check(key), best, bound_fail_low, depth);
}

}  // namespace

void (*search_poll)() = Restart_poll_count;
void (*search_currmove)(const T_List& list, u8 number, u8 index, u8 depth) = No_currmove_report;

i32 Search_root_white(T_Bitboard& b, T_List& list, u8 depth) {
  const u64 key = b.hash_key;
  i32 alpha = -score_infinite, best = -score_infinite;
  int best_index = 0;
  bool raised = false, legal = false;
  u8 n = 1;
  Reset_iteration_state();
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
    ++nodes;
    legal = true;
    search_currmove(list, n, index, depth);
    const i32 move = list.move[i];
    line_moves[0] = move;
    Hash_key_update(list, index, 1, b, undo);
    search_keys[1] = b.hash_key;
    const u8 gives_check = King_black_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    i32 r;
    if (i == 0) {
      r = Alpha_beta_black(b, alpha, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_black(b, alpha, alpha + 1, h, 1, type, 0, gives_check, 0);
      if (r > alpha) r = Alpha_beta_black(b, alpha, score_infinite, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_white(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    // Once the search is stopped, a reply search returns what nobody searched: the
    // move takes no part, and the best move stays the best of those completed.
    if (stop_search) continue;
    ++root_moves_completed;
    if (r > best) {
      best = r;
      best_index = i;
      best_from = static_cast<u8>(Move_from(move));
      best_to = static_cast<u8>(Move_to(move));
      if (r > alpha) {
        alpha = r;
        raised = true;
        Pv_save(own);
        if (r != pv.score) Write_text("ERROR white value \n");
      }
    }
    ++n;
  }
  Compare_bitboard(test, b);
  if (!legal) {
    const i32 score = King_white_attacked(b) ? -mate_score : 0;
    pv.score = score;
    pv.length = 0;
    return score;
  }
  if (raised) Pv_restore(own);
  if (!stop_search) Store_root(list, key, best_index, best, depth);  // an interrupted iteration stores nothing
  return best;
}

i32 Search_root_black(T_Bitboard& b, T_List& list, u8 depth) {
  const u64 key = b.hash_key;
  i32 beta = score_infinite, best = score_infinite;
  int best_index = 0;
  bool lowered = false, legal = false;
  u8 n = 1;
  Reset_iteration_state();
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
    ++nodes;
    legal = true;
    search_currmove(list, n, index, depth);
    const i32 move = list.move[i];
    line_moves[0] = move;
    Hash_key_update(list, index, 0, b, undo);
    search_keys[1] = b.hash_key;
    const u8 gives_check = King_white_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    i32 r;
    if (i == 0) {
      r = Alpha_beta_white(b, -score_infinite, beta, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_white(b, beta - 1, beta, h, 1, type, 0, gives_check, 0);
      if (r < beta) r = Alpha_beta_white(b, -score_infinite, beta, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_black(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    // Once the search is stopped, a reply search returns what nobody searched: the
    // move takes no part, and the best move stays the best of those completed.
    if (stop_search) continue;
    ++root_moves_completed;
    if (r < best) {
      best = r;
      best_index = i;
      best_from = static_cast<u8>(Move_from(move));
      best_to = static_cast<u8>(Move_to(move));
      if (r < beta) {
        beta = r;
        lowered = true;
        Pv_save(own);
        if (r != pv.score) Write_text("ERROR black value \n");
      }
    }
    ++n;
  }
  Compare_bitboard(test, b);
  if (!legal) {
    const i32 score = King_black_attacked(b) ? mate_score : 0;
    pv.score = score;
    pv.length = 0;
    return score;
  }
  if (lowered) Pv_restore(own);
  if (!stop_search) Store_root(list, key, best_index, best, depth);  // an interrupted iteration stores nothing
  return best;
}

// Several lines: the root keeps the best `lines` moves in root_lines, best first. Each
// move is searched with the score of the last kept line as its bound, so a move that
// enters the kept lines has been searched with an open window above (white) or below
// (black) that bound and its score is exact; until the lines are full every move gets
// the whole window. With one line this is the search above, which the driver uses then.
T_Pv root_lines[max_root_lines];
int root_line_count;

namespace {

// Puts the principal variation just found, scored r, among the kept lines.
template <bool white>
void Keep_line(i32 r, int lines) {
  int at = root_line_count < lines ? root_line_count : lines - 1;
  while (at > 0 && (white ? root_lines[at - 1].score < r : root_lines[at - 1].score > r)) {
    root_lines[at] = root_lines[at - 1];
    --at;
  }
  Pv_save(root_lines[at]);
  if (root_line_count < lines) ++root_line_count;
}

}  // namespace

i32 Search_root_lines_white(T_Bitboard& b, T_List& list, u8 depth, int lines) {
  const u64 key = b.hash_key;
  int best_index = 0;
  bool legal = false;
  u8 n = 1;
  root_line_count = 0;
  Reset_iteration_state();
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
    ++nodes;
    legal = true;
    search_currmove(list, n, index, depth);
    const i32 move = list.move[i];
    line_moves[0] = move;
    Hash_key_update(list, index, 1, b, undo);
    search_keys[1] = b.hash_key;
    const u8 gives_check = King_black_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    const bool full = root_line_count < lines;
    const i32 bound = full ? -score_infinite : root_lines[lines - 1].score;
    i32 r;
    if (full) {
      r = Alpha_beta_black(b, -score_infinite, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_black(b, bound, bound + 1, h, 1, type, 0, gives_check, 0);
      if (r > bound) r = Alpha_beta_black(b, bound, score_infinite, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_white(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    if (stop_search) continue;
    ++root_moves_completed;
    if (full || r > bound) {
      if (r != pv.score) Write_text("ERROR white value \n");
      Keep_line<true>(r, lines);
      if (root_lines[0].moves[0] == move) best_index = i;
    }
    ++n;
  }
  Compare_bitboard(test, b);
  if (!legal) {
    const i32 score = King_white_attacked(b) ? -mate_score : 0;
    pv.score = score;
    pv.length = 0;
    return score;
  }
  if (root_line_count == 0) return -score_infinite;  // stopped before any move completed
  Pv_restore(root_lines[0]);
  best_from = static_cast<u8>(Move_from(pv.moves[0]));
  best_to = static_cast<u8>(Move_to(pv.moves[0]));
  if (!stop_search) Store_root(list, key, best_index, pv.score, depth);
  return pv.score;
}

i32 Search_root_lines_black(T_Bitboard& b, T_List& list, u8 depth, int lines) {
  const u64 key = b.hash_key;
  int best_index = 0;
  bool legal = false;
  u8 n = 1;
  root_line_count = 0;
  Reset_iteration_state();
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
    ++nodes;
    legal = true;
    search_currmove(list, n, index, depth);
    const i32 move = list.move[i];
    line_moves[0] = move;
    Hash_key_update(list, index, 0, b, undo);
    search_keys[1] = b.hash_key;
    const u8 gives_check = King_white_attacked(b) ? 1 : 0;
    const u8 h = gives_check ? depth + 1 : depth;
    const i32 type = Move_type(move);
    const bool full = root_line_count < lines;
    const i32 bound = full ? score_infinite : root_lines[lines - 1].score;
    i32 r;
    if (full) {
      r = Alpha_beta_white(b, -score_infinite, score_infinite, h, 1, type, 1, gives_check, 0);
    } else {
      r = Alpha_beta_white(b, bound - 1, bound, h, 1, type, 0, gives_check, 0);
      if (r < bound) r = Alpha_beta_white(b, -score_infinite, bound, h, 1, type, 1, gives_check, 0);
    }
    Unmake_move_black(b, undo, index, list);
    b.hash_key = key;
    list.sort[i] = r;
    if (stop_search) continue;
    ++root_moves_completed;
    if (full || r < bound) {
      if (r != pv.score) Write_text("ERROR black value \n");
      Keep_line<false>(r, lines);
      if (root_lines[0].moves[0] == move) best_index = i;
    }
    ++n;
  }
  Compare_bitboard(test, b);
  if (!legal) {
    const i32 score = King_black_attacked(b) ? mate_score : 0;
    pv.score = score;
    pv.length = 0;
    return score;
  }
  if (root_line_count == 0) return score_infinite;  // stopped before any move completed
  Pv_restore(root_lines[0]);
  best_from = static_cast<u8>(Move_from(pv.moves[0]));
  best_to = static_cast<u8>(Move_to(pv.moves[0]));
  if (!stop_search) Store_root(list, key, best_index, pv.score, depth);
  return pv.score;
}
