#pragma once
// Where the frame timer reads time: the performance counter and the millisecond clock. The
// system counter reads the platform's clocks; tests hand the timer a counter of their own.

#include "platform/core/WinTypes.h"

class FrameCounter
{
public:
    virtual ~FrameCounter() = default;
    virtual BOOL QueryFrequency(LARGE_INTEGER* frequency) const = 0;
    virtual BOOL QueryCounter(LARGE_INTEGER* count) const = 0;
    virtual DWORD MillisecondClock() const = 0;
};

class SystemFrameCounter final : public FrameCounter
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* frequency) const override;
    BOOL QueryCounter(LARGE_INTEGER* count) const override;
    DWORD MillisecondClock() const override;

    // The one instance the application's timer uses.
    static const FrameCounter& Instance();
};
