#pragma once
// Keyboard state, mouse capture and the cursor. The key-state buffer holds one byte per virtual
// key: bit 0x80 while the key is down, bit 0x01 toggled by every press. Mouse buttons are keys
// VK_LBUTTON, VK_RBUTTON and VK_MBUTTON. The buffer follows the events as they are translated,
// which happens whenever the message queue is read, so the queued and the asynchronous state
// are the same here.

#include "platform/win/User.h"

// Copies the 256 key-state bytes; FALSE for a null buffer.
BOOL GetKeyboardState(BYTE* keyStates);
// Replaces the 256 key-state bytes; FALSE for a null buffer.
BOOL SetKeyboardState(const BYTE* keyStates);
// Negative (high bit set) while the key is down; bit 0 is the toggle.
SHORT GetKeyState(int virtualKey);
// 0x8000 set while the key is down.
SHORT GetAsyncKeyState(int virtualKey);

// Sends the mouse to `window` until ReleaseCapture; returns the window that had it.
HWND SetCapture(HWND window);
// Ends the capture (WM_CAPTURECHANGED to the window that had it) and shows the cursor again,
// whatever ShowCursor calls hid it during the capture.
BOOL ReleaseCapture();
HWND GetCapture();

// Screen coordinates: the window's position plus the position in the window of the latest mouse
// event, or the point last given to SetCursorPos.
BOOL GetCursorPos(POINT* point);
// Moves the cursor (warping the SDL mouse when the point lies in one of the program's windows).
BOOL SetCursorPos(int x, int y);
// Raises or lowers the display count and returns it; the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);

// The side-neutral key (VK_SHIFT, VK_CONTROL, VK_MENU) of a left or right Shift, Control or Alt;
// any other key itself.
BYTE SideNeutralKey(BYTE virtualKey);

// What the event translation records.
void RecordKeyTransition(BYTE virtualKey, bool down);
void RecordCursorPosition(LONG screenX, LONG screenY);
// The MK_ flags of the current key state, for mouse messages.
WPARAM MouseKeyFlags();
