// The input poll the search runs at each leaf entry: every 1025 entries it looks for a
// waiting line ("quit", "stop", "isready"; any other is held for the command loop) and
// checks the time limits, so a time stop takes effect well within a millisecond.
#pragma once
#include <cstdint>

extern std::uint16_t poll_counter;
inline constexpr std::uint16_t poll_interval = 1024;

// The moment, in microseconds of Clock_now_us(), at which the poll stops the search;
// no_deadline when none is set.
inline constexpr std::int64_t no_deadline = INT64_MAX;
extern std::int64_t poll_deadline;

void Poll_input_now();  // the look itself, out of the hot path

inline void Poll_input() {
  if (poll_counter > poll_interval)
    Poll_input_now();
  else
    ++poll_counter;
}
