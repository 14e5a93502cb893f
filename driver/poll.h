// The driver's poll, private to driver/: the look the search takes every 2048 nodes
// through search_poll. It reads one waiting whole line ("quit", "stop", "isready",
// "ponderhit"; any other is held for the command loop, or dropped once the holding room
// is full) and checks the limits of the running "go", so a time stop takes effect well
// within a millisecond.
#pragma once
#include <cstdint>

#include "driver/driver.h"
#include "search/search.h"

// The moment, in microseconds of Clock_now_us(), at which the poll stops the search;
// no_deadline when none is set.
inline constexpr std::int64_t no_deadline = INT64_MAX;

// The limits of the running "go" and where it stands against them: what the poll checks,
// what the deepening loop checks between iterations, and what "ponderhit" changes.
struct T_Go_state {
  T_Budget budget{};
  // The moment the budget counts from (the "go", or the "ponderhit" of a pondering
  // search), and the poll's deadline from it: budget.hard_limit later, less the margin.
  std::int64_t start_us = 0;
  std::int64_t deadline_us = no_deadline;
  // The poll's limit on one iteration, seconds: budget.hard_time_limit once the budget
  // runs, negative (never) before.
  double iteration_limit = -50;
  // Set while a "go ponder" waits for its "ponderhit"; a "stop" ends the pondering too.
  bool pondering = false;
  // Set for a search that nothing but a line can end (one without time or node limit
  // that is endless, pondering or looks for a mate): once the input has ended no "stop"
  // can come, so the poll stops it itself.
  bool stop_at_input_end = false;
  // A node limit for the whole "go" (0: none), against the nodes of every thread: the
  // main thread's finished iterations, its running one and the helpers' counts.
  u64 node_limit = 0;
  u64 nodes_before = 0;  // the main thread's nodes of the iterations finished in this "go"
};
extern T_Go_state go_state;

// The budget runs from now: "go" without ponder, or the "ponderhit".
void Start_budget(T_Go_state& state, std::int64_t now_us);

// Lines the poll could not hold since the last report (the room was full).
extern std::uint64_t lines_dropped;

void Poll_input_now(T_Search& s);

// Once a pondering search has ended by itself (a depth, node or mate limit): reads lines,
// as the poll does, until "ponderhit", "stop" or the end of input, so that no bestmove
// comes before either.
void Wait_while_pondering();
