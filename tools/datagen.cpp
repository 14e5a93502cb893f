// Datagen: self-play games with the modern search at a fixed node count per move, for
// tuning the evaluation. Each game starts from a random book line and a few random
// plies; the quiet positions the search played from are written with its score and the
// game's result, one line each ("FEN | score | result", white's view), as each game
// ends. With --workers W it runs W copies of itself, one process per core, each with
// --worker K added (which names its files and its seed).
//   datagen --output FILE [--games N] [--nodes N] [--random-plies N] [--book FILE]...
//           [--seed S] [--workers W] [--syzygy PATH] [--games-out FILE]
// --help lists the options with their defaults.
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "driver/driver.h"
#include "movegen/movegen.h"
#include "search/search.h"

#ifndef ZARNIK_SOURCE_DIR
#define ZARNIK_SOURCE_DIR "."
#endif

namespace {

// ---- Options ----

const std::string default_book = std::string(ZARNIK_SOURCE_DIR) + "/../shared/data/8moves_v3.epd";
constexpr long long default_games = 100;
constexpr long long default_nodes = 5000;
constexpr long long default_random_plies = 4;
constexpr long long default_seed = 1;
constexpr long long most_workers = 256;

struct T_Options {
  std::string output;
  long long games = default_games;
  long long nodes = default_nodes;
  long long random_plies = default_random_plies;
  std::vector<std::string> books;
  unsigned long long seed = default_seed;
  long long workers = 1;
  long long worker = -1;  // a copy started by the parent: its number, else -1
  std::string syzygy;
  std::string games_out;
};

void Print_help() {
  std::printf(
      "usage: datagen --output FILE [options]\n"
      "Self-play games with the modern search at a fixed node count per move; writes one\n"
      "line per kept position: FEN | score (centipawns, white's view) | result (1.0, 0.5\n"
      "or 0.0 for white). The file is replaced; each game's lines are added as it ends.\n"
      "  --output FILE        where the positions go (required)\n"
      "  --games N            games per worker (default %lld)\n"
      "  --nodes N            nodes per move: no iteration starts past them (default %lld)\n"
      "  --random-plies N     random legal moves after the book line (default %lld)\n"
      "  --book FILE          EPD or FEN lines to start from; give it again to mix books\n"
      "                       (default %s)\n"
      "  --seed S             the games' random choices (default %lld)\n"
      "  --workers W          W processes, each with its own games and seed, writing\n"
      "                       FILE.K (and the games to GAMES.K), K from 0 (default 1)\n"
      "  --syzygy PATH        tablebases for adjudication (default none)\n"
      "  --games-out GAMES    one line per game: start FEN | moves | result\n"
      "  --help               this text\n",
      default_games, default_nodes, default_random_plies, default_book.c_str(), default_seed);
}

// A whole number of at least low written in plain digits, else false.
bool Read_count(const std::string& text, long long low, long long* value) {
  const char* end = text.data() + text.size();
  long long read = 0;
  const auto [at, fault] = std::from_chars(text.data(), end, read);
  if (fault != std::errc() || at != end || read < low) return false;
  *value = read;
  return true;
}

// Fills the options from the command line (--name value or --name=value); false with a
// message on stderr for anything it cannot take.
bool Parse_options(int argc, char** argv, T_Options& options, bool* help) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    bool has_value = false;
    if (name == "--help" || name == "-h") {
      *help = true;
      return true;
    }
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      has_value = true;
    } else if (i + 1 < argc) {
      value = argv[i + 1];
      has_value = true;
      ++i;
    }
    if (!has_value) {
      std::fprintf(stderr, "datagen: %s needs a value\n", name.c_str());
      return false;
    }
    long long number = 0;
    bool good = true;
    if (name == "--output") {
      options.output = value;
    } else if (name == "--games-out") {
      options.games_out = value;
    } else if (name == "--book") {
      options.books.push_back(value);
    } else if (name == "--syzygy") {
      options.syzygy = value;
    } else if (name == "--games") {
      good = Read_count(value, 1, &options.games);
    } else if (name == "--nodes") {
      good = Read_count(value, 1, &options.nodes);
    } else if (name == "--random-plies") {
      good = Read_count(value, 0, &options.random_plies) && options.random_plies <= 100;
    } else if (name == "--workers") {
      good = Read_count(value, 1, &options.workers) && options.workers <= most_workers;
    } else if (name == "--worker") {
      good = Read_count(value, 0, &options.worker) && options.worker < most_workers;
    } else if (name == "--seed") {
      good = Read_count(value, 0, &number);
      options.seed = static_cast<unsigned long long>(number);
    } else {
      std::fprintf(stderr, "datagen: unknown option %s (--help lists them)\n", name.c_str());
      return false;
    }
    if (!good) {
      std::fprintf(stderr, "datagen: %s %s is not a usable value\n", name.c_str(), value.c_str());
      return false;
    }
  }
  if (options.output.empty()) {
    std::fprintf(stderr, "datagen: --output FILE is required (--help lists the options)\n");
    return false;
  }
  if (options.books.empty()) options.books.push_back(default_book);
  return true;
}

