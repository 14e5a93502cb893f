// The positional score of whole positions, each worked out by hand from the tables
// and terms of the evaluation (king, pawns, rooks, minor pieces), kings included;
// and the evaluation against a plain square-by-square count over positions reached
// by random games from the bench positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

namespace {

i32 Evaluate_fen(const std::string& fen) {
  T_Bitboard b{};
  Read_fen(b, ("fen " + fen).c_str());
  return Evaluate(b);
}

// The evaluation counted the slow way: square by square from the name arrays, every
// table written out again, no bit sets, no cache, nothing kept by make and unmake.
namespace plain {

// Rank 1 first, file a to h in each row.
constexpr int king_middle[64] = {
    30,  30,  30,  -10, 0,   -10, 30,  30,   //
    -5,  -5,  -5,  -10, -10, -10, -5,  -5,   //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -5,  -5,  -5,  -10, -10, -10, -5,  -5,   //
    30,  30,  30,  -10, 0,   -10, 30,  30,
};
constexpr int king_end[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 5, 10, 10, 10, 10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 10, 10, 10, 5, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};
constexpr int pawn_middle[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  21, 21, 0,  0,  0,   //
    0,  0,  0,  25, 25, 0,  0,  0,   //
    0,  0,  5,  25, 25, 5,  0,  0,   //
    0,  0,  5,  30, 30, 5,  0,  0,   //
    30, 30, 30, 35, 35, 30, 30, 30,  //
    0,  0,  0,  0,  0,  0,  0,  0,
};
constexpr int pawn_end_by_rank[8] = {0, 0, 10, 20, 30, 40, 50, 0};
constexpr int passed_by_rank[8] = {0, 0, 20, 30, 50, 70, 150, 0};
constexpr int knight[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 5, 10, 0,  0,  10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 15, 15, 10, 5, 0,  //
    0, 5, 10, 0,  0,  10, 5, 0,  //
    0, 5, 5,  5,  5,  5,  5, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};
constexpr int bishop[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    10, 15, 10, 10, 10, 10, 15, 10,  //
    0,  10, 15, 0,  0,  15, 10, 0,   //
    0,  20, 20, 15, 15, 20, 20, 0,   //
    0,  20, 20, 15, 15, 20, 20, 0,   //
    0,  10, 15, 0,  0,  15, 10, 0,   //
    10, 15, 10, 10, 10, 10, 15, 10,  //
    0,  0,  0,  0,  0,  0,  0,  0,
};
constexpr int phase[7] = {0, 0, 400, 400, 600, 1200, 0};

// One side seen from its own end of the board: rank 0 is its first rank. A side reads
// the king and pawn tables from its own end (each of them reads the same mirrored left
// to right), and the knight and bishop tables at the real square.
struct Side {
  const u8* name;        // its own pieces, by real square
  const u8* enemy_name;  // the opponent's
  bool white;
  int Square(int file, int rank) const { return white ? rank * 8 + file : (7 - rank) * 8 + file; }
  int Kind(int file, int rank) const { return name[Square(file, rank)]; }
  // The opponent has no pawn on the file above the given rank.
  bool Free_above(int file, int rank) const {
    for (int r = rank + 1; r < 8; ++r)
      if (enemy_name[Square(file, r)] == kind_pawn) return false;
    return true;
  }
};

// Squares along the file from s, stepping by step, until the edge or the first piece;
// the first piece counts when it is the opponent's.
int File_run(const T_Bitboard& b, int s, int step, const u8* own) {
  int count = 0;
  for (int t = s + step; t >= 0 && t < 64; t += step) {
    if (own[t]) break;
    ++count;
    if (b.white_name_from_coord[t] || b.black_name_from_coord[t]) break;
  }
  return count;
}

int Side_score(const T_Bitboard& b, const Side& side, int enemy_phase) {
  const bool middle = enemy_phase > 1800;
  int score = 0;
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 8; ++file) {
      const int s = side.Square(file, rank), own_square = rank * 8 + file;
      switch (side.Kind(file, rank)) {
        case kind_king:
          if (middle) {
            score += king_middle[own_square];
            // The three squares ahead, k + 7 to k + 9 counted on white's board whatever
            // the file (a king on an edge file reaches round to the far file).
            for (int d = 7; d <= 9; ++d) {
              const int t = side.white ? s + d : s - d;
              if (t < 0 || t >= 64 || !side.name[t]) score -= 20;
            }
          } else {
            score += king_end[own_square];
          }
          break;
        case kind_pawn: {
          score += middle ? pawn_middle[own_square] : pawn_end_by_rank[rank];
          if (!side.Free_above(file, rank)) break;
          score += 20;
          const bool left = file == 0 || side.Free_above(file - 1, rank);
          const bool right = file == 7 || side.Free_above(file + 1, rank);
          if (file > 0 && left) score += 10;
          if (file < 7 && right) score += 10;
          if (left && right && !middle) score += passed_by_rank[rank];
          break;
        }
        case kind_knight:
          score += knight[s];
          break;
        case kind_bishop:
          score += bishop[s];
          break;
        case kind_rook:
          score += File_run(b, s, 8, side.name) + File_run(b, s, -8, side.name);
          break;
        default:
          break;
      }
    }
  // 20 for each file with two or more pawns.
  for (int file = 0; file < 8; ++file) {
    int pawns = 0;
    for (int rank = 0; rank < 8; ++rank) pawns += side.Kind(file, rank) == kind_pawn;
    if (pawns >= 2) score -= 20;
  }
  return score;
}

i32 Evaluate(const T_Bitboard& b) {
  int white_phase = 0, black_phase = 0;
  for (int s = 0; s < 64; ++s) {
    white_phase += phase[b.white_name_from_coord[s]];
    black_phase += phase[b.black_name_from_coord[s]];
  }
  const Side white{b.white_name_from_coord, b.black_name_from_coord, true};
  const Side black{b.black_name_from_coord, b.white_name_from_coord, false};
  return Side_score(b, white, black_phase) - Side_score(b, black, white_phase);
}

}  // namespace plain

