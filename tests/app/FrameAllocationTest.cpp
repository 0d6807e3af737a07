// A running frame of the application's own code allocates nothing. This test binary replaces the
// global allocation functions with ones that count while a frame runs; the recording device keeps
// its call log in storage the warm-up frames have already grown.

#include "ApplicationFixture.h"
#include "platform/win/Input.h"
#include "support/AllocationCounter.h"

namespace
{
using FrameAllocationTest = RecordingApplicationTest;

// Allocations made by one frame of the application, `ticks` clock ticks after the last.
std::size_t CountFrameAllocations(Application& application, RecordingDevice& device, ScriptedCounter& counter,
                                  LONGLONG ticks)
{
    device.ClearCalls();
    counter.now += ticks;
    const AllocationCounter allocations;
    application.AdvanceFrame();
    return allocations.Count();
}

TEST_F(FrameAllocationTest, CountsAnAllocationMadeWhileCounting)
{
    const AllocationCounter allocations;
    // Through a volatile pointer: an optimising compiler may drop a new whose result goes unused.
    int* volatile made = new int(1);
    delete made;
    EXPECT_EQ(allocations.Count(), 1u);
}

TEST_F(FrameAllocationTest, RunningFramesAllocateNothing)
{
    Start();
    // Holding the forward key takes input through the navigator's movement path.
    BYTE keys[256] = {};
    keys[VK_UP] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    Frames(3);

    // 130 frames at 1/64 s close two rate windows: the first writes the title, the second not.
    for (int frame = 0; frame < 130; ++frame)
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0u) << "frame " << frame;
    EXPECT_EQ(application->lastFrameRate, 65u);
    EXPECT_EQ(device->CountCalls("Present"), 1u);

    // Frames of a lost device only ask whether it may be reset.
    ASSERT_EQ(ScheduleDeviceLoss(device, 10), S_OK);
    for (int frame = 0; frame < 6; ++frame)
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0u) << "lost frame " << frame;
    ASSERT_TRUE(application->deviceLost);

    // A minimised window's frames only tick the timer.
    ShowWindow(application->window, SW_MINIMIZE);
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0u)
            << "minimised frame " << frame;
}
} // namespace
