// The tick count and the process times of Windows.
#include "platform/sysclock.h"

#include <ctime>
#include <windows.h>

int64_t monotonic_us()
{
    // The performance counter: the tick count moves in steps of 10-16 ms,
    // too coarse for the clocks of bullet games.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = int64_t(now.QuadPart);
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

int64_t monotonic_ms()
{
    return monotonic_us() / 1000;
}

int process_cpu_cs()
{
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        const uint64_t k = (uint64_t(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime;
        const uint64_t u = (uint64_t(user.dwHighDateTime) << 32) | user.dwLowDateTime;
        return int((k + u) / 100000); // 100-nanosecond units
    }
    return int(int64_t(clock()) * 100 / CLOCKS_PER_SEC);
}
