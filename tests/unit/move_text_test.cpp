// Move_text: the squares, a promotion's letter, and castling in both forms (the king's
// destination, or in Chess960 mode the king taking its own rook).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
