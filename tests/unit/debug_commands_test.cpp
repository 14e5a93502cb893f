// The "d" command after "position": its FEN (move counts, en passant, castling in both
// modes), which read back gives the key it shows, and the squares of the pieces giving
// check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/driver.h"
#include "output_capture.h"

namespace {

std::string Hex(u64 key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(key));
  return text;
}

// The line of the output that starts with the label, without it.
std::string After(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (line.compare(0, label.size(), label) == 0) return line.substr(label.size());
  return "(no line " + label + ")";
}

TEST(DisplayCommand, FenKeyAndCheckers) {
  Init_zobrist();
  const struct {
    const char* position;
    bool chess960;
    const char* fen;
    const char* checkers;
  } cases[] = {
      // A double step that gives check and can be taken en passant; the move number goes
      // up after black's move.
      {"position fen 4k3/3p4/8/4P3/4K3/8/8/8 b - - 0 1 moves d7d5", false, "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 2", " d5"},
      {"position startpos moves e2e4", false, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", ""},
      {"position startpos moves e2e4 c7c5 g1f3 b8c6 f1b5 g8f6 e1g1", false,
       "r1bqkb1r/pp1ppppp/2n2n2/1Bp5/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4", ""},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 57 80 moves e1e2 e8e7 e2e3", false, "8/4k3/8/8/8/4K3/8/8 b - - 60 81",
       ""},
      // Shredder letters in standard chess are written as KQkq.
      {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 3 7", false,
       "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 3 7", ""},
      // Chess960: the rights as the rooks' files, castling read as the king taking its rook.
      {"position fen qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", true,
       "qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", ""},
      {"position fen qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9 moves g1h1 e8f8", true,
       "qnbn1rkr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1RRK1 w h - 3 10", ""},
      {"position fen 1r2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1", true, "1r2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1", ""},
      // Checks by every kind, a pawn's from the rank next to the king's on either side.
      {"position fen 4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", false, "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", " d2"},
      {"position fen 8/8/8/3p4/4K3/8/8/4k3 w - - 0 1", false, "8/8/8/3p4/4K3/8/8/4k3 w - - 0 1", " d5"},
      {"position fen 8/8/8/3k4/4P3/8/8/4K3 b - - 0 1", false, "8/8/8/3k4/4P3/8/8/4K3 b - - 0 1", " e4"},
      {"position fen 4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", false, "4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", " f3"},
      {"position fen 4k3/8/8/8/1b6/8/8/r3K3 w - - 0 1", false, "4k3/8/8/8/1b6/8/8/r3K3 w - - 0 1", " a1 b4"},
      {"position fen 4k3/3P4/8/8/8/8/8/4Q1K1 b - - 0 1", false, "4k3/3P4/8/8/8/8/8/4Q1K1 b - - 0 1", " e1 d7"},
      {"position fen 8/8/8/8/8/8/5k2/6K1 w - - 0 1", false, "8/8/8/8/8/8/5k2/6K1 w - - 0 1", " f2"},
      {"position fen 4k3/4q3/8/8/8/8/4P3/4K3 w - - 0 1", false, "4k3/4q3/8/8/8/8/4P3/4K3 w - - 0 1", ""},
  };
  const bool saved_option = chess960_option;
  for (const auto& c : cases) {
    chess960_option = c.chess960;
    T_Bitboard b{};
    std::strcpy(command_line, c.position);
    Command_position(b);
    Output_capture out;
    Command_display(b);
    const std::vector<std::string> lines = out.Lines();
    EXPECT_EQ(After(lines, "Fen: "), c.fen) << c.position;
    EXPECT_EQ(After(lines, "Checkers:"), c.checkers) << c.position;
    // The key shown is the record's, and that of the FEN shown read back.
    T_Bitboard again{};
    Read_fen(again, (std::string("fen ") + c.fen).c_str(), c.chess960);
    Hash_key_from_scratch(again);
    Hash_key_from_scratch(b);
    EXPECT_EQ(After(lines, "Key: "), Hex(b.hash_key)) << c.position;
    EXPECT_EQ(again.hash_key, b.hash_key) << c.position;
  }
  chess960_option = saved_option;
}

}  // namespace
