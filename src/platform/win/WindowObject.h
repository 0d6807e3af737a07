#pragma once
// The record behind a window handle (HWND). The frame the window manager draws lies outside the
// SDL window, so the window rectangle and the client rectangle have the same size: a window made
// 800 × 620 has an 800 × 620 client area, and its rectangle's top left is the client origin.

#include "platform/win/User.h"

struct SDL_Window;
struct WindowClass;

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
    RECT rect{}; // screen coordinates, as last set or reported
    bool visible = false;
    bool minimized = false;
    bool destroying = false;
    char title[256] = {};
};
