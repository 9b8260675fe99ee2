// The monotonic clock and the process's CPU clock of POSIX.
#include "platform/sysclock.h"

#include <ctime>

int64_t monotonic_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonic_ms()
{
    return monotonic_us() / 1000;
}

int process_cpu_cs()
{
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0)
        return int(int64_t(ts.tv_sec) * 100 + ts.tv_nsec / 10000000);
    return int(int64_t(clock()) * 100 / CLOCKS_PER_SEC);
}
