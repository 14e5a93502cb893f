// The values whose sums over the pieces the record keeps up to date through make and
// unmake: the phase value of each kind, and the knight and bishop placement tables.
#pragma once
#include <array>
#include <cstdint>

// Knights and bishops 400, rooks 600, queens 1200; pawns and kings count nothing.
inline constexpr std::int32_t phase_value[7] = {0, 0, 400, 400, 600, 1200, 0};

// By kind and square, rank 1 first, file a to h in each row; zero for every kind but
// knight and bishop. Both tables read the same on rank 1 as on rank 8, rank 2 as
// rank 7 and so on, so a black piece uses the entry of its own square.
inline constexpr signed char placement_value[7][64] = {
    {},
    {},
    {
        0, 0, 0,  0,  0,  0,  0, 0,  //
        0, 5, 5,  5,  5,  5,  5, 0,  //
        0, 5, 10, 0,  0,  10, 5, 0,  //
        0, 5, 10, 15, 15, 10, 5, 0,  //
        0, 5, 10, 15, 15, 10, 5, 0,  //
        0, 5, 10, 0,  0,  10, 5, 0,  //
        0, 5, 5,  5,  5,  5,  5, 0,  //
        0, 0, 0,  0,  0,  0,  0, 0,
    },
    {
        0,  0,  0,  0,  0,  0,  0,  0,   //
        10, 15, 10, 10, 10, 10, 15, 10,  //
        0,  10, 15, 0,  0,  15, 10, 0,   //
        0,  20, 20, 15, 15, 20, 20, 0,   //
        0,  20, 20, 15, 15, 20, 20, 0,   //
        0,  10, 15, 0,  0,  15, 10, 0,   //
        10, 15, 10, 10, 10, 10, 15, 10,  //
        0,  0,  0,  0,  0,  0,  0,  0,
    },
    {},
    {},
    {},
};

constexpr bool Reads_same_turned(const signed char* table) {
  for (int s = 0; s < 64; ++s)
    if (table[s] != table[(7 - s / 8) * 8 + s % 8]) return false;
  return true;
}
static_assert(Reads_same_turned(placement_value[2]) && Reads_same_turned(placement_value[3]));
static_assert(placement_value[2][27] == 15 && placement_value[2][19] == 0 && placement_value[3][9] == 15 &&
              placement_value[3][26] == 20 && placement_value[3][56] == 0);

// One colour's two sums in one word: the phase sum in the high 32 bits, the placement
// sum in the low 32. Every value is non-negative and the sums stay far below 2^31, so
// a single addition or subtraction per piece keeps both without carries between them.
using Piece_sums = std::array<std::array<std::uint64_t, 64>, 7>;
constexpr Piece_sums Packed_sums() {
  Piece_sums t{};
  for (int kind = 0; kind < 7; ++kind)
    for (int s = 0; s < 64; ++s)
      t[kind][s] = (std::uint64_t(phase_value[kind]) << 32) + std::uint64_t(placement_value[kind][s]);
  return t;
}
inline constexpr Piece_sums piece_sums = Packed_sums();
static_assert(piece_sums[2][27] == (std::uint64_t{400} << 32) + 15 && piece_sums[4][0] == std::uint64_t{600} << 32 &&
              piece_sums[5][63] == std::uint64_t{1200} << 32 && piece_sums[3][9] == (std::uint64_t{400} << 32) + 15 &&
              piece_sums[1][35] == 0 && piece_sums[6][4] == 0);

constexpr std::int32_t Phase_of(std::uint64_t sums) { return static_cast<std::int32_t>(sums >> 32); }
constexpr std::int32_t Placement_of(std::uint64_t sums) { return static_cast<std::int32_t>(sums & 0xFFFFFFFFu); }
