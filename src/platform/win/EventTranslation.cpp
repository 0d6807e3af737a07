/*
 * Each platform event is offered to the menu bar and the overlay, then handed to one translator
 * chosen by its type. The key and button translators change the asynchronous key state first and
 * then post a message that carries the same change, or queue the change alone when no message
 * results, so the queued state follows in order. Mouse buttons and motion share one routine that
 * records the cursor and lets a capturing window replace the one under the event. Window events
 * skip the queue and reach their window before translation returns. A reduced path for modal
 * windows changes key state and nothing else.
 */
#include "platform/win/EventTranslation.h"

#include "platform/win/DragDrop.h"
#include "platform/win/Input.h"
#include "platform/win/MenuBar.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "platform/win/WindowOverlay.h"

#include <SDL.h>

namespace
{
struct KeyMapping
{
    SDL_Keycode sdlKey;
    BYTE virtualKey;
};

// Searched from the top after the contiguous ranges in VirtualKeyFromSdlKey, so letters, digits,
// F1 to F12 and keypad digits need no row. Two SDL keys may share a virtual key, as Return and
// keypad Enter do.
constexpr KeyMapping kKeyMappings[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_LSHIFT, VK_LSHIFT},
    {SDLK_RSHIFT, VK_RSHIFT},
    {SDLK_LCTRL, VK_LCONTROL},
    {SDLK_RCTRL, VK_RCONTROL},
    {SDLK_LALT, VK_LMENU},
    {SDLK_RALT, VK_RMENU},
    {SDLK_LGUI, VK_LWIN},
    {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

// `takenByMenu`: the menu bar used the key. Its press then leaves no trace; its release is still
// recorded, so no key stays down in the key state.
void TranslateKey(const SDL_KeyboardEvent& key, bool takenByMenu)
{
    const BYTE virtualKey = VirtualKeyFromSdlKey(key.keysym.sym);
    if (virtualKey == 0)
        return;
    const bool down = key.type == SDL_KEYDOWN;
    if (takenByMenu && down)
        return;
    // Must be read before the transition is recorded, or it would just echo `down`. On an ordinary
    // release it is true, because the press was recorded earlier.
    const bool wasDown = GetAsyncKeyState(virtualKey) < 0 || key.repeat != 0;
    RecordAsyncKeyTransition(virtualKey, down);
    HWND window = FindWindowBySdlId(key.windowID);
    // The change still goes through the queue, so the queued state takes it after the messages
    // already waiting.
    if (!window || takenByMenu)
    {
        QueueKeyTransition(virtualKey, down);
        return;
    }
    const BYTE messageKey = SideNeutralKey(virtualKey);
    // The state already includes this event. An Alt press therefore reads as held, but an Alt
    // release reads as up, and the second test is what makes that release a WM_SYSKEYUP.
    const bool alt = GetAsyncKeyState(VK_MENU) < 0 || messageKey == VK_MENU;
    const UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // For scancode 4 without Alt, a first press gives 0x00040001, a repeat 0x40040001 and the
    // release 0xC0040001. The terms are unsigned because bit 31 would overflow a signed int.
    const auto flags =
        static_cast<std::uint32_t>(1u | ((key.keysym.scancode & 0xFFu) << 16) | (alt ? 1u << 29 : 0u) |
                                   (wasDown ? 1u << 30 : 0u) | (down ? 0u : 1u << 31));
    // The message names the neutral key, while the change attached to it keeps the sided one;
    // otherwise the queued state could not tell left Shift from right.
    PostInputMessage(window, message, messageKey, static_cast<LPARAM>(flags), virtualKey, down);
}

// The window a mouse event belongs to, and the event's point in its client area and on screen.
// SDL counts from the window's top left, which lies above the menu bar.
HWND MouseTarget(Uint32 sdlWindowId, Sint32 x, Sint32 y, POINT* client)
{
    HWND window = FindWindowBySdlId(sdlWindowId);
    POINT screen{x, y};
    // Without a window of the program, the event's own coordinates stand in as the screen point.
    if (window)
        screen = {window->rect.left + x, window->rect.top + y};
    // Recorded before the target is settled, so GetCursorPos follows the mouse even when no window
    // gets a message.
    RecordCursorPosition(screen.x, screen.y);
    // The screen point still comes from the window the event named, so the client point can lie
    // outside the capturing window. An event at (10, 20) in a window at (300, 200) is (310, 220)
    // on screen, which is (-90, 20) for a client area starting at (400, 200).
    if (HWND capture = GetCapture())
        window = capture;
    if (!window)
        return nullptr;
    *client = screen;
    ScreenToClient(window, client);
    return window;
}

// Negative coordinates survive as 16-bit two's complement: x = -90 is stored as 0xFFA6, so a
// reader has to sign-extend each half.
LPARAM PointParam(POINT point)
{
    return MAKELPARAM(WORD(SHORT(point.x)), WORD(SHORT(point.y)));
}

// The button's virtual key and message; false for a button without one.
bool MouseButtonKey(const SDL_MouseButtonEvent& button, BYTE* virtualKey, UINT* message)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        *virtualKey = VK_LBUTTON;
        *message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        return true;
    case SDL_BUTTON_RIGHT:
        *virtualKey = VK_RBUTTON;
        *message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        return true;
    case SDL_BUTTON_MIDDLE:
        *virtualKey = VK_MBUTTON;
        *message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        return true;
    // The outputs stay untouched here, and both callers return before recording anything.
    default:
        return false;
    }
}

