// Whole-generator checks: counting legal move sequences (generate, make, drop the
// move when the mover's king is attacked, unmake) against published counts, and a
// walk along the same trees that checks the incremental key, the material and the
// exact restoring of the record after every move.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "driver/driver.h"
#include "movegen/movegen.h"
#include "output_capture.h"

namespace {

// chess960: the FEN read as a Chess960 one (castling fields such as HAha).
T_Bitboard Set_up(const std::string& fen, bool chess960 = false) {
  T_Bitboard b{};
  Read_fen(b, ("fen " + fen).c_str(), chess960);
  return b;
}

u64 Perft_of(const std::string& fen, int depth, bool chess960 = false) {
  T_Bitboard b = Set_up(fen, chess960);
  return Perft(b, depth);
}

// One position of a suite file with its counts by depth.
struct T_Suite_entry {
  std::string fen;
  std::vector<std::pair<int, u64>> counts;  // (depth, count), as listed
};

// Reads "FEN ;D1 n ;D2 n ..." and "FEN; D1 n; D2 n; ..." alike; blank lines are skipped.
std::vector<T_Suite_entry> Read_suite(const std::string& name) {
  std::vector<T_Suite_entry> entries;
  std::ifstream in(std::string(ZARNIK_DATA_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    const auto semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    T_Suite_entry entry;
    entry.fen = line.substr(0, semicolon);
    while (!entry.fen.empty() && (entry.fen.back() == ' ' || entry.fen.back() == '\r')) entry.fen.pop_back();
    std::string rest = line.substr(semicolon);
    std::replace(rest.begin(), rest.end(), ';', ' ');
    std::istringstream fields(rest);
    std::string label;
    u64 count;
    while (fields >> label >> count)
      if (label.size() >= 2 && label[0] == 'D') entry.counts.emplace_back(std::stoi(label.substr(1)), count);
    entries.push_back(entry);
  }
  return entries;
}

// One position at one depth, whose count is to be checked.
struct T_Job {
  std::string fen;
  int depth;
  u64 expected;
  bool chess960 = false;
};

std::vector<T_Job> Jobs_up_to(const std::vector<T_Suite_entry>& suite, int max_depth, bool chess960 = false) {
  std::vector<T_Job> jobs;
  for (const auto& entry : suite)
    for (const auto& [depth, count] : entry.counts)
      if (depth <= max_depth) jobs.push_back({entry.fen, depth, count, chess960});
  return jobs;
}

// The long runs share the work out over the machine's cores; the generators, make,
// unmake and the king tests touch only the record they are given.
void Check_jobs(const std::vector<T_Job>& jobs) {
  ASSERT_FALSE(jobs.empty());
  std::vector<u64> got(jobs.size());
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (size_t j; (j = next.fetch_add(1)) < jobs.size();) got[j] = Perft_of(jobs[j].fen, jobs[j].depth, jobs[j].chess960);
    });
  for (auto& thread : threads) thread.join();
  for (size_t j = 0; j < jobs.size(); ++j)
    EXPECT_EQ(got[j], jobs[j].expected) << jobs[j].fen << " depth " << jobs[j].depth;
}

TEST(Perft, KnownFigures) {
  const struct {
    const char* fen;
    std::vector<std::pair<int, u64>> counts;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {{1, 20}, {2, 400}, {3, 8902}, {4, 197281}, {5, 4865609}}},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {{1, 48}, {2, 2039}, {3, 97862}}},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {{1, 14}, {2, 191}, {3, 2812}}},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {{2, 264}, {3, 9467}}},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {{2, 1486}, {3, 62379}}},
  };
  for (const auto& c : cases)
    for (const auto& [depth, count] : c.counts) EXPECT_EQ(Perft_of(c.fen, depth), count) << c.fen << " depth " << depth;
}

// The same position with the colours exchanged: ranks mirrored, sides swapped. Its
// counts are those of the original.
std::string Colour_flipped(const std::string& fen) {
  std::istringstream fields(fen);
  std::string board, side, castling, passage, rest;
  fields >> board >> side >> castling >> passage;
  std::getline(fields, rest);
  std::string flipped;
  for (std::size_t end = board.size(); end != std::string::npos;) {
    const std::size_t slash = board.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (!flipped.empty()) flipped += '/';
    flipped += board.substr(begin, end - begin);
    end = slash;
  }
  for (char& c : flipped) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                         : static_cast<char>(std::toupper(c));
  std::string rights;
  for (const char c : std::string("KQkq"))
    if (castling.find(static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c))) != std::string::npos)
      rights += c;
  if (passage != "-") passage[1] = static_cast<char>('1' + '8' - passage[1]);
  return flipped + (side == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + passage + rest;
}

