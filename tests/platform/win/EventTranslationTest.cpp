/*
 * Checks how SDL events turn into Win32 messages and key state. Synthetic events go in through
 * SDL's queue, or straight to TranslateInputState, and the results are read back with
 * PeekMessageA, the key state calls and the message log of TestWindows. Keys and mouse input
 * become queued messages, whereas window events reach the window procedure during the read and
 * queue nothing. GetKeyState moves on with the messages taken from the queue, GetAsyncKeyState
 * with the events as they arrive. Rows of a table often share one window and build on each other,
 * so their order matters.
 */
#include "TestWindow.h"

#include "platform/win/EventTranslation.h"
#include "platform/win/Input.h"
#include "platform/win/WindowObject.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

namespace
{
// The members are public because the lambdas in the test tables reach them through a reference to
// this base class; the derived test classes could not use protected members that way.
class EventTranslationTest : public testing::Test
{
public:
    void SetUp() override
    {
        TestWindows::Reset();
        // The position matters to the tests: screen coordinates are worked out from the client
        // origin at (100, 50).
        window = TestWindows::Create(WS_OVERLAPPEDWINDOW, 100, 50);
        windowId = SDL_GetWindowID(window->sdlWindow);
        // Drops what creating the window has logged, as some tests expect to find no WM_SIZE or
        // WM_MOVE at all.
        TestWindows::Reset();
        // Key state belongs to the process rather than the window, so a key left down by one test
        // would show up in the next.
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
    }
    void TearDown() override
    {
        ReleaseCapture();
        // Tests that destroy the window themselves set the member to null, so that no stale handle
        // arrives here.
        DestroyWindow(window);
        TestWindows::Reset();
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
    }

    // The state follows from the event type and the scancode from the key code, so the fields
    // cannot contradict each other. A nonzero repeat marks an automatic repeat of a key already
    // down.
    SDL_Event Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) const
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = windowId;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        return event;
    }

    // Coordinates are relative to the window. The state field stays zero even for a press, so the
    // event type alone tells a press from a release.
    SDL_Event Button(Uint32 type, Uint8 button, int x, int y) const
    {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = windowId;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    // The event's own button state stays zero, so a held button reported with a motion can come
    // only from an earlier press.
    SDL_Event Motion(int x, int y) const
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }

    // The two numbers are a size or a position depending on the kind, and stay zero for kinds that
    // carry neither.
    SDL_Event Window(Uint8 kind, int data1 = 0, int data2 = 0) const
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }

    // Pushes the event through SDL's queue and reads the first queued message it made.
    bool Translate(SDL_Event event, MSG* message)
    {
        SDL_PushEvent(&event);
        // No window or message range is given, so whatever comes first is taken. The result is
        // false when the event queued nothing, as with window events.
        return PeekMessageA(message, nullptr, 0, 0, PM_REMOVE) != FALSE;
    }

    HWND window = nullptr;
    Uint32 windowId = 0;
};

