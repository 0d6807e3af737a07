/*
 * Runs the message loop between start-up and shutdown; a failed start-up skips both.
 */
#include "app/WinMain.h"

#include "app/Application.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Application& application = GetApplication();
    if (!application.Initialize())
        return 0;
    const int result = application.RunMessageLoop();
    application.Shutdown();
    return result;
}
