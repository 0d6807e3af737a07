// Full screen under a window manager, as a person's desktop has one: openbox on a virtual X server
// of the test's own. Shift+Return must make the window cover the display and the next one bring it
// back as it was, read back from the X server itself rather than from what SDL or the window layer
// believe. Skipped, with the reason, where Xvfb or openbox cannot be started; every wait is bounded.

#include "ManagedDisplay.h"
#include "app/Application.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "support/SyntheticInput.h"
#include "timer/ScriptedCounter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace
{
constexpr int kDisplayWidth = 1280;
constexpr int kDisplayHeight = 1024;
constexpr std::chrono::seconds kSettleLimit{10};

class ApplicationWindowManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!managed.Start(kDisplayWidth, kDisplayHeight, testing::TempDir() + "openbox-home", &why))
            GTEST_SKIP() << "no window manager to test under: " << why;
        setenv("DISPLAY", managed.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SetMessageBoxRecording(true);
        application = std::make_unique<Application>(counter);
        ASSERT_TRUE(application->Initialize());
        ASSERT_TRUE(application->deviceSettings.windowed);
        window = XWindowOf(application->window->sdlWindow);
        ASSERT_NE(window, 0u) << "the window is on the X server";
    }

    void TearDown() override
    {
        application.reset();
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetMessageBoxRecording(false);
        // SDL lets go of the X server before the server goes.
        SDL_Quit();
    }

    // Handles what the X server reports until `done` holds for the window's geometry or the time
    // is up; the geometry last read back is left in `geometry`.
    bool Settle(const std::function<bool(const WindowGeometry&)>& done, WindowGeometry* geometry)
    {
        for (const auto end = std::chrono::steady_clock::now() + kSettleLimit;
             std::chrono::steady_clock::now() < end;)
        {
            synthetic::Pump();
            if (managed.Read(window, geometry) && done(*geometry))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Both keys' events arrive before the queue is read, as from quick fingers.
    void PressShiftReturn()
    {
        synthetic::PushChord(application->window, {SDLK_LSHIFT, SDLK_RETURN});
        synthetic::Pump();
    }

    ManagedDisplay managed;
    ScriptedCounter counter;
    std::unique_ptr<Application> application;
    unsigned long window = 0;
};

// Back from full screen, the window is restyled as Shift+Return does: 400 x 400 with its frame's
// top left at (50, 50), the frame included as on Windows; and the window layer's rectangle, which
// follows what SDL reports, agrees with the X server.
TEST_F(ApplicationWindowManagerTest, ShiftReturnCoversTheDisplayAndTheNextBringsTheWindowBack)
{
    RECT rect{};
    GetWindowRect(application->window, &rect);
    WindowGeometry before;
    ASSERT_TRUE(Settle([&](const WindowGeometry& g)
                       { return g.width == rect.right - rect.left && g.height == rect.bottom - rect.top; },
                       &before))
        << "the window as the window manager placed it: " << before;

    PressShiftReturn();
    ASSERT_FALSE(application->deviceSettings.windowed);
    const WindowGeometry display{0, 0, kDisplayWidth, kDisplayHeight};
    WindowGeometry fullscreen;
    EXPECT_TRUE(Settle([&](const WindowGeometry& g) { return g == display; }, &fullscreen))
        << "full screen covers the display; the X server has the window at " << fullscreen;

    PressShiftReturn();
    ASSERT_TRUE(application->deviceSettings.windowed);
    WindowGeometry back;
    WindowGeometry frame;
    const auto restored = [&](const WindowGeometry& g)
    {
        GetWindowRect(application->window, &rect);
        return g == WindowGeometry{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top} &&
               g.width == 400 && g.height == 400 && managed.ReadFrame(window, &frame) && frame.x == 50 &&
               frame.y == 50;
    };
    EXPECT_TRUE(Settle(restored, &back))
        << "the X server has the window at " << back << " in a frame at " << frame << "; the window layer at "
        << rect.right - rect.left << " x " << rect.bottom - rect.top << " at " << rect.left << ", "
        << rect.top;
    RECT client{};
    GetClientRect(application->window, &client);
    EXPECT_EQ(application->viewport.width, client.right);
    EXPECT_EQ(application->viewport.height, client.bottom);
}
} // namespace
