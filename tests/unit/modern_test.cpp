// The modern search: mates found at their exact distance, draws by perpetual check and
// by the fifty-move rule, legal principal variations, the same node counts for the
// same search, a prompt stop that still names a legal move, the table's torn entries
// and mate scores, the table's 16-bit move, and static exchange evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "search/modern.h"

namespace {

T_Search modern_record;

// Whether the move is among the position's legal moves.
bool Is_legal_move(T_Bitboard& b, i32 move) {
  T_List list{};
  Generate_moves(list, b);
  for (int i = 0; i < list.end_list; ++i)
    if (list.move[i] == move) return Is_legal(b, move);
  return false;
}

void Play(T_Bitboard& b, i32 move) {
  T_Undo undo;
  if (b.colour_move == 1)
    Make_move_white(undo, b, move);
  else
    Make_move_black(undo, b, move);
  Hash_key_from_scratch(b);
}

class Modern : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool keys_drawn = (Init_zobrist(), true);
    (void)keys_drawn;
    search_poll = [](T_Search& s) { s.poll_counter = 1; };
    Modern_table_resize(8);
    modern_record.nodes = 0;
    std::atomic_ref<u8>(modern_record.stop_search).store(0);
    m_ = Modern_create(modern_record);
  }
  void TearDown() override {
    Modern_release(m_);
    Modern_table_release();
    search_poll = [](T_Search& s) { s.poll_counter = 1; };
  }

  // The position as the driver leaves it after "position fen ...": its game holds the
  // root alone.
  static T_Bitboard Setup(const std::string& fen) {
    T_Bitboard b{};
    Read_fen(b, ("fen " + fen).c_str());
    for (int i = 0; i < game_keys_size; ++i) game_keys[i] = static_cast<u64>(i);
    game_ply = 0;
    b.eval = test_eval(b);
    Placement_from_scratch(b);
    Hash_key_from_scratch(b);
    game_keys[0] = b.hash_key;
    return b;
  }

  // A fresh search (empty table, no history) of the position to the depth.
  i32 Search(T_Bitboard& b, int depth, int halfmove = 0) {
    Modern_table_clear();
    Modern_clear_history(*m_);
    modern_record.nodes = 0;
    std::atomic_ref<u8>(modern_record.stop_search).store(0);
    T_List list{};
    Generate_moves(list, b);
    Modern_start(*m_, b, list, halfmove);
    return Modern_deepening(*m_, b, depth);
  }

  const T_Root_move& Best() {
    int count = 0;
    return Modern_root_moves(*m_, &count)[0];
  }

  T_Modern* m_ = nullptr;
};

// ---- mates ----

struct Mate_case {
  const char* fen;
  int plies;          // to the mate, the side to move mating
  const char* first;  // the mating line's first move
};

// From one to four moves, for both colours; the plies of each were confirmed by a
// search of full width (no reduction nor pruning) two plies deeper. The search here
// goes six plies past the mate: its pruning may see a mate some plies later than a
// search of full width would (a quiet threat such as the first case's Qg6 is hidden
// from a null move or a static evaluation near the horizon), but never a longer one.
TEST_F(Modern, MatesAtTheirExactDistance) {
  const Mate_case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8"},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, "a8a1"},
      {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 3, "g3g6"},
      {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 3, "h6h7"},
      {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 3, "c6c4"},
      {"k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 5, "b7b6"},
      {"r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1", 5, "f3f8"},
      {"7k/1p4p1/7p/3P1n2/4Q3/2P2P2/PP3qRP/7K b - - 0 1", 5, "f2f1"},
      {"r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", 7, "h4h7"},
      {"3r2k1/p6p/2Q3p1/4q3/2P1p3/P3Pb2/1P3P1P/2K2BR1 b - - 0 1", 7, "d8d1"},
  };
  for (const Mate_case& c : cases) {
    T_Bitboard b = Setup(c.fen);
    const T_Bitboard before = b;
    const i32 score = Search(b, c.plies + 6);
    EXPECT_EQ(Modern_mate_plies(score), c.plies) << c.fen << " score " << score;
    EXPECT_EQ(Move_text(Best().move), c.first) << c.fen;
    EXPECT_EQ(Best().pv.length, c.plies) << c.fen;  // the line runs to the mate
    EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0) << c.fen;
  }
}

