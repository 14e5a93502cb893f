// The search's front door: score constants, the transposition table's lifecycle, the
// game history the repetition test looks back through, the record of one searching
// thread, the hooks the search calls, and the root searches. Scores are always from
// white's side: white nodes maximise, black nodes minimise. The nodes themselves, the
// table's probes and stores, ordering and the principal-variation helpers stand behind
// search/nodes.h, which only search/ and its own unit tests include.
#pragma once
#include <atomic>

#include "position/position.h"

// Scores with a fixed meaning.
inline constexpr i32 score_infinite = 9999999;
inline constexpr i32 mate_score = 1000000;
inline constexpr i32 mate_ply_step = 1000;

inline constexpr int max_ply = 100;  // the per-ply arrays hold plies 0 to max_ply

// ---- Transposition table, shared by every searching thread ----
u64 Hash_entry_count(u16 megabytes);  // entries a table of that size gets
void Hash_table_create();
void Hash_table_resize(u16 megabytes);
void Hash_table_clear();
void Hash_table_release();
bool Hash_table_exists();
// The search number the table's replacement rules compare; the driver steps it for
// every "go" and sets it back to 0 for a new game.
extern u8 hash_age;

// ---- The game ----
// The keys of the game's positions up to the root, game_keys[game_ply] the root's own;
// the position command fills them, the repetition test looks back through them. Only
// read while a search runs.
inline constexpr int game_keys_size = 1000;
extern u64 game_keys[game_keys_size];
extern u16 game_ply;

// ---- One searching thread ----
struct T_Pv {
  i32 moves[max_ply + 1];
  i32 score;
  u8 length;
};

inline constexpr int max_root_lines = 256;

// Everything a search writes as it runs, one record per thread. Search_reset prepares
// it for a new "go"; the root prepares the per-iteration part itself.
struct T_Search {
  // Nodes since the driver last set the count to 0 (each iteration, for its report).
  u64 nodes = 0;
  // Set by the poll (a line, a limit) or by the main thread for its helpers; the nodes
  // look at it on entry and after every child, and a stopped search unwinds at once.
  // Written and read whole through Stop and Stopped (relaxed atomic accesses); only
  // the main thread's own nodes read their record's plainly (Node_stopped), as no
  // other thread ever writes it: its poll runs inside its own search.
  u8 stop_search = 0;
  // A helper thread never polls input, reports nothing and only restarts its count.
  bool helper = false;
  // The root's self-checks that failed in a helper since Search_reset, for the main
  // thread to report.
  u32 self_check_failures = 0;
  // A helper's nodes as of its last look, for the main thread to read while it runs.
  std::atomic<u64> nodes_shown{0};
  u16 poll_counter = 0;
  // Killers live for one iteration.
  i32 killer_first[max_ply + 1] = {};
  i32 killer_second[max_ply + 1] = {};
  // The moves and keys along the path from the root to the node.
  i32 line_moves[max_ply + 1] = {};
  u64 search_keys[max_ply + 1] = {};
  T_Pv pv{};
  // The root's best move and how many legal root moves' searches completed in the last
  // root call: all of them unless the search was stopped, and then best_from, best_to,
  // pv and the score come from those alone (with none, best_from and best_to are
  // untouched and pv is not a line).
  u8 best_from = 0;
  u8 best_to = 0;
  u8 root_moves_completed = 0;
  // The root with several lines: the best lines, best first (root_line_count of them).
  int root_line_count = 0;
  T_Pv root_lines[max_root_lines];
};

// Readies the record for a search from the position: nothing counted, no stop, no
// killers, the path holding the root's key (the slots above it distinct numbers that
// match no key).
void Search_reset(T_Search& s, const T_Bitboard& b);

inline bool Stopped(const T_Search& s) {
  return std::atomic_ref<u8>(const_cast<u8&>(s.stop_search)).load(std::memory_order_relaxed) != 0;
}
inline void Stop(T_Search& s) { std::atomic_ref<u8>(s.stop_search).store(1, std::memory_order_relaxed); }
// The nodes' look: a helper's record is written by the main thread, the main thread's
// by itself alone, so its nodes read it as a plain byte (a compare with memory).
template <bool helper>
inline bool Node_stopped(const T_Search& s) {
  if constexpr (helper)
    return Stopped(s);
  else
    return s.stop_search != 0;
}

// ---- What the search hands to its caller ----
// Every node entry counts (interior and quiescence nodes alike, so that the looks
// stay well under a millisecond apart however the tree is shaped); once the count
// passes poll_interval a main thread's search calls search_poll, which looks at
// whatever the caller watches (input, clock), may stop the search, and restarts the
// count (poll_counter = 1: the next look comes 2048 nodes on). The root calls
// search_currmove for each legal move as its search starts, numbered from 1, in the
// main thread alone. Both start as nothing but the count's restart and no report; the
// driver sets its own before searching (a test may set others).
inline constexpr u16 poll_interval = 2047;
extern void (*search_poll)(T_Search& s);
extern void (*search_currmove)(T_Search& s, const T_List& list, u8 number, u8 index, u8 depth);