TEST_F(EventTranslationTest, InputEventsBecomeQueuedMessages)
{
    struct Case
    {
        const char* name;
        // A function rather than a finished event, since the event needs the window id of the
        // fixture it runs in.
        std::function<SDL_Event(const EventTranslationTest&)> event;
        UINT message;
        WPARAM wParam;
        // Selects the bits of lParam to compare: 0 compares none of them, -1 all.
        LPARAM lParamMask;
        LPARAM lParam;
    };
    // Bits 31 and 30 tell a release and a key that was already down; the low 16 bits hold the
    // repeat count. A first press is thus 1, a repeat 0x40000001 and a release 0xC0000001. The
    // bits between, among them the scan code, are left out.
    const LPARAM kTransitionBits = static_cast<LPARAM>(0xC0000000u | 0xFFFFu);
    // The rows build on each other. Left shift is pressed and never released, so MK_SHIFT is in
    // every mouse row after it. The left button counts as held until its release, whose own wParam
    // no longer has MK_LBUTTON, and the right button is still down when the middle one is pressed.
    // The shift message carries the general VK_SHIFT, not the sided key.
    const Case cases[] = {
        {"arrow down", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_UP); }, WM_KEYDOWN, VK_UP,
         kTransitionBits, 1},
        {"arrow repeat", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_UP, 1); }, WM_KEYDOWN, VK_UP,
         kTransitionBits, 0x40000001},
        {"arrow up", [](auto& t) { return t.Key(SDL_KEYUP, SDLK_UP); }, WM_KEYUP, VK_UP, kTransitionBits,
         static_cast<LPARAM>(0xC0000001u)},
        {"left shift", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_LSHIFT); }, WM_KEYDOWN, VK_SHIFT,
         kTransitionBits, 1},
        {"shifted return", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_RETURN); }, WM_KEYDOWN, VK_RETURN,
         kTransitionBits, 1},
        {"page up", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_PAGEUP); }, WM_KEYDOWN, VK_PRIOR, 0, 0},
        {"letter", [](auto& t) { return t.Key(SDL_KEYDOWN, SDLK_q); }, WM_KEYDOWN, 'Q', 0, 0},
        {"left press", [](auto& t) { return t.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20); },
         WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, -1, MAKELPARAM(10, 20)},
        {"motion while held", [](auto& t) { return t.Motion(30, 40); }, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT,
         -1, MAKELPARAM(30, 40)},
        {"left release", [](auto& t) { return t.Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40); },
         WM_LBUTTONUP, MK_SHIFT, -1, MAKELPARAM(30, 40)},
        {"right press", [](auto& t) { return t.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2); },
         WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, -1, MAKELPARAM(1, 2)},
        {"middle press", [](auto& t) { return t.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2); },
         WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON | MK_SHIFT, -1, MAKELPARAM(1, 2)},
    };
    for (const Case& test : cases)
    {
        MSG message{};
        ASSERT_TRUE(Translate(test.event(*this), &message)) << test.name;
        EXPECT_EQ(message.hwnd, window) << test.name;
        EXPECT_EQ(message.message, test.message) << test.name;
        EXPECT_EQ(message.wParam, test.wParam) << test.name;
        EXPECT_EQ(message.lParam & test.lParamMask, test.lParam & test.lParamMask) << test.name;
    }
}

TEST_F(EventTranslationTest, KeyStateFollowsTheEvents)
{
    MSG message{};
    Translate(Key(SDL_KEYDOWN, SDLK_RSHIFT), &message);
    // The high bit of the 16-bit result means down, which makes the value negative. The right key
    // sets its own entry and the general one, but not the left.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_RSHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_LSHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0x8000);
    Translate(Key(SDL_KEYUP, SDLK_RSHIFT), &message);
    // Compared by sign, not with zero, because the press may leave the low toggle bit set after
    // the release.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);

    Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5), &message);
    BYTE keys[256];
    // Mouse buttons are entries of the same table as the keys; here bit 0x80 of the byte means
    // down.
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys[VK_RBUTTON] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_LBUTTON] & 0x80, 0);
    EXPECT_FALSE(GetKeyboardState(nullptr));
}

