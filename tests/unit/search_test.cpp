// The search at its edges: nodes next to the last per-ply slot, the quiescence stand
// pat, king captures and delta masks, the stop flag, mate and stalemate inside the
// tree, the root's handling of illegal moves and of positions without a legal move,
// and a position with more moves than a list holds. Every search here is set up the
// way the driver sets one up, and every test checks that the record comes back as
// it went in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/nodes.h"
#include "output_capture.h"

namespace {

// The record has no padding before its last field, so the bytes up to the end of
// eval are exactly its contents.
static_assert(offsetof(T_Bitboard, hash_key) == 17 * 8 + 2 * 64 + 8);
constexpr std::size_t record_bytes = offsetof(T_Bitboard, eval) + sizeof(i32);

::testing::AssertionResult Same_record(const T_Bitboard& before, const T_Bitboard& after) {
  if (std::memcmp(&before, &after, record_bytes) == 0) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure() << "record changed:";
  if (before.all_white_piece != after.all_white_piece) result << " all_white_piece";
  if (before.all_black_piece != after.all_black_piece) result << " all_black_piece";
  if (before.all_piece != after.all_piece) result << " all_piece";
  if (before.hash_key != after.hash_key) result << " hash_key";
  if (before.eval != after.eval) result << " eval";
  if (before.colour_move != after.colour_move) result << " colour_move";
  return result;
}

i32 Stand_pat(const T_Bitboard& b) { return Evaluate(b) + b.eval; }

// Both colours' moves, as the root generates them.
T_List Root_list(const T_Bitboard& b) {
  T_List list{};
  Generate_moves(list, b);
  return list;
}

// Open lines, loose pieces and checks for both sides; nobody is in check.
const char* const sharp_fen = "r3k2r/ppp2ppp/2n5/1B1qp1b1/3Pn3/2P1BN2/P1Q2PPP/R3K2R w KQkq - 0 1";

// The record every search here runs with.
T_Search search;

class Search_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool keys_drawn = (Init_zobrist(), true);
    (void)keys_drawn;
    Connect_search();  // the driver's poll and currmove line, as before a "go"
    Hash_table_create();
    Hash_table_clear();
    hash_age = 1;
  }
  void TearDown() override {
    Hash_table_release();
    hash_age = 0;
  }

  // What the driver does before a search, for the position and side in the text.
  static T_Bitboard Setup(const std::string& fen) {
    Hash_table_clear();
    T_Bitboard b{};
    Read_fen(b, ("fen " + fen).c_str());
    for (int i = 0; i < game_keys_size; ++i) game_keys[i] = static_cast<u64>(i);
    game_ply = 0;
    Hash_key_from_scratch(b);
    game_keys[0] = b.hash_key;
    b.eval = test_eval(b);
    Search_reset(search, b);
    return b;
  }

  // An interior node at the ply: the path to it is the search keys below it.
  static void Place_at_ply(const T_Bitboard& b, u8 ply) {
    for (int i = 0; i < ply; ++i) search.search_keys[i] = 0xA000 + static_cast<u64>(i);
    search.search_keys[ply] = b.hash_key;
  }

  static i32 Alpha_beta(T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, u8 pv_node) {
    if (b.colour_move == 1)
      return Alpha_beta_white(search, b, alpha, beta, horizon, ply, quiet, pv_node, King_white_check(b) ? 1 : 0, 0);
    return Alpha_beta_black(search, b, alpha, beta, horizon, ply, quiet, pv_node, King_black_check(b) ? 1 : 0, 0);
  }

  static i32 Quiesce(T_Bitboard& b, i32 alpha, i32 beta, u8 ply, u8 pv_node) {
    return b.colour_move == 1 ? Quiescence_white(search, b, alpha, beta, ply, pv_node)
                              : Quiescence_black(search, b, alpha, beta, ply, pv_node);
  }
};

class SearchDeepPlies : public Search_fixture {};
class Quiescence : public Search_fixture {};
class AlphaBeta : public Search_fixture {};
class Root : public Search_fixture {};
class SearchListCapacity : public Search_fixture {};

// ---- the last per-ply slot ----