// Castling where pawns, knights and sliders attack the square the king leaves, the one
// it passes, the one it lands on, or the rook's path (which does not stop castling),
// and a rook path blocked by an enemy piece; each position also with the colours
// exchanged. The counts were taken from chess.js 1.4.0, a rules implementation that
// shares nothing with this one.
TEST(Perft, CastlingUnderAttack) {
  const struct {
    const char* fen;
    u64 counts[3];  // depths 1 to 3
  } cases[] = {
      {"4k3/8/8/8/8/8/3p4/R3K2R w KQ - 0 1", {5, 37, 928}},        // pawn on the king
      {"4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", {22, 112, 2717}},     // pawn on f1 and d1
      {"4k3/8/8/8/8/8/1p5p/R3K2R w KQ - 0 1", {18, 193, 3137}},    // pawns on g1 and c1
      {"4k3/8/8/8/8/8/p7/R3K2R w KQ - 0 1", {20, 107, 2405}},      // pawn on b1
      {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", {4, 52, 1329}},       // knight on the king
      {"4k3/8/8/8/8/4n3/8/R3K2R w KQ - 0 1", {22, 256, 6045}},     // knight on f1 and d1
      {"4k3/8/8/8/8/8/4n3/R3K2R w KQ - 0 1", {24, 232, 6101}},     // knight on g1 and c1
      {"4k3/8/8/8/8/n7/8/R3K2R w KQ - 0 1", {21, 168, 3938}},      // knight on b1
      {"4k3/8/8/8/8/4r3/8/R3K2R w KQ - 0 1", {4, 72, 1686}},       // rook on the king
      {"4k3/8/8/8/1b6/8/8/R3K2R w KQ - 0 1", {4, 56, 1475}},       // bishop on the king
      {"4k3/8/8/8/8/3r3b/8/R3K2R w KQ - 0 1", {16, 369, 7257}},    // bishop on f1, rook on d1
      {"4k3/8/8/8/8/q5r1/8/R3K2R w KQ - 0 1", {19, 645, 11605}},   // rook on g1, queen on c1
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", {26, 357, 9198}},     // rook on b1
      {"4k3/8/8/8/8/8/8/Rn2K2R w KQ - 0 1", {22, 153, 3880}},      // knight standing on b1
  };
  for (const auto& c : cases)
    for (const std::string& fen : {std::string(c.fen), Colour_flipped(c.fen)})
      for (int depth = 1; depth <= 3; ++depth)
        EXPECT_EQ(Perft_of(fen, depth), c.counts[depth - 1]) << fen << " depth " << depth;
}

// Every position of the suite, at each listed depth whose count stays below the
// budget: the shallow depths of every position, the deeper ones where they are cheap.
TEST(Perft, SuiteAtCheapDepths) {
  constexpr u64 budget = 300000;
  const auto suite = Read_suite("perftsuite.epd");
  ASSERT_GT(suite.size(), 100u);
  for (const auto& entry : suite) {
    ASSERT_FALSE(entry.counts.empty()) << entry.fen;
    for (const auto& [depth, count] : entry.counts)
      if (count <= budget) {
        EXPECT_EQ(Perft_of(entry.fen, depth), count) << entry.fen << " depth " << depth;
      }
  }
}

TEST(PerftLong, SuiteToDepthSix) {
  const auto suite = Read_suite("perftsuite.epd");
  ASSERT_GT(suite.size(), 100u);
  Check_jobs(Jobs_up_to(suite, 6));
}

TEST(PerftLong, MarcelToDepthFive) {
  const auto suite = Read_suite("perft_marcel.epd");
  ASSERT_GT(suite.size(), 6000u);
  Check_jobs(Jobs_up_to(suite, 5));
}

// Two of these positions have only four FEN fields; they are read as they stand.
TEST(PerftLong, StandardSixAllDepths) {
  const auto suite = Read_suite("perft_standard6.epd");
  ASSERT_EQ(suite.size(), 6u);
  Check_jobs(Jobs_up_to(suite, 99));
}

// Chess960 castling: king on b1, c1, d1, f1 or g1, rooks beside it, the king or the
// rook staying where it stands, the two exchanging squares, a crossed square attacked,
// a piece on the rook's path, the rook attacked (which does not stop castling), a rook
// that shields the king until it castles, an inner rook holding the right, and rooks
// that can take each other's castling rook. Each position also with the colours
// exchanged. The counts were taken from python-chess 1.11.2 with chess960=True.
const struct {
  const char* fen;
  const char* flipped;
  u64 counts[3];  // depths 1 to 3
} chess960_castling_cases[] = {
    {"4k3/8/8/8/8/8/8/RK5R w AH - 0 1", "rk5r/8/8/8/8/8/8/4K3 b ha - 0 1", {25, 106, 2922}},
    {"4k3/8/8/8/8/8/8/R5KR w AH - 0 1", "r5kr/8/8/8/8/8/8/4K3 b ha - 0 1", {25, 106, 2929}},
    {"4k3/8/8/8/8/8/8/1RK4R w BH - 0 1", "1rk4r/8/8/8/8/8/8/4K3 b hb - 0 1", {25, 106, 2931}},
    {"4k3/8/8/8/8/8/8/qRK4R w BH - 0 1", "Qrk4r/8/8/8/8/8/8/4K3 b hb - 0 1", {16, 265, 5087}},
    {"4k3/8/8/8/8/8/8/2RK3R w CH - 0 1", "2rk3r/8/8/8/8/8/8/4K3 b hc - 0 1", {25, 108, 2968}},
    {"4k3/8/8/8/8/8/8/R4KR1 w AG - 0 1", "r4kr1/8/8/8/8/8/8/4K3 b ga - 0 1", {25, 108, 2981}},
    {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", "r3kr2/8/8/8/8/8/8/4K3 b fa - 0 1", {25, 73, 1971}},
    {"4r1k1/8/8/8/8/8/8/RK5R w AH - 0 1", "rk5r/8/8/8/8/8/8/4R1K1 b ha - 0 1", {24, 333, 7791}},
    {"4k3/8/8/8/8/8/8/RN4KR w AH - 0 1", "rn4kr/8/8/8/8/8/8/4K3 b ha - 0 1", {22, 98, 2742}},
    {"1k5r/8/8/8/8/8/8/RK5R w AH - 0 1", "rk5r/8/8/8/8/8/8/1K5R b ha - 0 1", {25, 328, 8002}},
    {"1r4kr/8/8/8/8/8/8/1R4KR w BHbh - 0 1", "1r4kr/8/8/8/8/8/8/1R4KR b HBhb - 0 1", {24, 479, 10954}},
    {"4k3/8/8/8/8/8/8/RRK4R w BH - 0 1", "rrk4r/8/8/8/8/8/8/4K3 b hb - 0 1", {31, 131, 4643}},
};

TEST(Perft, Chess960Castling) {
  for (const auto& c : chess960_castling_cases)
    for (const char* fen : {c.fen, c.flipped})
      for (int depth = 1; depth <= 3; ++depth)
        EXPECT_EQ(Perft_of(fen, depth, true), c.counts[depth - 1]) << fen << " depth " << depth;
}

// The published Chess960 positions: every 20th to depth 4 and every 320th to depth 5 here,
// all of them to depth 5 in the long run.
TEST(Perft, Chess960Spread) {
  const auto suite = Read_suite("perft_chess960.epd");
  ASSERT_EQ(suite.size(), 960u);
  std::vector<T_Job> jobs;
  for (std::size_t i = 0; i < suite.size(); i += 20)
    for (const auto& [depth, count] : suite[i].counts)
      if (depth == 4 || (depth == 5 && i % 320 == 0)) jobs.push_back({suite[i].fen, depth, count, true});
  ASSERT_EQ(jobs.size(), 48u + 3u);
  Check_jobs(jobs);
}

// "go perft N" as the engine answers it: one "move: count" line per legal root move
// (in Chess960 mode castling written as the king taking its rook), an empty line and
// the total, which must be the published count; the lines add up to it and there are
// as many as the depth-1 count. Every 12th position of the suite, every 120th Chess960
// one, with the Chess960 castling cases above.
TEST(Perft, GoPerftDivides) {
  struct T_Case {
    std::string fen;
    bool chess960;
    u64 moves, count;  // the depth-1 and depth-2 counts
  };
  std::vector<T_Case> cases;
  const auto suite = Read_suite("perftsuite.epd"), suite960 = Read_suite("perft_chess960.epd");
  const auto add = [&](const T_Suite_entry& entry, bool chess960) {
    u64 counts[3] = {};
    for (const auto& [depth, count] : entry.counts)
      if (depth <= 2) counts[depth] = count;
    cases.push_back({entry.fen, chess960, counts[1], counts[2]});
  };
  for (std::size_t i = 0; i < suite.size(); i += 12) add(suite[i], false);
  for (std::size_t i = 0; i < suite960.size(); i += 120) add(suite960[i], true);
  for (const auto& c : chess960_castling_cases) cases.push_back({c.fen, true, c.counts[0], c.counts[1]});
  ASSERT_GT(cases.size(), 25u);

  const bool saved_option = chess960_option;
  for (const T_Case& c : cases) {
    chess960_option = c.chess960;
    const T_Bitboard b = Set_up(c.fen, c.chess960);
    Output_capture out;
    Command_perft(b, "go perft 2");
    const std::vector<std::string> lines = out.Lines();
    ASSERT_GE(lines.size(), 2u) << c.fen;
    EXPECT_EQ(lines[lines.size() - 2], "") << c.fen;
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.count)) << c.fen;
    u64 sum = 0;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
      const std::size_t colon = lines[i].find(": ");
      ASSERT_NE(colon, std::string::npos) << c.fen << ": " << lines[i];
      sum += std::stoull(lines[i].substr(colon + 2));
    }
    EXPECT_EQ(lines.size() - 2, c.moves) << c.fen;
    EXPECT_EQ(sum, c.count) << c.fen;
  }
  chess960_option = saved_option;
}

