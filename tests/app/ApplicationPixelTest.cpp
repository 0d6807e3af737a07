// The application on the OpenGL device: start-up makes the 800 × 620 "Verdaloom" window with its
// menu bar, a frame clears the client area below the bar to 0x0079D3FF and draws the start file's
// world over it, and the File menu opened by a click shows over the scene. The same cases run
// offscreen and in a real window under an X server.

#include "app/Application.h"
#include "app/MenuCommands.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/win/Menu.h"
#include "platform/win/MenuBar.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "timer/ScriptedCounter.h"

#include "platform/ui/Dialog.h"
#include "support/ModalScript.h"
#include "support/SyntheticInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr D3DCOLOR kClearedPixel = 0xFF79D3FF; // the clear colour on an opaque X8R8G8B8 buffer

// The GL driver stays loaded for the whole process: unloaded after the last device, the memory
// it keeps until exit could no longer be told apart by library when the leak checker runs.
class GLDriverForTheProcess : public testing::Environment
{
public:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            SDL_GL_LoadLibrary(nullptr);
    }
};
const testing::Environment* const driverEnvironment =
    testing::AddGlobalTestEnvironment(new GLDriverForTheProcess);

class ApplicationPixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageBoxRecording(true);
        application = std::make_unique<Application>(counter);
        ASSERT_TRUE(application->Initialize()) << FirstBoxText();
    }

    void TearDown() override
    {
        application.reset();
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetMessageBoxRecording(false);
    }

    // Reloads from a file that loads neither way, which leaves the scene empty. A frame of the world
    // comes first, as in a running viewer: a process whose GL textures go before any draw used them
    // leaves the driver's thread storage in a state the leak checker trips over at exit.
    void LeaveTheSceneEmpty()
    {
        counter.now += 1;
        application->AdvanceFrame();
        application->fileName = "Data\\Absent.ksc";
        ASSERT_FALSE(application->LoadScene());
    }

    static std::string FirstBoxText()
    {
        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        return boxes.empty() ? "no box" : boxes[0].caption + ": " + boxes[0].text;
    }

    ScriptedCounter counter;
    std::unique_ptr<Application> application;
};

TEST_F(ApplicationPixelTest, WindowIsEightHundredBySixTwentyAndTitledVerdaloom)
{
    SDL_Window* window = application->window->sdlWindow;
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 620);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Verdaloom");
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
}

#ifdef VERDALOOM_EXPECT_X11
TEST_F(ApplicationPixelTest, RunsInARealWindowOfTheXServer)
{
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
}
#endif

TEST_F(ApplicationPixelTest, FrameOfAnEmptySceneClearsTheWholeBackBufferToTheSkyColour)
{
    LeaveTheSceneEmpty();
    for (int frame = 0; frame < 3; ++frame)
    {
        counter.now += 1;
        application->AdvanceFrame();
    }
    ASSERT_FALSE(application->deviceLost);

    Image image;
    ASSERT_EQ(ReadBackBuffer(application->device, &image), S_OK);
    ASSERT_EQ(image.width, 800u);
    ASSERT_EQ(image.height, UINT(620 - kMenuBarHeight));
    UINT wrong = 0;
    for (UINT y = 0; y < image.height; ++y)
    {
        for (UINT x = 0; x < image.width; ++x)
            wrong += image.Color(x, y) != kClearedPixel;
    }
    EXPECT_EQ(wrong, 0u) << "corner pixel 0x" << std::hex << image.Color(0, 0);
    const BYTE* centre = image.Pixel(400, 300);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre[0], 0x79);
    EXPECT_EQ(centre[1], 0xD3);
    EXPECT_EQ(centre[2], 0xFF);
}

TEST_F(ApplicationPixelTest, TheFileMenuOpensOverTheSceneBelowTheBar)
{
    // An empty scene leaves the clear colour around the popup, which shows where the menu ends.
    LeaveTheSceneEmpty();
    counter.now += 1;
    application->AdvanceFrame();
    const RECT file = MenuBarItemRect(application->menu, 0);
    synthetic::PushClick(application->window, (file.left + file.right) / 2, kMenuBarHeight / 2);
    synthetic::Pump();
    MenuBarView view{};
    ASSERT_TRUE(GetMenuBarView(application->window, &view));
    ASSERT_EQ(view.popups.size(), 1u);
    const RECT popup = view.popups[0].rect;

    Image shown;
    ASSERT_EQ(ReadWindowImage(application->device, &shown), S_OK);
    ASSERT_EQ(shown.width, 800u);
    ASSERT_EQ(shown.height, 620u);
    // Probes: the bar past its items, the selected File item, the popup between its rows of text
    // (the separator row's left end), the sky beside and below the popup.
    EXPECT_EQ(shown.Color(790, 10), 0xFFF0F0F0u);
    EXPECT_EQ(shown.Color(UINT(file.left + 1), 1), 0xFFCCE8FFu);
    const RECT separator = MenuPopupItemRect(view.popups[0], 1);
    EXPECT_EQ(shown.Color(UINT(popup.left + 5), UINT((separator.top + separator.bottom) / 2)), 0xFFF2F2F2u);
    EXPECT_EQ(shown.Color(UINT(popup.right + 20), UINT(popup.top + 10)), kClearedPixel);
    EXPECT_EQ(shown.Color(UINT(popup.left + 5), UINT(popup.bottom + 20)), kClearedPixel);
    EXPECT_EQ(shown.Color(0, 619), kClearedPixel);
    EndMenuTracking(application->window);
}