// A node entered a few plies short of the last slot with a horizon far beyond it must
// hand the node at max_ply to the leaf search: had it searched its moves there, it
// would write search_keys[max_ply + 1] and its children line_moves past the end.
TEST_F(SearchDeepPlies, InteriorNodesStopAtTheLastSlot) {
  for (const char* side : {" w ", " b "}) {
    std::string fen = sharp_fen;
    fen.replace(fen.find(" w "), 3, side);
    for (const u8 ply : {96, 98, 99, 100}) {
      for (const u8 pv_node : {1, 0}) {
        T_Bitboard b = Setup(fen);
        Place_at_ply(b, ply);
        const T_Bitboard before = b;
        const i32 s = Stand_pat(b);
        const i32 alpha = pv_node ? -score_infinite : s, beta = pv_node ? score_infinite : s + 1;
        const i32 r = Alpha_beta(b, alpha, beta, 130, ply, pv_node);
        const std::string what = fen + " ply " + std::to_string(ply) + " pv " + std::to_string(pv_node);
        EXPECT_TRUE(Same_record(before, b)) << what;
        EXPECT_LE(search.pv.length, max_ply) << what;
        if (ply >= max_ply) {
          EXPECT_EQ(r, s) << what;  // straight to the stand pat
        } else {
          EXPECT_GT(search.nodes, 0u) << what;  // the node searched its moves
        }
      }
    }
  }
}

// Quiescence at the last slot scores the stand pat whatever the window; one ply
// earlier it still searches its captures, whose replies end at the last slot.
TEST_F(SearchDeepPlies, QuiescenceAtTheLastSlot) {
  for (const char* side : {" w ", " b "}) {
    std::string fen = sharp_fen;
    fen.replace(fen.find(" w "), 3, side);
    T_Bitboard b = Setup(fen);
    const i32 s = Stand_pat(b);
    const struct {
      i32 alpha, beta;
    } windows[] = {{-score_infinite, score_infinite}, {s + 300, s + 900}, {s - 900, s - 300}};
    for (const auto& w : windows)
      for (const u8 pv_node : {1, 0}) {
        const T_Bitboard before = b;
        EXPECT_EQ(Quiesce(b, w.alpha, w.beta, max_ply, pv_node), s) << fen << " window " << w.alpha - s;
        EXPECT_TRUE(Same_record(before, b));
        EXPECT_LE(search.pv.length, max_ply);

        const i32 r = Quiesce(b, w.alpha, w.beta, max_ply - 1, pv_node);
        EXPECT_TRUE(Same_record(before, b)) << fen;
        EXPECT_LE(search.pv.length, max_ply) << fen;
        // The reply at the last slot cannot recapture, so a piece won there (the
        // side to move has loose ones to take) keeps its whole value.
        if (w.alpha == -score_infinite) {
          EXPECT_TRUE(b.colour_move == 1 ? r > s : r < s) << fen << ": " << r << " against " << s;
        }
      }
  }
}

// ---- quiescence ----

// The side to move can take the enemy king (the last move was illegal), so anything
// other than the stand pat means the captures were searched.
const char* const white_takes_king = "4k3/8/8/8/8/8/n3R3/4K3 w - - 0 1";
const char* const black_takes_king = "4k3/N3r3/8/8/8/8/8/4K3 b - - 0 1";

TEST_F(Quiescence, StandPatCutsBeforeAnyCapture) {
  constexpr u8 ply = 5;
  const i32 king_taken = mate_score - mate_ply_step * ply;
  const struct {
    const char* fen;
    i32 alpha_from_s, beta_from_s;  // the window around the stand pat
    bool cut;
  } cases[] = {
      {white_takes_king, -100, 0, true},  // stand pat equal to beta already fails high
      {white_takes_king, -100, -50, true},
      {white_takes_king, -100, 1, false},
      {black_takes_king, 0, 100, true},  // and for black, equal to alpha fails low
      {black_takes_king, 50, 100, true},
      {black_takes_king, -1, 100, false},
  };
  for (const auto& c : cases) {
    T_Bitboard b = Setup(c.fen);
    const i32 s = Stand_pat(b);
    const T_Bitboard before = b;
    const i32 r = Quiesce(b, s + c.alpha_from_s, s + c.beta_from_s, ply, 0);
    const i32 expected = c.cut ? s : (b.colour_move == 1 ? king_taken : -king_taken);
    EXPECT_EQ(r, expected) << c.fen << " window " << c.alpha_from_s << ".." << c.beta_from_s;
    EXPECT_TRUE(Same_record(before, b)) << c.fen;
  }
}

