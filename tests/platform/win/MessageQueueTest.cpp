/*
 * Posts, sends, peeks and translates messages on two windows of the logging test class to pin down
 * filtering, ordering and delivery. The fixture starts each test with an empty queue and log,
 * since both are shared by all tests in the process, and empties them again afterwards.
 */
#include "TestWindow.h"

#include "platform/win/Input.h"

#include <gtest/gtest.h>

namespace
{
class MessageQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestWindows::Reset();
        window = TestWindows::Create();
        other = TestWindows::Create();
        // Creating the windows logs messages of its own; dropping them lets a test count only what
        // it causes.
        TestWindows::Log().clear();
    }
    void TearDown() override
    {
        DestroyWindow(window);
        DestroyWindow(other);
        TestWindows::Reset();
        // The key state set by the translation test outlives it, so all keys are released here.
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
    }

    HWND window = nullptr;
    HWND other = nullptr;
};

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRange)
{
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(other, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);

    MSG message{};
    // PM_NOREMOVE leaves the message queued, which is why the range filter can fetch the same one
    // further down.
    ASSERT_TRUE(PeekMessageA(&message, other, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 2);
    // The handle value -1 selects only messages posted without a window, so this skips the two
    // older ones.
    ASSERT_TRUE(PeekMessageA(&message, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 3);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(message.hwnd, other);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterEveryOtherMessageAndOnlyOnce)
{
    // Quit is posted first, yet the later WM_USER must be delivered before it.
    PostQuitMessage(3);
    PostMessageA(window, WM_USER, 0, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE)) << "a window filter never yields WM_QUIT";
    // GetMessageA returns 0 for WM_QUIT and takes it off the queue, so the last peek finds
    // nothing.
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, SendCallsTheProcedureAndDispatchDeliversPostedMessages)
{
    // The test procedure answers WM_USER with twice wParam: 21 gives 42 here, and the dispatched 5
    // gives 10. Sending to no window reaches no procedure, so the log ends with two entries.
    EXPECT_EQ(SendMessageA(window, WM_USER, 21, 0), 42);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 21, 0), 0);
    PostMessageA(window, WM_USER, 5, 0);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(DispatchMessageA(&message), 10);
    EXPECT_EQ(TestWindows::Log().size(), 2u);
}

TEST_F(MessageQueueTest, PostingToADeadWindowOrAFullQueueFails)
{
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234)), WM_USER, 0, 0));
    int posted = 0;
    // The loop ends at the first refused post. Counting exactly 1024 needs a queue that was empty
    // at the start.
    while (PostMessageA(nullptr, WM_USER, 0, 0))
        ++posted;
    EXPECT_EQ(posted, 1024);
}

TEST_F(MessageQueueTest, TranslateTypesCharactersForCharacterKeys)
{
    struct Case
    {
        WPARAM key;
        bool shift;
        WPARAM character; // 0: no WM_CHAR
    };
    const Case cases[] = {
        {'A', false, 'a'},      {'A', true, 'A'},         {'7', false, '7'}, {'7', true, 0},
        {VK_SPACE, false, ' '}, {VK_RETURN, false, '\r'}, {VK_UP, false, 0}, {VK_F1, false, 0},
    };
    for (const Case& test : cases)
    {
        BYTE keys[256] = {};
        // The high bit of a key's state byte means the key is held down.
        keys[VK_SHIFT] = test.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        const MSG keyDown{window, WM_KEYDOWN, test.key, 1, 0, {}};
        // Translation reports TRUE for a key message even when it yields no character, as for
        // VK_UP, so the typed character is checked by a separate peek limited to WM_CHAR.
        EXPECT_TRUE(TranslateMessage(&keyDown));
        MSG message{};
        const BOOL typed = PeekMessageA(&message, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE);
        EXPECT_EQ(typed != FALSE, test.character != 0) << "key " << test.key;
        if (typed)
        {
            EXPECT_EQ(message.wParam, test.character) << "key " << test.key;
        }
    }
    const MSG mouse{window, WM_MOUSEMOVE, 0, 0, 0, {}};
    EXPECT_FALSE(TranslateMessage(&mouse));
}

TEST_F(MessageQueueTest, DefaultProcedureAnswers)
{
    EXPECT_EQ(DefWindowProcA(window, WM_NCCREATE, 0, 0), TRUE);
    // Escape gets no special treatment by default; the window must still exist afterwards.
    EXPECT_EQ(DefWindowProcA(window, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_TRUE(IsWindow(window));
}
} // namespace
