// The system's two clocks, as the platform gives them; board/clock.cpp
// turns them into the engine's centiseconds.
#pragma once

#include <cstdint>

// Microseconds and milliseconds of a clock that never goes back, from an
// arbitrary origin.
int64_t monotonic_us();
int64_t monotonic_ms();
// Centiseconds of processor time the process has used (kernel and user).
int process_cpu_cs();