// Taking the king ends the line at the ply of the capture: the score is the mate
// score of that ply, and the principal variation is the line up to it.
TEST_F(Quiescence, KingCaptureEndsTheLine) {
  constexpr u8 ply = 7;
  for (const char* fen : {white_takes_king, black_takes_king}) {
    for (const u8 pv_node : {1, 0}) {
      T_Bitboard b = Setup(fen);
      for (int i = 0; i <= max_ply; ++i) {
        search.line_moves[i] = 5000 + i;
        search.pv.moves[i] = -1;
      }
      search.pv.length = 42;
      search.pv.score = 1;
      const T_Bitboard before = b;
      const i32 r = Quiesce(b, -score_infinite, score_infinite, ply, pv_node);
      const i32 expected = mate_score - mate_ply_step * ply;
      EXPECT_EQ(r, b.colour_move == 1 ? expected : -expected) << fen;
      EXPECT_TRUE(Same_record(before, b)) << fen;
      if (!pv_node) continue;
      ASSERT_EQ(search.pv.length, ply) << fen;
      EXPECT_EQ(search.pv.score, r);
      for (int i = 0; i < ply; ++i) {
        EXPECT_EQ(search.line_moves[i], 5000 + i) << "the line below the node is not the node's to change";
        EXPECT_EQ(search.pv.moves[i], 5000 + i) << fen << " pv move " << i;
      }
    }
  }
}

// A stand pat far below alpha (above beta for black) hides the enemy's cheap pieces
// from the capture generator; they must be back before the captures are made.
TEST_F(Quiescence, DeltaMasksAreUndone) {
  // Each side attacks pawns, minor pieces, rooks and a queen of the other.
  const char* const fen = "1r2k3/2p5/1n1b4/2qQ4/3Bq3/2N2Q2/4P3/1R2K3 w - - 0 1";
  for (const char* side : {" w ", " b "}) {
    std::string f = fen;
    f.replace(f.find(" w "), 3, side);
    T_Bitboard b = Setup(f);
    const i32 s = Stand_pat(b);
    const i32 sign = b.colour_move == 1 ? 1 : -1;
    // The hopeless side of the window lies beyond the pawn, minor and rook margins.
    for (const i32 gap : {0, 200, 600, 1000}) {
      const i32 bound = s + sign * gap;
      const i32 alpha = sign > 0 ? bound : bound - 2000;
      const i32 beta = sign > 0 ? bound + 2000 : bound;
      for (const u8 pv_node : {1, 0}) {
        const T_Bitboard before = b;
        Quiesce(b, alpha, beta, 3, pv_node);
        EXPECT_EQ(b.all_white_piece, before.all_white_piece) << f << " gap " << gap;
        EXPECT_EQ(b.all_black_piece, before.all_black_piece) << f << " gap " << gap;
        EXPECT_TRUE(Same_record(before, b)) << f << " gap " << gap;
      }
    }
  }
}

// ---- alpha-beta ----

// A stopped search leaves at once: no move is made, counted or stored. The same
// call without the flag does all three, so the position is one that would.
TEST_F(AlphaBeta, StopFlagLeavesAtOnce) {
  // The side to move wins a queen.
  for (const char* fen : {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "4k3/3r4/8/8/3Q4/8/8/4K3 b - - 0 1"}) {
    T_Bitboard b = Setup(fen);
    Place_at_ply(b, 1);
    const std::vector<T_Hash_entry> table(hash_table, hash_table + hash_mask + 1);
    const T_Bitboard before = b;
    Stop(search);
    EXPECT_EQ(Alpha_beta(b, -score_infinite, score_infinite, 4, 1, 1), 0) << fen;
    EXPECT_EQ(search.nodes, 0u) << fen;
    EXPECT_EQ(std::memcmp(table.data(), hash_table, table.size() * sizeof(T_Hash_entry)), 0) << fen;
    EXPECT_TRUE(Same_record(before, b)) << fen;

    search.stop_search = 0;
    const i32 r = Alpha_beta(b, -score_infinite, score_infinite, 4, 1, 1);
    EXPECT_GT(b.colour_move == 1 ? r : -r, 500) << fen;
    EXPECT_GT(search.nodes, 0u);
    EXPECT_EQ(Score_slot(hash_table[Hash_index(b.hash_key)]).check, Hash_check(b.hash_key)) << fen;
  }
}

