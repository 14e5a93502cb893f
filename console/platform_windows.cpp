// The console's system calls on Windows. Reads and writes go to the descriptor's own
// handle with ReadFile and WriteFile, so the bytes pass exactly as on POSIX: no carriage
// return is added to a line feed and none is taken away. The waiting count asks a pipe
// with PeekNamedPipe and looks through an interactive console's queued events for a
// pressed Enter.
#include "console/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

HANDLE Handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The waiting count's view of its descriptor, set up at its first call (again only if a
// tool points the input elsewhere).
int waiting_fd = -1;
HANDLE waiting_handle = nullptr;
bool waiting_is_pipe = false;  // anything that is not a console: a pipe, or a file

}  // namespace

void Platform_start() {
  // The C runtime's own streams too, should anything ever write through them.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

// On a pipe ReadFile returns as soon as any bytes are there, up to the size asked: after
// a positive Platform_waiting it takes them without blocking, even part of a line (the
// console layer keeps that until the rest comes). A console in line mode returns a whole
// line, which Platform_waiting waited for.
long Platform_read(int fd, char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (ReadFile(Handle_of(fd), buffer, asked, &got, nullptr)) return static_cast<long>(got);
  // A pipe whose writer has gone is the end of input, as on POSIX.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

long Platform_write(int fd, const char* text, std::size_t length) {
  DWORD written = 0;
  const DWORD asked = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
  if (!WriteFile(Handle_of(fd), text, asked, &written, nullptr) || written == 0) return -1;
  return static_cast<long>(written);
}

namespace {

// A console counts as waiting only when a whole typed line is there: a pressed Enter
// among the queued events. Events that make no line (focus, menu, mouse, window size,
// key releases) are taken off the front of the queue, so they neither pile up nor make
// the poll start a read that would block until the user presses Enter.
constexpr DWORD console_look = 512;
INPUT_RECORD console_events[console_look];

bool Makes_text(const INPUT_RECORD& event) {
  return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown;
}

std::uint32_t Console_line_waiting(HANDLE handle) {
  for (;;) {
    DWORD seen = 0;
    if (!PeekConsoleInputW(handle, console_events, console_look, &seen) || seen == 0) return 0;
    DWORD idle = 0;  // events at the front that make no text
    while (idle < seen && !Makes_text(console_events[idle])) ++idle;
    if (idle > 0) {
      DWORD taken = 0;
      if (!ReadConsoleInputW(handle, console_events, idle, &taken) || taken == 0) return 0;
      continue;
    }
    for (DWORD i = 0; i < seen; ++i)
      if (Makes_text(console_events[i]) && console_events[i].Event.KeyEvent.uChar.UnicodeChar == L'\r')
        return seen;
    return 0;
  }
}

}  // namespace

std::uint32_t Platform_waiting(int fd) {
  if (fd != waiting_fd) {
    waiting_fd = fd;
    waiting_handle = fd == 0 ? GetStdHandle(STD_INPUT_HANDLE) : Handle_of(fd);
    DWORD mode = 0;
    waiting_is_pipe = !GetConsoleMode(waiting_handle, &mode);
    // Window-size and mouse events are not asked for; what was typed ahead stays queued
    // and is read as the lines it makes.
    if (!waiting_is_pipe)
      SetConsoleMode(waiting_handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  }
  if (waiting_is_pipe) {
    DWORD bytes = 0;
    // A pipe that cannot be examined (its writer gone, or not a pipe at all) counts as
    // input waiting: the read then finds the end of input or the bytes.
    if (!PeekNamedPipe(waiting_handle, nullptr, 0, nullptr, &bytes, nullptr)) return 1;
    return bytes;
  }
  return Console_line_waiting(waiting_handle);
}

// No library that maps files runs in the Windows build: the work runs unguarded.
bool Platform_guarded_call(void (*work)(void* context), void* context) {
  work(context);
  return true;
}
