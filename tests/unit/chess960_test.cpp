// Chess960 at the protocol's edge: the castling field of a FEN in X-FEN and Shredder
// form, the key of the rights, and castling moves read from text (the king taking its
// rook, and the standard form where it can only mean castling).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "driver/driver.h"
#include "movegen/movegen.h"
#include "output_capture.h"

namespace {

T_Bitboard Set_up(const std::string& fen, bool chess960 = true) {
  T_Bitboard b{};
  Read_fen(b, ("fen " + fen).c_str(), chess960);
  return b;
}

// The rights in Shredder form: the files of the rooks, white's first, king side first.
std::string Shredder_rights(const T_Bitboard& b) {
  std::string text;
  if (b.castling_K) text += static_cast<char>('A' + (Castling_code(b.castling_K) ^ 7));
  if (b.castling_Q) text += static_cast<char>('A' + Castling_code(b.castling_Q));
  if (b.castling_k) text += static_cast<char>('a' + (Castling_code(b.castling_k) ^ 7));
  if (b.castling_q) text += static_cast<char>('a' + Castling_code(b.castling_q));
  return text.empty() ? "-" : text;
}

// The expected rights are python-chess 1.11.2's (chess960=True, written with shredder=True).
TEST(Chess960, CastlingFieldForms) {
  const struct {
    const char* fen;
    const char* rights;
  } cases[] = {
      {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "HAha"},  // X-FEN: the outermost rooks
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "HAha"},  // Shredder form
      {"rkr4r/8/8/8/8/8/8/RKR4R w KQkq - 0 1", "HAha"},
      {"rkr4r/8/8/8/8/8/8/RKR4R w CAca - 0 1", "CAca"},  // the inner rook named by its file
      {"4k3/8/8/8/8/8/8/RRK4R w B - 0 1", "B"},
      {"4k3/8/8/8/8/8/8/RRK4R w KB - 0 1", "HB"},
      {"4k3/8/8/8/8/8/8/RRK4R w KQ - 0 1", "HA"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "HAha"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", "HFhf"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KFkf - 2 9", "HFhf"},
      // Rights the board cannot support are dropped.
      {"4k3/8/8/8/8/8/8/1K5R w KQ - 0 1", "H"},        // no rook on the queen side
      {"4k3/8/8/8/8/8/1K6/R6R w HA - 0 1", "-"},       // the king off its first rank
      {"4k3/8/8/8/8/8/8/RK4NR w AG - 0 1", "A"},       // a knight on the file named
      {"4k3/8/8/8/8/8/8/RK5R w B - 0 1", "-"},         // the king's own file
  };
  for (const auto& c : cases) EXPECT_EQ(Shredder_rights(Set_up(c.fen)), c.rights) << c.fen;
  // Without the option a right needs the king on e1 (e8) and the rook in the corner;
  // the corner rooks' files (Shredder form) name those rights as KQkq does, and letters
  // of other files are passed over.
  const struct {
    const char* fen;
    const char* rights;
  } standard_cases[] = {
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 0 1", "HAha"},
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w ahAH - 0 1", "HAha"},
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Hq - 0 1", "Ha"},
      {"r3k1r1/8/8/8/8/8/8/R3K1RR w GAga - 0 1", "Aa"},  // g1 and g8 are no corners
      {"r3k2r/8/8/8/8/8/8/R3K2R w BCDEFGbcdefg - 0 1", "-"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "-"},  // the kings off the e-file
      {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "-"},
  };
  for (const auto& c : standard_cases) EXPECT_EQ(Shredder_rights(Set_up(c.fen, false)), c.rights) << c.fen;
}

// A standard setup read in Chess960 mode is the very record, key included, of the
// standard reading; rights held by different rooks give different keys.
TEST(Chess960, KeysOfRights) {
  Init_zobrist();
  const auto key = [](const std::string& fen, bool chess960) {
    T_Bitboard b = Set_up(fen, chess960);
    Hash_key_from_scratch(b);
    return b;
  };
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    const T_Bitboard standard = key(fen, false), chess960 = key(fen, true);
    EXPECT_EQ(std::memcmp(&standard, &chess960, sizeof standard), 0) << fen;
  }
  const u64 a = key("4k3/8/8/8/8/8/8/RRK4R w A - 0 1", true).hash_key;
  const u64 b = key("4k3/8/8/8/8/8/8/RRK4R w B - 0 1", true).hash_key;
  const u64 none = key("4k3/8/8/8/8/8/8/RRK4R w - - 0 1", true).hash_key;
  EXPECT_NE(a, b);
  EXPECT_NE(a, none);
  EXPECT_NE(b, none);
}