// Mates in two behind a zugzwang: after the rook's sacrifice every reply loses (take it
// and the pawn mates, leave it and the rook does), while passing would hold. A null
// move's cut-off says the reply is good enough; verified, it is found out. Either colour.
TEST_F(Modern, NullMoveDoesNotHideAZugzwangMate) {
  const Mate_case cases[] = {
      {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 3, "a1a6"},
      {"r7/8/8/8/8/1p6/PP6/KBk5 b - - 0 1", 3, "a8a3"},
  };
  for (const Mate_case& c : cases) {
    T_Bitboard b = Setup(c.fen);
    const i32 score = Search(b, 14);
    EXPECT_EQ(Modern_mate_plies(score), c.plies) << c.fen << " score " << score;
    EXPECT_EQ(Move_text(Best().move), c.first) << c.fen;
  }
}

// Without a legal move at the root: mated, or stalemated.
TEST_F(Modern, RootWithoutMoves) {
  T_Bitboard mated = Setup("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  EXPECT_EQ(Search(mated, 3), -modern_mate);
  T_Bitboard stalemated = Setup("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(Search(stalemated, 3), 0);
  int count = -1;
  Modern_root_moves(*m_, &count);
  EXPECT_EQ(count, 0);
}

// ---- draws ----

// White, a queen and rook down, has only the perpetual check Qe8+ Kh7 Qh5+ Kg8; any
// other move loses. Without the repetition the search would see the material alone.
TEST_F(Modern, PerpetualCheckSavesTheLosingSide) {
  T_Bitboard b = Setup("6k1/6p1/8/8/8/8/rq3PPP/4Q1K1 w - - 0 1");
  const i32 score = Search(b, 9);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(Move_text(Best().move), "e1e8");
}

// A repetition reaches back into the game before the root: after Qe8+ Kh7 Qh5+ Kg8
// were played, the same checks draw at once from the root's view, and the search finds
// it one iteration earlier than the path alone would show.
TEST_F(Modern, RepetitionCountsTheGameBeforeTheRoot) {
  T_Bitboard b = Setup("6k1/6p1/8/8/8/8/rq3PPP/4Q1K1 w - - 0 1");
  for (const char* move : {"e1e8", "g8h7", "e8h5", "h7g8"}) {
    T_List list{};
    Generate_moves(list, b);
    i32 word = 0;
    for (int i = 0; i < list.end_list; ++i)
      if (Move_text(list.move[i]) == move) word = list.move[i];
    ASSERT_NE(word, 0) << move;
    Play(b, word);
    game_keys[++game_ply] = b.hash_key;
  }
  // Qh5 to e8 now repeats the position after white's first move: a draw at ply 1.
  T_List list{};
  Generate_moves(list, b);
  Modern_table_clear();
  Modern_clear_history(*m_);
  Modern_start(*m_, b, list, 4);
  EXPECT_EQ(Modern_iteration(*m_, b, 1, -modern_infinite, modern_infinite), 0);
  EXPECT_EQ(Move_text(Best().move), "h5e8");
  // The same position with a halfmove count of 0 (a pawn just moved): no repetition
  // can reach past it, and the search sees white lost.
  Modern_start(*m_, b, list, 0);
  Modern_table_clear();
  EXPECT_LT(Modern_iteration(*m_, b, 1, -modern_infinite, modern_infinite), -200);
}

// At halfmove 99 any move of the king ends the game drawn by the fifty-move rule; the
// same position with the count at 0 is lost for white.
TEST_F(Modern, FiftyMoveRuleDrawsAtHalfmove99) {
  const char* fen = "k7/8/8/8/8/2q5/8/K7 w - - 0 1";
  T_Bitboard b = Setup(fen);
  EXPECT_EQ(Search(b, 6, 99), 0);
  T_Bitboard fresh = Setup(fen);
  EXPECT_LT(Search(fresh, 6, 0), -500);
}

// A mate on the hundredth half-move is still a mate.
TEST_F(Modern, MateOnTheFiftiethMoveIsAMate) {
  T_Bitboard b = Setup("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  EXPECT_EQ(Modern_mate_plies(Search(b, 3, 99)), 1);
}

// ---- lines, determinism, stop ----

// Every root move's line, from the bench positions and a few sharp ones, is a series of
// legal moves.
TEST_F(Modern, EveryPrincipalVariationIsLegal) {
  std::vector<std::string> fens = Bench_positions();
  fens.resize(std::min<std::size_t>(fens.size(), 12));
  fens.push_back("6k1/6p1/8/8/8/8/rq3PPP/4Q1K1 w - - 0 1");
  fens.push_back("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1");
  for (const std::string& fen : fens) {
    T_Bitboard b = Setup(fen);
    Search(b, 6);
    int count = 0;
    T_Root_move* root = Modern_root_moves(*m_, &count);
    for (int k = 0; k < count; ++k) {
      T_Bitboard walk = b;
      ASSERT_GE(root[k].pv.length, 1) << fen;
      EXPECT_EQ(root[k].pv.moves[0], root[k].move) << fen;
      for (int i = 0; i < root[k].pv.length; ++i) {
        ASSERT_TRUE(Is_legal_move(walk, root[k].pv.moves[i])) << fen << " line of " << Move_text(root[k].move)
                                                              << " ply " << i;
        Play(walk, root[k].pv.moves[i]);
      }
    }
  }
}

// The same search twice, from an empty table and no history, counts the same nodes
// and ends on the same move and score.
TEST_F(Modern, SameSearchSameNodes) {
  const std::vector<std::string> fens = Bench_positions();
  for (std::size_t i = 0; i < fens.size(); i += 7) {
    T_Bitboard b = Setup(fens[i]);
    const i32 first = Search(b, 7);
    const u64 nodes = modern_record.nodes;
    const i32 move = Best().move;
    const i32 second = Search(b, 7);
    EXPECT_EQ(modern_record.nodes, nodes) << fens[i];
    EXPECT_EQ(second, first) << fens[i];
    EXPECT_EQ(Best().move, move) << fens[i];
  }
}

// The poll may stop the search: it ends within a few nodes, and the first root move is
// a legal answer even when the first iteration never completed a move.
u64 stop_after = 0;
u64 stopped_at = 0;
void Stop_after_nodes(T_Search& s) {
  s.poll_counter = 1;
  if (s.nodes >= stop_after && !Stopped(s)) {
    stopped_at = s.nodes;
    Stop(s);
  }
}

TEST_F(Modern, StoppedSearchEndsAtOnceWithALegalMove) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  for (const u64 limit : {u64{1}, u64{3000}, u64{50000}}) {
    T_Bitboard b = Setup(fen);
    const T_Bitboard before = b;
    stop_after = limit;
    stopped_at = 0;
    search_poll = Stop_after_nodes;
    Modern_table_clear();
    modern_record.nodes = 0;
    std::atomic_ref<u8>(modern_record.stop_search).store(0);
    T_List list{};
    Generate_moves(list, b);
    Modern_start(*m_, b, list, 0);
    // A first iteration deep enough never to end by itself.
    Modern_iteration(*m_, b, 30, -modern_infinite, modern_infinite);
    EXPECT_TRUE(Stopped(modern_record)) << limit;
    EXPECT_LE(modern_record.nodes - stopped_at, 0u) << limit << ": nodes counted after the stop";
    EXPECT_TRUE(Is_legal_move(b, Best().move)) << limit;
    EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0) << limit;
  }
}

// Several lines: after the best line, an iteration from the second root move on finds
// the best of the others, and so on; the lines already found stay as they were.
TEST_F(Modern, LaterLinesExcludeTheMovesReported) {
  T_Bitboard b = Setup("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
  T_List list{};
  Generate_moves(list, b);
  Modern_table_clear();
  Modern_start(*m_, b, list, 0);
  int count = 0;
  T_Root_move* root = Modern_root_moves(*m_, &count);
  ASSERT_GE(count, 3);
  for (int depth = 1; depth <= 6; ++depth)
    for (int line = 0; line < 3; ++line) Modern_aspiration(*m_, b, depth, line);
  EXPECT_EQ(Move_text(root[0].move), "a1a8");
  EXPECT_EQ(Modern_mate_plies(root[0].score), 1);
  // The rook alone mates: every other line is a plain score, best first.
  EXPECT_EQ(Modern_mate_plies(root[1].score), 0);
  EXPECT_GT(root[1].score, 300);  // a rook up
  EXPECT_GE(root[1].score, root[2].score);
  EXPECT_NE(root[1].move, root[0].move);
  EXPECT_NE(root[2].move, root[1].move);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(root[k].pv.moves[0], root[k].move) << k;
  // The third line's score is that of the best move left once the first two are out.
  const i32 third = root[2].score;
  T_List rest{};
  for (int k = 2; k < count; ++k) rest.move[rest.end_list++] = root[k].move;
  Modern_table_clear();
  Modern_clear_history(*m_);
  Modern_start(*m_, b, rest, 0);
  for (int depth = 1; depth <= 6; ++depth) Modern_iteration(*m_, b, depth, -modern_infinite, modern_infinite);
  EXPECT_NEAR(Modern_root_moves(*m_, &count)[0].score, third, 30);
}

// Two threads, each with its own record, search the same position at once through the
// one table (as helper threads will): each ends on a legal move with a line of legal
// moves. Under ThreadSanitizer (the tsan preset) the table's shared use is checked too.
TEST_F(Modern, ThreadsShareTheTable) {
  const T_Bitboard b = Setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  Modern_table_clear();
  Modern_table_new_search();
  constexpr int threads = 2;
  i32 best[threads] = {};
  T_Pv lines[threads] = {};
  std::vector<std::thread> running;
  for (int k = 0; k < threads; ++k)
    running.emplace_back([&, k] {
      T_Search s;
      s.helper = k > 0;
      T_Modern* own = Modern_create(s);
      T_Bitboard board = b;
      T_List list{};
      Generate_moves(list, board);
      Modern_start(*own, board, list, 0);
      for (int depth = 1; depth <= 9 - k; ++depth) Modern_aspiration(*own, board, depth);
      int count = 0;
      best[k] = Modern_root_moves(*own, &count)[0].move;
      lines[k] = Modern_root_moves(*own, &count)[0].pv;
      Modern_release(own);
    });
  for (std::thread& t : running) t.join();
  for (int k = 0; k < threads; ++k) {
    T_Bitboard walk = b;
    EXPECT_EQ(lines[k].moves[0], best[k]) << k;
    for (int i = 0; i < lines[k].length; ++i) {
      ASSERT_TRUE(Is_legal_move(walk, lines[k].moves[i])) << "thread " << k << " ply " << i;
      Play(walk, lines[k].moves[i]);
    }
  }
}

// ---- the table ----

// A store and a probe of the same key meet; a bucket entry whose fields come from two
// different stores (as two threads writing at once can leave it) is not taken.
TEST_F(Modern, TornEntryIsNotUsed) {
  const u64 key = 0x9E3779B97F4A7C15ULL;
  Modern_table_clear();
  Modern_store(key, 3, 0x1234, 57, 20, 6, modern_bound_exact);
  T_Modern_hit hit{};
  ASSERT_TRUE(Modern_probe(key, 3, hit));
  EXPECT_EQ(hit.score, 57);
  EXPECT_EQ(hit.move, 0x1234);
  EXPECT_EQ(hit.depth, 6);
  T_Modern_entry* stored = nullptr;
  for (T_Modern_entry& e : Modern_bucket(key).entry)
    if (e.depth == 6) stored = &e;
  ASSERT_NE(stored, nullptr);
  const T_Modern_entry whole = *stored;
  // Another store of the same position, half written: each field of it alone.
  Modern_store(key, 3, 0x0777, -12, 30, 9, modern_bound_lower);
  T_Modern_entry newer{};
  for (T_Modern_entry& e : Modern_bucket(key).entry)
    if (e.depth == 9) newer = e;
  ASSERT_EQ(newer.depth, 9);
  for (int field = 0; field < 5; ++field) {
    *stored = whole;
    if (field == 0) stored->move = newer.move;
    if (field == 1) stored->score = newer.score;
    if (field == 2) stored->eval = newer.eval;
    if (field == 3) stored->depth = newer.depth;
    if (field == 4) stored->flags = newer.flags;
    EXPECT_FALSE(Modern_probe(key, 3, hit)) << "field " << field;
  }
  *stored = newer;
  EXPECT_TRUE(Modern_probe(key, 3, hit));
  EXPECT_EQ(hit.score, -12);
}

// Replacement within a bucket: an entry of an earlier search yields before this
// search's deeper ones, and within one search a much deeper bound survives a shallow
// store of the same position. Keys of one bucket differ in their upper 16 bits alone.
TEST_F(Modern, ReplacementWeighsAgeAndDepth) {
  const u64 low = 0x00000000DEADBEEFULL;
  auto key = [&](u64 upper) { return upper << 48 | low; };
  T_Modern_hit hit{};
  Modern_table_clear();
  Modern_store(key(1), 0, 0, 10, 0, 10, modern_bound_lower);  // an earlier search's
  Modern_table_new_search();
  Modern_store(key(2), 0, 0, 20, 0, 3, modern_bound_upper);
  Modern_store(key(3), 0, 0, 30, 0, 4, modern_bound_lower);
  Modern_store(key(4), 0, 0, 40, 0, 5, modern_bound_exact);
  EXPECT_FALSE(Modern_probe(key(1), 0, hit)) << "the earlier search's entry stays (worth 10 - 8)";
  for (u64 k : {2, 3, 4}) EXPECT_TRUE(Modern_probe(key(k), 0, hit)) << k;

  Modern_store(key(3), 0, 0, 33, 0, 12, modern_bound_lower);
  Modern_store(key(3), 0, 0, 31, 0, 2, modern_bound_upper);
  ASSERT_TRUE(Modern_probe(key(3), 0, hit));
  EXPECT_EQ(hit.depth, 12);
  EXPECT_EQ(hit.score, 33);
}

// A mate is stored counted from the node: read back at another ply it announces the
// same distance from there.
TEST_F(Modern, MateScoresRoundTripThroughThePly) {
  const u64 key = 0x0123456789ABCDEFULL;
  struct Case {
    i32 score;
    int store_ply, probe_ply;
    i32 expected;
  };
  const Case cases[] = {
      {modern_mate - 8, 5, 5, modern_mate - 8},    // mate at ply 8, three plies on
      {modern_mate - 8, 5, 9, modern_mate - 12},   // the same three plies from ply 9
      {-modern_mate + 6, 2, 10, -modern_mate + 14},  // mated four plies on
      {1234, 3, 40, 1234},                          // anything else as it was
  };
  for (const Case& c : cases) {
    Modern_table_clear();
    Modern_store(key, c.store_ply, 0, c.score, 0, 4, modern_bound_exact);
    T_Modern_hit hit{};
    ASSERT_TRUE(Modern_probe(key, c.probe_ply, hit));
    EXPECT_EQ(hit.score, c.expected) << c.score << " from ply " << c.store_ply << " to " << c.probe_ply;
  }
}

// Every generated move of these positions (castling both ways, en passant, promotions
// with and without capture) comes back from its 16 bits; in a position where it is not
// a move of the side to move it comes back as none.
TEST_F(Modern, TableMoveRoundTrip) {
  const char* fens[] = {
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
  };
  const T_Bitboard other = Setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  for (const char* fen : fens) {
    const T_Bitboard b = Setup(fen);
    T_List list{};
    Generate_moves(list, b);
    for (int i = 0; i < list.end_list; ++i) {
      const u16 code = Move_code(list.move[i]);
      const i32 back = b.colour_move == 1 ? Move_from_code<true>(b, code) : Move_from_code<false>(b, code);
      EXPECT_EQ(back, list.move[i]) << fen << " " << Move_text(list.move[i]);
      if (Move_piece(list.move[i]) != kind_king) {
        EXPECT_EQ(Move_from_code<true>(other, code), 0) << fen << " " << Move_text(list.move[i]);
      }
    }
  }
}

// A code whose piece stands on its square but cannot make the move (blocked, not its
// way of moving, castling through pieces) is none; one it can make is that move.
TEST_F(Modern, TableMoveMustBeOneTheGeneratorsWrite) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  struct Case {
    const char* fen;
    i32 word;
    bool made;
  };
  const Case cases[] = {
      {start, Move_word(kind_rook, 32, 0, quiet, 0), false},             // a1a5 through the a-pawn
      {start, Move_word(kind_bishop, 20, 2, quiet, 0), false},           // c1e3 through the d-pawn
      {start, Move_word(kind_pawn, 36, 12, quiet, 0), false},            // e2e5: no pawn step
      {start, Move_word(kind_queen, 51, 3, capture, kind_pawn), false},  // d1xd7 through two pawns
      {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", Castling_word(4, castling_king_side, 1), false},   // through the bishop
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", Castling_word(4, castling_king_side, 1), false},  // through check
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", Castling_word(4, castling_king_side, 1), true},
      {start, Move_word(kind_knight, 21, 6, quiet, 0), true},            // g1f3
      {start, Move_word(kind_pawn, 28, 12, quiet, 0), true},             // e2e4
  };
  for (const Case& c : cases) {
    const T_Bitboard b = Setup(c.fen);
    const i32 back = Move_from_code<true>(b, Move_code(c.word));
    EXPECT_EQ(back, c.made ? c.word : 0) << c.fen << " " << Move_text(c.word);
  }
}

// ---- static exchange evaluation ----

TEST_F(Modern, StaticExchange) {
  struct Case {
    const char* fen;
    const char* move;
    i32 threshold;
    bool expected;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100, true},             // a free pawn
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1, false},           // pawn for pawn: even
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, true},
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, false},            // queen for pawn
      {"4k3/8/2p5/3p4/5N2/8/8/4K3 w - - 0 1", "f4d5", 0, false},           // N for P then P
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 0, true},            // the x-ray rook behind wins
      {"3rk3/3r4/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 0, false},         // R takes, R, Q, R: down
      {"4k3/8/8/3r4/4K3/8/8/8 w - - 0 1", "e4d5", 0, true},                // the king takes a free rook
      {"4k3/2n5/8/3r4/4K3/8/8/8 w - - 0 1", "e4d5", 0, false},             // but not a defended one
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100, true},
  };
  for (const Case& c : cases) {
    const T_Bitboard b = Setup(c.fen);
    T_List list{};
    Generate_moves(list, b);
    i32 move = 0;
    for (int i = 0; i < list.end_list; ++i)
      if (Move_text(list.move[i]) == c.move) move = list.move[i];
    ASSERT_NE(move, 0) << c.fen << " " << c.move;
    EXPECT_EQ(See_at_least(b, move, c.threshold), c.expected) << c.fen << " " << c.move << " " << c.threshold;
  }
}

