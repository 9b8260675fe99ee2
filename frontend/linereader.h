// The byte-level line reader of standard input: one buffered reader of file
// descriptor 0 shared by the main loop's blocking read, the position editor
// and the polls the search makes while it thinks.
//
// Nothing else may read standard input (no fgets/getchar/std::cin on stdin):
// bytes taken by the C library's buffer would be invisible to the polls.
//
// Lines are handed out without their '\n'; any '\r' or other trailing
// control characters are left for the caller's trimming. A line longer than
// POLL_LINE_SIZE - 1 bytes is read whole and dropped with a message, never
// split into two commands. A last line without '\n' before the end of input
// still counts as a line. A UTF-8 byte-order mark at the very start of the
// input is dropped.
#pragma once

// Size of poll_line, terminator included: the longest command line.
constexpr int POLL_LINE_SIZE = 1 << 17;

// Ignores SIGPIPE so that a closed interface pipe shows up as end of input
// rather than killing the process. Idempotent; the other input functions call
// it on first use as well, but start-up should call it early.
void input_init();

// Whether a write to standard output has failed: the interface reading it has
// gone, which ends the program as the end of input does.
int output_lost();

// Set when an overlong line that began with "position" was dropped: the
// interface's position is not known until the next "position" command.
extern int position_line_dropped;
// Set when the line last handed out held a NUL byte: a command sees its
// text only up to that byte, so one that must not act on part of its line
// ("position") refuses it.
extern int line_held_nul;

// Blocking read of one line into buffer (at most size - 1 bytes plus the
// terminator). Returns the line's length, or -1 at end of input (or an
// unrecoverable read error). Overlong lines are skipped with a message and
// the next line is returned instead. For the main loop and the editor.
int input_read_line(char* buffer, int size);

// Takes the input from the size bytes at bytes instead of descriptor 0, from
// a fresh start, until they are used up (end of input); the block must stay
// valid until then. For tests and fuzzing; the program never calls it.
void input_use_memory(const char* bytes, int size);

// Non-blocking: 1 when a whole line (or end of input) is waiting, else 0.
// Costs at most one poll() and one read() when no line is buffered.
int input_line_waiting();

// What input_take_line gives besides a line's length.
enum : int { LINE_NONE = -2, LINE_END_OF_INPUT = -1 };

// Non-blocking: takes the next whole buffered line into out (cut to size - 1
// bytes), without its '\n'. Returns its length, LINE_NONE when no whole line
// is buffered yet, or LINE_END_OF_INPUT when input has ended and nothing is left.
int input_take_line(char* out, int size);

// 1 once end of input has been seen and every buffered line handed out.
int input_at_end();