// One move read from text: the placement, side and rights after it must be those of
// the expected FEN (a move not read leaves the record as it was, with a warning).
TEST(Chess960, CastlingMovesFromText) {
  const struct {
    const char* fen;
    const char* move;
    bool chess960;
    const char* after;  // "" when the move is refused
  } cases[] = {
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1a1", true, "rk5r/8/8/8/8/8/8/2KR3R b ha - 1 1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1h1", true, "rk5r/8/8/8/8/8/8/R4RK1 b ha - 1 1"},
      {"rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "b8a8", true, "2kr3r/8/8/8/8/8/8/RK5R w HA - 1 1"},
      {"r5kr/8/8/8/8/8/8/R5KR b HAha - 0 1", "g8h8", true, "r4rk1/8/8/8/8/8/8/R5KR w HA - 1 1"},
      {"4k3/8/8/8/8/8/8/2RK3R w CH - 0 1", "d1c1", true, "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
      {"4k3/8/8/8/8/8/8/R4KR1 w AG - 0 1", "f1g1", true, "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      // The standard form: castling with the king on e1 (e8) and the rook in the corner.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", true, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true, "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 1"},
      // ... and nowhere else: the rook on f1 castles as e1f1 only.
      {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", "e1g1", true, ""},
      {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", "e1f1", true, "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      // A rook leaving its castling square, or taken on it, ends that right alone, also
      // where standard rights sit beside Chess960 ones; another rook's move ends none (the
      // positions after the moves are python-chess's).
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1g4", true, "1r2k1r1/8/8/8/6R1/8/8/1R2K3 b Bgb - 1 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "b1b3", true, "1r2k1r1/8/8/8/8/1R6/8/4K1R1 b Ggb - 1 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "g8g5", true, "1r2k3/8/8/6r1/8/8/8/1R2K1R1 w GBb - 1 2"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "b8b6", true, "4k1r1/8/1r6/8/8/8/8/1R2K1R1 w GBg - 1 2"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1g8", true, "1r2k1R1/8/8/8/8/8/8/1R2K3 b Bb - 0 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "b8b1", true, "4k1r1/8/8/8/8/8/8/1r2K1R1 w Gg - 0 2"},
      {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "a1a5", true, "4k3/8/8/R7/8/8/8/1R2K3 b B - 1 1"},
      {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQgb - 0 1", "h1h5", true, "1r2k1r1/8/8/7R/8/8/8/R3K3 b Agb - 1 1"},
      {"r3k2r/8/8/8/8/8/8/1R2K2R w HBkq - 0 1", "h1h8", true, "r3k2R/8/8/8/8/8/8/1R2K3 b Ba - 0 1"},
      // Without the option the king taking its rook is no move.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", false, ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", false, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
  };
  for (const auto& c : cases) {
    T_Bitboard b = Set_up(c.fen, c.chess960);
    const T_Bitboard before = b;
    Output_capture out;
    Make_move_from_text(b, c.move, 4, c.chess960);
    const std::string what = std::string(c.fen) + " " + c.move;
    if (*c.after == '\0') {
      EXPECT_EQ(out.Text(), "WARNING ! moves error\n") << what;
      EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0) << what;
      continue;
    }
    EXPECT_EQ(out.Text(), "") << what;
    const T_Bitboard expected = Set_up(c.after, c.chess960);
    EXPECT_EQ(std::memcmp(b.white_name_from_coord, expected.white_name_from_coord, 64), 0) << what;
    EXPECT_EQ(std::memcmp(b.black_name_from_coord, expected.black_name_from_coord, 64), 0) << what;
    EXPECT_EQ(b.all_piece, expected.all_piece) << what;
    EXPECT_EQ(b.white_sums, expected.white_sums) << what;
    EXPECT_EQ(b.colour_move, expected.colour_move) << what;
    EXPECT_EQ(Shredder_rights(b), Shredder_rights(expected)) << what;
  }
}

}  // namespace
