// A running frame of the application's own code allocates nothing. This test binary replaces the
// global operator new with one that counts while a frame runs; the recording device keeps its
// call log in storage the warm-up frames have already grown.

#include "ApplicationFixture.h"
#include "platform/win/Input.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* memory = std::aligned_alloc(align, rounded ? rounded : align))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

namespace
{
using FrameAllocationTest = RecordingApplicationTest;

// Allocations made by one frame of the application, `ticks` clock ticks after the last.
long CountFrameAllocations(Application& application, RecordingDevice& device, ScriptedCounter& counter,
                           LONGLONG ticks)
{
    device.ClearCalls();
    counter.now += ticks;
    allocations = 0;
    counting = true;
    application.AdvanceFrame();
    counting = false;
    return allocations.load();
}

TEST_F(FrameAllocationTest, CountsAnAllocationMadeWhileCounting)
{
    allocations = 0;
    counting = true;
    delete new int(1);
    counting = false;
    EXPECT_EQ(allocations.load(), 1);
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
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0) << "frame " << frame;
    EXPECT_EQ(application->lastFrameRate, 65u);
    EXPECT_EQ(device->CountCalls("Present"), 1u);

    // Frames of a lost device only ask whether it may be reset.
    ASSERT_EQ(ScheduleDeviceLoss(device, 10), S_OK);
    for (int frame = 0; frame < 6; ++frame)
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0) << "lost frame " << frame;
    ASSERT_TRUE(application->deviceLost);

    // A minimised window's frames only tick the timer.
    ShowWindow(application->window, SW_MINIMIZE);
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_EQ(CountFrameAllocations(*application, *device, counter, 1), 0) << "minimised frame " << frame;
}
} // namespace
