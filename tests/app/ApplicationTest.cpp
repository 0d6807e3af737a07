// The application's start-up, frame, lost-device recovery, title, minimised state and shutdown,
// watched through the calls that reach the recording device.

#include "ApplicationFixture.h"
#include "app/MenuCommands.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <gmock/gmock.h>

#include <cstring>

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;

constexpr DWORD kOneFloatBits = 0x3F800000;

const RecordedCall* FindCall(const RecordingDevice& device, const char* name, size_t occurrence = 0)
{
    for (const RecordedCall& call : device.Calls())
    {
        if (std::strcmp(call.name, name) == 0 && occurrence-- == 0)
            return &call;
    }
    return nullptr;
}

// The view matrix reaching the device is how input handling shows itself in a frame.
size_t CountViewTransforms(const RecordingDevice& device)
{
    size_t count = 0;
    for (const RecordedCall& call : device.Calls())
        count += std::strcmp(call.name, "SetTransform") == 0 && call.args[0] == D3DTS_VIEW;
    return count;
}

// A frame's calls without the scene's own between BeginScene and EndScene.
std::vector<std::string> OutsideScene(const std::vector<std::string>& calls)
{
    std::vector<std::string> outside;
    bool inScene = false;
    for (const std::string& call : calls)
    {
        if (call == "EndScene")
            inScene = false;
        if (!inScene)
            outside.push_back(call);
        if (call == "BeginScene")
            inScene = true;
    }
    return outside;
}

using ApplicationTest = RecordingApplicationTest;

TEST_F(ApplicationTest, StartsWithAVisibleWindowOfEightHundredBySixTwentyAndAWindowedDevice)
{
    Start();
    const Application& app = *application;
    ASSERT_TRUE(IsWindow(app.window));
    EXPECT_TRUE(IsWindowVisible(app.window));
    RECT client{};
    ASSERT_TRUE(GetClientRect(app.window, &client));
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(app.window, &outer));
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.bottom - outer.top, 620);
    // The menu bar takes the top row of the window; the client area is the rest.
    EXPECT_EQ(GetMenu(app.window), app.menu);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 620 - kMenuBarHeight);
    EXPECT_EQ(Title(), "Verdaloom");
    EXPECT_EQ(app.viewport.x, 0);
    EXPECT_EQ(app.viewport.y, 0);
    EXPECT_EQ(app.viewport.width, 800);
    EXPECT_EQ(app.viewport.height, 620 - kMenuBarHeight);
    EXPECT_EQ(app.fileName, "Data\\Trees.ksc");
    EXPECT_TRUE(app.deviceSettings.windowed);
    EXPECT_TRUE(app.active);
    EXPECT_FALSE(app.deviceLost);
    EXPECT_NE(app.camera, nullptr);
    EXPECT_EQ(app.lastFrameRate, 0u);

    EXPECT_EQ(app.direct3D, direct3D);
    EXPECT_EQ(direct3D->CreatedDeviceCount(), 1u);
    EXPECT_TRUE(device->PresentParameters().Windowed);
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(device->PresentParameters().BackBufferHeight, UINT(620 - kMenuBarHeight));
    // This test, the application and the device hold the Direct3D object; the start-up
    // enumerator has let go of it.
    EXPECT_EQ(RefCount(direct3D), 3u);
    EXPECT_THAT(GetRecordedMessageBoxes(), IsEmpty());
}

TEST_F(ApplicationTest, FrameTakesInputThenClearsDrawsAndPresents)
{
    Start();
    EXPECT_THAT(OutsideScene(Frame()),
                ElementsAre("SetTransform", "Clear", "BeginScene", "EndScene", "Present"));
    EXPECT_EQ(CountViewTransforms(*device), 1u);
    // The start file's world is drawn inside the scene.
    EXPECT_GT(device->CountCalls("DrawIndexedPrimitive"), 0u);
    const RecordedCall* clear = FindCall(*device, "Clear");
    ASSERT_NE(clear, nullptr);
    // No rectangles; target and depth; colour 0x0079D3FF; depth 1.0; stencil 0.
    EXPECT_THAT(clear->args,
                ElementsAre(0u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FFu, kOneFloatBits, 0u, 0u));
    EXPECT_FALSE(device->InScene());
    EXPECT_FALSE(application->deviceLost);
}