void TranslateMouseButton(const SDL_MouseButtonEvent& button, bool takenByMenu)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    BYTE virtualKey = 0;
    UINT message = 0;
    if (!MouseButtonKey(button, &virtualKey, &message))
        return;
    if (takenByMenu && down)
        return;
    // Comes before MouseKeyFlags is read below, so a press message includes its own button in the
    // flags and a release message does not.
    RecordAsyncKeyTransition(virtualKey, down);
    POINT client{};
    // Called even when the menu took the release, because it also records the cursor position.
    HWND window = MouseTarget(button.windowID, button.x, button.y, &client);
    if (window && !takenByMenu)
        PostInputMessage(window, message, MouseKeyFlags(), PointParam(client), virtualKey, down);
    else
        QueueKeyTransition(virtualKey, down);
}

void TranslateMouseMotion(const SDL_MouseMotionEvent& motion, bool takenByMenu)
{
    POINT client{};
    HWND window = MouseTarget(motion.windowID, motion.x, motion.y, &client);
    if (window && !takenByMenu)
        PostInputMessage(window, WM_MOUSEMOVE, MouseKeyFlags(), PointParam(client));
}

void TranslateMouseWheel(const SDL_MouseWheelEvent& wheel)
{
    // Capture wins here too, but MouseTarget is not used: the wheel event leaves the recorded
    // cursor position as it is.
    HWND window = GetCapture() ? GetCapture() : FindWindowBySdlId(wheel.windowID);
    // A purely horizontal scroll has y = 0 and gives no message.
    if (!window || wheel.y == 0)
        return;
    POINT screen{};
    GetCursorPos(&screen);
    // One notch towards the user is -1 × 120 = -120, kept as 0xFF88 and shifted into the high
    // word. The point sent with it is in screen coordinates, unlike that of the button and motion
    // messages.
    const WPARAM delta = WORD(SHORT(wheel.y * WHEEL_DELTA));
    PostInputMessage(window, WM_MOUSEWHEEL, MouseKeyFlags() | (delta << 16), PointParam(screen));
}

