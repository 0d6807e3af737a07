// The viewer's process entry. The viewer keeps no command line and reads no environment of its
// own; SDL reads the display's.

#include "app/WinMain.h"
#include "platform/win/Video.h"
#include "platform/win/Window.h"

#include <cstdio>

int main()
{
    // Without a display there is no window to make: say so, rather than run unseen.
    if (!StartVideo())
    {
        std::fprintf(stderr, "verdaloom: %s\n", VideoProblem().c_str());
        return 1;
    }
    char emptyCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}
