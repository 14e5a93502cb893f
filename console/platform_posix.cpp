// The console's system calls on POSIX descriptors: read and write retried when a
// signal interrupts them, and the waiting count from FIONREAD, or poll where FIONREAD
// has nothing to count.
#include "console/platform.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

void Platform_start() {
  std::signal(SIGPIPE, SIG_IGN);  // a closed output must not kill the engine mid-search
}

long Platform_read(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

long Platform_write(int fd, const char* text, std::size_t length) {
  for (;;) {
    const ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    return static_cast<long>(written);
  }
}

std::uint32_t Platform_waiting(int fd) {
  // FIONREAD counts waiting bytes but says 0 alike for "nothing yet" and for an input
  // whose writer has gone; poll tells the two apart (readable or hung up with nothing to
  // read means the next read finds the end).
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return static_cast<std::uint32_t>(waiting);
  pollfd query{fd, POLLIN, 0};
  return (::poll(&query, 1, 0) > 0 && (query.revents & (POLLIN | POLLHUP | POLLERR))) ? 1 : 0;
}
