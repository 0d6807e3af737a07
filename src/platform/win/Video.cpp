#include "platform/win/Video.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace
{
std::string problem;

// Drivers that draw nowhere a person sees: taken only when asked for by name.
bool ShowsNothing(const char* driver)
{
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

std::string DriversThatShowWindows()
{
    std::string drivers;
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index)
    {
        const char* driver = SDL_GetVideoDriver(index);
        if (!driver || ShowsNothing(driver))
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += driver;
    }
    return drivers;
}
bool InitializeVideo()
{
    // A closed window is the window procedure's to handle (WM_CLOSE); SDL must not also turn the
    // last one into a quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool named = chosen && *chosen;
    const std::string candidates = named ? std::string() : DriversThatShowWindows();
    if (!named)
    {
        if (candidates.empty())
        {
            problem = "no display: this SDL has no driver that shows windows";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates.c_str());
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!named)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started)
    {
        problem.clear();
        return true;
    }
    if (named)
        problem = std::string("SDL_VIDEODRIVER=") + chosen + ": " + SDL_GetError();
    else
    {
        const char* display = std::getenv("DISPLAY");
        problem = "no display: none of " + candidates + " started";
        if (!display || !*display)
            problem += " (DISPLAY is not set)";
    }
    return false;
}
} // namespace

bool StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !InitializeVideo())
        return false;
    // Keeps the GL driver loaded for the life of the process instead of loading it anew with every
    // window, whoever started video; a driver without GL leaves windows without it.
    static const int driverKept = SDL_GL_LoadLibrary(nullptr);
    static_cast<void>(driverKept);
    return true;
}

std::string VideoProblem()
{
    return problem;
}
