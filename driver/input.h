// The input layer: lines are read from the input descriptor through our own buffer,
// and the poll can ask, without blocking, how much input is waiting, counting the
// bytes already in that buffer as well as those the operating system holds.
#pragma once
#include <cstdint>

extern int input_fd;  // 0 for the engine; tools may point it elsewhere

// Reads one line into buffer (line_size bytes), without its line feed, NUL-terminated.
// Returns false once the input has failed: at end of input with nothing read, or on
// a line longer than line_size - 1 characters. The failure is lasting.
bool Read_line(char* buffer);

// 0 when nothing is waiting, else a positive count of waiting bytes (1 when the
// descriptor cannot be examined but may be readable).
std::uint32_t Input_available();

// Lines read during a search that the search does not act on are held, in order, for
// the command loop, which serves them after the search exactly as if they arrived then.
// The holding room takes a few tens of kilobytes of lines; a line that does not fit
// waits in an overflow slot, and until the command loop has taken it Holding_full()
// tells the poll to read no further, so no line is ever dropped. Hold_line is called
// only while Holding_full() is false.
void Hold_line(const char* line);
bool Holding_full();

// The next line for the command loop: the oldest held line, else one read from the
// input with the rules of Read_line.
bool Next_line(char* buffer);

// Forgets buffered input, held lines and a failure, for tools that reuse the layer.
void Input_reset();

// Removes one carriage return at the end of the line.
void Strip_carriage_return(char* line);
