// The driver's functions that need no search: the go parameters and the time budget,
// the decimal conversion, the position command with its key history and move replay,
// the FEN reader on malformed text, and the input layer's line reading and count of
// waiting input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "driver/driver.h"
#include "search/search.h"
#include "output_capture.h"

namespace {

// The key tables are drawn once for the whole run; comparisons of keys mean nothing
// while they are all zero.
class Zobrist_environment : public ::testing::Environment {
 public:
  void SetUp() override { Init_zobrist(); }
};
[[maybe_unused]] ::testing::Environment* const zobrist_environment =
    ::testing::AddGlobalTestEnvironment(new Zobrist_environment);

const std::string moves_warning = "WARNING ! moves error\n";
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

u64 Key_of_fen(const std::string& fen) {
  T_Bitboard b{};
  Read_fen(b, ("fen " + fen).c_str());
  Hash_key_from_scratch(b);
  return b.hash_key;
}

u64 Key_from_scratch(const T_Bitboard& b) {
  T_Bitboard copy = b;
  Hash_key_from_scratch(copy);
  return copy.hash_key;
}

void Run_position(T_Bitboard& b, const std::string& line) {
  ASSERT_LT(line.size(), static_cast<std::size_t>(line_size));
  std::strcpy(command_line, line.c_str());
  Command_position(b);
}

constexpr u64 Bit(int square) { return u64{1} << square; }
constexpr int Square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// ---- go parameters and the time budget ----

TEST(GoBudget, FromGoLines) {
  constexpr double none = -1;
  const struct {
    const char* line;
    u8 colour;
    int overhead;
    double time_limit, soft_limit, hard_limit;
    u8 depth_limit;
  } cases[] = {
      {"go", 1, 10, none, none, none, 1},
      {"go depth 6", 1, 10, none, none, none, 6},
      {"go depth 300", 1, 10, none, none, none, 44},
      {"go depth 0", 1, 10, none, none, none, 1},
      {"go depth 256", 1, 10, none, none, none, 1},
      {"go depth 80", 1, 10, none, none, none, 80},  // the iteration loop itself stops at 50
      {"go depth 3 depth 5", 1, 10, none, none, none, 5},
      {"go   depth    7  ", 1, 10, none, none, none, 7},
      {"go Depth 7", 1, 10, none, none, none, 1},
      {"go depth", 1, 10, none, none, none, 1},  // a missing value gives no depth
      {"go infinite", 1, 10, none, none, none, 50},
      {"go infinite depth 6", 1, 10, none, none, none, 50},
      // A move time, less the overhead, is both the per-iteration rule and the hard limit.
      {"go movetime 2000", 0, 0, 2.0, none, 2.0, 50},
      {"go movetime 1500", 1, 10, 1.49, none, 1.49, 50},
      {"go depth 8 movetime 2000", 1, 0, 2.0, none, 2.0, 50},
      {"go movetime 2000 wtime 60000", 1, 0, 2.0, none, 2.0, 50},  // it replaces the clock
      {"go movetime 5", 1, 10, 0, none, 0, 50},                    // all of it is overhead
      {"go movetime 0", 1, 10, 0, none, 0, 50},
      // A clock: target (clock - overhead) / 30 + half the increment; the soft limit half
      // of it, the hard one 3 times it but at most a quarter of the clock after the overhead.
      {"go wtime 60000 btime 1000", 0, 0, none, 0.5 / 30, 0.1, 50},
      {"go wtime 60000 btime 1000", 1, 0, none, 0.5 * 2.0, 6.0, 50},
      {"go wtime 10000 btime 10000 winc 100 binc 100", 1, 10, none, 0.5 * (9.99 / 30 + 0.05), 3 * (9.99 / 30 + 0.05), 50},
      {"go wtime 10000 btime 900 winc 100 binc 100", 0, 100, none, 0.5 * (0.8 / 30 + 0.05), 0.2, 50},  // the cap
      {"go wtime 10000 btime 500 winc 100 binc 100", 0, 0, none, 0.5 * (0.5 / 30 + 0.05), 0.125, 50},
      {"go wtime 1000 btime 1000 movestogo 1", 1, 0, none, 0.5 / 3, 0.25, 50},  // movestogo plus a reserve of 2
      {"go wtime 40000 btime 40000 movestogo 38", 1, 0, none, 0.5, 3.0, 50},
      {"go wtime 5 btime 5 winc 1000", 1, 10, none, 0, 0, 50},  // nothing left after the overhead
      {"go wtime 0", 1, 10, none, 0, 0, 50},
      {"go wtime -2000", 1, 10, none, 0, 0, 50},
      {"go wtime -1000", 1, 10, none, none, none, 1},  // converts to exactly the mark of a missing time
      {"go btime 1000", 1, 10, none, none, none, 1},   // only the side to move's clock counts
      {"go ponder wtime 1000 btime 1000", 1, 0, none, 0.5 / 30, 0.1, 50},
      // Node and mate limits let the iterations run; a given depth still holds.
      {"go nodes 5000", 1, 10, none, none, none, 50},
      {"go mate 3", 1, 10, none, none, none, 50},
      {"go nodes 5 searchmoves e2e4 d2d4 mate 3 depth 2", 1, 10, none, none, none, 2},
      {"go nodes -5", 1, 10, none, none, none, 1},
      {"go nodes", 1, 10, none, none, none, 1},
  };
  for (const auto& c : cases) {
    const T_Budget budget = Compute_budget(Parse_go(c.line), c.colour, 0, c.overhead);
    EXPECT_NEAR(budget.time_limit, c.time_limit, 1e-9) << c.line << " colour " << int(c.colour);
    EXPECT_NEAR(budget.soft_limit, c.soft_limit, 1e-9) << c.line << " colour " << int(c.colour);
    EXPECT_NEAR(budget.hard_limit, c.hard_limit, 1e-9) << c.line << " colour " << int(c.colour);
    EXPECT_EQ(budget.depth_limit, c.depth_limit) << c.line;
    EXPECT_LE(budget.soft_limit, budget.hard_limit) << c.line;
  }
}

TEST(GoBudget, NewParameters) {
  const T_Go_parameters go =
      Parse_go("go ponder wtime 100 winc 25 binc -5 movestogo 7 nodes 12345 mate 2 searchmoves e2e4 e7e8q xx e2 "
               "a1b2c depth 4");
  EXPECT_TRUE(go.ponder);
  EXPECT_DOUBLE_EQ(go.winc, 0.025);
  EXPECT_DOUBLE_EQ(go.binc, 0);  // a negative increment counts as none
  EXPECT_EQ(go.movestogo, 7);
  EXPECT_EQ(go.nodes, 12345u);
  EXPECT_EQ(go.mate, 2);
  EXPECT_EQ(go.depth, 4) << "searchmoves ends at the next keyword";
  ASSERT_EQ(go.search_move_count, 2) << "what is not a move is passed over";
  EXPECT_STREQ(go.search_moves[0], "e2e4");
  EXPECT_STREQ(go.search_moves[1], "e7e8q");

  std::string many = "go searchmoves";
  for (int i = 0; i < 300; ++i) many += " a2a3";
  EXPECT_EQ(Parse_go(many.c_str()).search_move_count, max_search_moves) << "the list is bounded";
  EXPECT_EQ(Parse_go("go nodes abc").nodes, 0u);
  EXPECT_EQ(Parse_go("go mate -3").mate, 0);
}

TEST(GoBudget, ParseKeepsTheLineIntact) {
  char line[] = "go wtime 1000 btime 2000 winc 10";
  Parse_go(line);
  EXPECT_STREQ(line, "go wtime 1000 btime 2000 winc 10");
  const T_Go_parameters go = Parse_go(line);
  EXPECT_DOUBLE_EQ(go.wtime, 1.0);
  EXPECT_DOUBLE_EQ(go.btime, 2.0);
  EXPECT_DOUBLE_EQ(go.movetime, -1);
  EXPECT_EQ(go.infinite, 0);
}

TEST(TextToInt, Conversions) {
  const struct {
    const char* text;
    i32 value;
  } cases[] = {
      {"42", 42},
      {"   42", 42},
      {"\t\n 7", 7},
      {"-17", -17},
      {"+8", 8},
      {"007", 7},
      {"12abc", 12},
      {"3 4", 3},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(Text_to_int(c.text), c.value) << '"' << c.text << '"';
}

// ---- the position command ----

TEST(PositionCommand, StartPositionRebuildsTheHistory) {
  T_Bitboard b{};
  Output_capture out;
  Run_position(b, "position startpos moves e2e4 e7e5 g1f3");
  ASSERT_EQ(game_ply, 3);
  Run_position(b, "position startpos");
  EXPECT_EQ(game_ply, 0);
  EXPECT_EQ(game_keys[0], Key_of_fen(start_fen));
  EXPECT_EQ(b.hash_key, game_keys[0]);
  for (int i = 1; i < game_keys_size; ++i) ASSERT_EQ(game_keys[i], static_cast<u64>(i)) << "slot " << i;
  EXPECT_EQ(b.white_piece[kind_king], Bit(Square("e1")));
  EXPECT_EQ(b.black_piece[kind_queen], Bit(Square("d8")));
  EXPECT_EQ(b.all_piece, 0xFFFF00000000FFFFULL);
  EXPECT_EQ(b.colour_move, 1);
  EXPECT_EQ(b.castling_K + b.castling_Q + b.castling_k + b.castling_q, 4);
  EXPECT_EQ(b.taking_passage_yes, 0);

  // Without "fen " any line sets the start position.
  T_Bitboard other{};
  Run_position(other, "position anything");
  EXPECT_EQ(game_ply, 0);
  EXPECT_EQ(game_keys[0], Key_of_fen(start_fen));
  EXPECT_EQ(out.Text(), "");
}

TEST(PositionCommand, FenWithoutMoves) {
  T_Bitboard b{};
  b.colour_move = 1;
  Run_position(b, "position fen 8/8/8/8/8/8/8/K6k b - - 0 1");
  EXPECT_EQ(game_ply, 0);
  EXPECT_EQ(b.all_white_piece, Bit(Square("a1")));
  EXPECT_EQ(b.white_piece[kind_king], Bit(Square("a1")));
  EXPECT_EQ(b.black_piece[kind_king], Bit(Square("h1")));
  EXPECT_EQ(b.colour_move, 0);
  EXPECT_EQ(b.castling_K + b.castling_Q + b.castling_k + b.castling_q, 0);
  EXPECT_EQ(b.taking_passage_yes, 0);
  EXPECT_EQ(game_keys[0], Key_of_fen("8/8/8/8/8/8/8/K6k b - - 0 1"));
}

TEST(PositionCommand, ReplayRecordsEveryKey) {
  const u64 after_e4 = Key_of_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  const u64 after_e5 = Key_of_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  for (const char* line : {"position startpos moves e2e4 e7e5", "position startpos moves e2e4  e7e5",
                           "position startpos moves e2e4 e7e5   "}) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, line);
    EXPECT_EQ(out.Text(), "") << line;
    EXPECT_EQ(game_ply, 2) << line;
    EXPECT_EQ(game_keys[0], Key_of_fen(start_fen)) << line;
    EXPECT_EQ(game_keys[1], after_e4) << line;
    EXPECT_EQ(game_keys[2], after_e5) << line;
    EXPECT_EQ(game_keys[3], 3u) << line;
    EXPECT_EQ(b.colour_move, 1) << line;
    EXPECT_EQ(b.taking_passage_yes, 1) << line;
    EXPECT_EQ(b.taking_passage_x, 4) << line;
    EXPECT_EQ(b.taking_passage_y, 5) << line;
  }
}

