#pragma once
// Keyboard state, mouse capture and the cursor. A key state holds one byte per virtual key: bit
// 0x80 while the key is down, bit 0x01 toggled by every press. Mouse buttons are keys VK_LBUTTON,
// VK_RBUTTON and VK_MBUTTON. There are two states. The asynchronous one follows the events as they
// are translated, which happens whenever the message queue is read, so it runs ahead of the
// messages still waiting. The queued one is the state as of the message being handled: each key
// or button message carries its change, which the queued state takes when the message is removed
// from the queue, so a Shift+Return whose events all arrived before one queue read still sees
// Shift down with the Return. Changes that come with no message (a key the menu bar took, keys
// pressed while a modal window has the input) wait in the queue in their place.

#include "platform/win/User.h"

// Copies the 256 bytes of the queued key state; FALSE for a null buffer.
BOOL GetKeyboardState(BYTE* keyStates);
// Replaces the 256 key-state bytes, queued and asynchronous; FALSE for a null buffer.
BOOL SetKeyboardState(const BYTE* keyStates);
// The queued state: negative (high bit set) while the key is down as of the message being
// handled; bit 0 is the toggle.
SHORT GetKeyState(int virtualKey);
// The asynchronous state: 0x8000 set while the key is down now.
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

// A key change in both states at once.
void RecordKeyTransition(BYTE virtualKey, bool down);
// What the event translation records: the asynchronous state changes with the event, and the
// queued state when the message queue removes the change (ApplyQueuedKeyTransition).
void RecordAsyncKeyTransition(BYTE virtualKey, bool down);
void ApplyQueuedKeyTransition(BYTE virtualKey, bool down);
// A window of the program lost the focus: it gets no more key events, so the keyboard keys held
// are released (the mouse buttons, which end a drag wherever they are let go, are not).
void ReleaseHeldKeys();
void RecordCursorPosition(LONG screenX, LONG screenY);
// The MK_ flags of the asynchronous state, for the mouse message of the event being translated.
WPARAM MouseKeyFlags();