struct Eval_case {
  const char* what;
  const char* fen;
  i32 score;
};

// Phase shorthand: W and B are the piece sums of white and black. "end" for a side
// means its king and pawns use the endgame rules (the opponent's sum is 1800 or less).
const Eval_case eval_cases[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    // e2 empty: white shield -20; e4 +25 from the middlegame table, no free file (e7).
    {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 5},
    // -20 white shield, +25 e4, +10 knight f3, +20 black shield (e7 empty), -25 e5.
    {"after 1.e4 e5 2.Nf3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", 10},

    // Both sides end, kings a1/h8 on 0. Pawn e5: 30 table + 20 file + 10 + 10 sides + 50 passed.
    {"lone pawn e5, endgame", "7k/8/8/4P3/8/8/8/K7 w - - 0 1", 120},
    // Two black queens: B 2400, white middlegame. King a1: 30 minus gaps h1, a2, b2 (60)
    // = -30. Pawn e5: 25 + 20 + 10 + 10, no passed bonus. Black king end on h8: 0.
    {"lone pawn e5, middlegame", "qq5k/8/8/4P3/8/8/8/K7 w - - 0 1", 35},
    // B exactly 1800 (queen and rook) is still the endgame. Rook a8 sees a7 to a1: -7.
    {"black pieces worth exactly 1800", "rq5k/8/8/4P3/8/8/8/7K w - - 0 1", 120 - 7},
    // A white queen only raises W to 1200: black stays in the endgame, nothing changes.
    {"queen changes nothing below the threshold", "7k/8/8/4P3/3Q4/8/8/K7 w - - 0 1", 120},
    // Black mirror of the lone pawn: e4 is e5 seen from black.
    {"lone black pawn e4, endgame", "7k/8/8/8/4p3/8/8/K7 b - - 0 1", -120},
    // a5: the edge is one free side, the b-file the other: 30 + 20 + 10 + 50.
    {"pawn a5, edge counts as a side", "7k/8/8/P7/8/8/8/7K w - - 0 1", 110},
    // White middlegame (black queens), black endgame. King a1 -30. e4: 25 + 20 + 10 (f-file);
    // d5 stands ahead on the d-file. d5: -(20 + 20 + 10 (c-file)); e4 is ahead on e.
    {"e4 against d5", "qq5k/8/8/3p4/4P3/8/8/K7 w - - 0 1", -25},
    // Endgame. e2: 0 + 40, bonus 0; e3: 10 + 40 + 20; e4: 20 + 40 + 30; doubled -20 once.
    {"three white pawns on one file", "7k/8/8/8/4P3/4P3/4P3/K7 w - - 0 1", 180},
    {"two white pawns on one file", "7k/8/8/8/4P3/8/4P3/K7 w - - 0 1", 110},
    // Black e7: -40; e6: -(10 + 40 + 20); doubled +20.
    {"two black pawns on one file", "7k/4p3/4p3/8/8/8/8/K7 w - - 0 1", -90},

    // Rooks count their file only; kings h1/h8 (end) on 0; knights on the a-file are 0.
    {"rook a1, open file", "7k/8/8/8/8/8/8/R6K w - - 0 1", 7},
    {"rook a1, black piece on a5", "7k/8/8/n7/8/8/8/R6K w - - 0 1", 4},
    {"rook a1, white piece on a5", "7k/8/8/N7/8/8/8/R6K w - - 0 1", 3},
    // Up a5, a6, a7 (enemy counted); down a3, then the own knight on a2 stops it.
    {"rook a4, both directions", "7k/n7/8/8/R7/8/N7/7K w - - 0 1", 4},
    {"black rook h8, open file", "k6r/8/8/8/8/8/8/K7 w - - 0 1", -7},
    // Bishop b2 +15, black knight d6 0, black bishop c5 -20.
    {"minor pieces", "7k/8/3n4/2b5/8/8/1B6/K7 w - - 0 1", -5},

    // King g1 shields, B 2400 from two black queens. Middlegame pawns on rank 2:
    // f2 20 + 10 + 10, g2 the same, h2 20 + 10. King g1 30 minus the gaps.
    {"king g1, full shield", "qq5k/8/8/8/8/8/5PPP/6K1 w - - 0 1", 30 + 110},
    {"king g1, h2 missing", "qq5k/8/8/8/8/8/5PP1/6K1 w - - 0 1", 10 + 80},
    {"king g1, no piece in front", "qq5k/8/8/8/8/8/8/6K1 w - - 0 1", 30 - 60},
    // B 0: king g1 on the endgame table (0); pawns f2 40, g2 40, h2 30, rank-2 bonus 0.
    {"king g1, full shield, endgame", "7k/8/8/8/8/8/5PPP/6K1 w - - 0 1", 0 + 110},
    // Black mirror with W 2400: shield full, -30 for g8, pawns -110.
    {"black king g8, full shield", "6k1/5ppp/8/8/8/8/8/QQ5K w - - 0 1", -30 - 110},
    // One white queen less: W 1200, black king on its endgame table (0), pawns still -110.
    {"black king g8, endgame", "6k1/5ppp/8/8/8/8/8/Q6K w - - 0 1", -110},

    // Shield squares beyond the board are gaps. Pieces on the squares the name array
    // would run into (the other colour's array) must not count as cover.
    // White king e8 (table 0): all three squares off the board, -60. Black queens d1 e1 f1.
    {"white king on the eighth rank", "4K3/8/8/8/k7/8/8/3qqq2 w - - 0 1", -60},
    // The same with own knights (0 on rank 1) on the squares the shield would wrap to.
    {"white king on the eighth rank, own pieces on the first", "4K3/8/8/k7/8/qq6/8/3NNN2 w - - 0 1", -60},
    // White king h7 (-5): g8 and h8 covered by knights (0 on rank 8), the third square is
    // off the board: -20. Black queens a1 b1. Black king a4: endgame 0.
    {"white king on h7", "6NN/7K/8/8/k7/8/8/qq6 w - - 0 1", -25},
    // Black king e1 (table 0), all three below the board: +60. White queens d8 e8 f8.
    {"black king on the first rank", "3QQQ2/8/8/K7/8/8/8/4k3 w - - 0 1", 60},
    {"black king on the first rank, own pieces on the eighth", "3nnn2/8/QQ6/8/K7/8/8/4k3 w - - 0 1", 60},
    // Black king a2 (-5): a1 and b1 covered by knights (0), the third is off: 20 + 5.
    {"black king on a2", "6QQ/8/8/K7/8/8/k7/nn6 w - - 0 1", 25},

    // A colour without a king has no king term.
    {"no black king, endgame", "8/8/8/4P3/3K4/8/8/8 w - - 0 1", 120 + 15},
    {"no black king, middlegame", "8/8/8/8/8/8/8/QQ4K1 w - - 0 1", 0},
    {"no white king, middlegame", "6k1/8/8/8/8/8/8/qq6 w - - 0 1", 0},
};