// ---- Random numbers ----

// A small generator of our own, so that a seed gives the same games with any compiler
// and standard library.
struct T_Random {
  u64 state;
  u64 Next() {
    u64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n) for n > 0 (the bias of a remainder is far below anything a game
  // would show for the small n asked here).
  u64 Below(u64 n) { return Next() % n; }
};

// ---- The books ----

struct T_Opening {
  std::string fen;  // "fen" and the four fields of the placement, side, castling, en passant
  int halfmove;
  int fullmove;
};

bool Whole_number(const std::string& text, int* value) {
  const char* end = text.data() + text.size();
  const auto [at, fault] = std::from_chars(text.data(), end, *value);
  return fault == std::errc() && at == end && *value >= 0;
}

// A position the games may start from: one king each, and the side not to move not in
// check.
bool Usable_position(const T_Bitboard& b) {
  if (std::popcount(b.white_piece[kind_king]) != 1 || std::popcount(b.black_piece[kind_king]) != 1) return false;
  return b.colour_move == 1 ? !King_black_attacked(b) : !King_white_attacked(b);
}

// The lines of every book: the FEN's first four fields, then its halfmove count and move
// number when the next two fields are those (EPD lines carry operations there instead:
// then 0 and 1). Lines that set up no usable position are left out and counted.
bool Load_books(const std::vector<std::string>& files, std::vector<T_Opening>& openings) {
  for (const std::string& file : files) {
    std::ifstream in(file);
    if (!in) {
      std::fprintf(stderr, "datagen: cannot read the book %s\n", file.c_str());
      return false;
    }
    int refused = 0;
    for (std::string row; std::getline(in, row);) {
      std::istringstream words(row);
      std::string field[6];
      int count = 0;
      while (count < 6 && words >> field[count]) ++count;
      if (count < 4 || field[0][0] == '#') continue;
      T_Opening opening{"fen " + field[0] + " " + field[1] + " " + field[2] + " " + field[3], 0, 1};
      int halfmove = 0, fullmove = 0;
      if (count == 6 && Whole_number(field[4], &halfmove) && Whole_number(field[5], &fullmove) && fullmove > 0) {
        opening.halfmove = halfmove;
        opening.fullmove = fullmove;
      }
      T_Bitboard b{};
      Read_fen(b, opening.fen.c_str(), false);
      if (!Usable_position(b)) {
        ++refused;
        continue;
      }
      openings.push_back(opening);
    }
    if (refused) std::fprintf(stderr, "datagen: %d lines of %s set up no usable position\n", refused, file.c_str());
  }
  if (openings.empty()) {
    std::fprintf(stderr, "datagen: the books hold no position\n");
    return false;
  }
  return true;
}

// ---- Moves ----

// The legal moves in the generator's order; the count.
int Legal_moves(T_Bitboard& b, T_List& list, i32* legal) {
  Generate_moves(list, b);
  int count = 0;
  for (int i = 0; i < list.end_list; ++i)
    if (Is_legal(b, list.move[i])) legal[count++] = list.move[i];
  return count;
}

bool In_check(const T_Bitboard& b) { return b.colour_move == 1 ? King_white_attacked(b) : King_black_attacked(b); }

bool Quiet_type(i32 move) {
  const int type = Move_type(move);
  return type == quiet || type == castling_queen_side || type == castling_king_side;
}

// Captures and pawn moves set the fifty-move count back to zero.
bool Zeroing(i32 move) { return !Quiet_type(move) || Move_piece(move) == kind_pawn; }

// ---- One game ----

// The longest game, in plies from the book position: then a draw. Well below the
// game history the search looks back through (game_keys_size).
constexpr int ply_cap = 400;
static_assert(ply_cap < game_keys_size - 1);
// Positions are kept from the one where the tool plays its 16th ply on (the random
// plies count).
constexpr int first_kept_ply = 15;
// Adjudication by the search's score: a win once both sides' searches put it at or
// beyond win_score for the same side on win_plies plies in a row; a draw once the score
// stayed within draw_score on draw_plies plies in a row, from draw_first_ply on.
constexpr i32 win_score = 1000;
constexpr int win_plies = 4;
constexpr i32 draw_score = 10;
constexpr int draw_plies = 8;
constexpr int draw_first_ply = 80;
// The search's hard stop: this many times the move's nodes, so that one iteration that
// started just below them cannot run on far beyond.
constexpr u64 hard_node_factor = 4;
constexpr u32 table_megabytes = 16;

// Results from white's side, in half points.
enum T_Result : int { black_wins = 0, drawn = 1, white_wins = 2, no_result = -1 };

const char* Result_text(int result) { return result == white_wins ? "1.0" : result == drawn ? "0.5" : "0.0"; }

// The position's record for the repetition test: the engine's key, without the en
// passant square when no legal capture takes there (as the rules count positions).
u64 Repetition_key(const T_Bitboard& b, const i32* legal, int count) {
  if (!b.taking_passage_yes) return b.hash_key;
  for (int i = 0; i < count; ++i)
    if (Move_type(legal[i]) == taking_passage) return b.hash_key;
  return b.hash_key ^ Zobrist_taking_passage_term(b.taking_passage_x, b.taking_passage_y);
}

// No mate can come: kings alone, a king and one minor piece against a king, or only
// bishops besides the kings, all on squares of one colour.
bool Insufficient_material(const T_Bitboard& b) {
  const u64 heavy = b.white_piece[kind_pawn] | b.black_piece[kind_pawn] | b.white_piece[kind_rook] |
                    b.black_piece[kind_rook] | b.white_piece[kind_queen] | b.black_piece[kind_queen];
  if (heavy) return false;
  const u64 knights = b.white_piece[kind_knight] | b.black_piece[kind_knight];
  const u64 bishops = b.white_piece[kind_bishop] | b.black_piece[kind_bishop];
  if (std::popcount(knights | bishops) <= 1) return true;
  constexpr u64 one_colour = 0xAA55AA55AA55AA55ULL;
  return knights == 0 && ((bishops & one_colour) == 0 || (bishops & ~one_colour) == 0);
}

struct T_Game {
  T_Bitboard board{};
  int halfmove = 0;
  int fullmove = 1;
  int plies = 0;  // played by the tool from the book position
  u64 repetition_keys[ply_cap + 1] = {};
  std::string start_fen;
  std::string moves;  // the game's moves as text, space-separated
};

std::string Fen_of(const T_Bitboard& b, int halfmove, int fullmove) {
  char text[fen_size];
  const int length = Fen_text(b, halfmove, fullmove, false, text);
  return std::string(text, static_cast<std::size_t>(length));
}

void Set_up(T_Game& game, const T_Opening& opening) {
  game.board = T_Bitboard{};
  Read_fen(game.board, opening.fen.c_str(), false);
  game.board.eval = test_eval(game.board);
  Placement_from_scratch(game.board);
  Hash_key_from_scratch(game.board);
  game.halfmove = opening.halfmove;
  game.fullmove = opening.fullmove;
  game.plies = 0;
  game.moves.clear();
  game.start_fen = Fen_of(game.board, game.halfmove, game.fullmove);
  // The search's history holds the game from the book position on; the slots above
  // hold numbers no key matches.
  for (int i = 0; i < game_keys_size; ++i) game_keys[i] = static_cast<u64>(i);
  game_keys[0] = game.board.hash_key;
  game_ply = 0;
}

void Play(T_Game& game, i32 move) {
  T_Bitboard& b = game.board;
  const bool white = b.colour_move == 1;
  T_Undo undo;
  if (white)
    Make_move_white(undo, b, move);
  else
    Make_move_black(undo, b, move);
  Hash_key_from_scratch(b);
  game.halfmove = Zeroing(move) ? 0 : game.halfmove + 1;
  if (!white) ++game.fullmove;
  ++game.plies;
  game_keys[game.plies] = b.hash_key;
  game_ply = static_cast<u16>(game.plies);
  if (!game.moves.empty()) game.moves += ' ';
  game.moves += Move_text(move);
}

// The result the rules give the position (the side to move with `count` legal moves),
// or no_result while the game goes on.
int Rules_result(const T_Game& game, int count) {
  const T_Bitboard& b = game.board;
  if (count == 0) {
    if (!In_check(b)) return drawn;
    return b.colour_move == 1 ? black_wins : white_wins;
  }
  if (game.halfmove >= 100 || Insufficient_material(b)) return drawn;
  const u64 key = game.repetition_keys[game.plies];
  int seen = 1;
  for (int i = game.plies - 2; i >= 0 && i >= game.plies - game.halfmove; i -= 2)
    if (game.repetition_keys[i] == key && ++seen == 3) return drawn;
  return no_result;
}

// The tables' verdict on a position they hold (no castling right): a draw at any
// fifty-move count, a win or a loss only where the count is zero, as the tables'
// win holds for a fresh count alone. A win the fifty-move rule spoils is a draw.
int Tablebase_result(const T_Game& game) {
  const T_Bitboard& b = game.board;
  if (tablebase_pieces == 0 || std::popcount(b.all_piece) > tablebase_pieces) return no_result;
  if (b.castling_K | b.castling_Q | b.castling_k | b.castling_q) return no_result;
  const int wdl = Tablebase_wdl(b);
  if (wdl == tablebase_no_result) return no_result;
  if (wdl >= -1 && wdl <= 1) return drawn;
  if (game.halfmove != 0) return no_result;
  const bool mover_wins = wdl > 0;
  return mover_wins == (b.colour_move == 1) ? white_wins : black_wins;
}

// ---- The search ----

T_Search search_record;
u64 hard_node_limit = 0;

// The poll the search calls every 2048 nodes: the hard stop.
void Poll_node_limit(T_Search& s) {
  s.poll_counter = 1;
  if (s.nodes >= hard_node_limit) Stop(s);
}

struct T_Choice {
  i32 move;
  i32 score;       // the side to move's view
  bool has_score;  // false when not even the first iteration's first move completed
};

// Iterative deepening until the move's nodes reach the budget: no iteration starts past
// it, and the poll cuts the running one at hard_node_factor times it. A mate found ends
// the search. The move is the first root move (the best of the last iteration, or of
// the moves a cut iteration completed), the score that of the last iteration or the
// cut iteration's best completed move.
T_Choice Search_move(T_Modern& m, T_Game& game, const T_List& list, u64 nodes) {
  T_Bitboard& b = game.board;
  T_Search& s = search_record;
  b.eval = test_eval(b);
  Placement_from_scratch(b);
  Search_reset(s, b);
  hard_node_limit = nodes * hard_node_factor;
  Modern_start(m, b, list, game.halfmove);
  Modern_table_new_search();
  T_Choice choice{0, 0, false};
  int count = 0;
  for (int depth = 1; depth <= max_depth; ++depth) {
    const i32 score = Modern_aspiration(m, b, depth);
    if (Stopped(s)) {
      const T_Root_move* root = Modern_root_moves(m, &count);
      if (s.root_moves_completed > 0 && root[0].score != -modern_infinite) {
        choice.score = root[0].score;
        choice.has_score = true;
      }
      break;
    }
    choice.score = score;
    choice.has_score = true;
    if (s.nodes >= nodes || score >= modern_mate_bound || score <= -modern_mate_bound) break;
  }
  choice.move = Modern_root_moves(m, &count)[0].move;
  return choice;
}

// ---- Running games ----

struct T_Totals {
  long long games = 0;
  long long positions = 0;
};

// Plays one game and appends its lines to the text buffers. Returns the positions kept.
long long Play_game(T_Modern& m, const std::vector<T_Opening>& openings, const T_Options& options, T_Random& random,
                    std::string& records, std::string& game_line) {
  const auto holder = std::make_unique<T_Game>();  // the keys of 400 plies: off the stack
  T_Game& game = *holder;
  T_List list;
  i32 legal[256];
  int count = 0;

  // The opening: a book line, then the random plies; again from another line whenever
  // a position along them has no legal move.
  constexpr int most_attempts = 1000;
  for (int attempt = 0;; ++attempt) {
    if (attempt == most_attempts) {
      std::fprintf(stderr, "datagen: %d openings in a row ended without a legal move\n", most_attempts);
      std::exit(1);
    }
    Set_up(game, openings[random.Below(openings.size())]);
    count = Legal_moves(game.board, list, legal);
    game.repetition_keys[0] = Repetition_key(game.board, legal, count);
    for (int ply = 0; ply < options.random_plies && count > 0; ++ply) {
      Play(game, legal[random.Below(static_cast<u64>(count))]);
      count = Legal_moves(game.board, list, legal);
      game.repetition_keys[game.plies] = Repetition_key(game.board, legal, count);
    }
    if (count > 0) break;
  }

  // The game: the searches' moves until the rules, the tables or the scores decide it.
  Modern_table_clear();
  Modern_clear_history(m);
  struct T_Kept {
    std::string fen;
    i32 white_score;
  };
  std::vector<T_Kept> kept;
  int result = no_result;
  int adjudicated = no_result;  // decided by the scores: stands unless the rules or the tables decide first
  int white_run = 0, black_run = 0, level_run = 0;
  for (;;) {
    // The rules first, then the tables, which know better than any score.
    result = Rules_result(game, count);
    if (result != no_result) break;
    result = Tablebase_result(game);
    if (result != no_result) break;
    result = adjudicated;
    if (result != no_result) break;
    if (game.plies >= ply_cap) {
      result = drawn;
      break;
    }

    const T_Choice choice = Search_move(m, game, list, static_cast<u64>(options.nodes));
    const bool white = game.board.colour_move == 1;
    const i32 white_score = white ? choice.score : -choice.score;
    if (game.plies >= first_kept_ply && choice.has_score && !In_check(game.board) && Quiet_type(choice.move) &&
        choice.score < modern_tablebase_bound && choice.score > -modern_tablebase_bound)
      kept.push_back({Fen_of(game.board, game.halfmove, game.fullmove), white_score});
    if (choice.has_score) {
      white_run = white_score >= win_score ? white_run + 1 : 0;
      black_run = white_score <= -win_score ? black_run + 1 : 0;
      level_run = white_score <= draw_score && white_score >= -draw_score ? level_run + 1 : 0;
    }
    Play(game, choice.move);
    count = Legal_moves(game.board, list, legal);
    game.repetition_keys[game.plies] = Repetition_key(game.board, legal, count);
    if (white_run >= win_plies)
      adjudicated = white_wins;
    else if (black_run >= win_plies)
      adjudicated = black_wins;
    else if (level_run >= draw_plies && game.plies >= draw_first_ply)
      adjudicated = drawn;
  }

  const char* text = Result_text(result);
  for (const T_Kept& position : kept) {
    records += position.fen;
    records += " | ";
    records += std::to_string(position.white_score);
    records += " | ";
    records += text;
    records += '\n';
  }
  game_line = game.start_fen + " | " + game.moves + " | " + text + "\n";
  return static_cast<long long>(kept.size());
}

double Seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Per_hour(long long positions, double seconds) { return seconds > 0 ? positions * 3600.0 / seconds : 0.0; }

// What the engine would write (the tables' info string) goes to stderr with the progress.
void Write_to_stderr(const char* text, std::size_t length) { std::fwrite(text, 1, length, stderr); }

// Appends the text and flushes it: a crash later loses nothing already written.
bool Append(std::FILE* file, const std::string& text, const std::string& name) {
  if (file == nullptr) return true;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
    std::fprintf(stderr, "datagen: cannot write to %s\n", name.c_str());
    return false;
  }
  return true;
}

