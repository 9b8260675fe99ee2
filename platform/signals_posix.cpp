// sigaction and the process's signal mask.
#include "platform/signals.h"

#include <csignal>
#include <cstring>

namespace {

// Every signal whose default action ends the process and that a handler can
// catch: sent by a user or a supervisor (kill, timeout), by a resource
// limit (SIGXCPU) or a timer, or raised by the process itself (abort). The
// real-time signals are added when the build starts; SIGKILL and SIGSTOP
// cannot be caught, and SIGXFSZ is ignored instead (see catch_build_signals).
const int FATAL_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGABRT,   SIGSYS,  SIGTRAP, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,
#ifdef __linux__
    SIGIO,     SIGPWR,  SIGSTKFLT,
#endif
};
// Signals the process's own faults raise: a handler put there before us
// (a sanitizer's, which reports the fault) is left in place.
const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

constexpr int BUILD_SIGNAL_LIMIT = 96;
int build_signals[BUILD_SIGNAL_LIMIT];
// How many of build_signals hold a handler to put back.
struct BuildSignalCount {
    int build_signal_count = 0;
};
BuildSignalCount build_signal_state;
struct sigaction signals_before[BUILD_SIGNAL_LIMIT];
struct sigaction file_size_before;

static_assert(sizeof(sigset_t) <= sizeof(SignalHold::saved), "SignalHold keeps a sigset_t");

void list_build_signals()
{
    build_signal_state.build_signal_count = 0;
    for (int signal_number : FATAL_SIGNALS)
        build_signals[build_signal_state.build_signal_count++] = signal_number;
    for (int n = SIGRTMIN;
         n <= SIGRTMAX && build_signal_state.build_signal_count < BUILD_SIGNAL_LIMIT; n++)
        build_signals[build_signal_state.build_signal_count++] = n;
}

bool is_fault_signal(int signal_number)
{
    for (int fault : FAULT_SIGNALS)
        if (fault == signal_number)
            return true;
    return false;
}

void set_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

} // namespace

void ignore_broken_pipe()
{
    set_handler(SIGPIPE, SIG_IGN, 0);
}

void catch_interrupt(void (*handler)(int))
{
    set_handler(SIGINT, handler, SA_RESTART); // no SA_RESETHAND: it stays installed
}

void catch_build_signals(void (*handler)(int))
{
    list_build_signals();
    for (int i = 0; i < build_signal_state.build_signal_count; i++) {
        const int signal_number = build_signals[i];
        sigaction(signal_number, nullptr, &signals_before[i]);
        // An ignored signal (nohup, an ignored SIGPIPE) stays ignored.
        void (*before)(int) = signals_before[i].sa_handler;
        if (before != SIG_IGN && (before == SIG_DFL || !is_fault_signal(signal_number)))
            set_handler(signal_number, handler, 0);
    }
    // A write beyond the file-size limit then fails with EFBIG and takes the
    // path of a full disk, which cleans up, instead of the signal ending the
    // build half-way.
    sigaction(SIGXFSZ, nullptr, &file_size_before);
    ignore_file_size_signal();
}

void restore_build_signals()
{
    for (int i = 0; i < build_signal_state.build_signal_count; i++)
        sigaction(build_signals[i], &signals_before[i], nullptr);
    build_signal_state = BuildSignalCount{};
    sigaction(SIGXFSZ, &file_size_before, nullptr);
}

void end_by_signal(int signal_number)
{
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void ignore_file_size_signal()
{
    set_handler(SIGXFSZ, SIG_IGN, 0);
}

SignalHold hold_build_signals()
{
    sigset_t held, before;
    sigemptyset(&held);
    for (int i = 0; i < build_signal_state.build_signal_count; i++)
        if (!is_fault_signal(build_signals[i]))
            sigaddset(&held, build_signals[i]);
    sigprocmask(SIG_BLOCK, &held, &before);
    SignalHold hold = {};
    std::memcpy(hold.saved, &before, sizeof before);
    return hold;
}

void release_build_signals(const SignalHold& before)
{
    sigset_t mask;
    std::memcpy(&mask, before.saved, sizeof mask);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}
