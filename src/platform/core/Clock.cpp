/*
 * Serves the Windows timing calls from one monotonic clock, so counter and milliseconds share an
 * epoch.
 */
#include "platform/core/Clock.h"

#include <chrono>

namespace
{
// The monotonic clock counts from system start, as the Windows clocks do.
using Clock = std::chrono::steady_clock;
} // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // One tick per nanosecond; must match the cast in QueryPerformanceCounter.
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    return TRUE;
}

DWORD timeGetTime()
{
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    // Keeps the low 32 bits, so unsigned differences survive one wrap.
    return static_cast<DWORD>(sinceStart.count());
}
