#pragma once
// Synthetic SDL input for tests: key presses and mouse clicks pushed into SDL's event queue for a
// window, as the video driver would deliver them, and a pump that turns them into messages and
// dispatches them. Points are window pixels counted from the window's top left (above its menu
// bar, if it has one), as SDL reports them.

#include "platform/win/MessageQueue.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

#include <initializer_list>

namespace synthetic
{
// Every function takes the window as an HWND or, for windows the window layer does not know (a
// modal chooser's), as SDL's window id.
inline Uint32 IdOf(HWND window)
{
    return window->sdlWindowId;
}
inline Uint32 IdOf(Uint32 sdlWindowId)
{
    return sdlWindowId;
}

template <class Window> void PushKey(Window window, SDL_Keycode key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = IdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

// Presses and releases `key`.
template <class Window> void PushTap(Window window, SDL_Keycode key)
{
    PushKey(window, key, true);
    PushKey(window, key, false);
}

// Presses the keys in order and releases them in reverse, as a chord (Alt+R).
template <class Window> void PushChord(Window window, std::initializer_list<SDL_Keycode> keys)
{
    for (SDL_Keycode key : keys)
        PushKey(window, key, true);
    for (auto key = keys.end(); key != keys.begin();)
        PushKey(window, *--key, false);
}

// Typed text, as the keyboard's text input delivers it (at most 31 bytes).
template <class Window> void PushText(Window window, const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = IdOf(window);
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    SDL_PushEvent(&event);
}

template <class Window> void PushMouseMove(Window window, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = IdOf(window);
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

template <class Window>
void PushButton(Window window, int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT)
{
    PushMouseMove(window, x, y);
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = IdOf(window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

template <class Window> void PushClick(Window window, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    PushButton(window, x, y, true, button);
    PushButton(window, x, y, false, button);
}

// Translates everything pushed and dispatches every message it made (and whatever those post),
// leaving a posted quit in place.
inline void Pump()
{
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
} // namespace synthetic