// Castling is given as the king's move; en passant as the pawn's move to the passed square.
TEST(PositionCommand, CastlingAndEnPassantFromText) {
  const struct {
    const char* line;
    const char* result;  // the position after the moves, as FEN
  } cases[] = {
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 0 2"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8", "r4rk1/8/8/8/8/8/8/2KR3R w - - 0 2"},
      {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
       "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, c.line);
    EXPECT_EQ(out.Text(), "") << c.line;
    T_Bitboard expected{};
    Read_fen(expected, (std::string("fen ") + c.result).c_str());
    EXPECT_EQ(b.all_white_piece, expected.all_white_piece) << c.line;
    EXPECT_EQ(b.all_black_piece, expected.all_black_piece) << c.line;
    EXPECT_EQ(0, std::memcmp(b.white_name_from_coord, expected.white_name_from_coord, 64)) << c.line;
    EXPECT_EQ(0, std::memcmp(b.black_name_from_coord, expected.black_name_from_coord, 64)) << c.line;
    EXPECT_EQ(game_keys[game_ply], Key_of_fen(c.result)) << c.line;
  }
}

TEST(PositionCommand, Promotions) {
  const char* const fen = "position fen 1n5k/P7/8/8/8/8/8/4K3 w - - 0 1 moves ";
  const struct {
    const char* move;
    const char* to;
    int kind;  // kind_none: refused
  } cases[] = {
      {"a7a8q", "a8", kind_queen},   {"a7a8r", "a8", kind_rook},     {"a7a8b", "a8", kind_bishop},
      {"a7a8n", "a8", kind_knight},  {"a7a8", "a8", kind_queen},     {"a7b8q", "b8", kind_queen},
      {"a7b8r", "b8", kind_rook},    {"a7b8b", "b8", kind_bishop},   {"a7b8n", "b8", kind_knight},
      {"a7a8Q", "a8", kind_none},    {"a7a8k", "a8", kind_none},     {"a7a8p", "a8", kind_none},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, std::string(fen) + c.move);
    EXPECT_EQ(game_ply, 1) << c.move;
    if (c.kind == kind_none) {
      EXPECT_EQ(out.Count(moves_warning), 1) << c.move;
      EXPECT_EQ(b.white_piece[kind_pawn], Bit(Square("a7"))) << c.move;
      EXPECT_EQ(b.colour_move, 1) << c.move;
      EXPECT_EQ(game_keys[1], game_keys[0]) << c.move;
    } else {
      EXPECT_EQ(out.Text(), "") << c.move;
      EXPECT_EQ(b.white_name_from_coord[Square(c.to)], c.kind) << c.move;
      EXPECT_EQ(b.white_piece[c.kind] & Bit(Square(c.to)), Bit(Square(c.to))) << c.move;
      EXPECT_EQ(b.white_piece[kind_pawn], 0u) << c.move;
      EXPECT_EQ(b.black_piece[kind_knight], std::strcmp(c.to, "b8") == 0 ? 0 : Bit(Square("b8"))) << c.move;
      EXPECT_EQ(b.colour_move, 0) << c.move;
      EXPECT_EQ(game_keys[1], Key_from_scratch(b)) << c.move;
    }
  }
  // Black promotes towards the first rank.
  T_Bitboard b{};
  Run_position(b, "position fen 4k3/8/8/8/8/8/p7/4K3 b - - 0 1 moves a2a1n");
  EXPECT_EQ(b.black_name_from_coord[Square("a1")], kind_knight);
  EXPECT_EQ(b.black_piece[kind_pawn], 0u);
}