TEST_F(ApplicationTest, LostDeviceSkipsInputUpdateAndDrawingUntilItCanBeResetOnce)
{
    Start();
    // Recovery restyles the window to 400 × 400 at (50, 50). Put there beforehand, the window sees
    // no size change then, which would reset the device once more through the size handling.
    ASSERT_TRUE(MoveWindow(application->window, 50, 50, 400, 400, TRUE));
    ASSERT_EQ(ScheduleDeviceLoss(device, 2), S_OK);

    // The present fails: the device is lost from the next frame on.
    EXPECT_THAT(OutsideScene(Frame()),
                ElementsAre("SetTransform", "Clear", "BeginScene", "EndScene", "Present"));
    EXPECT_EQ(device->Calls().back().result, D3DERR_DEVICELOST);
    EXPECT_TRUE(application->deviceLost);

    // Twice the device answers that it is still lost: the frame asks and does nothing else.
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_THAT(Frame(), ElementsAre("TestCooperativeLevel")) << frame;
        EXPECT_EQ(device->Calls().back().result, D3DERR_DEVICELOST);
        EXPECT_TRUE(application->deviceLost);
    }

    // Window messages are still handled meanwhile.
    DrainMessages();
    ASSERT_TRUE(PostMessageA(application->window, WM_KEYDOWN, VK_ESCAPE, 0));
    // Escape quits; the key's translation into a character comes first.
    Application::PumpResult result = Application::PumpResult::Frame;
    for (int pass = 0; pass < 4 && (result = application->PumpOnce()) == Application::PumpResult::Message;
         ++pass)
    {
    }
    EXPECT_EQ(result, Application::PumpResult::Quit);

    // Then it may be reset: one reset, the render states again, and the frame goes on to draw.
    const std::vector<std::string> recovery = Frame();
    ASSERT_FALSE(recovery.empty());
    EXPECT_EQ(recovery.front(), "TestCooperativeLevel");
    EXPECT_EQ(device->Calls().front().result, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
    EXPECT_EQ(FindCall(*device, "Reset")->result, S_OK);
    const std::vector<std::string> drawn = OutsideScene(recovery);
    EXPECT_THAT(std::vector<std::string>(drawn.end() - 5, drawn.end()),
                ElementsAre("SetTransform", "Clear", "BeginScene", "EndScene", "Present"));
    EXPECT_EQ(device->Calls().back().result, S_OK);
    EXPECT_FALSE(application->deviceLost);

    // And the next frame is an ordinary one.
    EXPECT_THAT(OutsideScene(Frame()),
                ElementsAre("SetTransform", "Clear", "BeginScene", "EndScene", "Present"));
}

TEST_F(ApplicationTest, TitleIsWrittenOnlyWhenTheRateChanges)
{
    Start();
    // At 1/64 s a frame, a window of 65 frames passes one second, so the rate is first known,
    // and then stays, at 65.
    Frames(64);
    EXPECT_EQ(Title(), "Verdaloom");
    Frames(1);
    EXPECT_EQ(Title(), "Verdaloom : 65 FPS");
    EXPECT_EQ(application->lastFrameRate, 65u);

    // Three more windows at the same rate: the title is not written again.
    ASSERT_TRUE(SetWindowTextA(application->window, "untouched"));
    Frames(3 * 65);
    EXPECT_EQ(Title(), "untouched");

    // At 1/32 s a frame the next window closes after 33 frames.
    Frames(32, 2);
    EXPECT_EQ(Title(), "untouched");
    Frames(1, 2);
    EXPECT_EQ(Title(), "Verdaloom : 33 FPS");
}

