// The console layer, below everything else: unbuffered writes to the output, lines
// read from the input through a buffer of our own, the lines held during a search,
// the count of waiting input, and ending the process. It knows nothing of chess.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int line_size = 65534;  // a line holds at most line_size - 1 characters

extern int input_fd;   // 0 for the engine; tools may point it elsewhere
extern int output_fd;  // 1 for the engine; tools may point it elsewhere

// What the engine's process needs of its standard streams before the first line;
// once, at start-up.
void Console_start();

// ---- Output ----
// Every piece goes straight to the output descriptor with one write call and no
// user-space buffer, so a controller sees each line as soon as it is complete.
void Write_bytes(const char* text, std::size_t length);
void Write_text(const char* text);
void Write_signed(std::int64_t value);
void Write_unsigned(std::uint64_t value);

// A tool may take the output itself (the bench reads back what its searches wrote);
// while the hook is set, nothing goes to the output descriptor.
extern void (*output_hook)(const char* text, std::size_t length);

// Ends the process with the exit code ("quit", the fatal table messages). A tool may
// set a hook that leaves by other means; the hook must not return.
extern void (*end_process_hook)(int code);
[[noreturn]] void End_process(int code);

// ---- Input ----
// Reads one line into buffer (line_size bytes), without its line feed, NUL-terminated.
// Returns false once the input has failed: at end of input with nothing read, or on
// a line longer than line_size - 1 characters. The failure is lasting.
bool Read_line(char* buffer);

// The same for a search's poll, which must never wait on a read: a line only when all of
// it is there (its line feed read, or the input ended after it). Bytes of a line not yet
// complete stay in our buffer for the next call; false when no whole line is waiting,
// and as Read_line once the input has failed (Input_ended then tells).
bool Read_waiting_line(char* buffer);

// 0 when nothing is waiting, else a positive count of waiting bytes: those already in
// our buffer and those the operating system holds (1 when the descriptor cannot be
// examined but may be readable).
std::uint32_t Input_available();

// Lines read during a search that the search does not act on are held, in order, for
// the command loop, which serves them after the search exactly as if they arrived then.
// The holding room takes held_room bytes of lines (each with its NUL); the first line
// that does not fit waits in an overflow slot of its own, served after all the others.
// While that slot is taken, every further line is dropped, so the order is kept:
// Hold_line then returns false. The memory is bounded by held_room plus one line, however much input arrives.
inline constexpr std::size_t held_room = 1 << 15;
bool Hold_line(const char* line);

// True once the input can give no further line: its end was read, or a read failed.
bool Input_ended();

// The next line for the command loop: the oldest held line, else one read from the
// input with the rules of Read_line.
bool Next_line(char* buffer);

// Forgets buffered input, held lines and a failure, for tools that reuse the layer.
void Input_reset();

// Ends the input without touching the descriptor: from now on no line comes and nothing
// is read, so a search's poll never reads (the bench, which takes no input). Input_reset
// opens it again.
void Input_close();

// Removes one carriage return at the end of the line.
void Strip_carriage_return(char* line);

// ---- Guarded reads ----
// Runs work(context) and returns true; false when it touched memory it may not
// (a segmentation fault or a bus error on a mapped file's missing pages), in which case
// work was abandoned where it stood: its own frames are not unwound, so it must hold no
// lock or resource of ours that it would release itself. For library code that reads
// files we cannot fully check in advance (a damaged tablebase). Calls may come from any
// thread; a fault outside a guarded call ends the process as it would without this.
bool Guarded_call(void (*work)(void* context), void* context);
