/*
 * Checks the key states, cursor and mouse capture that the input functions keep for the whole
 * process, calling them directly rather than through SDL events. Changes go in through
 * RecordKeyTransition or SetKeyboardState and are read back through the query functions. This
 * state outlives a test, so the fixture clears keys, capture and windows afterwards.
 */
#include "TestWindow.h"

#include "platform/win/Input.h"

#include <gtest/gtest.h>

namespace
{
class InputTest : public testing::Test
{
protected:
    void TearDown() override
    {
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
        ReleaseCapture();
        TestWindows::Reset();
    }
};

TEST_F(InputTest, PressesSetTheHighBitAndFlipTheToggle)
{
    struct Step
    {
        bool down;
        SHORT keyState;
        SHORT asyncState;
    };
    // In the key state the high bit means down and the lowest bit is the toggle. The first press
    // gives 0xFF81, the release leaves 0x0001, and the next press clears the toggle, giving
    // 0xFF80. The asynchronous state carries no toggle.
    const Step steps[] = {
        {true, SHORT(0xFF81), SHORT(0x8000)},
        {true, SHORT(0xFF81), SHORT(0x8000)}, // a repeat does not toggle
        {false, 0x0001, 0},
        {true, SHORT(0xFF80), SHORT(0x8000)},
        {false, 0x0000, 0},
    };
    for (const Step& step : steps)
    {
        RecordKeyTransition(VK_CAPITAL, step.down);
        EXPECT_EQ(GetKeyState(VK_CAPITAL), step.keyState);
        EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), step.asyncState);
    }
}

TEST_F(InputTest, SideKeysDriveTheNeutralKey)
{
    RecordKeyTransition(VK_LCONTROL, true);
    RecordKeyTransition(VK_RCONTROL, true);
    RecordKeyTransition(VK_LCONTROL, false);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0) << "the right key still holds it";
    RecordKeyTransition(VK_RCONTROL, false);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(InputTest, KeyboardStateRoundTripsAndMouseFlagsFollowIt)
{
    BYTE keys[256] = {};
    keys[VK_LBUTTON] = 0x80;
    keys[VK_SHIFT] = 0x81;
    keys[VK_RETURN] = 0x01;
    ASSERT_TRUE(SetKeyboardState(keys));
    BYTE read[256];
    ASSERT_TRUE(GetKeyboardState(read));
    EXPECT_EQ(read[VK_SHIFT], 0x81);
    EXPECT_EQ(GetKeyState(VK_RETURN), 1) << "toggled but up";
    EXPECT_EQ(MouseKeyFlags(), MK_LBUTTON | MK_SHIFT);
    EXPECT_FALSE(SetKeyboardState(nullptr));
}

TEST_F(InputTest, CursorCountAndCapture)
{
    HWND window = TestWindows::Create();
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    ReleaseCapture();
    // The count stood at -2, so a result of 1 shows that the release had put it back to 0. The
    // hide that follows returns it to 0 for later tests.
    EXPECT_EQ(ShowCursor(TRUE), 1) << "ending the capture shows the cursor again";
    EXPECT_EQ(ShowCursor(FALSE), 0);

    SetCursorPos(123, 45);
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 123);
    EXPECT_EQ(cursor.y, 45);

    SetCapture(window);
    DestroyWindow(window);
    EXPECT_EQ(GetCapture(), nullptr) << "a destroyed window loses the capture";
}
} // namespace