// Options > Frame Statistics in Title adds the objects the last frame drew and culled to the
// title, which is then written again when those change as well as when the rate does; taken off,
// the title says the rate alone again.
TEST_F(ApplicationTest, FrameStatisticsAddTheObjectsDrawnAndCulledToTheTitle)
{
    Start();
    Frames(65);
    ASSERT_EQ(Title(), "Verdaloom : 65 FPS");
    auto toggle = [this]
    {
        ASSERT_TRUE(
            PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(CommandFrameStatistics), 0), 0));
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    };
    auto checked = [this]
    { return (GetMenuState(application->menu, CommandFrameStatistics, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    EXPECT_FALSE(checked());

    toggle();
    EXPECT_TRUE(checked());
    const WorldScene::ObjectCounts counts = application->scene.GetObjectCounts();
    EXPECT_EQ(counts.drawn + counts.culled, application->scene.GetObjects().size());
    const std::string withCounts = "Verdaloom : 65 FPS, " + std::to_string(counts.drawn) + " drawn, " +
                                   std::to_string(counts.culled) + " culled";
    EXPECT_EQ(Title(), withCounts);

    // Counts as the title shows them write nothing; counts that differ write the title again.
    ASSERT_TRUE(SetWindowTextA(application->window, "untouched"));
    Frames(3);
    EXPECT_EQ(Title(), "untouched");
    application->titleCounts.drawn += 1;
    Frames(1);
    EXPECT_EQ(Title(), withCounts);

    toggle();
    EXPECT_FALSE(checked());
    EXPECT_EQ(Title(), "Verdaloom : 65 FPS");
    application->titleCounts.drawn += 1;
    ASSERT_TRUE(SetWindowTextA(application->window, "untouched"));
    Frames(3);
    EXPECT_EQ(Title(), "untouched") << "without statistics only a new rate writes the title";
}

// Options > Tree Detail by Distance starts off, without its mark, and a world loaded afterwards
// keeps what it was last set to.
TEST_F(ApplicationTest, TreeDetailByDistanceStartsOffAndStaysAsSetAcrossLoads)
{
    Start();
    auto checked = [this]
    { return (GetMenuState(application->menu, CommandTreeDetail, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    EXPECT_FALSE(checked());
    EXPECT_FALSE(application->scene.GetTreeDetail());

    ASSERT_TRUE(PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(CommandTreeDetail), 0), 0));
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    EXPECT_TRUE(checked());
    EXPECT_TRUE(application->scene.GetTreeDetail());
    ASSERT_TRUE(application->LoadScene());
    EXPECT_TRUE(application->scene.GetTreeDetail());
    EXPECT_TRUE(checked());
}

TEST_F(ApplicationTest, MinimisedWindowOnlyTicksTheTimer)
{
    Start();
    Frames(65);
    ASSERT_EQ(Title(), "Verdaloom : 65 FPS");

    ShowWindow(application->window, SW_MINIMIZE);
    EXPECT_FALSE(application->active);
    const int readsBefore = counter.counterReads;
    for (int frame = 0; frame < 40; ++frame)
        EXPECT_THAT(Frame(2), IsEmpty()) << frame;
    EXPECT_EQ(counter.counterReads - readsBefore, 40);
    // The timer went on: a window of 33 frames at 1/32 s has closed, but the title keeps its text.
    EXPECT_EQ(application->timer.GetFrameRate(), 33u);
    EXPECT_EQ(Title(), "Verdaloom : 65 FPS");

    ShowWindow(application->window, SW_RESTORE);
    EXPECT_TRUE(application->active);
    const std::vector<std::string> calls = Frame(2);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Present");
    EXPECT_EQ(Title(), "Verdaloom : 33 FPS");
}

TEST_F(ApplicationTest, ShutdownReleasesEverythingAndIsHarmlessTwice)
{
    Start();
    Frame();
    HWND window = application->window;
    device->ClearCalls();
    // The device is gone at the end, so its last calls are read through a reference of our own.
    device->AddRef();
    application->Shutdown();
    // The unbinding comes first; what follows is the scene's meshes asking what is bound as they go.
    const std::vector<std::string> calls = device->CallNames();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 3),
                ElementsAre("SetStreamSource", "SetIndices", "SetTexture"));
    for (size_t i = 3; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].rfind("Get", 0), 0u) << calls[i];
    EXPECT_EQ(RefCount(device), 1u);
    SafeRelease(device);
    EXPECT_EQ(direct3D->LastDevice(), nullptr);
    EXPECT_EQ(RefCount(direct3D), 1u);

    const Application& app = *application;
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.direct3D, nullptr);
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(app.menu, nullptr);
    EXPECT_TRUE(app.fileName.empty());
    EXPECT_FALSE(IsWindow(window));

    application->Shutdown();
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(RefCount(direct3D), 1u);
}

TEST_F(ApplicationTest, LoopStepDispatchesAMessageRunsAFrameOnAnEmptyQueueAndStopsAtQuit)
{
    Start();
    DrainMessages();
    ASSERT_TRUE(PostMessageA(application->window, WM_NULL, 0, 0));
    EXPECT_EQ(application->PumpOnce(), Application::PumpResult::Message);
    device->ClearCalls();
    EXPECT_EQ(application->PumpOnce(), Application::PumpResult::Frame);
    EXPECT_EQ(device->CountCalls("Present"), 1u);
    PostQuitMessage(0);
    EXPECT_EQ(application->RunMessageLoop(), 0);
}
} // namespace