// ---- a sanity figure: Win at Chess ----

// Whether the move is the one the SAN text names ("Qxh7+", "exd5", "R1e2", "O-O",
// "e8=Q"): kind, destination, promotion and whatever of the origin the text gives.
bool Matches_san(i32 move, std::string san) {
  while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
  const int type = Move_type(move);
  if (san == "O-O") return type == castling_king_side;
  if (san == "O-O-O") return type == castling_queen_side;
  if (type == castling_king_side || type == castling_queen_side) return false;
  int promoted = 0;
  if (const std::size_t eq = san.find('='); eq != std::string::npos) {
    promoted = std::string(" PNBRQK").find(san[eq + 1]);
    san.resize(eq);
  }
  const bool promotion = type >= promotion_knight;
  const int new_kind = type >= capture_promotion_knight ? type - 20 : type >= promotion_knight ? type - 10 : 0;
  if (promotion != (promoted != 0) || (promotion && new_kind != promoted)) return false;
  int kind = kind_pawn;
  std::size_t at = 0;
  if (!san.empty() && std::strchr("NBRQK", san[0])) kind = static_cast<int>(std::string(" PNBRQK").find(san[at++]));
  if (san.size() < at + 2) return false;
  const std::string target = san.substr(san.size() - 2);
  const int to = (target[0] - 'a') + 8 * (target[1] - '1');
  if (Move_piece(move) != kind || Move_to(move) != to) return false;
  for (std::size_t i = at; i + 2 < san.size(); ++i) {
    const char c = san[i];
    if (c >= 'a' && c <= 'h' && Move_from(move) % 8 != c - 'a') return false;
    if (c >= '1' && c <= '8' && Move_from(move) / 8 != c - '1') return false;
  }
  return true;
}