TEST(Eval, ScoresOfWorkedPositions) {
  for (const Eval_case& c : eval_cases) {
    EXPECT_EQ(Evaluate_fen(c.fen), c.score) << c.what << ": " << c.fen;
    T_Bitboard b{};
    Read_fen(b, ("fen " + std::string(c.fen)).c_str());
    EXPECT_EQ(plain::Evaluate(b), c.score) << "plain count, " << c.what << ": " << c.fen;
  }
}

// Random games from every bench position, the evaluation compared with the plain count
// after each move and after each unmake on the way back. A capture goes first half the
// time so the games run down into the endgame phases; the same pawn sets come back
// with other phases and other pieces, which a cached pawn score must not confuse.
TEST(Eval, MatchesPlainCountAlongRandomGames) {
  std::ifstream in(std::string(ZARNIK_TEST_DIR) + "/../tools/bench_positions.txt");
  std::vector<std::string> fens;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  ASSERT_GT(fens.size(), 10u);

  struct Step {
    T_List list;
    T_Undo undo;
    u8 index;
    u8 colour;
  };
  std::mt19937 random(20261212);
  int compared = 0;
  for (const std::string& fen : fens)
    for (int game = 0; game < 8; ++game) {
      T_Bitboard b{};
      Read_fen(b, ("fen " + fen).c_str());
      ASSERT_EQ(Evaluate(b), plain::Evaluate(b)) << fen;
      std::vector<Step> path;
      for (int ply = 0; ply < 120; ++ply) {
        Step step;
        Generate_moves(step.list, b);
        std::vector<u8> order;
        for (int i = 0; i < step.list.end_list; ++i) order.push_back(static_cast<u8>(i));
        std::shuffle(order.begin(), order.end(), random);
        if (step.list.end_captures > 0 && random() % 2)
          order.insert(order.begin(), static_cast<u8>(random() % step.list.end_captures));
        step.colour = b.colour_move;
        bool moved = false;
        for (const u8 index : order) {
          step.index = index;
          step.colour ? Make_move_white(step.undo, b, index, step.list)
                      : Make_move_black(step.undo, b, index, step.list);
          if (!(step.colour ? King_white_check(b) : King_black_check(b))) {
            moved = true;
            break;
          }
          step.colour ? Unmake_move_white(b, step.undo, index, step.list)
                      : Unmake_move_black(b, step.undo, index, step.list);
        }
        if (!moved) break;
        path.push_back(step);
        ASSERT_EQ(Evaluate(b), plain::Evaluate(b)) << fen << " game " << game << " ply " << ply;
        ++compared;
      }
      while (!path.empty()) {
        const Step& step = path.back();
        step.colour ? Unmake_move_white(b, step.undo, step.index, step.list)
                    : Unmake_move_black(b, step.undo, step.index, step.list);
        path.pop_back();
        ASSERT_EQ(Evaluate(b), plain::Evaluate(b)) << fen << " game " << game << " back to ply " << path.size();
      }
    }
  EXPECT_GT(compared, 10000);
}

