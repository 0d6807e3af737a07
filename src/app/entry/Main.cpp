// The viewer's process entry. The viewer keeps no command line and reads no environment.

#include "app/WinMain.h"
#include "platform/win/Window.h"

int main()
{
    char emptyCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}
