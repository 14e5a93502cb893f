// The console's system calls on POSIX descriptors: read and write retried when a
// signal interrupts them, and the waiting count from FIONREAD, or poll where FIONREAD
// has nothing to count.
#include "console/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <setjmp.h>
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

namespace {

// The guarded call this thread is in, if any: where a fault inside it jumps back to.
thread_local sigjmp_buf* guard_point = nullptr;
struct sigaction fault_before[2];  // the actions for SIGSEGV and SIGBUS before ours

void On_fault(int signal, siginfo_t*, void*) {
  if (guard_point) siglongjmp(*guard_point, 1);
  // Not ours: the action before ours takes the fault again when the instruction reruns
  // (a sanitizer's report, or the default end of the process).
  sigaction(signal, &fault_before[signal == SIGSEGV ? 0 : 1], nullptr);
}

void Catch_faults() {
  struct sigaction action{};
  action.sa_sigaction = On_fault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &fault_before[0]);
  sigaction(SIGBUS, &action, &fault_before[1]);
}

}  // namespace

namespace {

// A damaged file can send a reader into endless recursion: the fault is then the
// stack's own end, and the handler needs a stack of its own to run on, one a thread,
// given back when the thread ends.
struct T_Signal_stack {
  void* memory = nullptr;
  ~T_Signal_stack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};

void Give_thread_signal_stack() {
  thread_local T_Signal_stack own;
  if (own.memory) return;
  stack_t stack{};
  stack.ss_size = 1 << 16;
  stack.ss_sp = own.memory = std::malloc(stack.ss_size);
  if (stack.ss_sp) sigaltstack(&stack, nullptr);
}

}  // namespace

bool Platform_guarded_call(void (*work)(void* context), void* context) {
  static std::once_flag installed;
  std::call_once(installed, Catch_faults);
  Give_thread_signal_stack();
  sigjmp_buf point;
  // sigsetjmp saves the signal mask, so the jump back also unblocks the signal.
  if (sigsetjmp(point, 1) != 0) {
    guard_point = nullptr;
    return false;
  }
  guard_point = &point;
  work(context);
  guard_point = nullptr;
  return true;
}