// An unmatched token warns, keeps the position, and still takes a slot of the history.
TEST(PositionCommand, UnmatchedTokens) {
  const u64 start_key = Key_of_fen(start_fen);
  const u64 after_e4 = Key_of_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  const struct {
    const char* line;
    int warnings;
    u16 game_ply;
    u64 last_key;
  } cases[] = {
      {"position startpos moves e2e5", 1, 1, start_key},
      {"position startpos moves e2e5 e2e4", 1, 2, after_e4},  // white is still to move
      {"position startpos moves e7e5", 1, 1, start_key},      // not white's move
      {"position startpos moves  e2e4", 1, 1, start_key},     // the first token begins with a space
      {"position startpos moves e2e4r", 1, 1, start_key},     // a letter on a move that does not promote
      {"position startpos moves", 0, 0, start_key},
      {"position startpos moves ", 0, 0, start_key},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, c.line);
    EXPECT_EQ(out.Count(moves_warning), c.warnings) << c.line;
    EXPECT_EQ(out.Text().size(), c.warnings * moves_warning.size()) << c.line;
    EXPECT_EQ(game_ply, c.game_ply) << c.line;
    EXPECT_EQ(game_keys[game_ply], c.last_key) << c.line;
    if (c.game_ply >= 1) {
      EXPECT_EQ(game_keys[1], start_key) << c.line;
    }
    EXPECT_EQ(Key_from_scratch(b), c.last_key) << c.line;
  }
  // Tokens that name no squares: whatever the reply, the position stays and nothing
  // beyond the line is read.
  for (const char* line : {"position startpos moves e2", "position startpos moves e9e4", "position startpos moves z2z4"}) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, line);
    EXPECT_EQ(Key_from_scratch(b), start_key) << line;
    EXPECT_EQ(game_keys[game_ply], start_key) << line;
  }
}

