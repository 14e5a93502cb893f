// The console's system calls on Windows. Reads and writes go to the descriptor's own
// handle with ReadFile and WriteFile, so the bytes pass exactly as on POSIX: no carriage
// return is added to a line feed and none is taken away. The waiting count asks a pipe
// with PeekNamedPipe and an interactive console with GetNumberOfConsoleInputEvents.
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

std::uint32_t Platform_waiting(int fd) {
  if (fd != waiting_fd) {
    waiting_fd = fd;
    waiting_handle = fd == 0 ? GetStdHandle(STD_INPUT_HANDLE) : Handle_of(fd);
    DWORD mode = 0;
    waiting_is_pipe = !GetConsoleMode(waiting_handle, &mode);
    if (!waiting_is_pipe) {
      // Window-size and mouse events would count as input that never makes a line;
      // whatever was queued before the first look is thrown away.
      SetConsoleMode(waiting_handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
      FlushConsoleInputBuffer(waiting_handle);
    }
  }
  if (waiting_is_pipe) {
    DWORD bytes = 0;
    // A pipe that cannot be examined (its writer gone, or not a pipe at all) counts as
    // input waiting: the read then finds the end of input or the bytes.
    if (!PeekNamedPipe(waiting_handle, nullptr, 0, nullptr, &bytes, nullptr)) return 1;
    return bytes;
  }
  DWORD events = 0;
  if (!GetNumberOfConsoleInputEvents(waiting_handle, &events)) return 0;
  return events > 1 ? events : 0;  // a single event (a key released, say) makes no line
}
