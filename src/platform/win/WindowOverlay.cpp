#include "platform/win/WindowOverlay.h"

#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

namespace
{
Uint32 EventWindowId(const SDL_Event& event)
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
} // namespace

void SetWindowOverlay(HWND window, WindowOverlay* overlay)
{
    if (window)
        window->overlay = overlay;
}

WindowOverlay* GetWindowOverlay(HWND window)
{
    return window && !window->destroying ? window->overlay : nullptr;
}

bool WindowOverlayTakesEvent(const SDL_Event& event)
{
    const Uint32 id = EventWindowId(event);
    if (id == 0)
        return false;
    WindowOverlay* overlay = GetWindowOverlay(FindWindowBySdlId(id));
    return overlay && overlay->TakeEvent(event);
}
