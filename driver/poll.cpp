// The look the poll takes every 2048 nodes of the search: one waiting whole line is read
// and acted on or held for later (many once the input floods), then the limits of the
// running "go" are checked. A line not yet complete stays in the console's buffer: the
// search never waits on a read.
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "driver/poll.h"
#include "search/search.h"

T_Go_state go_state;
std::uint64_t lines_dropped = 0;

namespace {

char poll_line[line_size];

// A look reads one line: a session piped in at once then gets its answers at the same
// places of the output as one typed line by line. Once lines are being dropped the input
// is flooding, and a look reads this many lines at most, up to a "stop", so that a
// "stop" or "isready" behind the flood is reached in a few looks.
constexpr int lines_per_look_in_flood = 256;

// The whole line is the word, a final carriage return aside.
bool Line_is(const char* line, std::size_t length, const char* word) {
  if (length > 0 && line[length - 1] == '\r') --length;
  return length == std::strlen(word) && std::memcmp(line, word, length) == 0;
}

// Acts on a line read during a search; false when it had to be dropped.
bool Search_line(T_Search& s, const char* line) {
  const std::size_t length = std::strlen(line);
  if (Line_is(line, length, "quit")) {
    Threads_end();
    Hash_table_release();
    End_process(1);
  } else if (Line_is(line, length, "stop")) {
    Stop(s);
    go_state.pondering = false;
  } else if (Line_is(line, length, "isready")) {
    Write_text("readyok \n");  // the search goes on
    Write_text("\n");
  } else if (go_state.pondering && Line_is(line, length, "ponderhit")) {
    go_state.pondering = false;
    Start_budget(go_state, Clock_now_us());
  } else if (!Hold_line(line)) {  // held lines are served after the bestmove line
    ++lines_dropped;
    return false;
  }
  return true;
}

}  // namespace

void Start_budget(T_Go_state& state, std::int64_t now_us) {
  state.start_us = now_us;
  state.iteration_limit = state.budget.hard_time_limit;
  state.deadline_us = state.budget.hard_limit != -1 ? now_us + Movetime_allowance_us(state.budget.hard_limit)
                                                    : no_deadline;
}

void Poll_input_now(T_Search& s) {
  int lines_left = 1;
  while (lines_left > 0 && !Stopped(s) && !Input_ended() && Read_waiting_line(poll_line)) {
    --lines_left;
    if (!Search_line(s, poll_line)) lines_left = lines_per_look_in_flood;
  }
  const T_Go_state& state = go_state;
  if (state.stop_at_input_end && Input_ended()) Stop(s);
  if (state.node_limit != 0 && state.nodes_before + s.nodes + Helpers_nodes() >= state.node_limit) Stop(s);
  const std::int64_t now_us = Clock_now_us();  // one reading serves both limits
  end_clock = now_us / 1000;  // Clock_now() of the same reading
  if (state.iteration_limit > 0 && state.iteration_limit < Elapsed_time()) Stop(s);
  if (state.deadline_us != no_deadline && now_us >= state.deadline_us) Stop(s);
  s.poll_counter = 1;
}

// Lines are read whole, as the command loop reads them: nothing else is left to do.
void Wait_while_pondering() {
  while (go_state.pondering) {
    if (Input_ended() || !Read_line(poll_line)) break;
    Search_line(main_search, poll_line);
  }
  go_state.pondering = false;
}