// The games of one process. The exit code.
int Run_games(const T_Options& options) {
  const bool worker = options.worker >= 0;
  const std::string suffix = worker ? "." + std::to_string(options.worker) : "";
  const std::string output = options.output + suffix;
  const std::string games_out = options.games_out.empty() ? "" : options.games_out + suffix;
  const std::string label = worker ? "datagen worker " + std::to_string(options.worker) : "datagen";

  output_hook = Write_to_stderr;
  Ensure_keys();
  std::vector<T_Opening> openings;
  if (!Load_books(options.books, openings)) return 1;
  if (!options.syzygy.empty()) {
    Tablebase_load(options.syzygy.c_str());
    if (tablebase_pieces == 0) std::fprintf(stderr, "%s: no tablebases from %s: no adjudication by them\n",
                                            label.c_str(), options.syzygy.c_str());
  }

  std::FILE* records_file = std::fopen(output.c_str(), "wb");
  if (records_file == nullptr) {
    std::fprintf(stderr, "datagen: cannot open %s\n", output.c_str());
    return 1;
  }
  std::FILE* games_file = nullptr;
  if (!games_out.empty() && (games_file = std::fopen(games_out.c_str(), "wb")) == nullptr) {
    std::fprintf(stderr, "datagen: cannot open %s\n", games_out.c_str());
    std::fclose(records_file);
    return 1;
  }

  // A worker's games come from a seed of its own, drawn from the one given.
  T_Random random{options.seed};
  if (worker) {
    T_Random mixer{options.seed ^ (0xD1B54A32D192ED03ULL * static_cast<u64>(options.worker + 1))};
    random.state = mixer.Next();
  }
  search_poll = Poll_node_limit;
  Modern_table_resize(table_megabytes);
  T_Modern* m = Modern_create(search_record);

  const auto start = std::chrono::steady_clock::now();
  constexpr double progress_interval = 10;  // seconds between progress lines
  double last_progress = 0;
  T_Totals totals;
  int code = 0;
  std::string records, game_line;
  for (long long g = 0; g < options.games; ++g) {
    records.clear();
    totals.positions += Play_game(*m, openings, options, random, records, game_line);
    ++totals.games;
    if (!Append(records_file, records, output) || !Append(games_file, game_line, games_out)) {
      code = 1;
      break;
    }
    const double seconds = Seconds_since(start);
    if (seconds - last_progress >= progress_interval && g + 1 < options.games) {
      last_progress = seconds;
      std::fprintf(stderr, "%s: %lld/%lld games, %lld positions, %.0f s, %.0f positions per hour\n", label.c_str(),
                   totals.games, options.games, totals.positions, seconds, Per_hour(totals.positions, seconds));
    }
  }
  const double seconds = Seconds_since(start);
  std::fprintf(stderr, "%s: %lld games, %lld positions, %.1f seconds, %.0f positions per hour\n", label.c_str(),
               totals.games, totals.positions, seconds, Per_hour(totals.positions, seconds));
  std::fclose(records_file);
  if (games_file) std::fclose(games_file);
  Modern_release(m);
  Modern_table_release();
  return code;
}

