// The tick count and the process times of Windows.
#include "board/sysclock.h"

#include <ctime>
#include <windows.h>

int64_t monotonic_ms()
{
    // The 64-bit tick count: the 32-bit one wraps after 49 days.
    return int64_t(GetTickCount64());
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
