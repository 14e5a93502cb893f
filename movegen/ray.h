// Nearest blocker along a ray: the lowest set bit for the rays whose squares grow
// away from the piece (up, right, up-right, up-left), the highest for the others.
#pragma once
#include <bit>

#include "position/position.h"

enum class Scan { low, high };

template <Scan scan>
inline int Nearest(u64 set) {
  if constexpr (scan == Scan::low)
    return std::countr_zero(set);
  else
    return 63 - std::countl_zero(set);
}

// Every square a rook (bishop) on the square could reach on an empty board.
namespace ray_detail {
constexpr tables_detail::Table Lines(const tables_detail::Table& a, const tables_detail::Table& b,
                                     const tables_detail::Table& c, const tables_detail::Table& d) {
  tables_detail::Table t{};
  for (int s = 0; s < 64; ++s) t[s] = a[s] | b[s] | c[s] | d[s];
  return t;
}
}  // namespace ray_detail
inline constexpr tables_detail::Table rook_lines = ray_detail::Lines(ray_up, ray_down, ray_left, ray_right);
inline constexpr tables_detail::Table bishop_lines =
    ray_detail::Lines(ray_up_right, ray_up_left, ray_down_left, ray_down_right);
static_assert(rook_lines[0] == 0x01010101010101FEULL && bishop_lines[0] == 0x8040201008040200ULL);