// Knights going out and back: after k tokens the position is one of four, by k mod 4.
TEST(PositionCommand, LongMoveLists) {
  const char* const tokens[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  const u64 state_keys[4] = {
      Key_of_fen(start_fen),
      Key_of_fen("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"),
      Key_of_fen("rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2"),
      Key_of_fen("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2"),
  };
  for (const int count : {4, 255, 256, 257, 999, 1000, 1200}) {
    std::string line = "position startpos moves";
    for (int i = 0; i < count; ++i) line += std::string(" ") + tokens[i % 4];
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, line);
    const int replayed = count < game_keys_size - 1 ? count : game_keys_size - 1;
    ASSERT_EQ(game_ply, replayed) << count << " tokens";
    for (int k = 0; k <= replayed; ++k) ASSERT_EQ(game_keys[k], state_keys[k % 4]) << count << " tokens, slot " << k;
    for (int k = replayed + 1; k < game_keys_size; ++k) ASSERT_EQ(game_keys[k], static_cast<u64>(k));
    EXPECT_EQ(Key_from_scratch(b), game_keys[game_ply]) << count << " tokens: the record is the last recorded position";
    if (count <= replayed) {
      EXPECT_EQ(out.Text(), "") << count << " tokens";
    }
  }
}

// ---- the FEN reader on malformed text ----