// ---- Several processes ----

// The argument quoted for the command interpreter std::system hands the line to.
std::string Quoted(const std::string& text) {
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

long long Count_lines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

// Starts W copies of this program with the same arguments and --worker K, each from a
// thread of its own waiting in std::system, so that they run side by side; then sums
// what they wrote. The exit code: 0 when every worker ended with 0.
int Run_workers(const T_Options& options, int argc, char** argv) {
  std::string common;
  for (int i = 0; i < argc; ++i) common += (i ? " " : "") + Quoted(argv[i]);
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> codes(static_cast<std::size_t>(options.workers), 0);
  std::vector<std::thread> waiting;
  for (long long k = 0; k < options.workers; ++k) {
    std::string command = common + " --worker " + std::to_string(k);
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd /c takes off the outer pair of quotes
#endif
    waiting.emplace_back([command, &codes, k] { codes[static_cast<std::size_t>(k)] = std::system(command.c_str()); });
  }
  for (std::thread& t : waiting) t.join();
  const double seconds = Seconds_since(start);

  long long games = 0, positions = 0;
  int failed = 0;
  for (long long k = 0; k < options.workers; ++k) {
    positions += Count_lines(options.output + "." + std::to_string(k));
    if (codes[static_cast<std::size_t>(k)] == 0) {
      games += options.games;
    } else {
      ++failed;
      std::fprintf(stderr, "datagen: worker %lld failed (status %d)\n", k, codes[static_cast<std::size_t>(k)]);
    }
  }
  std::fprintf(stderr, "datagen: %lld workers, %lld games, %lld positions, %.1f seconds, %.0f positions per hour\n",
               options.workers, games, positions, seconds, Per_hour(positions, seconds));
  if (failed) std::fprintf(stderr, "datagen: the games count leaves out the %d failed workers\n", failed);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  T_Options options;
  bool help = false;
  if (!Parse_options(argc, argv, options, &help)) return 2;
  if (help) {
    Print_help();
    return 0;
  }
  if (options.workers > 1 && options.worker < 0) return Run_workers(options, argc, argv);
  return Run_games(options);
}
