// The look the poll takes every 2048 nodes of the search: the waiting lines are read and
// acted on or held for later, up to a stop, then the time limits are checked.
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "driver/poll.h"
#include "search/search.h"

std::int64_t poll_deadline = no_deadline;
bool stop_at_input_end = false;
std::uint64_t lines_dropped = 0;

namespace {

char poll_line[line_size];

// A look reads the waiting lines, this many at most, so that a "stop" or "isready"
// behind a flood is reached in a few looks (one line a look would take thousands of
// looks to fill the holding room with short lines before any could be dropped).
constexpr int lines_per_look = 256;

// The whole line is the word, a final carriage return aside.
bool Line_is(const char* line, std::size_t length, const char* word) {
  if (length > 0 && line[length - 1] == '\r') --length;
  return length == std::strlen(word) && std::memcmp(line, word, length) == 0;
}

}  // namespace

void Poll_input_now() {
  int lines_left = lines_per_look;
  while (lines_left > 0 && !Input_ended() && Input_available() != 0 && Read_line(poll_line)) {
    --lines_left;
    const std::size_t length = std::strlen(poll_line);
    if (Line_is(poll_line, length, "quit")) {
      Hash_table_release();
      End_process(1);
    } else if (Line_is(poll_line, length, "stop")) {
      stop_search = 1;
      break;  // the lines behind it are the command loop's
    } else if (Line_is(poll_line, length, "isready")) {
      Write_text("readyok \n");  // the search goes on
      Write_text("\n");
    } else if (!Hold_line(poll_line)) {  // held lines are served after the bestmove line
      ++lines_dropped;
    }
  }
  if (stop_at_input_end && Input_ended()) stop_search = 1;
  const std::int64_t now_us = Clock_now_us();  // one reading serves both limits
  end_clock = now_us / 1000;  // Clock_now() of the same reading
  if (hard_time_limit > 0 && hard_time_limit < Elapsed_time()) stop_search = 1;
  if (poll_deadline != no_deadline && now_us >= poll_deadline) stop_search = 1;
  poll_counter = 1;
}
