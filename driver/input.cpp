// Line reading on a POSIX descriptor with a buffer of our own, and the non-blocking
// count of waiting input (our buffer plus FIONREAD, or poll where FIONREAD fails).
#include "driver/input.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "driver/driver.h"

int input_fd = 0;

namespace {

char pending[1 << 16];
std::size_t pending_begin = 0, pending_end = 0;
bool input_ended = false;   // the descriptor reported end of input
bool input_failed = false;  // a read failed: every later read fails too

// Held lines, each with its NUL, oldest first, in held[held_begin, held_end).
constexpr std::size_t held_size = 1 << 15;
char held[held_size];
std::size_t held_begin = 0, held_end = 0;
char overflow_line[line_size];  // the line that did not fit, served after all held ones
bool overflow_used = false;

// Fills the empty buffer; false at end of input or on an error.
bool Refill() {
  if (input_ended) return false;
  for (;;) {
    const ssize_t got = ::read(input_fd, pending, sizeof pending);
    if (got > 0) {
      pending_begin = 0;
      pending_end = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    input_ended = true;
    return false;
  }
}

}  // namespace

bool Read_line(char* buffer) {
  if (input_failed) return false;
  int n = 0;
  for (;;) {
    if (pending_begin == pending_end && !Refill()) {
      if (n == 0) {
        input_failed = true;
        return false;
      }
      buffer[n] = '\0';  // a last line without its line feed still counts
      return true;
    }
    const char c = pending[pending_begin++];
    if (c == '\n') {
      buffer[n] = '\0';
      return true;
    }
    if (n == line_size - 1) {
      buffer[n] = '\0';
      input_failed = true;
      return false;
    }
    buffer[n++] = c;
  }
}

std::uint32_t Input_available() {
  const std::size_t buffered = pending_end - pending_begin;
  int waiting = 0;
  if (::ioctl(input_fd, FIONREAD, &waiting) == 0) {
    const std::size_t total = buffered + static_cast<std::size_t>(waiting > 0 ? waiting : 0);
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
  }
  if (buffered > 0) return static_cast<std::uint32_t>(buffered);
  pollfd query{input_fd, POLLIN, 0};
  return (::poll(&query, 1, 0) > 0 && (query.revents & (POLLIN | POLLHUP | POLLERR))) ? 1 : 0;
}

void Hold_line(const char* line) {
  const std::size_t length = std::strlen(line) + 1;
  if (held_end + length > held_size && held_begin > 0) {
    std::memmove(held, held + held_begin, held_end - held_begin);
    held_end -= held_begin;
    held_begin = 0;
  }
  if (held_end + length > held_size) {
    std::memcpy(overflow_line, line, length);  // the poll reads nothing more while it is used
    overflow_used = true;
    return;
  }
  std::memcpy(held + held_end, line, length);
  held_end += length;
}

bool Holding_full() { return overflow_used; }

bool Next_line(char* buffer) {
  if (held_begin < held_end) {
    const std::size_t length = std::strlen(held + held_begin) + 1;
    std::memcpy(buffer, held + held_begin, length);
    held_begin += length;
    if (held_begin == held_end) held_begin = held_end = 0;
    return true;
  }
  if (overflow_used) {
    std::memcpy(buffer, overflow_line, std::strlen(overflow_line) + 1);
    overflow_used = false;
    return true;
  }
  return Read_line(buffer);
}

void Input_reset() {
  held_begin = held_end = 0;
  overflow_used = false;
  pending_begin = pending_end = 0;
  input_ended = false;
  input_failed = false;
}

void Strip_carriage_return(char* line) {
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
}
