// Endgame tablebases: the tables a SyzygyPath names, the win/draw/loss probe the
// search makes at nodes with few pieces, and the root's choice among its moves by the
// tables' result and distance to zeroing. Included by search/search.h after the
// records and scores it uses. A build without the Fathom library (search/tablebase.cpp
// without ZARNIK_FATHOM) answers "no tables" to every question.
#pragma once
#include <atomic>
#include <bit>
#include <cstring>

// A tablebase win seen from the winner: above every evaluation and below every mate
// (a mate scores at least mate_score - mate_ply_step * max_ply = 900000). A node's
// probe gives tablebase_win - mate_ply_step * ply, so a sooner conversion ranks
// first and no such score reaches the report's mate range; the root reports
// tablebase_win - DTZ in plies.
inline constexpr i32 tablebase_win = 800000;
// A win or a loss that the fifty-move rule turns into a draw: a hair off the draw.
inline constexpr i32 tablebase_cursed = 1;
static_assert(tablebase_win + 1 < mate_score - mate_ply_step * max_ply);
static_assert(tablebase_win - mate_ply_step * max_ply > 100000);  // above any evaluation

// The most pieces, kings included, that the loaded tables cover; 0 without tables.
// Changed only between searches.
extern int tablebase_pieces;
// SyzygyProbeDepth: nodes probe with at least this much depth left.
inline constexpr int tablebase_default_probe_depth = 1;
extern int tablebase_probe_depth;
// Positions the tables answered since the search began (any thread may count).
extern std::atomic<u64> tablebase_hits;
// The fifty-move count of the root position, in plies; the position command sets it.
extern int root_halfmove_clock;

// Loads the tables of a SyzygyPath value (folders separated by ':', ';' on Windows;
// empty or "<empty>" for none), dropping those loaded before, and says in one
// "info string" line what it found.
void Tablebase_load(const char* path);
// True when this build can read tables at all.
bool Tablebase_supported();

// The node's probe is due: tables loaded, at least the probe depth left, few enough
// pieces, no castling right, and a fifty-move count of zero, which the record does
// not keep: the move that led here must be one that sets it to zero. The node knows
// that move's type alone, so captures, en passant and promotions count, and a quiet
// pawn step (a quiet type like any other) does not. The first test is all a search
// without tables pays.
inline bool Tablebase_due(const T_Bitboard& b, u8 horizon, u8 ply, i32 last_type) {
  if (tablebase_pieces == 0) return false;
  const bool zeroed = last_type == capture || last_type >= taking_passage;
  if (!zeroed || horizon - ply < tablebase_probe_depth || std::popcount(b.all_piece) > tablebase_pieces) return false;
  u32 castling;
  std::memcpy(&castling, &b.castling_Q, sizeof castling);
  return castling == 0;
}
// The node's win, draw or loss from the tables as a score from white's side, stored
// in the transposition table with its bound (a win is at least that score, a loss at
// most, a draw exact); hash_no_entry when the tables cannot answer.
i32 Tablebase_node(const T_Bitboard& b, u8 ply);

// The tables' result for the side to move, for a search with scores of its own: 2 a
// win, 1 a win the fifty-move rule spoils, 0 a draw, -1 and -2 the losses; or
// tablebase_no_result when the tables cannot answer. Stores nothing; counts the hit.
inline constexpr int tablebase_no_result = -3;
int Tablebase_wdl(const T_Bitboard& b);

// At the root, once per search and on the main thread: when the tables hold the
// position (no castling right), the list keeps only the legal moves that preserve
// its best result; of a win, only those with the shortest distance to zeroing, of a
// loss those with the longest. Nothing changes otherwise.
void Tablebase_root(T_Bitboard& b, T_List& list, int halfmove_clock);
// After a search, from the main thread: once a probe has faulted in the library (a table
// damaged where loading could not see), says so in an info string, once; the tables then
// stay off until SyzygyPath is set again.
void Tablebase_report_fault();
// The score to report for a line that starts with this root move: the tables' for
// that move after a root probe, unless the search found a mate (that distance is
// exact; the tables' is to zeroing, not to mate); otherwise the searched score.
i32 Tablebase_root_score(i32 move, i32 searched);