// Gaining focus tells the application first, then the window, then gives the focus; losing it
// tells the window before the application, with the focus message last. Each handler finishes
// before the next message is sent.
void SendActivation(HWND window, bool active)
{
    if (active)
    {
        SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        SendMessageA(window, WM_SETFOCUS, 0, 0);
    }
    else
    {
        SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
        SendMessageA(window, WM_KILLFOCUS, 0, 0);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& windowEvent)
{
    HWND window = FindWindowBySdlId(windowEvent.windowID);
    if (!window)
        return;
    switch (windowEvent.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        // Nothing is destroyed here; the window procedure decides what closing means.
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        NoteWindowMinimized(window, true);
        break;
    // Maximizing a minimized window also ends the minimized state, so both events clear it.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        NoteWindowMinimized(window, false);
        break;
    // SDL reports this for size changes made by the user and by the program alike, so
    // SDL_WINDOWEVENT_RESIZED needs no case of its own.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        NoteWindowResized(window, windowEvent.data1, windowEvent.data2);
        break;
    case SDL_WINDOWEVENT_MOVED:
        NoteWindowMoved(window, windowEvent.data1, windowEvent.data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendActivation(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The keys still held would never see their release here: it goes to the window that
        // has the focus now.
        ReleaseHeldKeys();
        // By now the held keys are already up in the asynchronous state that the handlers can
        // read.
        SendActivation(window, false);
        break;
    default:
        break;
    }
}
} // namespace

// The overlay is not asked about an event the menu bar took. The result reaches the key, button
// and motion translators, which still record releases and cursor movement for a taken event.
void TranslatePlatformEvent(const SDL_Event& event)
{
    // The menu bar first, then an overlay drawn over the client area; what either takes is no message.
    const bool takenByMenu = MenuBarTakesEvent(event) || WindowOverlayTakesEvent(event);
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, takenByMenu);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateMouseButton(event.button, takenByMenu);
        break;
    case SDL_MOUSEMOTION:
        TranslateMouseMotion(event.motion, takenByMenu);
        break;
    case SDL_MOUSEWHEEL:
        TranslateMouseWheel(event.wheel);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_DROPFILE:
        PostDroppedFile(FindWindowBySdlId(event.drop.windowID), event.drop.file);
        // SDL leaves the string to the receiver of the event, so it is freed once the path has
        // been passed on.
        SDL_free(event.drop.file);
        break;
    case SDL_DROPTEXT:
        // Dropped text is not used, but its string is owned by the receiver all the same.
        SDL_free(event.drop.file);
        break;
    case SDL_QUIT:
        // A termination signal or the terminal's interrupt: end the message loop as a session end
        // would. Closing the last window does not come here (see EnsureVideo).
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

// The cursor position is not recorded on this path, and neither the menu bar nor the overlay is
// consulted.
void TranslateInputState(const SDL_Event& event)
{
    bool down = false;
    BYTE virtualKey = 0;
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        down = event.type == SDL_KEYDOWN;
        virtualKey = VirtualKeyFromSdlKey(event.key.keysym.sym);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        if (!MouseButtonKey(event.button, &virtualKey, &message))
            return;
        break;
    }
    default:
        return;
    }
    // Reached with 0 just for an unmapped key, as a button without a virtual key has returned
    // above.
    if (virtualKey == 0)
        return;
    RecordAsyncKeyTransition(virtualKey, down);
    QueueKeyTransition(virtualKey, down);
}

BYTE VirtualKeyFromSdlKey(int sdlKeyCode)
{
    // SDL letter codes are lowercase ASCII and virtual keys uppercase: SDLK_c gives 'A' + 2 = 'C'.
    if (sdlKeyCode >= SDLK_a && sdlKeyCode <= SDLK_z)
        return static_cast<BYTE>('A' + (sdlKeyCode - SDLK_a));
    if (sdlKeyCode >= SDLK_0 && sdlKeyCode <= SDLK_9)
        return static_cast<BYTE>('0' + (sdlKeyCode - SDLK_0));
    if (sdlKeyCode >= SDLK_F1 && sdlKeyCode <= SDLK_F12)
        return static_cast<BYTE>(VK_F1 + (sdlKeyCode - SDLK_F1));
    // SDL numbers the keypad 1 to 9 and then 0, while the virtual keys start at 0. SDLK_KP_3 gives
    // VK_NUMPAD0 + 1 + 2 = VK_NUMPAD3, and 0 needs its own test.
    if (sdlKeyCode >= SDLK_KP_1 && sdlKeyCode <= SDLK_KP_9)
        return static_cast<BYTE>(VK_NUMPAD0 + 1 + (sdlKeyCode - SDLK_KP_1));
    if (sdlKeyCode == SDLK_KP_0)
        return VK_NUMPAD0;
    for (const KeyMapping& mapping : kKeyMappings)
    {
        if (mapping.sdlKey == sdlKeyCode)
            return mapping.virtualKey;
    }
    return 0;
}

// The event is a union, so the id must be read from the member that matches the type. SDL gives no
// window the id 0, which leaves it free to mean none.
unsigned int InputEventWindowId(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}