// A quick Shift+Return whose events all arrive before one queue read: each message is handled with
// the key state of its moment, while the asynchronous state is already past them all.
TEST_F(EventTranslationTest, EachMessageIsHandledWithTheKeyStateOfItsMoment)
{
    // One expected message and the key state that must hold right after it has been removed from
    // the queue.
    struct Step
    {
        UINT message;
        WPARAM key;
        bool shift;
        bool leftShift;
        bool enter;
    };
    const Step steps[] = {
        {WM_KEYDOWN, VK_SHIFT, true, true, false},
        {WM_KEYDOWN, VK_RETURN, true, true, true},
        {WM_KEYUP, VK_RETURN, true, true, false},
        {WM_KEYUP, VK_SHIFT, false, false, false},
    };
    for (const SDL_Event& event : {Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_RETURN),
                                   Key(SDL_KEYUP, SDLK_RETURN), Key(SDL_KEYUP, SDLK_LSHIFT)})
    {
        // The loop's events are const, while SDL_PushEvent takes a pointer to a modifiable one.
        SDL_Event pushed = event;
        SDL_PushEvent(&pushed);
    }
    for (const Step& step : steps)
    {
        MSG message{};
        // The first read already takes in all four events, which is why the asynchronous state is
        // clear from the first row on, while GetKeyState still reports Shift as down.
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, step.message);
        EXPECT_EQ(message.wParam, step.key);
        SCOPED_TRACE(testing::Message() << "message " << message.message << " key " << message.wParam);
        EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, step.shift);
        EXPECT_EQ(GetKeyState(VK_LSHIFT) < 0, step.leftShift);
        EXPECT_EQ(GetKeyState(VK_RETURN) < 0, step.enter);
        BYTE keys[256];
        ASSERT_TRUE(GetKeyboardState(keys));
        EXPECT_EQ((keys[VK_SHIFT] & 0x80) != 0, step.shift);
        EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0) << "let go by now";
        EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
    }
    // Four events make exactly four messages, with nothing left behind.
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// Key changes that come without a message of their own (a modal window's keys, a key whose window
// is destroyed before its message is read) take their place in the queue: the key state takes them
// once the messages before them have been removed, and never loses them.
TEST_F(EventTranslationTest, AKeyChangeWithoutItsMessageWaitsItsTurnAndIsNeverLost)
{
    // Something has to wait in the queue first, so that the key change has a message to stand
    // behind.
    PostMessageA(window, WM_USER, 0, 0);
    // Records the change without making a message; the asynchronous state has it at once.
    TranslateInputState(Key(SDL_KEYDOWN, SDLK_UP));
    EXPECT_LT(GetAsyncKeyState(VK_UP), 0);
    EXPECT_GE(GetKeyState(VK_UP), 0) << "the message before it is still waiting";
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER));
    EXPECT_GE(GetKeyState(VK_UP), 0) << "still the moment of WM_USER";
    // Finds no message, yet the read passes over the waiting change and so brings the key state up
    // to date.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "the change is no message";
    EXPECT_LT(GetKeyState(VK_UP), 0);

    TranslateInputState(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1));
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0) << "nothing waits: taken at once";
    TranslateInputState(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 1));
    EXPECT_GE(GetKeyState(VK_RBUTTON), 0);

    // Up's release is queued for the window, which is destroyed before anybody reads it.
    SDL_Event release = Key(SDL_KEYUP, SDLK_UP);
    SDL_PushEvent(&release);
    // PM_NOREMOVE turns the SDL event into a queued message but leaves it there, so it is still
    // unread when the window goes.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_KEYUP));
    ASSERT_TRUE(DestroyWindow(window));
    window = nullptr;
    // The message is gone with its window, but the release it stood for still has to reach the key
    // state, or Up would seem held for good.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_GE(GetKeyState(VK_UP), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
}

// The window that loses the focus gets no more key events, so what its keys held is let go; a
// mouse button, whose release ends a drag wherever it happens, stays down.
TEST_F(EventTranslationTest, LosingTheFocusLetsGoOfTheKeysButNotOfTheButtons)
{
    MSG message{};
    for (SDL_Event event : {Key(SDL_KEYDOWN, SDLK_UP), Key(SDL_KEYDOWN, SDLK_RSHIFT),
                            Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5)})
        SDL_PushEvent(&event);
    // Empties the queue so that GetKeyState has caught up with all three presses before the focus
    // goes.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ASSERT_LT(GetKeyState(VK_UP), 0);
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    // Each press flips the low bit; it is noted here to show that letting go by losing the focus
    // keeps it.
    const BYTE toggles = GetKeyState(VK_UP) & 1;
    Translate(Window(SDL_WINDOWEVENT_FOCUS_LOST), &message);
    EXPECT_GE(GetKeyState(VK_UP), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
    EXPECT_EQ(GetKeyState(VK_UP) & 1, toggles) << "a release flips no toggle";
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    // Only the left button is left: MK_SHIFT would still be here if Shift had stayed down.
    EXPECT_EQ(MouseKeyFlags(), WPARAM(MK_LBUTTON));
}

