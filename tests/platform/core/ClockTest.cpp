// The millisecond clock seeds trees grown with seed 0, so it must count from system start (as
// the Windows clock does), not from process start, where every run would read nearly the same.

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(Clock, MillisecondClockCountsFromSystemStart)
{
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    const auto systemMilliseconds = static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    const DWORD clock = timeGetTime();
    EXPECT_LE(clock - systemMilliseconds, 1000u);
}