// ---- Searches ----
// One iteration at the root to the depth: the best move in best_from / best_to, its
// line in pv, each move's score in the list's sort keys (the next iteration's order).
// The helper threads call the instance with helper true, whose nodes are compiled
// apart from the main thread's: the main thread always searches the game's board with
// its own record, and with no other caller its nodes compile with those two addresses
// known (a register freed in every node, the fields reached directly).
template <bool helper = false>
i32 Search_root_white(T_Search& s, T_Bitboard& b, T_List& list, u8 depth);
template <bool helper = false>
i32 Search_root_black(T_Search& s, T_Bitboard& b, T_List& list, u8 depth);
// The root with several lines: the best `lines` root moves (1 to max_root_lines), each
// with an exact score and its own principal variation, best first in root_lines
// (root_line_count of them: fewer when the root has fewer legal moves or the search
// was stopped). pv and best_from / best_to are the first line's.
i32 Search_root_lines_white(T_Search& s, T_Bitboard& b, T_List& list, u8 depth, int lines);
i32 Search_root_lines_black(T_Search& s, T_Bitboard& b, T_List& list, u8 depth, int lines);

// ---- The modern search (search/modern*.cpp) ----
// A negamax search written once for both colours: scores from the side to move's
// view, its own table (shared by every thread that searches with it), and a record of
// its own per thread. The driver owns reports, time and threads: one call runs one
// iteration over the root moves it hands in. Its scores are on a scale of their own
// (centipawns, mates near modern_mate), not the classic search's.
inline constexpr i32 modern_infinite = 32000;
inline constexpr i32 modern_mate = 31000;  // mate at the root; one less per ply
inline constexpr i32 modern_mate_bound = modern_mate - 2 * max_ply;  // every mate score lies beyond it
// A tablebase win seen from the winner, one less per ply like a mate: above every
// evaluation and below every mate. The table stores both relative to the node.
inline constexpr i32 modern_tablebase_win = modern_mate_bound - 1000;
inline constexpr i32 modern_tablebase_bound = modern_tablebase_win - max_ply;  // tablebase wins and mates lie beyond
// Plies to the mate a modern score announces (positive: the side to move mates), or 0.
inline int Modern_mate_plies(i32 score) {
  return score >= modern_mate_bound ? modern_mate - score : score <= -modern_mate_bound ? -(modern_mate + score) : 0;
}

// The table: sized in megabytes like the classic one (a power of two of 32-byte
// buckets), cleared for a new game, and a new generation for every search.
void Modern_table_resize(u32 megabytes);
void Modern_table_clear();
void Modern_table_release();
void Modern_table_new_search();
// Per mille of a sample of the table's entries written in this search, for the report.
int Modern_table_hashfull();

// A root move with its score from the last iteration that searched it (side to move's
// view; -modern_infinite when it failed low or was not searched, but the line's first
// move keeps its score, then an upper bound) and its line.
struct T_Root_move {
  i32 move;
  i32 score;
  i32 previous_score;
  T_Pv pv;
};

// One thread's record: its stack, histories and root moves. It uses the T_Search it
// is made with for the node count, the stop flag and the poll (search_poll every
// poll_interval + 1 nodes on a main thread).
struct T_Modern;
T_Modern* Modern_create(T_Search& s);
void Modern_release(T_Modern* m);
// Forgets the histories (a new game).
void Modern_clear_history(T_Modern& m);
// Readies the record for a search of the position: its legal root moves (the caller
// filters them), the halfmove count of the root for the fifty-move rule. The game's
// keys (game_keys, game_ply) must hold the game up to the root. A table of 16 MB is
// made if none was sized. The node count and the stop flag stay as the caller set them.
void Modern_start(T_Modern& m, const T_Bitboard& b, const T_List& legal, int halfmove_clock);
T_Root_move* Modern_root_moves(T_Modern& m, int* count);
// After the lines of an iteration were searched one by one: the first `lines` root
// moves sorted best first (a later line's search may find more than an earlier one's),
// the best move's squares with them.
void Modern_sort_lines(T_Modern& m, int lines);
// The deepest ply the last iteration's principal-variation nodes reached.
int Modern_sel_depth(const T_Modern& m);
// One iteration to the depth within (alpha, beta) over the root moves from `first` on
// (the lines before it already reported: the k-th line searches from k - 1). Returns
// the best score, fills each searched move's score and line, and sorts those moves best
// first. A stop ends it at once: the moves searched to the end keep their new scores,
// the rest their old order, so the first root move is always a legal answer. Without
// any root move: -modern_mate when the side to move is mated, 0 when stalemated.
i32 Modern_iteration(T_Modern& m, T_Bitboard& b, int depth, i32 alpha, i32 beta, int first = 0);
// The same with an aspiration window around the line's last score, widened until the
// result falls inside it.
i32 Modern_aspiration(T_Modern& m, T_Bitboard& b, int depth, int first = 0);
// The modern root calls modern_currmove for each root move as its search starts,
// numbered from 1, in the main thread alone; it starts as no report, and the driver
// sets its own.
extern void (*modern_currmove)(T_Search& s, i32 move, int number, int depth);
// Iterative deepening to the depth, one line, no reports (tests and tools): after
// Modern_start, deterministic with one thread. Steps the table's generation first.
// Returns the score of the last iteration that completed.
i32 Modern_deepening(T_Modern& m, T_Bitboard& b, int depth);

// ---- Endgame tablebases (search/tablebase.cpp) ----
#include "search/tablebase.h"
