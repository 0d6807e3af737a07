#pragma once
// The Windows timing services: the performance counter and the multimedia millisecond clock.

#include "platform/core/WinTypes.h"

// Ticks per second of the performance counter (a monotonic nanosecond clock). Always succeeds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The performance counter's current value.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds since the process started, wrapping at 2^32.
DWORD timeGetTime();
