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
inline void PushKey(HWND window, SDL_Keycode key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window->sdlWindowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

// Presses and releases `key`.
inline void PushTap(HWND window, SDL_Keycode key)
{
    PushKey(window, key, true);
    PushKey(window, key, false);
}

// Presses the keys in order and releases them in reverse, as a chord (Alt+R).
inline void PushChord(HWND window, std::initializer_list<SDL_Keycode> keys)
{
    for (SDL_Keycode key : keys)
        PushKey(window, key, true);
    for (auto key = keys.end(); key != keys.begin();)
        PushKey(window, *--key, false);
}

inline void PushMouseMove(HWND window, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window->sdlWindowId;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void PushButton(HWND window, int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT)
{
    PushMouseMove(window, x, y);
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window->sdlWindowId;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

inline void PushClick(HWND window, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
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
