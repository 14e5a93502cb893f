// The console layer's own part, the same on every platform: line reading through a
// buffer of our own, the held lines, the waiting count, unbuffered writes retried
// until every byte is out, number formatting and ending the process. The system calls
// are behind console/platform.h.
#include "console/console.h"

#include <cstdlib>
#include <cstring>

#include "console/platform.h"

int input_fd = 0;
int output_fd = 1;

void Console_start() { Platform_start(); }

namespace {

char pending[1 << 16];
std::size_t pending_begin = 0, pending_end = 0;
bool input_ended = false;   // the descriptor reported end of input
bool input_failed = false;  // a read failed: every later read fails too

// Held lines, each with its NUL, oldest first, in held[held_begin, held_end).
constexpr std::size_t held_size = held_room;
char held[held_size];
std::size_t held_begin = 0, held_end = 0;
char overflow_line[line_size];  // the line that did not fit, served after all held ones
bool overflow_used = false;

// Fills the empty buffer; false at end of input or on an error.
bool Refill() {
  if (input_ended) return false;
  const long got = Platform_read(input_fd, pending, sizeof pending);
  if (got > 0) {
    pending_begin = 0;
    pending_end = static_cast<std::size_t>(got);
    return true;
  }
  input_ended = true;
  return false;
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

bool Read_waiting_line(char* buffer) {
  if (input_failed) return false;
  while (std::memchr(pending + pending_begin, '\n', pending_end - pending_begin) == nullptr) {
    // The bytes left make the last line, or one too long for line_size: Read_line takes
    // either without another read.
    if (input_ended || pending_end - pending_begin >= static_cast<std::size_t>(line_size)) break;
    if (Platform_waiting(input_fd) == 0) return false;
    if (pending_begin > 0) {  // the start of the line moves to the front, room behind it
      std::memmove(pending, pending + pending_begin, pending_end - pending_begin);
      pending_end -= pending_begin;
      pending_begin = 0;
    }
    const long got = Platform_read(input_fd, pending + pending_end, sizeof pending - pending_end);
    if (got <= 0) {
      input_ended = true;
      break;
    }
    pending_end += static_cast<std::size_t>(got);
  }
  return Read_line(buffer);
}

std::uint32_t Input_available() {
  const std::size_t total = (pending_end - pending_begin) + Platform_waiting(input_fd);
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

bool Hold_line(const char* line) {
  if (overflow_used) return false;  // a line held now would be served before the overflow line
  const std::size_t length = std::strlen(line) + 1;
  if (held_end + length > held_size && held_begin > 0) {
    std::memmove(held, held + held_begin, held_end - held_begin);
    held_end -= held_begin;
    held_begin = 0;
  }
  if (held_end + length > held_size) {
    std::memcpy(overflow_line, line, length);
    overflow_used = true;
    return true;
  }
  std::memcpy(held + held_end, line, length);
  held_end += length;
  return true;
}

bool Input_ended() { return input_failed; }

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

void Input_close() {
  Input_reset();
  input_ended = true;
  input_failed = true;
}

void Strip_carriage_return(char* line) {
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
}

void (*output_hook)(const char* text, std::size_t length) = nullptr;

void Write_bytes(const char* text, std::size_t length) {
  if (output_hook) {
    output_hook(text, length);
    return;
  }
  while (length > 0) {
    const long written = Platform_write(output_fd, text, length);
    if (written < 0) return;  // a closed output is not our failure to report: the engine goes on
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void Write_text(const char* text) { Write_bytes(text, std::strlen(text)); }

void Write_unsigned(std::uint64_t value) {
  char digits[24];
  int n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Write_bytes(digits + n, sizeof digits - n);
}

void Write_signed(std::int64_t value) {
  if (value < 0) {
    char digits[24];
    int n = sizeof digits;
    std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(value);
    do {
      digits[--n] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    digits[--n] = '-';
    Write_bytes(digits + n, sizeof digits - n);
    return;
  }
  Write_unsigned(static_cast<std::uint64_t>(value));
}

void (*end_process_hook)(int code) = nullptr;

void End_process(int code) {
  if (end_process_hook) end_process_hook(code);
  std::exit(code);
}

bool Guarded_call(void (*work)(void* context), void* context) { return Platform_guarded_call(work, context); }
