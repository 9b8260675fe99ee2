// The signals the engine takes part in: the interrupt that makes the search
// look at its input, a broken output pipe, and every signal that would end
// the process while the book builder has temporary files to remove.
#pragma once

#include <cstdint>

// Writing to an interface that has gone must fail with an error, not end
// the process.
void ignore_broken_pipe();
// handler for the interrupt signal; it stays installed after it fires, and
// reads it interrupts are taken up again.
void catch_interrupt(void (*handler)(int));

// Every signal that would end the process and can be caught (interrupt,
// termination, hang-up, quit, the CPU-time limit, timers, the user signals,
// abort, the real-time signals; Ctrl-Break on Windows) goes to handler,
// except those the caller ignores (nohup) and faults another handler
// already watches (a sanitizer's); the file-size signal is ignored. Until
// restore_build_signals puts the previous handlers back.
void catch_build_signals(void (*handler)(int));
void restore_build_signals();
// The handler's way out: the signal's own default action, as if it had
// never been caught.
void end_by_signal(int signal_number);
// A file that outgrows the user's size limit fails to write (EFBIG) instead
// of ending the process.
void ignore_file_size_signal();

// The build signals held back while a file is created or renamed and noted,
// so that the handler never sees the one done without the other.
struct SignalHold {
    uint64_t saved[16]; // the signal mask before, as the system keeps it
};
SignalHold hold_build_signals();
void release_build_signals(const SignalHold& before);
