/*
 * Turns clock readings into a smoothed frame time and a frame rate. The constructor picks the
 * clock and takes the first reading. Each tick measures from the previous reading, feeds the
 * sample and rate windows, then recomputes the average that the next tick filters against.
 */
#include "timer/FrameTimer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

FrameTimer::FrameTimer(const FrameCounter& counter) : counter(counter)
{
    LARGE_INTEGER value{};
    const BOOL available = counter.QueryFrequency(&value);
    frequency = value.QuadPart;
    // A counter that claims a frequency of zero (or less) would make every frame endless; it is
    // treated as missing.
    usePerformanceCounter = available && frequency > 0;
    // The fallback clock counts milliseconds, hence 0.001 seconds per tick.
    secondsPerTick = usePerformanceCounter ? 1.0f / static_cast<float>(frequency) : 0.001f;
    lastCount = ReadCounter();
}

FrameTimer::~FrameTimer() = default;

void FrameTimer::Tick(float lockRate)
{
    currentCount = ReadCounter();
    float delta = static_cast<float>(currentCount - lastCount) * secondsPerTick;
    if (lockRate > 0.0f)
    {
        const float minimum = 1.0f / lockRate;
        while (delta < minimum)
        {
            currentCount = ReadCounter();
            delta = static_cast<float>(currentCount - lastCount) * secondsPerTick;
        }
    }
    lastCount = currentCount;

    // Against an average of 0.02, a delta of 1.5 is not sampled, yet it still counts towards the
    // rate below.
    if (std::fabs(delta - elapsedTime) < 1.0f)
        RecordSample(delta);

    framesCounted += 1;
    timeCounted += delta;
    if (timeCounted > 1.0f)
    {
        // The count is not divided by the window's length: 61 frames over 1.01 seconds report 61.
        frameRate = framesCounted;
        framesCounted = 0;
        timeCounted = 0.0f;
    }

    elapsedTime = 0.0f;
    if (frameTimeCount > 0)
    {
        float sum = 0.0f;
        for (DWORD i = 0; i < frameTimeCount; ++i)
            sum += frameTimes[i];
        elapsedTime = sum / static_cast<float>(frameTimeCount);
    }
}

DWORD FrameTimer::GetFrameRate(char* text) const
{
    if (text)
        std::snprintf(text, kRateTextSize, "%u FPS", static_cast<unsigned>(frameRate));
    return frameRate;
}

LONGLONG FrameTimer::ReadCounter() const
{
    if (usePerformanceCounter)
    {
        LARGE_INTEGER value{};
        counter.QueryCounter(&value);
        return value.QuadPart;
    }
    return static_cast<LONGLONG>(counter.MillisecondClock());
}

void FrameTimer::RecordSample(float delta)
{
    // Newest first; the ranges overlap, so memcpy would not do. A full window drops its oldest
    // sample.
    std::memmove(&frameTimes[1], &frameTimes[0], (kSampleCount - 1) * sizeof(float));
    frameTimes[0] = delta;
    if (frameTimeCount < kSampleCount)
        frameTimeCount += 1;
}
