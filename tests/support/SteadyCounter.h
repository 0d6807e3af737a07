#pragma once
// A frame counter that moves on by a sixtieth of a second at every read, so every tick of a frame
// timer records a sample of 1/60 s and the 50-frame average runs over all of them.

#include "timer/FrameCounter.h"

class SteadyCounter final : public FrameCounter
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* value) const override
    {
        value->QuadPart = 6000;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* value) const override
    {
        now += 100;
        value->QuadPart = now;
        return TRUE;
    }
    // Only read without a performance counter, which this clock always has; kept in step anyway.
    DWORD MillisecondClock() const override { return DWORD(now / 6); }

private:
    mutable LONGLONG now = 0;
};
