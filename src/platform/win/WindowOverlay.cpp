/*
 * Stores an overlay pointer in the window's record and routes an input event to it by the event's
 * SDL window id; a null window or one being destroyed counts as having no overlay.
 */
#include "platform/win/WindowOverlay.h"

#include "platform/win/EventTranslation.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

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
    const unsigned int id = InputEventWindowId(event);
    if (id == 0)
        return false;
    WindowOverlay* overlay = GetWindowOverlay(FindWindowBySdlId(id));
    return overlay && overlay->TakeEvent(event);
}
