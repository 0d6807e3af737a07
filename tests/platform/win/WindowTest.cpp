/*
 * Follows windows from creation through placement, titles, styles and minimising to destruction,
 * checking both the visible state and the messages sent on the way. Tests create windows through
 * TestWindows and read its log; where a test cares about one step only, it clears the log just
 * before that step. Some checks look through the window object at the SDL window behind it.
 */
#include "TestWindow.h"

#include "platform/win/WindowObject.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

namespace
{
class WindowTest : public testing::Test
{
protected:
    void SetUp() override { TestWindows::Reset(); }
    void TearDown() override
    {
        // Several tests destroy the window themselves, so the handle is checked first.
        if (IsWindow(window))
            DestroyWindow(window);
        TestWindows::Reset();
        // A refused creation set by one test would otherwise make creation fail in the next.
        TestWindows::CreateResult() = 0;
    }

    HWND window = nullptr;
};

TEST_F(WindowTest, CreationSendsCreateThenSizeAndKeepsTheClientSize)
{
    int marker = 0;
    // The address of the local serves as a unique creation parameter, which must arrive unchanged
    // in WM_CREATE.
    window = TestWindows::Create(WS_OVERLAPPEDWINDOW, 100, 50, 800, 620, &marker);
    ASSERT_NE(window, nullptr);
    const std::vector<UINT> messages = TestWindows::Messages(window);
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], WM_NCCREATE);
    EXPECT_EQ(messages[1], WM_CREATE);
    EXPECT_EQ(messages[2], WM_SIZE);
    EXPECT_EQ(messages[3], WM_MOVE);
    EXPECT_EQ(TestWindows::CreateParam(), &marker);
    // SetUp cleared the log and this is the only window, so log index 2 is the same WM_SIZE as
    // messages[2]. The size asked for is the client size: no frame is subtracted from 800 by 620.
    EXPECT_EQ(TestWindows::Log()[2].lParam, MAKELPARAM(800, 620));

    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 620);
    EXPECT_FALSE(IsWindowVisible(window));
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 620);
}

TEST_F(WindowTest, CreationFailsForUnknownClassesAndRefusedCreates)
{
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // An answer of -1 to WM_CREATE refuses the window. WM_DESTROY must still be sent, so a
    // procedure can release what it set up before refusing.
    TestWindows::CreateResult() = -1;
    EXPECT_EQ(TestWindows::Create(), nullptr);
    EXPECT_NE(TestWindows::Find(WM_DESTROY), nullptr);
}

TEST_F(WindowTest, ClassNamesAreUniqueWithoutRegardToCase)
{
    TestWindows::Register();
    WNDCLASSEXA again{};
    again.lpfnWndProc = &TestWindows::Procedure;
    // Differs from kClassName only in case, so it counts as a duplicate.
    again.lpszClassName = "verdaloomtestwindow";
    EXPECT_EQ(RegisterClassExA(&again), 0);
    again.lpszClassName = "AnotherTestClass";
    EXPECT_NE(RegisterClassExA(&again), 0);
    EXPECT_TRUE(UnregisterClassA("anothertestclass", nullptr));
    // The name AnotherTestClass is free again by now, so this failure comes from the missing
    // procedure and not from a duplicate.
    again.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassExA(&again), 0);
}

TEST_F(WindowTest, AClassStaysRegisteredWhileAWindowOfItLives)
{
    window = TestWindows::Create();
    HWND second = TestWindows::Create();
    // Destroying one of two windows must not release the class; only when the last one is gone
    // does unregistering succeed.
    DestroyWindow(second);
    EXPECT_FALSE(UnregisterClassA(TestWindows::kClassName, nullptr)) << "one window is left";
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassA(TestWindows::kClassName, nullptr));
}

TEST_F(WindowTest, TitleIsCopiedAndCut)
{
    window = TestWindows::Create();
    ASSERT_TRUE(SetWindowTextA(window, "Verdaloom : 60 FPS"));
    char text[64];
    // The returned length leaves out the terminator: the title has 18 characters.
    EXPECT_EQ(GetWindowTextA(window, text, sizeof(text)), 18);
    EXPECT_STREQ(text, "Verdaloom : 60 FPS");
    EXPECT_STREQ(SDL_GetWindowTitle(window->sdlWindow), "Verdaloom : 60 FPS");
    // A buffer of 5 holds 4 characters and the terminator, so the title is cut to "Verd".
    EXPECT_EQ(GetWindowTextA(window, text, 5), 4);
    EXPECT_STREQ(text, "Verd");
    // The 512-byte buffer could take all 400 characters, so the 255 is a limit of the title and
    // not of the buffer.
    const std::string longTitle(400, 'x');
    SetWindowTextA(window, longTitle.c_str());
    char full[512];
    EXPECT_EQ(GetWindowTextA(window, full, sizeof(full)), 255);
}

