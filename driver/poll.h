// The driver's poll, private to driver/: the look the search takes every 2048 nodes
// through search_poll. It reads the waiting lines, up to a "stop" ("quit", "stop",
// "isready"; any other is held for the command loop, or dropped once the holding room
// is full) and checks the time limits, so a time stop takes effect well within a
// millisecond.
#pragma once
#include <cstdint>

// The moment, in microseconds of Clock_now_us(), at which the poll stops the search;
// no_deadline when none is set.
inline constexpr std::int64_t no_deadline = INT64_MAX;
extern std::int64_t poll_deadline;

// Set for a search that nothing but a line can end ("go infinite" without a time):
// once the input has ended, no "stop" can come, so the poll stops it itself.
extern bool stop_at_input_end;

// Lines the poll could not hold since the last report (the room was full).
extern std::uint64_t lines_dropped;

void Poll_input_now();
