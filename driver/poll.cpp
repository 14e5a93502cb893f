// The look the poll takes every 2048 nodes of the search: one waiting line is read and
// acted on or held for later, then the time limits are checked.
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "driver/poll.h"
#include "search/search.h"

std::int64_t poll_deadline = no_deadline;

namespace {

char poll_line[line_size];

// The whole line is the word, a final carriage return aside.
bool Line_is(const char* line, std::size_t length, const char* word) {
  if (length > 0 && line[length - 1] == '\r') --length;
  return length == std::strlen(word) && std::memcmp(line, word, length) == 0;
}

}  // namespace

void Poll_input_now() {
  if (!Holding_full() && Input_available() != 0 && Read_line(poll_line)) {
    const std::size_t length = std::strlen(poll_line);
    if (Line_is(poll_line, length, "quit")) {
      Hash_table_release();
      End_process(1);
    } else if (Line_is(poll_line, length, "stop")) {
      stop_search = 1;
    } else if (Line_is(poll_line, length, "isready")) {
      Write_text("readyok \n");  // the search goes on
      Write_text("\n");
    } else {
      Hold_line(poll_line);  // the command loop serves it after the bestmove line
    }
  }
  const std::int64_t now_us = Clock_now_us();  // one reading serves both limits
  end_clock = now_us / 1000;  // Clock_now() of the same reading
  if (hard_time_limit > 0 && hard_time_limit < Elapsed_time()) stop_search = 1;
  if (poll_deadline != no_deadline && now_us >= poll_deadline) stop_search = 1;
  poll_counter = 1;
}
