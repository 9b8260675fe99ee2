// Standard output as a stream of our own over descriptor 1: a write that
// finds the pipe full waits for room instead of failing, so that an
// interface which made its end non-blocking and pauses reading loses no
// line. Only a reader that has gone (EPIPE, or poll's error or hang-up) or a
// file that cannot grow (ENOSPC, EFBIG) fails the write.
#include "platform/outputstream.h"
#include "platform/signals.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Waits until descriptor 1 takes bytes again; false when its reader has gone.
bool wait_for_room()
{
    pollfd fd = {1, POLLOUT, 0};
    for (;;) {
        const int ready = poll(&fd, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
        if (fd.revents & POLLOUT)
            return true;
    }
}

ssize_t write_waiting(void*, const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(1, bytes + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_room()) {
                errno = EPIPE;
                return -1;
            }
        } else {
            return -1; // the stream keeps its error: output_lost sees it
        }
    }
    return ssize_t(size);
}

} // namespace

void open_output_stream()
{
    // A write beyond the user's file-size limit fails with EFBIG, as one on a
    // full disk fails, instead of the signal ending the process mid-line.
    ignore_file_size_signal();
    cookie_io_functions_t calls = {nullptr, write_waiting, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", calls);
    if (stream == nullptr)
        return; // the C library's own stream stays
    std::fflush(stdout);
    setvbuf(stream, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = stream;
}