TEST_F(WindowTest, UserDataAndStyleSlots)
{
    window = TestWindows::Create();
    int data = 0;
    // Setting returns the slot's previous value, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data)), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&data));

    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW);
    const LONG previous = SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(static_cast<DWORD>(previous), WS_OVERLAPPEDWINDOW);
    // Visibility follows the WS_VISIBLE bit, so writing the style alone shows the window without a
    // ShowWindow call.
    EXPECT_TRUE(IsWindowVisible(window));
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
}

TEST_F(WindowTest, PlacementSendsOnlyWhatChanged)
{
    window = TestWindows::Create();
    TestWindows::Log().clear();
    // These are the position and size Create used, so nothing changes and no message may be sent.
    ASSERT_TRUE(MoveWindow(window, 100, 50, 800, 620, TRUE));
    EXPECT_TRUE(TestWindows::Messages(window).empty());

    ASSERT_TRUE(SetWindowPos(window, HWND_NOTOPMOST, 50, 50, 400, 400, SWP_SHOWWINDOW | SWP_NOACTIVATE));
    ASSERT_NE(TestWindows::Find(WM_SIZE), nullptr);
    EXPECT_EQ(TestWindows::Find(WM_SIZE)->lParam, MAKELPARAM(400, 400));
    ASSERT_NE(TestWindows::Find(WM_MOVE), nullptr);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.right, 450);
    EXPECT_TRUE(IsWindowVisible(window));

    TestWindows::Log().clear();
    // SWP_NOSIZE makes the 300 by 300 irrelevant: the window moves to (10, 10) but keeps its width
    // of 400.
    SetWindowPos(window, nullptr, 10, 10, 300, 300, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(TestWindows::Find(WM_SIZE), nullptr);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 400);

    // The window now sits at (10, 10) and its client area starts at the same corner, so (5, 7)
    // maps to (15, 17) and back.
    POINT point{5, 7};
    ClientToScreen(window, &point);
    EXPECT_EQ(point.x, 15);
    EXPECT_EQ(point.y, 17);
    ScreenToClient(window, &point);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 7);
}

TEST_F(WindowTest, MinimisingAndRestoringSendOneSizeMessageEach)
{
    window = TestWindows::Create();
    ShowWindow(window, SW_SHOW);
    TestWindows::Log().clear();
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window));
    // Repeating a state the window already has must send nothing, so four calls give two WM_SIZE
    // messages.
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_RESTORE);

    std::vector<LoggedMessage> sizes;
    for (const LoggedMessage& logged : TestWindows::Log())
    {
        if (logged.message == WM_SIZE)
            sizes.push_back(logged);
    }
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    // Restoring reports the size from before minimising.
    EXPECT_EQ(sizes[1].lParam, MAKELPARAM(800, 620));
    EXPECT_FALSE(IsIconic(window));
}

TEST_F(WindowTest, DestroyingSendsDestroyAndDropsQueuedMessages)
{
    window = TestWindows::Create();
    // Only the message addressed to the window may vanish with it; the one posted to no window
    // must survive.
    PostMessageA(window, WM_USER, 1, 0);
    PostMessageA(nullptr, WM_USER, 2, 0);
    ASSERT_TRUE(DestroyWindow(window));
    // The log is matched by handle value alone, so it can still be read after the window is gone.
    const std::vector<UINT> messages = TestWindows::Messages(window);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], WM_DESTROY);
    EXPECT_EQ(messages.back(), WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    window = nullptr;
}

TEST_F(WindowTest, CloseThroughTheDefaultProcedureDestroysTheWindow)
{
    window = TestWindows::Create();
    // The test procedure passes WM_CLOSE on to DefWindowProcA, which destroys the window before
    // the send returns.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    window = nullptr;
}

// A child window (a dialog's control) has no SDL window: events that name no window, as a key
// pressed while no window has the focus does, must not be taken for it.
TEST_F(WindowTest, ChildWindowsAreNoTargetForEventsWithoutAWindow)
{
    window = TestWindows::Create();
    // For a WS_CHILD window the menu argument carries the control's number, here 7, and not a
    // menu.
    const HWND child = CreateWindowExA(0, TestWindows::kClassName, "child", WS_CHILD | WS_VISIBLE, 5, 6, 40,
                                       20, window, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(7)),
                                       GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(GetParent(child), window);
    EXPECT_EQ(FindWindowBySdlId(0), nullptr);
    EXPECT_EQ(FindWindowBySdlId(window->sdlWindowId), window);

    // Drops the messages left from creation, so the loop below sees only what follows from the
    // pushed event.
    TestWindows::Reset();
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = 0;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_x;
    event.key.keysym.scancode = SDL_SCANCODE_X;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    MSG message{};
    // The key may reach another window or none; the test only insists that the child is not its
    // target.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        EXPECT_NE(message.hwnd, child) << "message 0x" << std::hex << message.message;
    // Destroying the parent takes the child with it, so the child needs no call of its own.
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(child));
    window = nullptr;
}
} // namespace
