// Reloading the same world keeps nothing per load: after the 50th load of the default world through
// LoadScene, on the OpenGL device with a frame drawn after every load, the heap holds exactly what
// it held after the first. The GL driver rasterises on the calling thread here, so that no frame
// still in flight on its own threads holds the previous scene's data when the heap is read.

#include "app/Application.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "timer/ScriptedCounter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
constexpr int kLoads = 50;

// The sanitizer's own count of the bytes the program holds: exact, since it replaces malloc for
// every library of the process. Elsewhere the C library's count of bytes in use, which also
// holds the chunks its per-thread caches keep, so it wanders by a few kilobytes.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kAllowedDrift = 0;
#else
constexpr std::size_t kAllowedDrift = 64 * 1024;
#endif

// The driver is configured before it loads and stays loaded for the whole process, so that the
// memory it keeps until exit is still told apart by library when the leak checker runs.
class SingleThreadedGLDriver : public testing::Environment
{
public:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "0", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            SDL_GL_LoadLibrary(nullptr);
    }
};
const testing::Environment* const driverEnvironment =
    testing::AddGlobalTestEnvironment(new SingleThreadedGLDriver);

TEST(SceneReloadMemory, FiftyLoadsOfTheDefaultWorldHoldWhatTheFirstHeld)
{
    SetMessageBoxRecording(true);
    ScriptedCounter counter;
    {
        Application application(counter);
        ASSERT_TRUE(application.Initialize());
        const auto draw = [&]
        {
            counter.now += 1;
            application.AdvanceFrame();
        };
        // The viewer draws the start file before anyone reloads it; the driver's first release of
        // textures a frame has used grows its own bookkeeping once.
        draw();
        const auto loadAndDraw = [&]
        {
            const bool loaded = application.LoadScene();
            draw();
            return loaded;
        };
        ASSERT_TRUE(loadAndDraw());
        const std::size_t objects = application.scene.GetObjects().size();
        const std::size_t textures = application.scene.GetTextureCount();
        ASSERT_GT(objects, 0u);
        ASSERT_GT(textures, 0u);
        const std::size_t afterFirst = HeapInUse();

        for (int load = 2; load <= kLoads; ++load)
            ASSERT_TRUE(loadAndDraw()) << "load " << load;
        const std::size_t afterLast = HeapInUse();

        EXPECT_EQ(application.scene.GetObjects().size(), objects);
        EXPECT_EQ(application.scene.GetTextureCount(), textures);
        const std::size_t grown = afterLast > afterFirst ? afterLast - afterFirst : 0;
        EXPECT_LE(grown, kAllowedDrift)
            << "after the first load " << afterFirst << " bytes, after the last " << afterLast;
        if (kAllowedDrift == 0)
        {
            EXPECT_EQ(afterLast, afterFirst);
        }
    }
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    SetMessageBoxRecording(false);
}
} // namespace
