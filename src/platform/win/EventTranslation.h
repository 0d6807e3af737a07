#pragma once
// Turns SDL events into window messages and key-state changes. Keys become WM_KEYDOWN/WM_KEYUP
// (WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held) with the virtual key in wParam and, in lParam, a
// repeat count of 1, the SDL scancode in bits 16..23, the previous state in bit 30 and the
// transition in bit 31. Mouse buttons and motion become WM_xBUTTONDOWN/UP and WM_MOUSEMOVE with
// client coordinates, sent to the capturing window while there is one. Window events become
// WM_SIZE, WM_MOVE, WM_CLOSE and the activation messages, delivered at once. The window's menu bar
// sees every key and mouse event first; what it takes becomes no message (MenuBar.h).

#include "platform/win/User.h"

union SDL_Event;

void TranslatePlatformEvent(const SDL_Event& event);
// An input event that becomes no message, because a modal window has the input: its key or
// button still changes the key state, so that nothing released meanwhile stays held afterwards.
void TranslateInputState(const SDL_Event& event);
// The virtual key of an SDL key code; 0 for a key without one. Shift, Control and Alt give their
// left or right key (VK_LSHIFT...); messages carry the side-neutral VK_SHIFT, VK_CONTROL, VK_MENU.
BYTE VirtualKeyFromSdlKey(int sdlKeyCode);
// The SDL id of the window a key, text, button, motion or wheel event is for; 0 for any other event.
unsigned int InputEventWindowId(const SDL_Event& event);