// A stop in the middle of an iteration: from the moment the flag goes up nothing is
// written to the table or the killer slots, the root's best move and line come from
// moves searched to the end, and the root stores nothing for the cut iteration. The
// test poll stops the last iteration half-way through its looks (counted in a run
// without a stop) and takes a copy of both at that moment.
namespace stop_at_look {
int looks = 0, stop_at = 0;
std::vector<T_Hash_entry> table;
std::vector<i32> killers;
std::vector<i32> Killers() {
  std::vector<i32> both(search.killer_first, search.killer_first + max_ply + 1);
  both.insert(both.end(), search.killer_second, search.killer_second + max_ply + 1);
  return both;
}
void Poll(T_Search& s) {
  s.poll_counter = 1;
  if (++looks != stop_at) return;
  table.assign(hash_table, hash_table + hash_mask + 1);
  killers = Killers();
  Stop(s);
}
}  // namespace stop_at_look

TEST_F(Root, NothingIsWrittenOnceTheSearchIsStopped) {
  constexpr u8 last = 7;
  for (const char* fen : {sharp_fen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"}) {
    Output_capture capture;
    ASSERT_TRUE(capture.Open());
    void (*const saved_poll)(T_Search&) = search_poll;
    search_poll = stop_at_look::Poll;
    // Depths 1 to last, the last stopped at its look number stop_at (0: never).
    auto run = [&](int stop_at, T_Bitboard& b) {
      T_List root = Root_list(b);
      i32 score = 0;
      for (u8 d = 1; d <= last; ++d) {
        stop_at_look::looks = 0;
        stop_at_look::stop_at = d == last ? stop_at : 0;
        score = b.colour_move == 1 ? Search_root_white(search, b, root, d) : Search_root_black(search, b, root, d);
      }
      return score;
    };
    T_Bitboard b = Setup(fen);
    run(0, b);
    const int looks = stop_at_look::looks;
    ASSERT_GT(looks, 4) << fen;
    bool some_completed = false;
    for (const int stop_at : {looks / 4, looks / 2, looks * 3 / 4, looks - 1}) {
      b = Setup(fen);
      const T_Bitboard before = b;
      const i32 score = run(stop_at, b);
      const std::string where = std::string(fen) + ", stopped at look " + std::to_string(stop_at);
      EXPECT_TRUE(Stopped(search)) << where;
      const std::vector<T_Hash_entry> after(hash_table, hash_table + hash_mask + 1);
      EXPECT_TRUE(std::memcmp(after.data(), stop_at_look::table.data(), after.size() * sizeof(T_Hash_entry)) == 0)
          << where << ": a table entry was written after the stop";
      EXPECT_EQ(stop_at_look::Killers(), stop_at_look::killers) << where << ": a killer was written after the stop";
      EXPECT_TRUE(Same_record(before, b)) << where;
      // When a root move was searched to the end, the answer is the best such move,
      // with its own line and score.
      if (search.root_moves_completed > 0) {
        some_completed = true;
        EXPECT_GT(search.pv.length, 0) << where;
        EXPECT_EQ(Move_from(search.pv.moves[0]), search.best_from) << where;
        EXPECT_EQ(Move_to(search.pv.moves[0]), search.best_to) << where;
        EXPECT_EQ(search.pv.score, score) << where;
      }
    }
    search_poll = saved_poll;
    EXPECT_TRUE(some_completed) << fen << ": every stop came before the first root move was searched";
    for (const std::string& line : capture.Lines()) EXPECT_NE(line.rfind("ERROR", 0), 0u) << fen << ": " << line;
    search.stop_search = 0;
  }
}

// The best-move self-check is not silenced by the stop handling: when the root's best
// squares and its line disagree (here a report hook garbles best_from as the last root
// move starts, after the best move was found), the search says so after bestmove.
TEST_F(Root, BestMoveCheckStillFiresOnARealInconsistency) {
  T_Bitboard b = Setup("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  Output_capture capture;
  ASSERT_TRUE(capture.Open());
  void (*const saved)(T_Search&, const T_List&, u8, u8, u8) = search_currmove;
  search_currmove = [](T_Search& s, const T_List& list, u8, u8 index, u8) {
    if (index == list.end_list - 1) s.best_from = static_cast<u8>((s.best_from + 1) % 64);
  };
  Deepening(b, 2, 0, -1, -1, -1);
  search_currmove = saved;
  const std::vector<std::string> lines = capture.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR from(Deepening)"), lines.end());
}

// A helper thread writes nothing, its root's self-checks included: a failure is
// counted in its record, for the main thread to report. The record comparison after
// the move loop fails here because white's root searches a record that has black to
// move (each unmake writes white to move back); the main thread's record says so on
// the output, a helper's only in its count.
TEST_F(Root, HelperSelfCheckFailureIsCountedNotWritten) {
  for (const bool helper : {false, true}) {
    T_Bitboard b = Setup("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    T_List list;
    Generate_moves(list, b);
    b.colour_move = 0;
    search.helper = helper;
    Output_capture capture;
    ASSERT_TRUE(capture.Open());
    Search_root_white(search, b, list, 2);
    search.helper = false;
    if (helper) {
      EXPECT_EQ(capture.Text(), "");
      EXPECT_GT(search.self_check_failures, 0u);
    } else {
      EXPECT_EQ(capture.Count("white test_colour_move != bitboard->colour_move"), 1) << capture.Text();
      EXPECT_EQ(search.self_check_failures, 0u);
    }
  }
}

// With a helper thread the reports count every thread's nodes: an iteration's line
// carries more than the main thread searched in it (whose own count the record keeps),
// the helper having searched alongside. Two positions, so that one short last iteration
// cannot hide the helper's count.
TEST_F(Root, ReportedNodesCountEveryThread) {
  Threads_set(2);
  for (const char* fen : {sharp_fen, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"}) {
    T_Bitboard b = Setup(fen);
    Output_capture capture;
    ASSERT_TRUE(capture.Open());
    Deepening(b, 9, 0, -1, -1, -1);
    unsigned long long reported = 0;
    for (const std::string& line : capture.Lines()) {
      const std::size_t at = line.find(" nodes ");
      if (line.rfind("info ", 0) == 0 && line.find(" depth 9 ") != std::string::npos && at != std::string::npos)
        reported = std::stoull(line.substr(at + 7));
    }
    EXPECT_GT(reported, main_search.nodes) << fen << ": the depth 9 line counts the main thread alone";
  }
  Threads_set(1);
}

// "go nodes" with a helper stops once the threads together reach the limit, so the main
// thread's own nodes stay well below it. They are followed through the hooks: the poll
// sees the running iteration's count every 2048 nodes, the currmove line a new depth
// (the count of an iteration ends up at most 2048 above its last look).
namespace own_nodes {
u64 completed = 0, last_look = 0, at_stop = 0;
int depth = 0;
void (*driver_poll)(T_Search&) = nullptr;
void Currmove(T_Search&, const T_List&, u8, u8, u8 d) {
  if (d == depth) return;
  completed += last_look;
  last_look = 0;
  depth = d;
}
void Poll(T_Search& s) {
  driver_poll(s);
  last_look = s.nodes;
  if (Stopped(s) && at_stop == 0) at_stop = completed + s.nodes;
}
}  // namespace own_nodes

TEST_F(Root, NodeLimitCountsEveryThread) {
  Threads_set(2);
  T_Bitboard b = Setup(sharp_fen);
  Output_capture capture;
  ASSERT_TRUE(capture.Open());
  own_nodes::driver_poll = search_poll;
  void (*const saved_currmove)(T_Search&, const T_List&, u8, u8, u8) = search_currmove;
  search_poll = own_nodes::Poll;
  search_currmove = own_nodes::Currmove;
  T_Go_parameters go;
  go.nodes = 1000000;
  Deepening(b, go);
  search_poll = own_nodes::driver_poll;
  search_currmove = saved_currmove;
  Threads_set(1);
  const u64 own = own_nodes::at_stop != 0 ? own_nodes::at_stop : own_nodes::completed + own_nodes::last_look;
  EXPECT_GT(own, 0u);
  EXPECT_LT(own, go.nodes - go.nodes / 10) << "the main thread alone searched (nearly) the whole limit";
}

// Without a legal move a node scores mate (by its ply) or stalemate, takes its line
// as the principal variation in PV nodes, and stores nothing.
TEST_F(AlphaBeta, MateAndStalemateInsideTheTree) {
  constexpr u8 ply = 3;
  const i32 mated = mate_score - mate_ply_step * ply;
  const struct {
    const char* what;
    const char* fen;
    i32 score;
  } cases[] = {
      {"white mated", "6k1/8/8/8/8/8/6PP/r6K w - - 0 1", -mated},
      {"black mated", "R6k/6pp/8/8/8/8/8/7K b - - 0 1", mated},
      {"white stalemated", "7K/5k2/6q1/8/8/8/8/8 w - - 0 1", 0},
      {"black stalemated", "7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 0},
  };
  for (const auto& c : cases) {
    for (const u8 pv_node : {1, 0}) {
      T_Bitboard b = Setup(c.fen);
      Place_at_ply(b, ply);
      for (int i = 0; i < ply; ++i) search.line_moves[i] = 7000 + i;
      search.pv.length = 42;
      const T_Bitboard before = b;
      const i32 alpha = pv_node ? -score_infinite : c.score - 1, beta = pv_node ? score_infinite : c.score + 1;
      EXPECT_EQ(Alpha_beta(b, alpha, beta, 6, ply, pv_node), c.score) << c.what;
      EXPECT_TRUE(Same_record(before, b)) << c.what;
      const T_Hash_entry& entry = hash_table[Hash_index(b.hash_key)];
      EXPECT_EQ(Score_slot(entry).check, 0u) << c.what << ": nothing is stored";
      EXPECT_EQ(Move_slot(entry).check, 0u) << c.what;
      if (!pv_node) continue;
      ASSERT_EQ(search.pv.length, ply) << c.what;
      EXPECT_EQ(search.pv.score, c.score) << c.what;
      for (int i = 0; i < ply; ++i) EXPECT_EQ(search.pv.moves[i], 7000 + i) << c.what;
    }
  }
}

// ---- the root ----

TEST_F(Root, NoLegalMove) {
  const struct {
    const char* what;
    const char* fen;
    i32 score;
  } cases[] = {
      {"white mated", "6k1/8/8/8/8/8/6PP/r6K w - - 0 1", -mate_score},
      {"black mated", "R6k/6pp/8/8/8/8/8/7K b - - 0 1", mate_score},
      {"white stalemated", "7K/5k2/6q1/8/8/8/8/8 w - - 0 1", 0},
      {"black stalemated", "7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 0},
  };
  for (const auto& c : cases) {
    T_Bitboard b = Setup(c.fen);
    T_List list = Root_list(b);
    ASSERT_GT(list.end_list, 0) << c.what << ": the king has pseudo-legal moves";
    search.pv.length = 42;
    const T_Bitboard before = b;
    i32 r;
    std::vector<std::string> lines;
    {
      Output_capture out;
      ASSERT_TRUE(out.Open());
      r = b.colour_move == 1 ? Search_root_white(search, b, list, 3) : Search_root_black(search, b, list, 3);
      lines = out.Lines();
    }
    EXPECT_EQ(r, c.score) << c.what;
    EXPECT_EQ(search.pv.length, 0) << c.what;
    EXPECT_EQ(search.pv.score, c.score) << c.what;
    EXPECT_TRUE(lines.empty()) << c.what << ": no move to report, first line " << lines.front();
    EXPECT_TRUE(Same_record(before, b)) << c.what;
  }
}

// One pseudo-legal king move walks into an attack. It takes the losing sort key, is
// not reported, and the legal moves are numbered 1..n as they are searched. The
// illegal move comes first in the list, so counting it would shift every number.
TEST_F(Root, IllegalMoveIsMarkedAndSkipped) {
  const struct {
    const char* fen;
    i32 illegal;
    i32 key;
  } cases[] = {
      {"7k/8/8/8/8/3b4/PP6/K5N1 w - - 0 1", Move_word(kind_king, 1, 0, quiet, 0), -mate_score},
      {"k5n1/pp6/3B4/8/8/8/8/7K b - - 0 1", Move_word(kind_king, 57, 56, quiet, 0), mate_score},
  };
  constexpr u8 depth = 2;
  for (const auto& c : cases) {
    T_Bitboard b = Setup(c.fen);
    T_List list = Root_list(b);
    ASSERT_EQ(list.move[0], c.illegal) << c.fen;
    const int count = list.end_list;
    const T_Bitboard before = b;
    i32 r;
    std::vector<std::string> lines;
    {
      Output_capture out;
      ASSERT_TRUE(out.Open());
      r = b.colour_move == 1 ? Search_root_white(search, b, list, depth) : Search_root_black(search, b, list, depth);
      lines = out.Lines();
    }
    EXPECT_TRUE(Same_record(before, b)) << c.fen;

    int at = -1;
    for (int i = 0; i < list.end_list; ++i)
      if (list.move[i] == c.illegal) at = i;
    ASSERT_GE(at, 0) << c.fen;
    EXPECT_EQ(list.sort[at], c.key) << c.fen;
    // The root's score is the best of the legal moves' keys.
    i32 best = b.colour_move == 1 ? -score_infinite : score_infinite;
    for (int i = 0; i < list.end_list; ++i)
      if (i != at) best = b.colour_move == 1 ? std::max(best, list.sort[i]) : std::min(best, list.sort[i]);
    EXPECT_EQ(r, best) << c.fen;

    ASSERT_EQ(static_cast<int>(lines.size()), count - 1) << c.fen;
    std::set<std::string> reported;
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
      char move[8] = {};
      int number = 0, d = 0;
      const std::string& line = lines[n - 1];
      ASSERT_EQ(std::sscanf(line.c_str(), "info currmove %7s currmovenumber %d depth %d", move, &number, &d), 3)
          << line;
      EXPECT_EQ(number, n) << line;
      EXPECT_EQ(d, depth) << line;
      EXPECT_NE(move, Move_text(c.illegal)) << line;
      reported.insert(move);
    }
    EXPECT_EQ(static_cast<int>(reported.size()), count - 1) << c.fen << ": every legal move once";
  }
}

// ---- more moves than a list holds ----

TEST_F(SearchListCapacity, OverfullPositionKeepsTheFirstMoves) {
  // Queens all round the edge see every square of the empty middle along all eight
  // lines; the black king in the corner is shut in and not in check.
  const char* const fen = "QQQQQQbk/Q6p/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1";
  T_Bitboard b = Setup(fen);
  ASSERT_EQ(King_black_check(b), 0);
  // Each generator on a list of its own keeps its first moves, so the two counts
  // together are at most the board's: more than a list holds.
  T_List captures{}, quiets{};
  Generator_captures_white(captures, b);
  Generator_move_white(quiets, b);
  ASSERT_GT(captures.end_list, 0);
  ASSERT_GT(captures.end_list + quiets.end_list, list_capacity);

  // The full list keeps the first moves generated: all the captures, then quiet
  // moves in their order until the list is full.
  T_List list = Root_list(b);
  ASSERT_EQ(list.end_list, list_capacity);
  ASSERT_EQ(list.end_captures, captures.end_list);
  std::vector<i32> expected(captures.move, captures.move + captures.end_list);
  expected.insert(expected.end(), quiets.move, quiets.move + (list_capacity - captures.end_list));
  EXPECT_EQ(std::vector<i32>(list.move, list.move + list_capacity), expected);

  const T_Bitboard before = b;
  std::vector<std::string> lines;
  {
    Output_capture out;
    ASSERT_TRUE(out.Open());
    Search_root_white(search, b, list, 1);
    lines = out.Lines();
  }
  EXPECT_TRUE(Same_record(before, b));
  EXPECT_EQ(list.end_list, list_capacity);
  EXPECT_LE(search.pv.length, max_ply);
  // No queen move uncovers the white king, so every entry is reported; nothing else
  // is written, so the root's own record and score checks stayed silent.
  EXPECT_EQ(static_cast<int>(lines.size()), list_capacity);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("info currmove ", 0), 0u) << line;
}

// ---- the depth the null move and the late-move reduction give a child ----
//
// A non-PV node that runs through its moves leaves in the table, for each child it
// searched, an entry whose depth is the child's remaining plies: the depth each child
// was given can be read back without counting nodes.

// The depth of the score entry for the key, or -1 when there is none (a leaf stores
// nothing).
int Stored_depth(u64 key) {
  const T_Hash_entry& e = hash_table[Hash_index(key)];
  return Score_slot(e).check == Hash_check(key) ? Score_slot(e).depth : -1;
}

// Null move (null_child_reduction in search/alpha_beta.cpp): white a queen up, at a
// non-PV node with six plies left, passes; black's reply is searched with four plies
// less than the node (the passed move and a reduction of three), so one ply remains
// to it. The pass fails high and is verified, and the node answers beta unsearched.
TEST_F(AlphaBeta, NullMoveReplyKeepsOnePlyOfSix) {
  T_Bitboard b = Setup("k7/pp6/8/8/8/8/PPPPPPPP/1N1Q2K1 w - - 0 1");
  const u64 passed = b.hash_key ^ zobrist_white_to_move;  // black to move, no en passant
  const i32 r = Alpha_beta_white(search, b, 0, 1, 6, 0, quiet, 0, 0, 0);
  EXPECT_EQ(r, 1) << "the pass of a side a queen up did not cut";
  EXPECT_EQ(Stored_depth(passed), 1)
      << "null_child_reduction: the reply to a pass at six plies left should keep one ply (-1: searched as a leaf)";
}

// Late-move reduction (unreduced_quiets and reduce_min_remaining in
// search/alpha_beta.cpp): without captures, the first three moves are searched to
// the full depth and every later one a ply less, once a child keeps three plies or
// more. Twenty quiet moves, none a check; the window is beyond reach, so every move
// fails low, none is searched again, and no null move is tried below horizon five.
TEST_F(AlphaBeta, LateMovesAreReducedAfterTheFirstThree) {
  const char* const fen = "k7/pp6/8/8/8/8/PPPPPPPP/1N4K1 w - - 0 1";
  const struct {
    u8 horizon;
    int full_depth_moves;  // of the 20
  } cases[] = {{2, 20}, {3, 3}, {4, 3}};
  for (const auto& c : cases) {
    T_Bitboard b = Setup(fen);
    T_List moves{};
    Generator_move_white(moves, b);
    ASSERT_EQ(moves.end_list, 20);
    const i32 r = Alpha_beta_white(search, b, 50000, 50001, c.horizon, 0, quiet, 0, 0, 0);
    ASSERT_LT(r, 50000);
    int full = 0, reduced = 0;
    for (int i = 0; i < moves.end_list; ++i) {
      T_Bitboard child = b;
      T_Undo undo;
      Make_move_white(undo, child, moves.move[i]);
      ASSERT_FALSE(King_black_attacked(child)) << Move_text(moves.move[i]) << " gives check";
      Hash_key_from_scratch(child);
      const int depth = Stored_depth(child.hash_key);
      full += depth == c.horizon - 1;
      reduced += depth == c.horizon - 2 || (c.horizon == 2 && depth == -1);
    }
    EXPECT_EQ(full, c.full_depth_moves)
        << "unreduced_quiets / reduce_min_remaining: moves searched to the full depth at horizon " << int{c.horizon};
    EXPECT_EQ(full + reduced, 20) << "horizon " << int{c.horizon} << ": children at neither depth";
  }
}

}  // namespace
