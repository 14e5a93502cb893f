// Move_text: the squares, a promotion's letter, and castling in both forms (the king's
// destination, or in Chess960 mode the king taking its own rook); and the reverse,
// Move_index_from_text, which "position ... moves" and "searchmoves" both read with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/driver.h"
#include "movegen/movegen.h"
#include "position/position.h"

namespace {

TEST(MoveText, SquaresPromotionsAndCastling) {
  constexpr int a1 = 0, b1 = 1, a2 = 8, e1 = 4, e2 = 12, e4 = 28, e7 = 52, d8 = 59, e8 = 60;
  const struct {
    i32 move;
    const char* standard;
    const char* chess960;
  } cases[] = {
      {Move_word(kind_pawn, e4, e2, quiet, 0), "e2e4", "e2e4"},
      {Move_word(1, e8, e7, promotion_knight, 0), "e7e8n", "e7e8n"},
      {Move_word(1, a1, a2, promotion_knight + 1, 0), "a2a1b", "a2a1b"},
      {Move_word(1, d8, e7, capture_promotion_knight + 2, kind_rook), "e7d8r", "e7d8r"},
      {Move_word(1, e8, e7, promotion_queen, 0), "e7e8q", "e7e8q"},
      {Move_word(1, d8, e7, capture_promotion_queen, kind_knight), "e7d8q", "e7d8q"},
      {Castling_word(e1, castling_king_side, 1), "e1g1", "e1h1"},
      {Castling_word(e1, castling_queen_side, 1), "e1c1", "e1a1"},
      {Castling_word(e8, castling_queen_side, 1), "e8c8", "e8a8"},
      {Castling_word(b1, castling_queen_side, Castling_flag(1, 0, false)), "b1c1", "b1a1"},
      {Castling_word(b1, castling_king_side, Castling_flag(1, 2, true)), "b1g1", "b1c1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Move_text(c.move), c.standard);
    EXPECT_EQ(Move_text(c.move, true), c.chess960);
    char text[6] = "#####";
    const int length = Move_text(c.move, text, true);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.chess960))) << c.chess960;
    EXPECT_STREQ(text, c.chess960);
  }
}

// The text read in a position's move list, in either mode: the move found, written
// back in that mode ("" when none is).
TEST(MoveText, MoveFromText) {
  const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const char* const promotions = "1n5k/P7/8/8/8/8/8/K7 w - - 0 1";
  const char* const corners = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const struct {
    const char* fen;
    const char* text;
    bool chess960;
    const char* found;
  } cases[] = {
      {start, "e2e4", false, "e2e4"},
      {start, "e2e4", true, "e2e4"},
      {start, "e2e4q", false, "e2e4"},  // a 'q' after a move that is no promotion is passed over
      {start, "e2e4r", false, ""},
      {start, "e2e5", false, ""},
      {start, "e7e5", false, ""},
      {start, "E2E4", false, ""},
      {start, "e2", false, ""},
      {promotions, "a7a8", false, "a7a8q"},  // a promotion without a letter is the queen's
      {promotions, "a7a8q", false, "a7a8q"},
      {promotions, "a7a8r", false, "a7a8r"},
      {promotions, "a7a8b", true, "a7a8b"},
      {promotions, "a7a8n", false, "a7a8n"},
      {promotions, "a7b8n", false, "a7b8n"},
      {promotions, "a7b8", false, "a7b8q"},
      {promotions, "a7a8Q", false, ""},
      {promotions, "a7a8k", false, ""},
      // Castling: the king's destination in standard chess; in Chess960 mode the king
      // taking its rook, and the standard form with the king on e1 (e8) and the rook in
      // the corner.
      {corners, "e1g1", false, "e1g1"},
      {corners, "e1c1", false, "e1c1"},
      {corners, "e1h1", false, ""},
      {corners, "e1g1", true, "e1h1"},
      {corners, "e1h1", true, "e1h1"},
      {corners, "e1c1", true, "e1a1"},
      {corners, "e1a1", true, "e1a1"},
      {corners, "e1g1q", true, "e1h1"},
      {corners, "e1g1n", true, ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", true, "e8h8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true, "e8a8"},
      {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", "e1g1", true, ""},
      {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", "e1f1", true, "e1f1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1a1", true, "b1a1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1c1", true, "b1c1"},  // a king step
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1g1", true, ""},
  };
  for (const auto& c : cases) {
    T_Bitboard b{};
    Read_fen(b, (std::string("fen ") + c.fen).c_str(), c.chess960);
    T_List list;
    Generate_moves(list, b);
    const int index = Move_index_from_text(list, c.text, static_cast<int>(std::strlen(c.text)), c.chess960);
    const std::string found = index < 0 ? "" : Move_text(list.move[index], c.chess960);
    EXPECT_EQ(found, c.found) << c.fen << " " << c.text << (c.chess960 ? " (Chess960)" : "");
  }
}

}  // namespace
