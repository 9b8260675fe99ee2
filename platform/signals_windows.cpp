// The C runtime's signals: Ctrl-C arrives as SIGINT and Ctrl-Break as
// SIGBREAK, each on a thread of the console's own; abort raises SIGABRT.
// There is no broken-pipe signal (the write fails) and no file-size signal,
// and signals cannot be held: the build's handler may run between a file's
// creation and its note.
#include "platform/signals.h"

#include <csignal>

namespace {

const int BUILD_SIGNALS[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT};
constexpr int BUILD_SIGNAL_COUNT = int(sizeof BUILD_SIGNALS / sizeof BUILD_SIGNALS[0]);
void (*signals_before[BUILD_SIGNAL_COUNT])(int);

void (*interrupt_handler)(int) = nullptr;

// The runtime puts the default action back before calling a handler.
void reinstall_interrupt(int signal_number)
{
    ::signal(SIGINT, reinstall_interrupt);
    interrupt_handler(signal_number);
}

} // namespace

void ignore_broken_pipe() {}

void catch_interrupt(void (*handler)(int))
{
    interrupt_handler = handler;
    ::signal(SIGINT, reinstall_interrupt);
}

void catch_build_signals(void (*handler)(int))
{
    for (int i = 0; i < BUILD_SIGNAL_COUNT; i++) {
        signals_before[i] = ::signal(BUILD_SIGNALS[i], handler);
        if (signals_before[i] == SIG_IGN)
            ::signal(BUILD_SIGNALS[i], SIG_IGN);
    }
}

void restore_build_signals()
{
    for (int i = 0; i < BUILD_SIGNAL_COUNT; i++)
        ::signal(BUILD_SIGNALS[i], signals_before[i]);
}

void end_by_signal(int signal_number)
{
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void ignore_file_size_signal() {}

SignalHold hold_build_signals()
{
    return SignalHold{};
}

void release_build_signals(const SignalHold&) {}