TEST(PerftLong, Chess960ToDepthFive) {
  const auto suite = Read_suite("perft_chess960.epd");
  ASSERT_EQ(suite.size(), 960u);
  Check_jobs(Jobs_up_to(suite, 5, true));
}

// Walks the tree as the search does: remember the key, make, drop an illegal move,
// update the key, recurse, unmake, write the key back. Stops at the first fault and
// keeps the moves that led to it.
class Walker {
 public:
  explicit Walker(const Output_capture& out) : out_(out) {}

  u64 Walk(T_Bitboard& b, int depth) {
    T_List list;
    T_Undo undo;
    u64 leaves = 0;
    Generate_moves(list, b);
    for (int i = 0; i < list.end_list && fault_.empty(); ++i) {
      const u8 index = static_cast<u8>(i);
      const u8 colour = b.colour_move;
      T_Bitboard before;
      Copy_bitboard(before, b);
      const u64 key = b.hash_key;
      path_.push_back(list.move[i]);

      colour ? Make_move_white(undo, b, index, list) : Make_move_black(undo, b, index, list);
      if (b.eval != test_eval(b)) Fault("eval after make");
      T_Bitboard recount;
      Copy_bitboard(recount, b);
      Placement_from_scratch(recount);
      if (recount.white_sums != b.white_sums || recount.black_sums != b.black_sums)
        Fault("phase/placement sums after make");
      const bool legal = !(colour ? King_white_check(b) : King_black_check(b));
      if (King_white_attacked(b) != (King_white_check(b) != 0) || King_black_attacked(b) != (King_black_check(b) != 0))
        Fault("yes/no king test");
      if (legal && fault_.empty()) {
        Hash_key_update(list, index, colour, b, undo);
        T_Bitboard scratch;
        Copy_bitboard(scratch, b);
        Hash_key_from_scratch(scratch);
        if (scratch.hash_key != b.hash_key) Fault("incremental key");
        leaves += depth > 1 ? Walk(b, depth - 1) : 1;
      }
      colour ? Unmake_move_white(b, undo, index, list) : Unmake_move_black(b, undo, index, list);
      b.hash_key = key;

      // The comparison writes a line per differing field, and the file is looked at
      // once per node; comparing the bytes too stops the walk at the very move.
      Compare_bitboard(before, b);
      if (std::memcmp(&before, &b, sizeof b) != 0) Fault("record after unmake");
      if (b.eval != test_eval(b)) Fault("eval after unmake");
      path_.pop_back();
    }
    if (out_.Written() != 0) Fault("comparison output");
    return leaves;
  }

