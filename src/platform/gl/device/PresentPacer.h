#pragma once
// Holds presents to a display's rhythm where the GL driver does not: llvmpipe on Xvfb or the
// offscreen driver returns from a swap at once whatever swap interval it accepted, so a viewer that
// asked for the vertical refresh would spin a processor. The pacer is told how long each swap took
// and answers how long to wait before the next frame; a driver that really waited (its swap took a
// good part of the period) keeps its own rhythm and no wait is added.

#include <chrono>

class PresentPacer
{
public:
    using Clock = std::chrono::steady_clock;

    // `period` between presents (zero: present at once, never wait); `driverMayWait` when the
    // driver accepted the swap interval, so that a long swap shows it waited for the display.
    void SetPeriod(Clock::duration period, bool driverMayWait);
    // After a swap that began at `swapStart` and returned at `now`: how long to wait before the
    // next frame may start. Frame starts follow each other by one period, so a frame that ran
    // late is made up by the next; one more than a period late starts a new rhythm.
    Clock::duration AfterSwap(Clock::time_point swapStart, Clock::time_point now);

private:
    Clock::duration period{};
    bool driverMayWait = false;
    bool started = false;
    Clock::time_point frameStart{}; // when the frame now running was allowed to start
};
