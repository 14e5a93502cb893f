// The modern evaluation: terms counted as defined, in positions worked out by hand;
// the same score for a position and its colour-mirrored twin; and the trace the tuner
// reads adding up to the score the search gets, over positions from random games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "output_capture.h"

namespace {

T_Bitboard Board(const std::string& fen) {
  T_Bitboard b{};
  Read_fen(b, ("fen " + fen).c_str(), false);
  return b;
}

// The colours exchanged and the board turned: white's pieces become black's on the
// same file and the mirrored rank, the other side moves, rights and en passant follow.
std::string Mirrored(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling, passage, rest;
  in >> board >> side >> castling >> passage;
  std::getline(in, rest);
  std::vector<std::string> ranks;
  std::stringstream rows(board);
  for (std::string rank; std::getline(rows, rank, '/');) ranks.push_back(rank);
  std::reverse(ranks.begin(), ranks.end());
  std::string turned;
  for (const std::string& rank : ranks) turned += (turned.empty() ? "" : "/") + rank;
  const auto swap_case = [](std::string text) {
    for (char& c : text) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                          : static_cast<char>(std::toupper(c));
    return text;
  };
  if (passage != "-") passage[1] = passage[1] == '3' ? '6' : '3';
  std::string rights = castling == "-" ? "-" : swap_case(castling);
  return swap_case(turned) + (side == "w" ? " b " : " w ") + rights + " " + passage + rest;
}

// The sum of count x weight over the trace, blended: what the tuner computes.
i32 Sum_of_trace(const T_Modern_trace& trace) {
  long long middle = 0, end = 0;
  for (int t = 0; t < modern_term_count; ++t) {
    middle += static_cast<long long>(trace.count[t]) * modern_weights[t].middle;
    end += static_cast<long long>(trace.count[t]) * modern_weights[t].end;
  }
  return Modern_taper(middle, end, trace.phase);
}

struct Counted {
  const char* fen;
  int term;
  int count;  // white's minus black's
};

// Each worked out on the board by hand.
const Counted counted_terms[] = {
    // A lone pawn on e2: passed on its rank 1, its path free, the own king two steps from
    // e3, the enemy king on a8 five; isolated.
    {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", term_passed + 1, 1},
    {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", term_passed_free + 1, 1},
    {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", term_passed_own_king + 1, 2},
    {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", term_passed_enemy_king + 1, 5},
    {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", term_isolated, 1},
    // The king on e8 stands in the path.
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", term_passed_free + 1, 0},
    // Doubled: the rear pawn is not passed, the front one is.
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", term_doubled, 1},
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", term_passed + 1, 0},
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", term_passed + 2, 1},
    // d2 behind its neighbour c4, d3 guarded by the pawn on e4; the black pawn is
    // isolated, not backward.
    {"4k3/8/8/8/2P1p3/8/3P4/4K3 w - - 0 1", term_backward, 1},
    {"4k3/8/8/8/2P1p3/8/3P4/4K3 w - - 0 1", term_isolated, -1},
    // Connected: side by side on rank 3, or e4 defended by d3.
    {"4k3/8/8/8/8/3PP3/8/4K3 w - - 0 1", term_connected + 2, 2},
    {"4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 1", term_connected + 3, 1},
    {"4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 1", term_connected + 2, 0},
    // Pieces.
    {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", term_bishop_pair, 1},
    {"4k3/p7/8/8/8/8/8/R3K2R w - - 0 1", term_rook_half_open, 1},
    {"4k3/p7/8/8/8/8/8/R3K2R w - - 0 1", term_rook_open, 1},
    {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", term_outpost_knight, 1},
    {"4k3/5p2/8/4N3/3P4/8/8/4K3 w - - 0 1", term_outpost_knight, 0},
    {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", term_mobility_knight + 2, 1},
    // The queen on e1 reaches e7 and e8 of the black king's zone.
    {"4k3/8/8/8/8/8/8/4Q1K1 w - - 0 1", term_king_zone + 3, 2},
    {"4k3/8/8/8/8/8/8/4Q1K1 w - - 0 1", term_king_attackers + 1, 1},
    // Threats: the pawn on e4 attacks the knight on d5, which nothing defends.
    {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", term_pawn_threat, 1},
    {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", term_hanging, 1},
    {"4k3/8/8/3n4/4P3/8/8/4K3 b - - 0 1", term_tempo, -1},
    // Shelter: three pawns before the white king; the black king on a8 has no pawn on
    // the a- and b-files, and none at all on its own file.
    {"k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", term_shield, 3},
    {"k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", term_shield_missing, -2},
    {"k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", term_king_open_file, -1},
    // A black pawn on h3, two ranks before the white king's h-file.
    {"6k1/8/8/8/8/7p/5PP1/6K1 w - - 0 1", term_storm + 1, 1},
};

TEST(ModernEval, TermsCountedAsDefined) {
  for (const Counted& c : counted_terms) {
    T_Modern_trace trace;
    Modern_evaluate_traced(Board(c.fen), trace);
    EXPECT_EQ(trace.count[c.term], c.count) << c.fen << " term " << c.term;
    Modern_evaluate_traced(Board(Mirrored(c.fen)), trace);
    EXPECT_EQ(trace.count[c.term], -c.count) << Mirrored(c.fen) << " term " << c.term;
  }
}

// Positions along random games from every bench position: each scored the same as its
// mirrored twin (side to move's view), the trace adding up to the white-view score, and
// the cached score of the search agreeing with the traced one. Over all of them each
// group of terms occurs.
TEST(ModernEval, MirroredTwinsAndTraceAgree) {
  std::ifstream in(std::string(ZARNIK_TEST_DIR) + "/../tools/bench_positions.txt");
  std::vector<std::string> fens;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  for (const Counted& c : counted_terms) fens.push_back(c.fen);
  ASSERT_GT(fens.size(), 40u);

  std::mt19937 random(20261214);
  std::vector<bool> seen(modern_term_count, false);
  int compared = 0;
  for (const std::string& start : fens)
    for (int game = 0; game < 4; ++game) {
      T_Bitboard b = Board(start);
      for (int ply = 0; ply < 80; ++ply) {
        char text[fen_size];
        Fen_text(b, 0, 1, false, text);
        const std::string fen = text;
        const T_Bitboard twin = Board(Mirrored(fen));
        T_Modern_trace trace;
        const i32 white_view = Modern_evaluate_traced(b, trace);
        ASSERT_EQ(Sum_of_trace(trace), white_view) << fen;
        ASSERT_EQ(Modern_evaluate(b), b.colour_move ? white_view : -white_view) << fen;
        ASSERT_EQ(Modern_evaluate(twin), Modern_evaluate(b)) << fen << " and " << Mirrored(fen);
        for (int t = 0; t < modern_term_count; ++t)
          if (trace.count[t]) seen[t] = true;
        ++compared;

        // A random legal move, a capture first half the time so that games reach the
        // endgame.
        T_List list;
        Generate_moves(list, b);
        std::vector<int> order(static_cast<std::size_t>(list.end_list));
        for (int i = 0; i < list.end_list; ++i) order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        if (list.end_captures > 0 && random() % 2) order.insert(order.begin(), static_cast<int>(random() % list.end_captures));
        bool moved = false;
        for (const int index : order) {
          T_Undo undo;
          const bool white = b.colour_move == 1;
          white ? Make_move_white(undo, b, static_cast<u8>(index), list) : Make_move_black(undo, b, static_cast<u8>(index), list);
          if (!(white ? King_white_attacked(b) : King_black_attacked(b))) {
            moved = true;
            break;
          }
          white ? Unmake_move_white(b, undo, static_cast<u8>(index), list)
                : Unmake_move_black(b, undo, static_cast<u8>(index), list);
        }
        if (!moved) break;
      }
    }
  EXPECT_GT(compared, 10000);
  for (int g = 0; g < modern_term_group_count; ++g) {
    const T_Term_group& group = modern_term_groups[g];
    EXPECT_TRUE(std::any_of(seen.begin() + group.first, seen.begin() + group.first + group.count, [](bool x) { return x; }))
        << "no position counts a term of " << group.name;
  }
}

// The eval command with the modern search chosen: one line per group in table order
// whose sums are the trace's, and the total the evaluation's.
TEST(ModernEval, EvalCommandListsTheGroups) {
  const std::string fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 3 8";
  const T_Bitboard b = Board(fen);
  T_Modern_trace trace;
  const i32 total = Modern_evaluate_traced(b, trace);
  const T_Search_choice saved = search_choice;
  search_choice = T_Search_choice::modern;
  std::vector<std::string> lines;
  {
    Output_capture out;
    ASSERT_TRUE(out.Open());
    Command_eval(b);
    lines = out.Lines();
  }
  search_choice = saved;
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(modern_term_group_count + 2));
  EXPECT_EQ(lines[0], "Phase: " + std::to_string(trace.phase) + " of 24");
  for (int g = 0; g < modern_term_group_count; ++g) {
    const T_Term_group& group = modern_term_groups[g];
    long long middle = 0, end = 0;
    for (int t = group.first; t < group.first + group.count; ++t) {
      middle += static_cast<long long>(trace.count[t]) * modern_weights[t].middle;
      end += static_cast<long long>(trace.count[t]) * modern_weights[t].end;
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(g) + 1],
              std::string(group.name) + ": middlegame " + std::to_string(middle) + ", endgame " + std::to_string(end) +
                  ", blend " + std::to_string(Modern_taper(middle, end, trace.phase)));
  }
  EXPECT_EQ(lines.back(), "Total: " + std::to_string(total) + " centipawns, from white's side");
}

}  // namespace