  const std::string& fault() const { return fault_; }

 private:
  void Fault(const char* what) {
    if (!fault_.empty()) return;
    fault_ = what;
    fault_ += " after";
    for (const i32 m : path_) fault_.append(" ").append(Move_text(m));
    fault_.append("\n").append(out_.Text());
  }

  const Output_capture& out_;
  std::vector<i32> path_;
  std::string fault_;
};

// The capture list as a plain walk over the board squares writes it, with no table:
// kinds pawn to king, pieces by ascending square, stepping pieces' targets ascending,
// a slider's directions up, left, down, right, up-right, up-left, down-left,
// down-right. Targets come from the enemy set as given, blockers from all pieces.
std::vector<std::pair<i32, i32>> Plain_captures(const T_Bitboard& b) {
  const bool white = b.colour_move;
  const u64* own = white ? b.white_piece : b.black_piece;
  const u64 enemy = white ? b.all_black_piece : b.all_white_piece;
  const u8* names = white ? b.black_name_from_coord : b.white_name_from_coord;
  const auto has = [](u64 set, int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8 && (set >> (8 * r + f) & 1); };
  std::vector<std::pair<i32, i32>> list;  // (move, sort key)
  const auto add = [&](int piece, int from, int to, int type, int captured, int key) {
    list.emplace_back(Move_word(piece, to, from, type, captured), key);
  };
  const auto promotions = [&](int from, int to, int base, int captured) {
    for (int kind = kind_queen; kind >= kind_knight; --kind) add(kind_pawn, from, to, base + kind, captured, base + kind);
  };
  const int forward = white ? 1 : -1;
  for (int s = 0; s < 64; ++s) {
    const int f = s % 8, r = s / 8;
    if (!has(own[kind_pawn], f, r) || r == 0 || r == 7) continue;
    const int ahead = s + 8 * forward;
    const bool promoting = r + forward == (white ? 7 : 0);
    if (promoting && !has(b.all_piece, f, r + forward)) promotions(s, ahead, 10, 0);
    for (int df : {-1, 1}) {
      if (!has(enemy, f + df, r + forward)) continue;
      if (promoting)
        promotions(s, ahead + df, 20, names[ahead + df]);
      else
        add(kind_pawn, s, ahead + df, capture, names[ahead + df], 10 * names[ahead + df] - kind_pawn);
    }
    const int passage = b.taking_passage_y * 8 + b.taking_passage_x;
    for (int df : {-1, 1})
      if (b.taking_passage_yes && r == (white ? 4 : 3) && f + df >= 0 && f + df < 8 && passage == ahead + df)
        add(kind_pawn, s, passage, taking_passage, names[passage - 8 * forward], 5);
  }
  const auto steps = [&](int kind, auto reaches) {
    for (int s = 0; s < 64; ++s)
      if (own[kind] >> s & 1)
        for (int t = 0; t < 64; ++t)
          if ((enemy >> t & 1) && reaches(std::abs(t % 8 - s % 8), std::abs(t / 8 - s / 8)))
            add(kind, s, t, capture, names[t], 10 * names[t] - kind);
  };
  const int rook_directions[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const int bishop_directions[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const auto slides = [&](int kind, int s, const int (&directions)[4][2]) {
    for (const auto& d : directions) {
      int f = s % 8 + d[0], r = s / 8 + d[1];
      while (f >= 0 && f < 8 && r >= 0 && r < 8 && !has(b.all_piece, f, r)) f += d[0], r += d[1];
      if (has(enemy, f, r)) add(kind, s, 8 * r + f, capture, names[8 * r + f], 10 * names[8 * r + f] - kind);
    }
  };
  steps(kind_knight, [](int df, int dr) { return df * dr == 2; });
  for (int kind : {kind_bishop, kind_rook, kind_queen})
    for (int s = 0; s < 64; ++s) {
      if (!(own[kind] >> s & 1)) continue;
      if (kind != kind_bishop) slides(kind, s, rook_directions);
      if (kind != kind_rook) slides(kind, s, bishop_directions);
    }
  steps(kind_king, [](int df, int dr) { return std::max(df, dr) == 1; });
  return list;
}

// Walks the given positions and the suite's to the depth, stopping at the first fault;
// with chess960 the given positions alone, read as Chess960 ones.
template <class Walk>
void Walk_positions(Walk& walk, std::vector<std::string> fens, int depth, bool chess960 = false) {
  if (!chess960)
    for (const auto& entry : Read_suite("perftsuite.epd")) fens.push_back(entry.fen);
  for (const auto& fen : fens) {
    T_Bitboard b = Set_up(fen, chess960);
    walk.Walk(b, depth);
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << fen;
  }
}

// Makes each move of the list in turn and, when it leaves the mover's king unattacked,
// calls visit() on the position after it; stops at the first fatal failure.
template <class Visit>
void For_each_legal_child(T_Bitboard& b, const T_List& list, Visit visit) {
  const bool white = b.colour_move;
  T_Undo undo;
  for (int i = 0; i < list.end_list; ++i) {
    const u8 index = static_cast<u8>(i);
    white ? Make_move_white(undo, b, index, list) : Make_move_black(undo, b, index, list);
    if (!(white ? King_white_check(b) : King_black_check(b))) visit();
    white ? Unmake_move_white(b, undo, index, list) : Unmake_move_black(b, undo, index, list);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The capture generator against the plain walk in every position of shallow trees,
// with the whole enemy set and with each set the quiescence search leaves for one

// call (enemy pawns out, then knights and bishops, then rooks).
class Capture_walk {
 public:
  void Walk(T_Bitboard& b, int depth) {
    const bool white = b.colour_move;
    u64& enemy = white ? b.all_black_piece : b.all_white_piece;
    const u64* other = white ? b.black_piece : b.white_piece;
    const u64 saved = enemy;
    const u64 removed[] = {0, other[kind_pawn], other[kind_knight] | other[kind_bishop], other[kind_rook]};
    for (u64 out : removed) {
      enemy &= ~out;
      T_List list;
      white ? Generator_captures_white(list, b) : Generator_captures_black(list, b);
      std::vector<std::pair<i32, i32>> got;
      for (int i = 0; i < list.end_captures; ++i) got.emplace_back(list.move[i], list.sort[i]);
      ASSERT_EQ(list.end_list, list.end_captures);
      ASSERT_EQ(got, Plain_captures(b)) << "enemy set " << std::hex << enemy;
      ++checked_;
    }
    enemy = saved;
    if (depth == 0) return;
    T_List list;
    Generate_moves(list, b);
    For_each_legal_child(b, list, [&] { Walk(b, depth - 1); });
  }
  long checked() const { return checked_; }

 private:
  long checked_ = 0;
};

TEST(Perft, CaptureListsMatchAPlainBoardWalk) {
  std::vector<std::string> fens = {
      // Promotions with and without captures for both sides, en passant from both files.
      "3r1r2/4P3/8/8/8/7k/8/K7 w - - 0 1",
      "k7/8/8/8/8/8/4p3/3R1R1K b - - 0 1",
      "4k3/8/5n2/2PpP3/8/8/8/4K3 w - d6 0 1",
      "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1",
  };
  Capture_walk walk;
  Walk_positions(walk, fens, 3);
  EXPECT_GT(walk.checked(), 1000000);
}

// The quiet list as a plain walk over the board squares writes it, with no table: the
// king's steps (the lowest king only), castling queen side then king side (the right,
// empty squares between king and rook, none of the king's three squares attacked),
// then queens, rooks, bishops and knights by ascending square, then pawn pushes by
// ascending pawn square. A slider's directions go up, left, down, right, up-right,
// up-left, down-left, down-right, and every piece's targets within one direction
// ascend. Quiet moves keep the sort entry they found; castling writes its type.
std::vector<std::pair<i32, i32>> Plain_quiets(const T_Bitboard& b, i32 kept) {
  const bool white = b.colour_move;
  const u64* own = white ? b.white_piece : b.black_piece;
  const u64* enemy = white ? b.black_piece : b.white_piece;
  const auto has = [](u64 set, int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8 && (set >> (8 * r + f) & 1); };
  const auto empty = [&](int s) { return !(b.all_piece >> s & 1); };
  std::vector<std::pair<i32, i32>> list;  // (move, sort entry)
  const auto add = [&](int piece, int from, int to) { list.emplace_back(Move_word(piece, to, from, quiet, 0), kept); };
  const int rook_directions[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const int bishop_directions[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const auto steps = [&](int kind, int s, auto reaches) {
    for (int t = 0; t < 64; ++t)
      if (empty(t) && t != s && reaches(std::abs(t % 8 - s % 8), std::abs(t / 8 - s / 8))) add(kind, s, t);
  };
  const auto attacked = [&](int q) {
    const int f = q % 8, r = q / 8, forward = white ? 1 : -1;
    for (const auto* directions : {&rook_directions, &bishop_directions})
      for (const auto& d : *directions) {
        int g = f + d[0], k = r + d[1];
        while (g >= 0 && g < 8 && k >= 0 && k < 8 && !has(b.all_piece, g, k)) g += d[0], k += d[1];
        const int slider = directions == &rook_directions ? kind_rook : kind_bishop;
        if (has(enemy[slider] | enemy[kind_queen], g, k)) return true;
      }
    for (int g = 0; g < 8; ++g)
      for (int k = 0; k < 8; ++k) {
        const int df = std::abs(g - f), dr = std::abs(k - r);
        if ((df * dr == 2 && has(enemy[kind_knight], g, k)) || (std::max(df, dr) == 1 && has(enemy[kind_king], g, k)))
          return true;
      }
    return has(enemy[kind_pawn], f - 1, r + forward) || has(enemy[kind_pawn], f + 1, r + forward);
  };
  for (int s = 0; s < 64; ++s) {
    if (!(own[kind_king] >> s & 1)) continue;
    steps(kind_king, s, [](int df, int dr) { return std::max(df, dr) == 1; });
    const int home = white ? 0 : 56;
    const bool queen_side = white ? b.castling_Q : b.castling_q, king_side = white ? b.castling_K : b.castling_k;
    if (queen_side && empty(home + 1) && empty(home + 2) && empty(home + 3) && !attacked(home + 2) &&
        !attacked(home + 3) && !attacked(home + 4))
      list.emplace_back(Move_word(kind_king, home + 2, s, castling_queen_side, 0), castling_queen_side);
    if (king_side && empty(home + 5) && empty(home + 6) && !attacked(home + 4) && !attacked(home + 5) &&
        !attacked(home + 6))
      list.emplace_back(Move_word(kind_king, home + 6, s, castling_king_side, 0), castling_king_side);
    break;
  }
  const auto slides = [&](int kind, int s, const int (&directions)[4][2]) {
    for (const auto& d : directions) {
      std::vector<int> targets;
      for (int f = s % 8 + d[0], r = s / 8 + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8 && empty(8 * r + f);
           f += d[0], r += d[1])
        targets.push_back(8 * r + f);
      std::sort(targets.begin(), targets.end());
      for (int t : targets) add(kind, s, t);
    }
  };
  for (int kind : {kind_queen, kind_rook, kind_bishop, kind_knight})
    for (int s = 0; s < 64; ++s) {
      if (!(own[kind] >> s & 1)) continue;
      if (kind == kind_knight) steps(kind, s, [](int df, int dr) { return df * dr == 2; });
      if (kind == kind_queen || kind == kind_rook) slides(kind, s, rook_directions);
      if (kind == kind_queen || kind == kind_bishop) slides(kind, s, bishop_directions);
    }
  for (int s = 0; s < 64; ++s) {
    if (!(own[kind_pawn] >> s & 1)) continue;
    const int r = s / 8;
    // A step onto the last rank is a promotion and no quiet move.
    if (white ? r >= 6 : r <= 1) continue;
    const int ahead = white ? s + 8 : s - 8, twice = white ? s + 16 : s - 16;
    if (!empty(ahead)) continue;
    const bool double_step = r == (white ? 1 : 6) && empty(twice);
    if (white) add(kind_pawn, s, ahead);
    if (double_step) add(kind_pawn, s, twice);
    if (!white) add(kind_pawn, s, ahead);
  }
  return list;
}

// The quiet generator against the plain walk in every position of shallow trees: the
// moves, their order, the sort entries and the end of the list.
class Quiet_walk {
 public:
  void Walk(T_Bitboard& b, int depth) {
    const bool white = b.colour_move;
    constexpr i32 kept = -12345;
    T_List list;
    white ? Generator_captures_white(list, b) : Generator_captures_black(list, b);
    std::fill(list.sort + list.end_list, list.sort + list_capacity, kept);
    white ? Generator_move_white(list, b) : Generator_move_black(list, b);
    std::vector<std::pair<i32, i32>> got;
    for (int i = list.end_captures; i < list.end_list; ++i) got.emplace_back(list.move[i], list.sort[i]);
    ASSERT_EQ(got, Plain_quiets(b, kept));
    ++checked_;
    if (depth == 0) return;
    Generate_moves(list, b);
    For_each_legal_child(b, list, [&] { Walk(b, depth - 1); });
  }
  long checked() const { return checked_; }

 private:
  long checked_ = 0;
};

TEST(Perft, QuietListsMatchAPlainBoardWalk) {
  std::vector<std::string> fens = {
      // Castling squares under attack by each kind, for both sides.
      "r3k2r/8/8/8/8/3r3b/8/R3K2R w KQkq - 0 1",
      "r3k2r/8/3n4/8/1B6/8/1p5p/R3K2R b KQkq - 0 1",
      "r3k2r/1P4P1/8/6q1/8/4N3/8/R3K2R w KQkq - 0 1",
      // Rights without the pieces in place, two kings a side, pawns on the edge ranks.
      "4k3/8/8/8/8/8/8/6K1 w KQkq - 0 1",
      "1k2k3/8/8/8/8/8/8/1K2K3 b KQkq - 0 1",
      "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1",
      "P3k2p/8/8/8/8/8/8/p3K2P b - - 0 1",
  };
  Quiet_walk walk;
  Walk_positions(walk, fens, 3);
  EXPECT_GT(walk.checked(), 500000);
}

// The membership test answers, without generating, whether the quiet generator writes a
// given move word: checked against the generator itself in every position of shallow
// trees, for every word of the position's own list and for words gathered from other
// positions (killers and hash moves come from elsewhere in the tree).
class Membership_walk {
 public:
  void Walk(T_Bitboard& b, int depth) {
    T_List list;
    Generate_moves(list, b);
    Check(b, list);
    if (depth == 0) return;
    For_each_legal_child(b, list, [&] { Walk(b, depth - 1); });
  }
  int checked() const { return checked_; }

 private:
  void Check(const T_Bitboard& b, const T_List& list) {
    auto in_quiet_part = [&](i32 m) { return std::find(list.move + list.end_captures, list.move + list.end_list, m) !=
                                             list.move + list.end_list; };
    auto check = [&](i32 m) {
      const bool generated = b.colour_move ? Quiet_generated_white(b, m) : Quiet_generated_black(b, m);
      ASSERT_EQ(generated, in_quiet_part(m)) << "word " << m << " from " << Move_from(m) << " to " << Move_to(m)
                                             << " type " << Move_type(m) << " piece " << Move_piece(m);
      ++checked_;
    };
    for (int i = 0; i < list.end_list; ++i) check(list.move[i]);
    for (const i32 m : pool_) check(m);
    // Keep a rolling sample of words from other positions.
    for (int i = 0; i < list.end_list; i += 3) {
      if (pool_.size() < 400)
        pool_.push_back(list.move[i]);
      else
        pool_[next_++ % pool_.size()] = list.move[i];
    }
  }

  std::vector<i32> pool_;
  size_t next_ = 0;
  int checked_ = 0;
};

TEST(Perft, QuietMembershipMatchesTheGenerator) {
  std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      // Rights without the pieces in place, two kings a side, pawns on the edge ranks.
      "4k3/8/8/8/8/8/8/6K1 w KQkq - 0 1",
      "1k2k3/8/8/8/8/8/8/1K2K3 b KQkq - 0 1",
      "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1",
  };
  Membership_walk walk;
  Walk_positions(walk, fens, 2);
  EXPECT_GT(walk.checked(), 1000000);
}

// In a record with two kings a side, a standard right castles neither: not the king on
// e1 (the generator looks at the first king it finds) and not the first king, whatever
// word for it comes from elsewhere (a Chess960 king on b1 castling short with the h-file
// rook writes the same word as a standard right would for a king on b1).
TEST(Perft, TwoKingsCastleUnderNoStandardRight) {
  struct Case {
    const char* fen;
    i32 word;
  } cases[] = {
      {"1k2k3/8/8/8/8/8/8/1K2K2R w K - 0 1", Castling_word(1, castling_king_side, 1)},
      {"1k2k2r/8/8/8/8/8/8/1K2K3 b k - 0 1", Castling_word(57, castling_king_side, 1)},
  };
  for (const auto& c : cases) {
    const T_Bitboard b = Set_up(c.fen);
    T_List list;
    Generate_moves(list, b);
    for (int i = 0; i < list.end_list; ++i)
      EXPECT_FALSE(Move_type(list.move[i]) == castling_king_side) << c.fen;
    EXPECT_FALSE(b.colour_move ? Quiet_generated_white(b, c.word) : Quiet_generated_black(b, c.word)) << c.fen;
  }
}

// The answers a node settles without the king tests (moves that cannot stop a check,
// moves surely legal, moves that give check) and the one-move legality test against the
// king tests themselves, for every move of every node of shallow trees.
class Quick_answers_walk {
 public:
  void Walk(T_Bitboard& b, int depth) {
    T_List list;
    Generate_moves(list, b);
    const bool white = b.colour_move;
    const bool in_check = white ? King_white_attacked(b) : King_black_attacked(b);
    const u64 evasions = white ? Evasion_targets_white(b) : Evasion_targets_black(b);
    const T_Move_checks checks = white ? Move_checks_white(b, in_check) : Move_checks_black(b, in_check);
    T_Undo undo;
    for (int i = 0; i < list.end_list; ++i) {
      const u8 index = static_cast<u8>(i);
      const i32 m = list.move[i];
      white ? Make_move_white(undo, b, index, list) : Make_move_black(undo, b, index, list);
      const bool illegal = white ? King_white_attacked(b) : King_black_attacked(b);
      const bool check = white ? King_black_attacked(b) : King_white_attacked(b);
      const bool quick_check = white ? Gives_check<King_black_attacked>(checks, b, m)
                                     : Gives_check<King_white_attacked>(checks, b, m);
      white ? Unmake_move_white(b, undo, index, list) : Unmake_move_black(b, undo, index, list);
      const std::string where = Move_text(m) + " in a node " + (in_check ? "in check" : "not in check");
      const u64 key = b.hash_key;
      ASSERT_EQ(Is_legal(b, m), !illegal) << where;
      ASSERT_EQ(b.hash_key, key) << where;
      if (in_check && Cannot_evade(evasions, m)) {
        ASSERT_TRUE(illegal) << where;
      }
      if (Surely_legal(checks, m)) {
        ASSERT_FALSE(illegal) << where;
      }
      if (illegal) continue;
      ASSERT_EQ(quick_check, check) << where;
      ++answered_;
      if (depth > 1) {
        white ? Make_move_white(undo, b, index, list) : Make_move_black(undo, b, index, list);
        Walk(b, depth - 1);
        white ? Unmake_move_white(b, undo, index, list) : Unmake_move_black(b, undo, index, list);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  long answered() const { return answered_; }

 private:
  long answered_ = 0;
};

TEST(Perft, QuickAnswersMatchTheKingTests) {
  Quick_answers_walk walk;
  Walk_positions(walk, {}, 3);
  EXPECT_GT(walk.answered(), 400000);
}

// The Chess960 castling cases and every 96th published Chess960 position.
std::vector<std::string> Chess960_walk_fens() {
  std::vector<std::string> fens;
  for (const auto& c : chess960_castling_cases) fens.insert(fens.end(), {c.fen, c.flipped});
  const auto suite = Read_suite("perft_chess960.epd");
  for (std::size_t i = 0; i < suite.size(); i += 96) fens.push_back(suite[i].fen);
  return fens;
}

TEST(Perft, Chess960MembershipAndQuickAnswers) {
  Membership_walk membership;
  Walk_positions(membership, Chess960_walk_fens(), 2, true);
  EXPECT_GT(membership.checked(), 100000);
  Quick_answers_walk quick;
  Walk_positions(quick, Chess960_walk_fens(), 3, true);
  EXPECT_GT(quick.answered(), 100000);
}

TEST(Perft, WalkKeepsKeyMaterialAndRecord) {
  Init_zobrist();
  const struct {
    const char* fen;
    int depth;
    u64 leaves;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
  };
  std::vector<T_Job> jobs;
  for (const auto& c : cases) jobs.push_back({c.fen, c.depth, c.leaves});
  // The suite's castling-right, en-passant and promotion corner cases, three plies deep.
  for (const auto& entry : Read_suite("perftsuite.epd"))
    for (const auto& [depth, count] : entry.counts)
      if (depth == 3) jobs.push_back({entry.fen, depth, count});
  ASSERT_GT(jobs.size(), 100u);

  // Chess960 castling: the cases above and every 96th published position.
  for (const auto& c : chess960_castling_cases)
    for (const char* fen : {c.fen, c.flipped}) jobs.push_back({fen, 3, c.counts[2], true});
  const auto chess960_suite = Read_suite("perft_chess960.epd");
  for (std::size_t i = 0; i < chess960_suite.size(); i += 96)
    jobs.push_back({chess960_suite[i].fen, 3, chess960_suite[i].counts.at(2).second, true});

  Output_capture out;
  for (const auto& job : jobs) {
    T_Bitboard b = Set_up(job.fen, job.chess960);
    b.eval = test_eval(b);
    Hash_key_from_scratch(b);
    T_Bitboard start;
    Copy_bitboard(start, b);
    Walker walker(out);
    const u64 leaves = walker.Walk(b, job.depth);
    ASSERT_EQ(walker.fault(), "") << job.fen;
    EXPECT_EQ(leaves, job.expected) << job.fen;
    Compare_bitboard(start, b);
    ASSERT_EQ(out.Text(), "") << job.fen;
  }
}

}  // namespace