u64 budget_nodes = 0;
u64 budget_before = 0;
void Stop_at_budget(T_Search& s) {
  s.poll_counter = 1;
  if (budget_before + s.nodes >= budget_nodes) Stop(s);
}

T_Search classic_record;

// The classic search deepened until the node budget runs out: its last iteration's
// best move (from the moves it completed, if any).
i32 Classic_best(T_Bitboard& b) {
  Hash_table_clear();
  hash_age = 1;
  T_Search& s = classic_record;
  Search_reset(s, b);
  T_List root{};
  Generate_moves(root, b);
  budget_before = 0;
  int from = -1, to = -1;
  for (u8 d = 1; d <= 60; ++d) {
    s.nodes = 0;
    if (b.colour_move == 1)
      Search_root_white(s, b, root, d);
    else
      Search_root_black(s, b, root, d);
    budget_before += s.nodes;
    if (Stopped(s) && s.root_moves_completed == 0) break;
    from = s.best_from;
    to = s.best_to;
    if (Stopped(s)) break;
  }
  for (int i = 0; i < root.end_list; ++i)
    if (Move_from(root.move[i]) == from && Move_to(root.move[i]) == to) return root.move[i];
  return 0;
}

// How many of the first 100 positions of the suite each search answers with a best
// move of the suite at the same node budget. A figure to read, not a threshold.
TEST_F(Modern, LongWinAtChessFigure) {
  std::ifstream suite(std::string(ZARNIK_TEST_DIR) + "/../../shared/data/wac.epd");
  if (!suite) GTEST_SKIP() << "skipped: ../shared/data/wac.epd is not there";
  const char* budget_text = std::getenv("ZARNIK_WAC_NODES");
  budget_nodes = budget_text ? std::strtoull(budget_text, nullptr, 10) : 100000;
  Hash_table_create();
  search_poll = Stop_at_budget;
  int modern_solved = 0, classic_solved = 0, positions = 0;
  for (std::string line; positions < 100 && std::getline(suite, line); ++positions) {
    std::istringstream words(line);
    std::string board, side, castling, passage;
    words >> board >> side >> castling >> passage;
    const std::size_t bm = line.find(" bm ");
    ASSERT_NE(bm, std::string::npos) << line;
    const std::string best = line.substr(bm + 4, line.find(';', bm) - bm - 4);
    auto solved = [&](i32 move) {
      std::istringstream each(best);
      for (std::string san; each >> san;)
        if (Matches_san(move, san)) return true;
      return false;
    };
    T_Bitboard b = Setup(board + " " + side + " " + castling + " " + passage + " 0 1");
    budget_before = 0;
    Search(b, max_ply - 1);
    const i32 modern_move = Best().move;
    ASSERT_TRUE(Is_legal_move(b, modern_move)) << line;
    modern_solved += solved(modern_move);
    std::atomic_ref<u8>(classic_record.stop_search).store(0);
    const i32 classic_move = Classic_best(b);
    ASSERT_TRUE(Is_legal_move(b, classic_move)) << line;
    classic_solved += solved(classic_move);
  }
  Hash_table_release();
  std::printf("Win at Chess, first %d positions at %llu nodes: modern %d, classic %d\n", positions,
              static_cast<unsigned long long>(budget_nodes), modern_solved, classic_solved);
}

}  // namespace