// Every piece sits in exactly the sets its name array says, and nowhere else.
void Expect_consistent(const T_Bitboard& b, const std::string& what) {
  u64 white = 0, black = 0;
  for (int kind = 1; kind <= 6; ++kind) {
    white |= b.white_piece[kind];
    black |= b.black_piece[kind];
    for (int s = 0; s < 64; ++s) {
      EXPECT_EQ((b.white_piece[kind] >> s) & 1, b.white_name_from_coord[s] == kind ? 1u : 0u) << what << " square " << s;
      EXPECT_EQ((b.black_piece[kind] >> s) & 1, b.black_name_from_coord[s] == kind ? 1u : 0u) << what << " square " << s;
    }
  }
  EXPECT_EQ(b.all_white_piece, white) << what;
  EXPECT_EQ(b.all_black_piece, black) << what;
  EXPECT_EQ(b.all_piece, white | black) << what;
}

// The fifty-move count the root's tablebase probe is given: the FEN's field, then one
// more per move, back to 0 after a capture, a pawn step or a promotion, not after
// castling; a FEN without the field starts from 0.
TEST(PositionCommand, HalfmoveClockForTheTablebases) {
  const struct {
    const char* line;
    int clock;
  } cases[] = {
      {"position startpos", 0},
      {"position startpos moves g1f3 g8f6 f3g1", 3},
      {"position startpos moves g1f3 g8f6 e2e4", 0},
      {"position fen 8/8/8/3k4/8/8/8/R3K3 w - - 37 80", 37},
      {"position fen 8/8/8/3k4/8/8/8/R3K3 w - - 37 80 moves a1a2 d5d4", 39},
      {"position fen 8/8/8/3k4/8/8/8/R3K3 w -", 0},
      {"position fen 8/8/8/3k4/8/8/8/R3K3 w - moves a1a2", 1},
      {"position fen 4k3/1r6/8/8/8/8/8/R3K3 w Q - 12 40 moves e1c1 e8e7", 14},
      {"position fen 4k3/1r6/8/8/8/8/8/R3K3 w Q - 12 40 moves e1c1 b7b1 c1b1", 0},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 12 40 moves e1e2 e8d7 a7a8n", 0},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Run_position(b, c.line);
    EXPECT_EQ(root_halfmove_clock, c.clock) << c.line;
  }
}

