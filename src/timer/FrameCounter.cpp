/*
 * Forwards each clock query to the Windows performance counter or the multimedia timer, keeping no
 * state of its own.
 */
#include "timer/FrameCounter.h"

#include "platform/core/Clock.h"

BOOL SystemFrameCounter::QueryFrequency(LARGE_INTEGER* frequency) const
{
    return QueryPerformanceFrequency(frequency);
}

BOOL SystemFrameCounter::QueryCounter(LARGE_INTEGER* count) const
{
    return QueryPerformanceCounter(count);
}

DWORD SystemFrameCounter::MillisecondClock() const
{
    return timeGetTime();
}

const FrameCounter& SystemFrameCounter::Instance()
{
    // Constructed on the first call, then shared.
    static const SystemFrameCounter counter;
    return counter;
}
