#pragma once
// Something the program draws over a window's client area at present time, below the menu bar,
// that sees the window's input before the window does: a panel that is no window of its own and
// stops nothing (the program's frames go on under it). Events it takes become no message, as those
// the menu bar takes (MenuBar.h); the menu bar sees every event first.

#include "platform/win/User.h"

union SDL_Event;

class WindowOverlay
{
public:
    // Whether the overlay takes the event, which then becomes no message. A button release must be
    // taken exactly when its press was, so that no capture the window took is left held.
    virtual bool TakeEvent(const SDL_Event& event) = 0;
    // Draws over a framebuffer of `width` × `height` window pixels (the menu bar's rows included),
    // which is bound, in the GL context of the window's device, which is current.
    virtual void Paint(int width, int height) = 0;
    // The GL context Paint drew in is about to go (its device is destroyed) and is current: what
    // Paint made in it is to be let go now. A later Paint may come in another context.
    virtual void ReleaseGraphics() = 0;

protected:
    ~WindowOverlay() = default;
};

// The overlay of `window` (not owned; null removes it). It must stay alive until it is removed or
// the window is destroyed.
void SetWindowOverlay(HWND window, WindowOverlay* overlay);
// The overlay of `window`, or null.
WindowOverlay* GetWindowOverlay(HWND window);
// Offers an SDL event to the overlay of the window it belongs to; true when it was taken.
bool WindowOverlayTakesEvent(const SDL_Event& event);
