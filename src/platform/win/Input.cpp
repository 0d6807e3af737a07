/*
 * Two 256-byte key tables are kept by the same transition code: one changes as events are
 * translated, the other when the message queue hands over the change. Both keep the neutral Shift,
 * Control and Alt in step with their left and right keys. The capturing window, the cursor
 * position and the cursor's display count are shared here as well, and ending a capture also
 * resets a negative count. SDL's video calls are made once its video subsystem is up; before that
 * just the stored values change.
 */
#include "platform/win/Input.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

#include <cstring>

namespace
{
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggle = 0x01;

// The state as of the message being handled, and the state of the latest event translated.
BYTE keyStates[256];
BYTE asyncKeyStates[256];
HWND captureWindow = nullptr;
POINT cursor{};
int cursorDisplayCount = 0;

// The toggle flips on the change from up to down, so auto-repeat leaves it alone. From 0x00, a
// press gives 0x81, a repeat 0x81, the release 0x01 and the next press 0x80.
void SetDown(BYTE* states, BYTE key, bool down)
{
    BYTE state = states[key];
    if (down && !(state & kDown))
        state ^= kToggle;
    states[key] = down ? BYTE(state | kDown) : BYTE(state & ~kDown);
}

// The keys with a left and a right side. Key messages name the neutral key and the key state
// keeps it, so both take the pairs from here.
struct SidedKey
{
    BYTE neutral;
    BYTE left;
    BYTE right;
};

constexpr SidedKey kSidedKeys[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

const SidedKey* FindSidedKey(BYTE virtualKey)
{
    for (const SidedKey& key : kSidedKeys)
    {
        if (virtualKey == key.left || virtualKey == key.right)
            return &key;
    }
    return nullptr;
}

// Before video starts, the count alone is kept.
void ApplyCursorDisplay()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(cursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// The right and bottom edges lie outside, so a rectangle from 0 to 100 contains 99 but not 100.
bool Contains(const RECT& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// With both Shifts held, releasing the left one leaves VK_SHIFT down with its toggle unchanged;
// releasing the right one then lifts it.
void Transition(BYTE* states, BYTE virtualKey, bool down)
{
    SetDown(states, virtualKey, down);
    // The side-neutral key is down while either side is.
    if (const SidedKey* sided = FindSidedKey(virtualKey))
        SetDown(states, sided->neutral, ((states[sided->left] | states[sided->right]) & kDown) != 0);
}

bool IsMouseButton(int virtualKey)
{
    return virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON;
}
} // namespace

BOOL GetKeyboardState(BYTE* states)
{
    if (!states)
        return FALSE;
    std::memcpy(states, keyStates, sizeof(keyStates));
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* states)
{
    if (!states)
        return FALSE;
    std::memcpy(keyStates, states, sizeof(keyStates));
    // Both tables are replaced, or a key set here would read differently through GetAsyncKeyState.
    std::memcpy(asyncKeyStates, states, sizeof(asyncKeyStates));
    return TRUE;
}

SHORT GetKeyState(int virtualKey)
{
    const BYTE state = keyStates[virtualKey & 0xFF];
    // 0xFF80 sets the sign bit: a stored 0x81 returns 0xFF81, which is -127.
    return static_cast<SHORT>(((state & kDown) ? 0xFF80 : 0) | (state & kToggle));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return static_cast<SHORT>((asyncKeyStates[virtualKey & 0xFF] & kDown) ? 0x8000 : 0);
}

HWND SetCapture(HWND window)
{
    const HWND previous = captureWindow;
    // An invalid window, null included, leaves the current capture in place.
    if (!IsWindow(window))
        return previous;
    // Stored before the old holder is told, so its handler already sees the new owner through
    // GetCapture.
    captureWindow = window;
    if (previous && previous != window)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

BOOL ReleaseCapture()
{
    const HWND previous = captureWindow;
    // Cleared before the message goes out, so a handler that calls ReleaseCapture again does not
    // cause a second one.
    captureWindow = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(SDL_FALSE);
    // A count of -3 becomes 0 in one step; a positive count is kept.
    if (cursorDisplayCount < 0)
    {
        cursorDisplayCount = 0;
        ApplyCursorDisplay();
    }
    if (previous)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// A window destroyed while it held the capture reads as no capture.
HWND GetCapture()
{
    return IsWindow(captureWindow) ? captureWindow : nullptr;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // The stored point changes even when no window qualifies for the warp below.
    cursor = {x, y};
    HWND target = GetCapture();
    if (!target && SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (SDL_Window* focus = SDL_GetMouseFocus())
            target = FindWindowBySdlId(SDL_GetWindowID(focus));
    }
    // SDL warps relative to a window, so the point must lie inside the target and is reduced by
    // its origin.
    if (target && Contains(target->rect, x, y))
        SDL_WarpMouseInWindow(target->sdlWindow, x - target->rect.left, y - target->rect.top);
    return TRUE;
}

int ShowCursor(BOOL show)
{
    cursorDisplayCount += show ? 1 : -1;
    ApplyCursorDisplay();
    return cursorDisplayCount;
}

BYTE SideNeutralKey(BYTE virtualKey)
{
    const SidedKey* sided = FindSidedKey(virtualKey);
    return sided ? sided->neutral : virtualKey;
}

void RecordKeyTransition(BYTE virtualKey, bool down)
{
    RecordAsyncKeyTransition(virtualKey, down);
    ApplyQueuedKeyTransition(virtualKey, down);
}

void RecordAsyncKeyTransition(BYTE virtualKey, bool down)
{
    Transition(asyncKeyStates, virtualKey, down);
}

void ApplyQueuedKeyTransition(BYTE virtualKey, bool down)
{
    Transition(keyStates, virtualKey, down);
}

// The scan starts at 1 because 0 stands for no key. The neutral codes come before the sided ones,
// and releasing the last sided key leaves its neutral key up.
void ReleaseHeldKeys()
{
    // Only the keyboard: the buttons of a drag end with their own release, wherever it happens.
    for (int key = 1; key < 256; ++key)
    {
        if ((asyncKeyStates[key] & kDown) && !IsMouseButton(key))
        {
            RecordAsyncKeyTransition(static_cast<BYTE>(key), false);
            QueueKeyTransition(static_cast<BYTE>(key), false);
        }
    }
}

void RecordCursorPosition(LONG screenX, LONG screenY)
{
    cursor = {screenX, screenY};
}

WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    if (asyncKeyStates[VK_LBUTTON] & kDown)
        flags |= MK_LBUTTON;
    if (asyncKeyStates[VK_RBUTTON] & kDown)
        flags |= MK_RBUTTON;
    if (asyncKeyStates[VK_MBUTTON] & kDown)
        flags |= MK_MBUTTON;
    // The neutral entries cover either side. Control held during a left-button drag gives
    // MK_LBUTTON | MK_CONTROL = 1 | 8 = 9.
    if (asyncKeyStates[VK_SHIFT] & kDown)
        flags |= MK_SHIFT;
    if (asyncKeyStates[VK_CONTROL] & kDown)
        flags |= MK_CONTROL;
    return flags;
}