TEST(ReadFen, MalformedTextKeepsWhatIsReadable) {
  const std::string long_row = "fen K" + std::string(300, '1') + "/7k/8/8/4P3/8/8/8 b - e3 0 1";
  const struct {
    std::string text;
    u64 white, black;
    u8 colour;      // the board starts with colour_move 1
    int passage;    // -1: not checked; else taking_passage_yes
    u8 x, y;
  } cases[] = {
      {"fen 8/8/8/8/8/8/8/K6k/PPPPPPPP b - - 0 1", Bit(Square("a1")), Bit(Square("h1")), 0, 0, 0, 0},
      {"fen 8/K6kQQQ/8/8/8/8/8/8 b - - 0 1", Bit(Square("a7")), Bit(Square("h7")), 0, 0, 0, 0},
      {"fen K6kQQQ/8/8/8/8/8/8/8 b - - 0 1", Bit(Square("a8")), Bit(Square("h8")), 0, 0, 0, 0},
      {"fen 7K7k/8/8/8/8/8/8/8 b - - 0 1", Bit(Square("h8")), 0, 0, 0, 0, 0},
      {"fen 9K6/8/8/8/8/8/8/7k b - - 0 1", Bit(Square("b8")), Bit(Square("h1")), 0, 0, 0, 0},  // 9 is no digit: one square
      {"fen rnbqkbnr/pppppppp", 0, 0xFFFF000000000000ULL, 1, -1, 0, 0},
      {"fen 8/8/8/8/8/8/8/K6k", Bit(Square("a1")), Bit(Square("h1")), 1, -1, 0, 0},
      {"fen 8/8/8/8/8/8/8/K6k b", Bit(Square("a1")), Bit(Square("h1")), 0, -1, 0, 0},
      {"fen", 0, 0, 1, -1, 0, 0},
      {"", 0, 0, 1, -1, 0, 0},
      {"fen 8/8/8/8/4P3/8/8/K6k b - e3 0 1", Bit(Square("a1")) | Bit(Square("e4")), Bit(Square("h1")), 0, 1, 4, 2},
      {"fen 8/8/8/7p/8/8/8/K6k w - h6 0 1", Bit(Square("a1")), Bit(Square("h1")) | Bit(Square("h5")), 1, 1, 7, 5},
      {"fen 8/8/8/8/8/8/8/K6k w - z9 0 1", Bit(Square("a1")), Bit(Square("h1")), 1, 0, 0, 0},
      {"fen 8/8/8/8/8/8/8/K6k w - e9 0 1", Bit(Square("a1")), Bit(Square("h1")), 1, 0, 0, 0},
      {"fen 8/8/8/8/8/8/8/K6k w - i3 0 1", Bit(Square("a1")), Bit(Square("h1")), 1, 0, 0, 0},
      {"fen 8/8/8/8/8/8/8/K6k w - e", Bit(Square("a1")), Bit(Square("h1")), 1, 0, 0, 0},
      {long_row, Bit(Square("a8")) | Bit(Square("e4")), Bit(Square("h7")), 0, 1, 4, 2},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    b.colour_move = 1;
    Read_fen(b, c.text.c_str());
    const std::string what = c.text.substr(0, 48);
    EXPECT_EQ(b.all_white_piece, c.white) << what;
    EXPECT_EQ(b.all_black_piece, c.black) << what;
    EXPECT_EQ(b.colour_move, c.colour) << what;
    Expect_consistent(b, what);
    if (c.passage >= 0) {
      EXPECT_EQ(b.taking_passage_yes, c.passage) << what;
      if (c.passage == 1) {
        EXPECT_EQ(b.taking_passage_x, c.x) << what;
        EXPECT_EQ(b.taking_passage_y, c.y) << what;
      }
    }
  }
  // Castling letters that are there are read, even when the text stops after them.
  T_Bitboard b{};
  Read_fen(b, "fen 4k3/8/8/8/8/8/8/R3K2R w KQ");
  EXPECT_EQ(b.castling_K, 1);
  EXPECT_EQ(b.castling_Q, 1);
  EXPECT_EQ(b.castling_k, 0);
  EXPECT_EQ(b.castling_q, 0);
  EXPECT_EQ(b.taking_passage_yes, 0);
}

