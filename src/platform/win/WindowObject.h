#pragma once
// The record behind a window handle (HWND). The frame the window manager draws lies outside the
// SDL window, so the window rectangle is the SDL window. A menu bar, while one is attached, takes
// the top kMenuBarHeight rows of it; the client area is the rest: a window made 800 × 620 with a
// menu has an 800 × 600 client area whose origin lies kMenuBarHeight rows below the rectangle's
// top left.

#include "platform/win/User.h"

struct SDL_Window;
struct WindowClass;
class WindowOverlay;

struct WindowObject
{
    SDL_Window* sdlWindow = nullptr;
    unsigned int sdlWindowId = 0;
    const WindowClass* windowClass = nullptr;
    WNDPROC windowProc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    HMENU menu = nullptr;
    HWND parent = nullptr; // a child window (WS_CHILD) lies in its parent's client area
    int id = 0;            // a child's control id
    RECT rect{}; // screen coordinates, as last set or reported; a child's in its parent's client area
    bool visible = false;
    bool minimized = false;
    bool destroying = false;
    bool acceptsFiles = false;        // DragAcceptFiles
    WindowOverlay* overlay = nullptr; // SetWindowOverlay, not owned
    char title[256] = {};
};
