// Attack sets of the sliding pieces from small occupancy-indexed tables: the six
// inner squares of a line (its two end squares never block anything beyond them)
// are gathered into a 6-bit index by a shift or a multiplication, and one table
// entry gives the line's attacked squares, each blocker included. No branch, no loop.
#pragma once
#include <array>
#include <cstdint>

#include "position/position.h"

namespace slider_detail {

// Squares (as files 0 to 7) a slider on file f reaches along a line of eight with
// the given occupancy of the six inner squares (bit i for file i + 1).
constexpr std::uint8_t Line_reach(int f, int inner) {
  const int occupied = inner << 1;
  std::uint8_t reach = 0;
  for (int g = f + 1; g < 8; ++g) {
    reach |= static_cast<std::uint8_t>(1 << g);
    if (occupied & (1 << g)) break;
  }
  for (int g = f - 1; g >= 0; --g) {
    reach |= static_cast<std::uint8_t>(1 << g);
    if (occupied & (1 << g)) break;
  }
  return reach;
}

using Line_table = std::array<std::array<std::uint8_t, 64>, 8>;
constexpr Line_table Line_reaches() {
  Line_table t{};
  for (int f = 0; f < 8; ++f)
    for (int inner = 0; inner < 64; ++inner) t[f][inner] = Line_reach(f, inner);
  return t;
}

constexpr u64 file_a = 0x0101010101010101ULL;
// Spreads the eight bits of a byte down the a-file, bit i to rank i.
constexpr u64 Spread_down_file_a(std::uint8_t byte) {
  u64 set = 0;
  for (int i = 0; i < 8; ++i)
    if (byte & (1 << i)) set |= u64{1} << (8 * i);
  return set;
}
using File_table = std::array<std::array<u64, 64>, 8>;
constexpr File_table File_reaches(const Line_table& line) {
  File_table t{};
  for (int r = 0; r < 8; ++r)
    for (int inner = 0; inner < 64; ++inner) t[r][inner] = Spread_down_file_a(line[r][inner]);
  return t;
}

// The whole diagonal (a1-h8 direction) and anti-diagonal (a8-h1 direction) through
// each square, the square itself included.
constexpr tables_detail::Table Diagonal(int df) {
  tables_detail::Table t{};
  for (int s = 0; s < 64; ++s) {
    t[s] = u64{1} << s;
    for (int sign = -1; sign <= 1; sign += 2)
      for (int f = s % 8 + sign * df, r = s / 8 + sign; tables_detail::On_board(f, r); f += sign * df, r += sign)
        t[s] |= u64{1} << (r * 8 + f);
  }
  return t;
}

inline constexpr Line_table line_reach = Line_reaches();
inline constexpr File_table file_reach = File_reaches(line_reach);
inline constexpr tables_detail::Table diagonal = Diagonal(1);
inline constexpr tables_detail::Table anti_diagonal = Diagonal(-1);

// Ranks 1 to 6 of the a-file, gathered into the top six bits: rank i's bit (8 i)
// lands on bit 57 + i, and no two partial products meet, so nothing carries.
constexpr u64 file_gather = (u64{1} << 50) | (u64{1} << 43) | (u64{1} << 36) | (u64{1} << 29) | (u64{1} << 22) |
                            (u64{1} << 15);

// A line with at most one square per file, collected into the top byte by file (no two
// partial products meet); its inner files 1 to 6 give the index. A diagonal's reach is
// then spread to every rank and cut back to the diagonal, which holds no square on the
// slider's own file but the slider's.
constexpr int Files_of_line(u64 line_occupancy) { return static_cast<int>((line_occupancy * file_a) >> 57) & 63; }

}  // namespace slider_detail

constexpr u64 Rank_attacks(int s, u64 occupied) {
  const int rank = s / 8, inner = static_cast<int>(occupied >> (8 * rank + 1)) & 63;
  return u64{slider_detail::line_reach[s % 8][inner]} << (8 * rank);
}
constexpr u64 File_attacks(int s, u64 occupied) {
  const int file = s % 8;
  const int inner = static_cast<int>((((occupied >> file) & slider_detail::file_a) * slider_detail::file_gather) >> 58);
  return slider_detail::file_reach[s / 8][inner] << file;
}
constexpr u64 Diagonal_attacks(int s, u64 occupied) {
  const u64 line = slider_detail::diagonal[s];
  const int inner = slider_detail::Files_of_line(occupied & line);
  return (u64{slider_detail::line_reach[s % 8][inner]} * slider_detail::file_a) & line;
}
constexpr u64 Anti_diagonal_attacks(int s, u64 occupied) {
  const u64 line = slider_detail::anti_diagonal[s];
  const int inner = slider_detail::Files_of_line(occupied & line);
  return (u64{slider_detail::line_reach[s % 8][inner]} * slider_detail::file_a) & line;
}
constexpr u64 Rook_attacks(int s, u64 occupied) { return Rank_attacks(s, occupied) | File_attacks(s, occupied); }
constexpr u64 Bishop_attacks(int s, u64 occupied) {
  return Diagonal_attacks(s, occupied) | Anti_diagonal_attacks(s, occupied);
}

// Spot checks against the rays: an empty board, and blockers on d4 and f6 seen
// from b2 (bishop) and from d1 (rook, blocker d4 and g1).
static_assert(Rook_attacks(0, 0) == (ray_up[0] | ray_right[0]));
static_assert(Bishop_attacks(27, 0) == (ray_up_right[27] | ray_up_left[27] | ray_down_left[27] | ray_down_right[27]));
static_assert(Bishop_attacks(9, (u64{1} << 27) | (u64{1} << 45)) == 0x0000000008050005ULL);
static_assert(Rook_attacks(3, (u64{1} << 27) | (u64{1} << 6)) == 0x0000000008080877ULL);
static_assert(Rook_attacks(63, ~u64{0}) == ((u64{1} << 62) | (u64{1} << 55)));
