#include "app/WinMain.h"

#include "app/Application.h"

#include <cstdio>

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Application& application = GetApplication();
    if (!application.Initialize())
    {
        // The display steps have shown their boxes; a start file that does not load has none.
        if (!application.startProblem.empty())
            std::fprintf(stderr, "verdaloom: %s\n", application.startProblem.c_str());
        return 1;
    }
    const int result = application.RunMessageLoop();
    application.Shutdown();
    return result;
}
