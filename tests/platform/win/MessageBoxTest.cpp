/*
 * Runs message boxes in recording mode, where a call is stored and answered with its first button
 * instead of waiting for a user.
 */
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

namespace
{
TEST(MessageBoxTest, RecordedBoxesKeepTheirTextsAndAnswerWithTheFirstButton)
{
    SetMessageBoxRecording(true);
    ClearRecordedMessageBoxes();
    struct Case
    {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK},
                          {MB_OKCANCEL, IDOK},
                          {MB_YESNO, IDYES},
                          {MB_YESNOCANCEL | MB_ICONWARNING, IDYES}};
    for (const Case& test : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "Device creation failed.", "Fatal Error!", test.type), test.answer);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);

    // Four cases and the null call make five boxes, so index 4 is the null one: its text becomes
    // empty and its caption "Error".
    const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, "Device creation failed.");
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[4].text, "");
    EXPECT_EQ(boxes[4].caption, "Error");
    ClearRecordedMessageBoxes();
    EXPECT_TRUE(GetRecordedMessageBoxes().empty());
    // The recording switch outlives the test, so it is turned off again here.
    SetMessageBoxRecording(false);
}
} // namespace
