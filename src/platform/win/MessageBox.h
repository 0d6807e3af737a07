#pragma once
// Modal message boxes. A real box blocks until it is answered, which no test and no offscreen run
// can wait for, so the layer can record boxes instead of showing them.

#include "platform/win/User.h"

#include <string>
#include <vector>

struct RecordedMessageBox
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Shows a modal box with the MB_ buttons and icon of `type` and returns the button pressed
// (IDOK...). A null caption reads "Error". While recording, the box is only recorded and the
// first button's answer (IDOK for MB_OK and MB_OKCANCEL, IDYES for MB_YESNO...) comes back.
// Without a display the box is written to the standard error stream and IDOK comes back.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

void SetMessageBoxRecording(bool record);
bool IsMessageBoxRecording();
const std::vector<RecordedMessageBox>& GetRecordedMessageBoxes();
void ClearRecordedMessageBoxes();