// The tree lab's panel is drawn over the scene below the bar in ImGui's window colour, blended
// over what the scene drew there; beside it the scene shows, and hidden it leaves nothing behind.
TEST_F(ApplicationPixelTest, TheTreeLabPanelShowsOverTheSceneAndGoesWhenHidden)
{
    LeaveTheSceneEmpty();
    PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(CommandTreeLab), 0), 0);
    synthetic::Pump();
    ASSERT_TRUE(application->lab.IsShown());
    counter.now += 1;
    application->AdvanceFrame();
    Image shown;
    ASSERT_EQ(ReadWindowImage(application->device, &shown), S_OK);
    // ImGui's dark window background: (0.06, 0.06, 0.06) at alpha 0.94, as 8-bit values, over the
    // clear colour.
    const double alpha = int(0.94 * 255 + 0.5) / 255.0, grey = int(0.06 * 255 + 0.5);
    const BYTE* panel = shown.Pixel(300, 560);
    const int expected[3] = {int(grey * alpha + 0x79 * (1 - alpha) + 0.5),
                             int(grey * alpha + 0xD3 * (1 - alpha) + 0.5),
                             int(grey * alpha + 0xFF * (1 - alpha) + 0.5)};
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(panel[channel], expected[channel], 2) << "channel " << channel;
    EXPECT_EQ(shown.Color(600, 300), kClearedPixel);

    PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(CommandTreeLab), 0), 0);
    synthetic::Pump();
    counter.now += 1;
    application->AdvanceFrame();
    Image hidden;
    ASSERT_EQ(ReadWindowImage(application->device, &hidden), S_OK);
    EXPECT_EQ(hidden.Color(300, 560), kClearedPixel);
}

TEST_F(ApplicationPixelTest, FrameShowsTheStartWorldsSkyAboveAndMeadowBelow)
{
    counter.now += 1;
    application->AdvanceFrame();
    Image image;
    ASSERT_EQ(ReadBackBuffer(application->device, &image), S_OK);
    // Sky box texels are blue above all; lit grass is green above all.
    UINT bluish = 0, greenish = 0, cleared = 0;
    for (UINT x = 0; x < image.width; ++x)
    {
        const BYTE* top = image.Pixel(x, 2);
        const BYTE* bottom = image.Pixel(x, image.height - 3);
        bluish += top[2] > top[0] && top[2] > top[1];
        greenish += bottom[1] > bottom[0] && bottom[1] > bottom[2];
        cleared += image.Color(x, 2) == kClearedPixel;
    }
    EXPECT_EQ(bluish, image.width);
    EXPECT_EQ(greenish, image.width);
    EXPECT_EQ(cleared, 0u) << "the sky box covers the clear colour";
}
// Pixels of `image` that are not the clear colour: the scene drew them.
UINT DrawnPixels(const Image& image)
{
    UINT drawn = 0;
    for (UINT y = 0; y < image.height; ++y)
    {
        for (UINT x = 0; x < image.width; ++x)
            drawn += image.Color(x, y) != kClearedPixel;
    }
    return drawn;
}

TEST_F(ApplicationPixelTest, ADeviceChangeToFullScreenAndBackMakesNewDevicesAndReloadsTheScene)
{
    auto frameImage = [this]()
    {
        for (int frame = 0; frame < 2; ++frame)
        {
            counter.now += 1;
            application->AdvanceFrame();
        }
        Image image;
        EXPECT_EQ(ReadBackBuffer(application->device, &image), S_OK);
        return image;
    };
    auto changeTo = [this](int button)
    {
        synthetic::ModalSteps steps({[button](Uint32 w)
                                     {
                                         const HWND box = FindWindowBySdlId(w);
                                         const RECT rect = DialogControlRect(GetDlgItem(box, button));
                                         synthetic::PushClick(w, rect.left + 5, (rect.top + rect.bottom) / 2);
                                     },
                                     [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
        PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(40009, 0), 0);
        synthetic::Pump();
        EXPECT_EQ(steps.StepsRun(), 2u);
    };
    ASSERT_GT(DrawnPixels(frameImage()), 0u) << "the default world draws over the clear colour";

    changeTo(1008);
    ASSERT_NE(application->device, nullptr) << FirstBoxText();
    EXPECT_FALSE(application->deviceSettings.windowed);
    const Image fullScreen = frameImage();
    EXPECT_FALSE(application->deviceLost);
    EXPECT_EQ(fullScreen.width, application->deviceSettings.fullscreenSettings.width);
    EXPECT_EQ(fullScreen.height, application->deviceSettings.fullscreenSettings.height);
    EXPECT_GT(DrawnPixels(fullScreen), 0u) << "the scene came back on the new device";
    EXPECT_EQ(GetMenu(application->window), nullptr);

    changeTo(1006);
    ASSERT_NE(application->device, nullptr) << FirstBoxText();
    EXPECT_TRUE(application->deviceSettings.windowed);
    EXPECT_EQ(GetMenu(application->window), application->menu);
    const Image windowed = frameImage();
    RECT client{};
    GetClientRect(application->window, &client);
    EXPECT_EQ(windowed.width, UINT(client.right));
    EXPECT_EQ(windowed.height, UINT(client.bottom));
    EXPECT_GT(DrawnPixels(windowed), 0u);
    EXPECT_TRUE(GetRecordedMessageBoxes().empty()) << FirstBoxText();
}
} // namespace
