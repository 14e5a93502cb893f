// The protocol driver: command loop, position setup, go parameters and budget,
// iterative deepening with its reports.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "position/position.h"
#include "search/search.h"

extern T_Bitboard bitboard;
extern char command_line[line_size];

// Position setup.
inline constexpr const char* start_position_fen = "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ";

// The UCI_Chess960 option: castling fields in X-FEN and Shredder form, castling
// written and read as the king taking its own rook.
extern bool chess960_option;

// The move number of the position set up: the FEN's, one more after each of black's
// moves.
extern int root_fullmove_number;

void Command_position(T_Bitboard& b);
void Read_fen(T_Bitboard& b, const char* text, bool chess960 = chess960_option);
// text holds four characters and, when length is 5, a promotion letter.
void Make_move_from_text(T_Bitboard& b, const char* text, int length, bool chess960 = chess960_option);

// The deepest iteration any search runs, "go depth" or not, main thread and helpers,
// and the deepest a bench may ask.
inline constexpr u8 max_depth = 50;

// Go parameters and the time budget. Times are seconds, -1 when not given.
inline constexpr int max_search_moves = 256;
struct T_Go_parameters {
  u8 depth = 0;
  u8 infinite = 0;
  double wtime = -1;
  double btime = -1;
  double movetime = -1;
  double winc = 0;
  double binc = 0;
  int movestogo = 0;     // 0: the clock is for the rest of the game
  u64 nodes = 0;         // 0: no node limit
  int mate = 0;          // moves; 0: not asked
  bool ponder = false;
  int search_move_count = 0;  // moves named after "searchmoves", as text
  char search_moves[max_search_moves][6] = {};
};
struct T_Budget {
  double time_limit;       // a move time, seconds: an iteration that took longer is the last; -1 for none
  double hard_time_limit;  // 50 x time_limit, the poll's limit on one iteration
  u8 depth_limit;
  double soft_limit;  // a clock: seconds from the go after which no iteration starts; -1 for none
  double hard_limit;  // seconds from the go at which the running iteration is cut; -1 for none
};
T_Go_parameters Parse_go(const char* line);
// overhead: the Move Overhead option, milliseconds taken off every time figure.
T_Budget Compute_budget(const T_Go_parameters& go, u8 colour_move, u16 game_ply, int overhead = 0);
i32 Text_to_int(const char* text);

// Options besides Hash.
inline constexpr int default_move_overhead = 10;
extern int move_overhead;  // milliseconds
extern int multi_pv;       // lines reported per iteration, 1 to 256
extern bool ponder_option;
// The Search option: the search a "go" runs, chosen between searches. Both share the
// deepening loop below, its root list, limits and stop; the iteration and the report
// line are each search's own.
enum class T_Search_choice : u8 { classic, modern };
extern T_Search_choice search_choice;
// The Hash option's megabytes, 0 until set: the modern table takes that size at its
// next search (16 MB when never set).
extern int hash_megabytes;
// "ucinewgame" and "Clear Hash" for the modern search: its table and every thread's
// histories forgotten.
void Modern_new_game();

// The millisecond clock; start_clock and end_clock bracket the current iteration.
extern std::int64_t start_clock;
extern std::int64_t end_clock;
std::int64_t Clock_now();
double Elapsed_time();  // seconds between the two readings, at least 0.01
// A finer reading of the same clock, for deadlines.
std::int64_t Clock_now_us();
// What a search may spend of a move time (seconds): all of it but a margin for writing
// the last lines, in microseconds.
inline constexpr double movetime_margin_us = 1000;
std::int64_t Movetime_allowance_us(double movetime);

// The main thread's search record: the one the driver searches with, reports from and
// polls input for.
extern T_Search main_search;

