// The console's only calls into the operating system, private to this folder. Each
// platform implements them in a file of its own (platform_posix.cpp), which the build
// picks; the rest of the console layer is the same everywhere.
#pragma once
#include <cstddef>
#include <cstdint>

// Whatever the process must do to its standard streams before the first line.
void Platform_start();

// One read of at most size bytes: more than 0 the bytes read, 0 at end of input, less
// than 0 on an error. An interrupted call is retried, not reported.
long Platform_read(int fd, char* buffer, std::size_t size);

// One write of at most length bytes: the number written, less than 0 on an error. An
// interrupted call is retried, not reported.
long Platform_write(int fd, const char* text, std::size_t length);

// Without blocking: what the operating system holds for the descriptor, in bytes or
// events; 1 when it cannot be counted but a read would not block (at the end of input
// among others), else 0. A positive count means one read takes some bytes, or finds the
// end, without blocking; not that a whole line is there (a pipe may hold part of one).
std::uint32_t Platform_waiting(int fd);

// Guarded_call (console.h): work(context), or false after a memory fault inside it.
bool Platform_guarded_call(void (*work)(void* context), void* context);
