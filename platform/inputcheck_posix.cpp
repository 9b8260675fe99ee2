// poll() and read() on descriptors 0 and 1.
#include "platform/inputcheck.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

void input_check_init() {}

InputState input_state()
{
    pollfd fd = {0, POLLIN, 0};
    const int ready = poll(&fd, 1, 0);
    if (ready <= 0)
        return INPUT_NOTHING; // nothing, or interrupted: the next poll will see it
    return fd.revents & POLLNVAL ? INPUT_CLOSED : INPUT_READABLE;
}

long input_read(char* buffer, size_t size)
{
    return long(read(0, buffer, size));
}

bool input_wait()
{
    pollfd fds[2] = {{0, POLLIN, 0}, {1, 0, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // read() tells what is wrong
        }
        if (fds[1].revents & (POLLERR | POLLHUP))
            return false;
        if (fds[1].revents & POLLNVAL)
            fds[1].fd = -1; // no output to watch: wait for input alone
        if (fds[0].revents != 0)
            return true;
    }
}

bool output_reader_gone()
{
    pollfd fd = {1, 0, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0;
}

void input_from_idle_pipe()
{
    int fds[2];
    if (pipe(fds) == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
    }
}

bool input_is_terminal()
{
    return isatty(0) != 0;
}