TEST_F(EventTranslationTest, MouseEventsSetTheCursorAndFollowTheCapture)
{
    HWND other = TestWindows::Create(WS_OVERLAPPEDWINDOW, 300, 200, 100, 100);
    MSG message{};
    Translate(Motion(7, 9), &message);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The client origin (100, 50) plus the motion's (7, 9) gives (107, 59).
    EXPECT_EQ(cursor.x, 107);
    EXPECT_EQ(cursor.y, 59);

    EXPECT_EQ(SetCapture(other), nullptr);
    EXPECT_EQ(GetCapture(), other);
    // The event still names the first window. Its point (250, 160) is (350, 210) on the screen,
    // which is (50, 10) from the capturing window's origin at (300, 200).
    ASSERT_TRUE(Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 250, 160), &message));
    EXPECT_EQ(message.hwnd, other);
    EXPECT_EQ(message.lParam, MAKELPARAM(50, 10)) << "client coordinates of the capturing window";

    // Cleared so that the WM_CAPTURECHANGED found below can come only from this release.
    TestWindows::Log().clear();
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_NE(TestWindows::Find(WM_CAPTURECHANGED), nullptr);
    EXPECT_EQ(TestWindows::Find(WM_CAPTURECHANGED)->window, other);
    // TearDown destroys only the fixture's own window.
    DestroyWindow(other);
}

TEST_F(EventTranslationTest, WindowEventsAreDeliveredAtOnce)
{
    struct Case
    {
        Uint8 kind;
        int data1, data2;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The order matters: the window is minimised first so that restoring it is a change, and
    // closed last because that destroys it. A restore event carries no size, so 800 by 620 has to
    // come from the window itself, while a size change brings its own numbers.
    const Case cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, 0, 0, WM_SIZE, SIZE_MINIMIZED, 0},
        {SDL_WINDOWEVENT_RESTORED, 0, 0, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 620)},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
        {SDL_WINDOWEVENT_MOVED, 20, 30, WM_MOVE, 0, MAKELPARAM(20, 30)},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, WM_ACTIVATEAPP, TRUE, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, WM_ACTIVATEAPP, FALSE, 0},
        {SDL_WINDOWEVENT_CLOSE, 0, 0, WM_CLOSE, 0, 0},
    };
    for (const Case& test : cases)
    {
        // Several rows expect WM_SIZE, so a message from an earlier row must not be found in place
        // of this one's.
        TestWindows::Log().clear();
        MSG message{};
        EXPECT_FALSE(Translate(Window(test.kind, test.data1, test.data2), &message)) << "nothing is queued";
        const LoggedMessage* delivered = TestWindows::Find(test.message);
        ASSERT_NE(delivered, nullptr) << int(test.kind);
        EXPECT_EQ(delivered->wParam, test.wParam) << int(test.kind);
        EXPECT_EQ(delivered->lParam, test.lParam) << int(test.kind);
    }
    EXPECT_FALSE(IsWindow(window)) << "WM_CLOSE reached the default procedure";
    window = nullptr;
}

TEST_F(EventTranslationTest, ARepeatedStateChangeIsNotReportedTwice)
{
    MSG message{};
    // The size and position sent here are those the window already has, and it was never
    // minimised, so none of the three events changes anything.
    Translate(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 620), &message);
    Translate(Window(SDL_WINDOWEVENT_RESTORED), &message);
    Translate(Window(SDL_WINDOWEVENT_MOVED, 100, 50), &message);
    EXPECT_EQ(TestWindows::Find(WM_SIZE), nullptr);
    EXPECT_EQ(TestWindows::Find(WM_MOVE), nullptr);
}

TEST_F(EventTranslationTest, VirtualKeysOfSdlKeys)
{
    struct Case
    {
        SDL_Keycode key;
        BYTE virtualKey;
    };
    // Letters map to their capitals and digits to themselves. SDL numbers keypad 0 after keypad 9
    // while Win32 starts with 0, so both ends of that range are tested. Modifiers keep their side
    // here, unlike in the messages, and a key without a counterpart gives 0.
    const Case cases[] = {
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F1, VK_F1},
        {SDLK_F12, VK_F1 + 11},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_9, VK_NUMPAD0 + 9},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_LCTRL, VK_LCONTROL},
        {SDLK_RALT, VK_RMENU},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_MODE, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(VirtualKeyFromSdlKey(test.key), test.virtualKey) << test.key;
}
TEST_F(EventTranslationTest, AQuitRequestEndsTheMessageLoop)
{
    // SDL reports SIGINT and SIGTERM as a quit request.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    MSG message{};
    // PeekMessageA returns TRUE for WM_QUIT like for any other message; it is GetMessage that
    // reports it by returning zero.
    ASSERT_TRUE(Translate(quit, &message));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u);
}
} // namespace
