// Standard input and output as the platform gives them to the line reader
// (frontend/linereader.cpp): whether bytes are waiting, without blocking, and
// one raw read. A pipe and a terminal (a console) are both served; the check
// costs one system call.
#pragma once

#include <cstddef>

enum InputState : int {
    INPUT_NOTHING = 0,  // no byte waiting yet
    INPUT_READABLE = 1, // a read returns at once: bytes, or the end of input
    INPUT_CLOSED = 2,   // no standard input at all
};

// Finds out once what standard input is, before anything is read; a
// console drops what was typed before the engine was ready for it.
void input_check_init();
// Whether standard input has something to read now.
InputState input_state();
// Like read() on standard input: bytes read, 0 at the end of input, or -1
// with errno set (EINTR, EAGAIN, or a failure that ends input).
long input_read(char* buffer, size_t size);
// Blocks until standard input is readable: true, or false when the reader
// of standard output leaves first, so that an idle engine whose output has
// gone ends as a busy one does.
bool input_wait();
// Whether the reader of standard output has gone (a pipe without reader
// reports an error, a socket or terminal a hang-up).
bool output_reader_gone();
// Standard input replaced by a pipe whose writer stays open: it never has
// anything to read and never ends (the benchmarks' searches poll it).
void input_from_idle_pipe();
// Whether standard input is a terminal (a console) where a user types.
bool input_is_terminal();
