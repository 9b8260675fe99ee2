// sigaction and the process's signal mask.
#include "board/signals.h"

#include <csignal>
#include <cstring>

namespace {

// The signals that would end a build; their former actions are saved in the same order in
// signals_before.
const int BUILD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int BUILD_SIGNAL_COUNT = int(sizeof BUILD_SIGNALS / sizeof BUILD_SIGNALS[0]);
struct sigaction signals_before[BUILD_SIGNAL_COUNT];
struct sigaction file_size_before;

// SignalHold::saved is opaque storage that must be large enough to carry the mask through memcpy.
static_assert(sizeof(sigset_t) <= sizeof(SignalHold::saved), "SignalHold keeps a sigset_t");

void set_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action;
    // Flags and mask are cleared, so no further signals are blocked while the handler runs. The
    // result of sigaction is not checked.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

} // namespace

void ignore_broken_pipe()
{
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the
    // process.
    set_handler(SIGPIPE, SIG_IGN, 0);
}

void catch_interrupt(void (*handler)(int))
{
    set_handler(SIGINT, handler, SA_RESTART); // no SA_RESETHAND: it stays installed
}

void catch_build_signals(void (*handler)(int))
{
    for (int i = 0; i < BUILD_SIGNAL_COUNT; i++) {
        // The former action is saved before anything is replaced. A signal that was already
        // ignored keeps being ignored, but its saved action is still restored later.
        sigaction(BUILD_SIGNALS[i], nullptr, &signals_before[i]);
        if (signals_before[i].sa_handler != SIG_IGN)
            set_handler(BUILD_SIGNALS[i], handler, 0);
    }
    // A write beyond the file-size limit then fails with EFBIG and takes the
    // path of a full disk, which cleans up, instead of the signal ending the
    // build half-way.
    sigaction(SIGXFSZ, nullptr, &file_size_before);
    ignore_file_size_signal();
}

void restore_build_signals()
{
    // This restores what catch_build_signals saved, so it must come after that call.
    for (int i = 0; i < BUILD_SIGNAL_COUNT; i++)
        sigaction(BUILD_SIGNALS[i], &signals_before[i], nullptr);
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
    for (int signal_number : BUILD_SIGNALS)
        sigaddset(&held, signal_number);
    // The previous mask is kept in `before` and copied into the hold; releasing puts back that
    // exact mask with SIG_SETMASK.
    sigprocmask(SIG_BLOCK, &held, &before);
    SignalHold hold = {};
    std::memcpy(hold.saved, &before, sizeof before);
    return hold;
}

void release_build_signals(const SignalHold& before)
{
    sigset_t mask;
    std::memcpy(&mask, before.saved, sizeof mask);
    // Signals that arrived while blocked are delivered once this mask unblocks them.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}
