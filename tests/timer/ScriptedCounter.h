#pragma once
// A frame counter whose clocks stand still until a test moves them, so the timer sees exact frame
// times. `step` moves the performance counter on every read, for the busy wait of a rate cap.

#include "timer/FrameCounter.h"

class ScriptedCounter final : public FrameCounter
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* value) const override
    {
        value->QuadPart = frequency;
        return hasFrequency;
    }
    BOOL QueryCounter(LARGE_INTEGER* value) const override
    {
        ++counterReads;
        value->QuadPart = now;
        now += step;
        return TRUE;
    }
    DWORD MillisecondClock() const override
    {
        ++clockReads;
        return milliseconds;
    }

    bool hasFrequency = true;
    LONGLONG frequency = 64;
    mutable LONGLONG now = 0;
    LONGLONG step = 0;
    DWORD milliseconds = 0;
    mutable int counterReads = 0;
    mutable int clockReads = 0;
};
