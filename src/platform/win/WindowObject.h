#pragma once
// The record behind a window handle (HWND).

#include "platform/core/WinTypes.h"

struct SDL_Window;

struct WindowObject
{
    SDL_Window* sdlWindow = nullptr;
};
