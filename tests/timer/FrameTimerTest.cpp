// The frame timer on scripted clocks. Frequencies of 64 and 1024 ticks per second make every frame
// time and every sum below exact in float, so the expected values are worked out by hand.

#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class FrameTimerTest : public testing::Test
{
protected:
    // One tick `ticks` counter ticks after the previous one.
    void TickAfter(FrameTimer& timer, LONGLONG ticks)
    {
        counter.now += ticks;
        timer.Tick(0.0f);
    }

    ScriptedCounter counter;
};

TEST_F(FrameTimerTest, FirstTickMeasuresTheTimeSinceConstruction)
{
    struct Case
    {
        LONGLONG ticks; // at 64 per second
        float elapsed;
        DWORD rate;
    };
    // Two seconds: no sample, but the rate window closes at once with one frame. Exactly one
    // second: no sample (the difference from the average 0 is not below one second) and the
    // window stays open (it needs more than one second). Just under a second: a sample.
    const Case cases[] = {{128, 0.0f, 1}, {64, 0.0f, 0}, {63, 0.984375f, 0}};
    for (const Case& test : cases)
    {
        counter.now = 1000;
        FrameTimer timer(counter);
        TickAfter(timer, test.ticks);
        EXPECT_EQ(timer.GetElapsedTime(), test.elapsed) << test.ticks;
        EXPECT_EQ(timer.GetFrameRate(), test.rate) << test.ticks;
    }
}

TEST_F(FrameTimerTest, FrameOfASecondOverTheAverageStaysOutOfTheAverage)
{
    FrameTimer timer(counter);
    for (int frame = 0; frame < 10; ++frame)
        TickAfter(timer, 4); // 0.0625 s
    EXPECT_EQ(timer.GetElapsedTime(), 0.0625f);
    EXPECT_EQ(timer.GetFrameRate(), 0u);

    // 1.0625 s lies exactly one second over the average: left out of it, but counted in the
    // window, which then holds 0.625 + 1.0625 s and closes with the 11 frames in it.
    TickAfter(timer, 68);
    EXPECT_EQ(timer.GetElapsedTime(), 0.0625f);
    EXPECT_EQ(timer.GetFrameRate(), 11u);

    // 1.046875 s is 0.984375 s over the average and goes in: (10 × 0.0625 + 1.046875) / 11.
    TickAfter(timer, 67);
    EXPECT_FLOAT_EQ(timer.GetElapsedTime(), 1.671875f / 11.0f);
    EXPECT_EQ(timer.GetFrameRate(), 1u);
}

TEST_F(FrameTimerTest, AveragesTheFiftyNewestSamples)
{
    counter.frequency = 1024;
    FrameTimer timer(counter);
    // Frame i lasts i / 1024 s. The rate window closes after frame 45, the first whose running
    // sum 1 + … + n = n (n + 1) / 2 passes 1024 (1035); the next would close at frame 64.
    for (LONGLONG frame = 1; frame <= 60; ++frame)
    {
        TickAfter(timer, frame);
        if (frame == 44)
        {
            EXPECT_EQ(timer.GetFrameRate(), 0u);
        }
        if (frame == 45)
        {
            EXPECT_EQ(timer.GetFrameRate(), 45u);
        }
        if (frame == 50) // (1 + … + 50) / 50 / 1024 = 25.5 / 1024
        {
            EXPECT_EQ(timer.GetElapsedTime(), 25.5f / 1024.0f);
        }
    }
    // Frames 11 … 60: (11 + 60) × 25 / 50 / 1024 = 35.5 / 1024.
    EXPECT_EQ(timer.GetElapsedTime(), 35.5f / 1024.0f);
    EXPECT_EQ(timer.GetFrameRate(), 45u);
}

TEST_F(FrameTimerTest, RateCountsTheFramesOfAWindowJustOverOneSecond)
{
    FrameTimer timer(counter);
    char text[FrameTimer::kRateTextSize] = "untouched";
    // 64 frames of 1/64 s make exactly one second, which does not close the window.
    for (int frame = 0; frame < 64; ++frame)
        TickAfter(timer, 1);
    EXPECT_EQ(timer.GetFrameRate(text), 0u);
    EXPECT_STREQ(text, "0 FPS");
    TickAfter(timer, 1);
    EXPECT_EQ(timer.GetFrameRate(text), 65u);
    EXPECT_STREQ(text, "65 FPS");
    EXPECT_EQ(timer.GetFrameRate(), 65u);

    // The next window starts empty: at 1/32 s it closes after 33 frames.
    for (int frame = 0; frame < 32; ++frame)
        TickAfter(timer, 2);
    EXPECT_EQ(timer.GetFrameRate(), 65u);
    TickAfter(timer, 2);
    EXPECT_EQ(timer.GetFrameRate(text), 33u);
    EXPECT_STREQ(text, "33 FPS");
}

TEST_F(FrameTimerTest, WithoutAPerformanceCounterUsesTheMillisecondClock)
{
    struct Case
    {
        bool hasFrequency;
        LONGLONG frequency;
    };
    // No counter at all, and a counter that claims to run at zero ticks per second.
    const Case cases[] = {{false, 1'000'000}, {true, 0}};
    for (const Case& test : cases)
    {
        ScriptedCounter clock;
        clock.hasFrequency = test.hasFrequency;
        clock.frequency = test.frequency;
        clock.milliseconds = 1000;
        FrameTimer timer(clock);
        clock.milliseconds = 1016;
        timer.Tick(0.0f);
        EXPECT_FLOAT_EQ(timer.GetElapsedTime(), 0.016f);
        clock.milliseconds = 1033;
        timer.Tick(0.0f);
        EXPECT_FLOAT_EQ(timer.GetElapsedTime(), 0.0165f);
        // A frame shorter than a millisecond has length 0, and that is a sample too.
        timer.Tick(0.0f);
        EXPECT_FLOAT_EQ(timer.GetElapsedTime(), 0.011f);
        EXPECT_EQ(clock.counterReads, 0);
        EXPECT_EQ(clock.clockReads, 4);
    }
}

TEST_F(FrameTimerTest, RateCapBusyWaitsForTheMinimumFrameTime)
{
    struct Case
    {
        float lockRate;
        int reads;
        float elapsed;
    };
    // The counter moves one tick (1/64 s) per read. A cap of 10 per second needs 0.1 s: the
    // seventh read gives 7/64 = 0.109375 s, the first at or over it. No cap reads once.
    const Case cases[] = {{10.0f, 7, 0.109375f}, {0.0f, 1, 0.015625f}, {-5.0f, 1, 0.015625f}};
    for (const Case& test : cases)
    {
        ScriptedCounter moving;
        moving.step = 1;
        FrameTimer timer(moving);
        const int readsBefore = moving.counterReads;
        timer.Tick(test.lockRate);
        EXPECT_EQ(moving.counterReads - readsBefore, test.reads) << test.lockRate;
        EXPECT_EQ(timer.GetElapsedTime(), test.elapsed) << test.lockRate;
    }
}
} // namespace