// The Threads option: the main thread and Threads - 1 helpers on the same root,
// sharing the transposition table. Helpers are started by Threads_set, not per "go".
inline constexpr int max_threads = 256;
int Threads_count();
// Ends the old helpers and starts the new ones; when the system refuses one, those
// started search and an info string says how many threads there are.
void Threads_set(int count);
// Hands the root position and list (after any searchmoves filter) to every helper,
// which then deepens on its own until Helpers_stop.
// With the modern search each helper searches with a record of its own, made here on
// first use and started on the main thread (the modern table exists by then).
void Helpers_start(const T_Bitboard& b, const T_List& root, T_Search_choice choice = T_Search_choice::classic);
// Forgets every helper's modern histories (a new game).
void Helpers_clear_modern();
// Stops every helper and returns once all of them have left their search, after one
// ERROR line when self-checks failed in them.
void Helpers_stop();
// The nodes the helpers have searched since Helpers_start, as each last counted them
// for others to read (every 2048 nodes, and at the end of its search); 0 without helpers.
u64 Helpers_nodes();
// Ends every helper thread ("quit", the end of input, a new Threads value).
void Threads_end();

void Command_go(T_Bitboard& b);
void Deepening(T_Bitboard& b, u8 depth, u8 infinite, double wtime, double btime, double movetime);
// The same search with every parameter a "go" line can give.
void Deepening(T_Bitboard& b, const T_Go_parameters& go);

// Answers the line in command_line.
void Dispatch(T_Bitboard& b);
// The command loop; returns the exit code for end of input. "quit" ends the process.
int Command_loop();
// Everything "uci" sets up, also done on demand by a "go" that comes before it.
void Ensure_search_ready();
// The Zobrist keys alone, drawn once if neither "uci" nor a "go" has drawn them.
void Ensure_keys();
// Points the search's poll and currmove report (search_poll, search_currmove) at the
// driver's: the input poll with its time checks, and the "info currmove" line. Part of
// what "uci" and Ensure_search_ready set up; a test may replace either afterwards.
void Connect_search();

// Commands for a person at the console (debug_commands.cpp), held like any other line
// during a search. "go perft N": the legal moves with the count of move sequences of
// N plies under each ("e2e4: 600"), an empty line and "Nodes searched: <total>"; N
// from 1 to max_perft_depth.
inline constexpr int max_perft_depth = 10;
// Whether the line is "go perft ...": its first word "go", its second "perft".
bool Is_go_perft(const char* line);
void Command_perft(const T_Bitboard& b, const char* line);
// "d": the board (white's pieces in capitals), the FEN, the key and the squares of the
// pieces giving check.
void Command_display(const T_Bitboard& b);
// "eval": the evaluation's terms one a line, and last their total, white's side; with the
// modern search chosen, the modern evaluation's groups of terms.
void Command_eval(const T_Bitboard& b);
// The FEN of the record with the given halfmove count and move number: castling as
// KQkq, or in Chess960 mode (and for rights of rooks off the corners) as the files of
// the rooks (HAha). Writes fen_size bytes at most, a closing NUL included, and returns
// the length.
inline constexpr int fen_size = 112;
int Fen_text(const T_Bitboard& b, int halfmove, int fullmove, bool chess960, char* out);

// The bench: positions searched one by one through the engine's own command path
// ("uci" once, then "ucinewgame", "position fen ...", "go depth N" for each), what the
// engine writes captured and read back. The input is closed first (Input_close), so no
// search reads any: the node counts depend on the positions and the depth alone.
struct T_Bench_figures {
  std::uint64_t nodes = 0;
  double ms = 0;
  int faults = 0;  // self-check lines: "ERROR ..." or "white test_..."
};
// The positions built into the program, from tools/bench_positions.txt at build time:
// FENs, a null pointer after the last.
extern const char* const bench_fens[];
std::vector<std::string> Bench_positions();
// Returns the sums over the positions. report, when given, is called after each position
// with its index and figures, the output then going where it went before the bench.
// The modern search's lines count the nodes since the "go": a position's figure is its
// last line's.
T_Bench_figures Bench(const std::vector<std::string>& fens, int depth,
                      const std::function<void(std::size_t index, const T_Bench_figures& position)>& report = {},
                      T_Search_choice choice = T_Search_choice::classic);

// "zarnik bench [depth] [classic|modern]": the built-in positions to the depth (default
// below) with the search named (the Search option's default without one), one line
// each, and last "<nodes> nodes <nps> nps". Returns the exit code: 0, or 1 on
// self-check lines.
inline constexpr int bench_default_depth = 8;
int Bench_command(int depth, T_Search_choice choice = T_Search_choice::classic);
