#include "platform/gl/device/PresentPacer.h"

void PresentPacer::SetPeriod(Clock::duration newPeriod, bool mayWait)
{
    if (newPeriod != period)
        started = false;
    period = newPeriod;
    driverMayWait = mayWait;
}

PresentPacer::Clock::duration PresentPacer::AfterSwap(Clock::time_point swapStart, Clock::time_point now)
{
    if (period <= Clock::duration::zero())
        return Clock::duration::zero();
    // A swap that blocked for a quarter of the period or more was held by the display itself.
    const bool driverWaited = driverMayWait && now - swapStart >= period / 4;
    if (!started || driverWaited)
    {
        started = true;
        frameStart = now;
        return Clock::duration::zero();
    }
    const Clock::time_point next = frameStart + period;
    if (now >= next + period)
    {
        frameStart = now;
        return Clock::duration::zero();
    }
    frameStart = next;
    return next > now ? next - now : Clock::duration::zero();
}