// The terms the "eval" command lists. A position worked out by hand (both sides in
// the endgame: the white king on d4 15, the pawn on d2 free with both neighbouring
// files free 40, the rook on a1 seven squares up its file, the knight on f3 10) and the
// same with the colours exchanged, every term turned; over the bench positions, from
// the start and after a few captures, the terms add up to Evaluate.
TEST(Eval, TermsOneByOne) {
  const auto terms = [](const std::string& fen) {
    T_Bitboard b{};
    Read_fen(b, ("fen " + fen).c_str());
    return Evaluate_terms(b);
  };
  const T_Eval_terms white = terms("7k/8/8/8/3K4/5N2/3P4/R7 w - - 0 1");
  const T_Eval_terms black = terms("r7/3p4/5n2/3k4/8/8/8/7K b - - 0 1");
  EXPECT_FALSE(white.white_middle || white.black_middle || black.white_middle || black.black_middle);
  EXPECT_EQ(white.king, 15);
  EXPECT_EQ(white.pawns, 40);
  EXPECT_EQ(white.rook_files, 7);
  EXPECT_EQ(white.placement, 10);
  EXPECT_EQ(black.king, -15);
  EXPECT_EQ(black.pawns, -40);
  EXPECT_EQ(black.rook_files, -7);
  EXPECT_EQ(black.placement, -10);
  const T_Eval_terms start = terms("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_TRUE(start.white_middle && start.black_middle);

  std::ifstream in(std::string(ZARNIK_TEST_DIR) + "/../tools/bench_positions.txt");
  int compared = 0;
  for (std::string fen; std::getline(in, fen);) {
    if (fen.empty() || fen[0] == '#') continue;
    T_Bitboard b{};
    Read_fen(b, ("fen " + fen).c_str());
    for (int capture = 0; capture < 6; ++capture) {
      const T_Eval_terms t = Evaluate_terms(b);
      EXPECT_EQ(t.king + t.pawns + t.rook_files + t.placement, Evaluate(b)) << fen << " after " << capture;
      ++compared;
      // The first legal capture, if any, so that the phases change on the way.
      T_List list;
      Generate_moves(list, b);
      T_Undo undo;
      bool made = false;
      for (u8 i = 0; i < list.end_captures && !made; ++i) {
        const u8 colour = b.colour_move;
        colour ? Make_move_white(undo, b, i, list) : Make_move_black(undo, b, i, list);
        made = !(colour ? King_white_check(b) : King_black_check(b));
        if (!made) colour ? Unmake_move_white(b, undo, i, list) : Unmake_move_black(b, undo, i, list);
      }
      if (!made) break;
    }
  }
  EXPECT_GT(compared, 40);
}

// The side to move is not part of the score.
TEST(Eval, SideToMoveGivesNoBonus) {
  EXPECT_EQ(Evaluate_fen("qq5k/8/8/3p4/4P3/8/8/K7 b - - 0 1"), Evaluate_fen("qq5k/8/8/3p4/4P3/8/8/K7 w - - 0 1"));
}

}  // namespace
