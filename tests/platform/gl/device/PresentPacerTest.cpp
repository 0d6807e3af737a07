// The waits the pacer asks for, on a scripted clock: none for IMMEDIATE or a driver that waited
// for the display itself, the rest of the period for a driver that returned at once.

#include "platform/gl/device/PresentPacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Clock = PresentPacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// One frame: it spends `render` drawing, then `swap` in the swap; the pacer's answer is waited out.
struct Frame
{
    microseconds render;
    microseconds swap;
};

// Runs the frames from time 0 and returns the waits the pacer asked for.
std::vector<microseconds> RunFrames(PresentPacer& pacer, const std::vector<Frame>& frames)
{
    Clock::time_point now{};
    std::vector<microseconds> waits;
    for (const Frame& frame : frames)
    {
        now += frame.render;
        const Clock::time_point swapStart = now;
        now += frame.swap;
        const auto wait = std::chrono::duration_cast<microseconds>(pacer.AfterSwap(swapStart, now));
        waits.push_back(wait);
        now += wait;
    }
    return waits;
}

TEST(PresentPacerTest, ADriverThatDoesNotWaitIsHeldToThePeriod)
{
    PresentPacer pacer;
    pacer.SetPeriod(milliseconds(20), false);
    const std::vector<microseconds> waits =
        RunFrames(pacer, std::vector<Frame>(5, Frame{microseconds(2000), {}}));
    // The first frame starts the rhythm; each later one waits out what is left of its period.
    EXPECT_EQ(waits, (std::vector<microseconds>{microseconds(0), microseconds(18000), microseconds(18000),
                                                microseconds(18000), microseconds(18000)}));
}

TEST(PresentPacerTest, ALateFrameIsMadeUpAndAVeryLateOneStartsANewRhythm)
{
    PresentPacer pacer;
    pacer.SetPeriod(milliseconds(20), false);
    const std::vector<microseconds> waits = RunFrames(pacer, {{microseconds(1000), {}},
                                                              {microseconds(1000), {}},
                                                              {microseconds(25000), {}},
                                                              {microseconds(1000), {}},
                                                              {microseconds(70000), {}},
                                                              {microseconds(1000), {}}});
    // Frame 3 ran 5 ms over its period, so frame 4 waits 5 ms less; frame 5 ran two periods
    // over, so frame 6 counts its period from frame 5's end.
    EXPECT_EQ(waits, (std::vector<microseconds>{microseconds(0), microseconds(19000), microseconds(0),
                                                microseconds(14000), microseconds(0), microseconds(19000)}));
}

TEST(PresentPacerTest, NoWaitForImmediateOrADriverThatWaitedItself)
{
    PresentPacer immediate;
    immediate.SetPeriod(Clock::duration::zero(), false);
    for (microseconds wait : RunFrames(immediate, std::vector<Frame>(3, Frame{microseconds(100), {}})))
        EXPECT_EQ(wait, microseconds(0));

    // A swap that blocked most of the period was held by the display: its rhythm stands.
    PresentPacer vsynced;
    vsynced.SetPeriod(milliseconds(16), true);
    for (microseconds wait :
         RunFrames(vsynced, std::vector<Frame>(4, Frame{microseconds(2000), microseconds(14000)})))
        EXPECT_EQ(wait, microseconds(0));

    // Accepted but not honoured: a quick swap is paced like any other.
    PresentPacer ignored;
    ignored.SetPeriod(milliseconds(16), true);
    EXPECT_EQ(RunFrames(ignored, std::vector<Frame>(2, Frame{microseconds(2000), microseconds(100)}))[1],
              microseconds(13900));
}
} // namespace
