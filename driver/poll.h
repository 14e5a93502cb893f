// The driver's poll, private to driver/: the look the search takes every 2048 nodes
// through search_poll. It reads one waiting line ("quit", "stop", "isready";
// any other is held for the command loop, or dropped once the holding room is full)
// and checks the time limits, so a time stop takes effect well within a millisecond.
#pragma once
#include <cstdint>

#include "search/search.h"

// The moment, in microseconds of Clock_now_us(), at which the poll stops the search;
// no_deadline when none is set.
inline constexpr std::int64_t no_deadline = INT64_MAX;
extern std::int64_t poll_deadline;

// Set for a search that nothing but a line can end ("go infinite" without a time):
// once the input has ended, no "stop" can come, so the poll stops it itself.
extern bool stop_at_input_end;

// Lines the poll could not hold since the last report (the room was full).
extern std::uint64_t lines_dropped;

// A node limit for the whole "go" (0: none): the poll stops the search once the nodes
// of the finished iterations and the running one reach it.
extern u64 node_limit;
extern u64 nodes_before;  // nodes of the iterations finished in this "go"

// Set while a "go ponder" waits for its "ponderhit"; the poll calls Ponder_hit (the
// driver's: the budget starts now) when it comes, and a "stop" ends the pondering.
extern bool pondering;
void Ponder_hit();

void Poll_input_now(T_Search& s);

// After a pondering search ended by itself: reads lines, as the poll does, until
// "ponderhit", "stop" or the end of input, so that no bestmove comes before either.
void Wait_while_pondering();
