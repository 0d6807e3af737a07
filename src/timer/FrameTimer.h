#pragma once
// Frame time and frame rate. The elapsed time is the average of up to 50 recent frame times,
// leaving out frames that differ from the running average by a second or more (a stall while a
// modal loop runs); the frame rate counts the frames of the last window of just over a second.

#include "timer/FrameCounter.h"

class FrameTimer
{
public:
    static constexpr unsigned kSampleCount = 50;
    // Room for the longest rate text, "4294967295 FPS", and its terminator.
    static constexpr unsigned kRateTextSize = 16;

    explicit FrameTimer(const FrameCounter& counter = SystemFrameCounter::Instance());
    virtual ~FrameTimer();

    // Once per frame. `lockRate` > 0 busy-waits until at least 1 / `lockRate` seconds have passed
    // since the previous tick; 0 or less never waits.
    void Tick(float lockRate);
    // The frames of the last completed window; with a buffer, also writes the rate as text
    // ("60 FPS"). The buffer must hold at least kRateTextSize characters.
    DWORD GetFrameRate(char* text = nullptr) const;
    // Average frame time in seconds; 0 until a sample is recorded.
    float GetElapsedTime() const { return elapsedTime; }

private:
    LONGLONG ReadCounter() const;
    void RecordSample(float delta);

    bool usePerformanceCounter = false;
    float secondsPerTick = 0.001f;
    float elapsedTime = 0.0f;
    LONGLONG currentCount = 0;
    LONGLONG lastCount = 0;
    LONGLONG frequency = 0;
    float frameTimes[kSampleCount] = {};
    DWORD frameTimeCount = 0;
    DWORD frameRate = 0;
    DWORD framesCounted = 0;
    float timeCounted = 0.0f;
    const FrameCounter& counter;
};