// Castling flags and en-passant targets the board cannot support are dropped without a
// word, and the key is that of the rights kept.
TEST(ReadFen, DropsRightsTheBoardCannotSupport) {
  const struct {
    const char* fen;  // placement, side, castling, en passant
    const char* castling;
    const char* passage;
  } cases[] = {
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6", "-", "-"},        // no pawn to take
      {"4k3/8/8/3Pn3/8/8/8/4K3 w - e6", "-", "-"},       // a knight where the pawn would be
      {"4k3/8/8/8/8/8/8/4K3 w KQkq -", "-", "-"},        // no rooks
      {"k3k3/8/8/8/8/8/8/4K3 b q -", "-", "-"},          // a king on a8, not a rook
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "KQkq", "-"},
      {"r3k2r/8/8/8/8/8/8/R3K2N w KQkq -", "Qkq", "-"},
      {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq -", "Kkq", "-"},
      {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", "kq", "-"},
      {"r3k2r/8/8/8/8/8/8/R3Q2R w KQkq -", "kq", "-"},
      {"r3k2b/8/8/8/8/8/8/R3K2R w KQkq -", "KQq", "-"},
      {"4k2r/8/8/8/8/8/8/R3K2R w KQkq -", "KQk", "-"},
      {"r4k1r/8/8/8/8/8/8/R3K2R w KQkq -", "KQ", "-"},
      {"R3k2r/8/8/8/8/8/8/r3K2R w KQkq -", "Kk", "-"},   // rooks of the wrong colour
      {"r3K2r/8/8/8/8/8/8/R3k2R w KQkq -", "-", "-"},    // kings of the wrong colour
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6", "KQkq", "e6"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "KQkq", "e3"},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "-", "e6"},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "-", "e3"},
      {"4k3/8/8/6Pp/8/8/8/4K3 w - h6", "-", "h6"},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", "-", "a3"},
      {"4k3/8/8/8/3pP3/8/8/4K3 w - e3", "-", "-"},       // the rank of the other side
      {"4k3/8/8/3Pp3/8/8/8/4K3 b - e6", "-", "-"},
      {"4k3/8/8/8/8/8/8/4K3 w - a1", "-", "-"},
      {"4k3/8/8/8/8/8/8/4K3 b - h8", "-", "-"},
      {"4k3/8/8/3PP3/8/8/8/4K3 w - e6", "-", "-"},       // a pawn of the side to move
      {"4k3/8/8/8/3pN3/8/8/4K3 b - e3", "-", "-"},       // a knight where the pawn would be
      {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6", "-", "-"},     // the target held
      {"4k3/4n3/8/3Pp3/8/8/8/4K3 w - e6", "-", "-"},     // the square the pawn came from held
      {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3", "-", "-"},
      {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3", "-", "-"},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Output_capture out;
    Run_position(b, std::string("position fen ") + c.fen + " 0 1");
    EXPECT_EQ(out.Text(), "") << c.fen;
    std::string castling = std::string(b.castling_K ? "K" : "") + (b.castling_Q ? "Q" : "") +
                           (b.castling_k ? "k" : "") + (b.castling_q ? "q" : "");
    if (castling.empty()) castling = "-";
    EXPECT_EQ(castling, c.castling) << c.fen;
    std::string passage = "-";
    if (b.taking_passage_yes)
      passage = {static_cast<char>('a' + b.taking_passage_x), static_cast<char>('1' + b.taking_passage_y)};
    else if (b.taking_passage_x != 0 || b.taking_passage_y != 0)
      passage = "a stale square";
    EXPECT_EQ(passage, c.passage) << c.fen;
    std::string kept = c.fen;
    kept = kept.substr(0, kept.find(' ', kept.find(' ') + 1));
    EXPECT_EQ(game_keys[0], Key_of_fen(kept + " " + c.castling + " " + c.passage + " 0 1")) << c.fen;
  }
}

// ---- the input layer ----

class InputLayer : public ::testing::Test {
 protected:
  void TearDown() override {
    input_fd = 0;
    Input_reset();
  }
  static void Write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  static char line[line_size];
};
char InputLayer::line[line_size];

TEST_F(InputLayer, CountsOwnBufferAndSystemBytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  input_fd = fds[0];
  Input_reset();
  EXPECT_EQ(Input_available(), 0u);
  Write_all(fds[1], "isready\nstop\n");
  EXPECT_EQ(Input_available(), 13u);
  ASSERT_TRUE(Read_line(line));
  EXPECT_STREQ(line, "isready");
  EXPECT_EQ(Input_available(), 5u) << "the rest of the input still waits, wherever it is held";
  Write_all(fds[1], "go\n");
  EXPECT_EQ(Input_available(), 8u);
  std::memset(line, 'x', sizeof line);
  ASSERT_TRUE(Read_line(line));
  EXPECT_STREQ(line, "stop");
  ASSERT_TRUE(Read_line(line));
  EXPECT_STREQ(line, "go");
  EXPECT_EQ(Input_available(), 0u);

  Write_all(fds[1], "\nlast");  // an empty line, then one without its line feed
  ::close(fds[1]);
  ASSERT_TRUE(Read_line(line));
  EXPECT_STREQ(line, "");
  ASSERT_TRUE(Read_line(line));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(Read_line(line));
  EXPECT_FALSE(Read_line(line));
  ::close(fds[0]);
}

TEST_F(InputLayer, LongestLineAndTheFailureAfterIt) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string longest(line_size - 1, 'a');  // 65533 characters
  const std::string too_long(line_size, 'b');     // 65534 characters
  Write_all(fileno(file), longest + "\n" + too_long + "\nquit\n");
  ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
  input_fd = fileno(file);
  Input_reset();

  ASSERT_TRUE(Read_line(line));
  EXPECT_EQ(std::strlen(line), longest.size());
  EXPECT_EQ(std::string(line), longest);
  EXPECT_FALSE(Read_line(line));
  EXPECT_FALSE(Read_line(line)) << "the failure lasts: the quit line after it is never read";
  std::fclose(file);
}

}  // namespace
