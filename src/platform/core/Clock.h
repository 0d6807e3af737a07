#pragma once
// The Windows timing services: the performance counter and the multimedia millisecond clock.

#include "platform/core/WinTypes.h"

// Ticks per second of the performance counter (a monotonic nanosecond clock). Always succeeds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The performance counter's current value.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds since the system started, wrapping at 2^32 (about every 49.7 days). Trees grown
// with seed 0 take this value, so it must differ from run to run.
DWORD timeGetTime();
