// poll() and read() on descriptors 0 and 1.
#include "frontend/inputcheck.h"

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

void input_wait()
{
    pollfd fd = {0, POLLIN, 0};
    poll(&fd, 1, -1);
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
