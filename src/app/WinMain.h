#pragma once
// Process entry: start-up, the message loop and shutdown of the one Application. The arguments
// are ignored. The result is 0 after a quit and 1 when start-up fails, so a caller can tell a run
// from a failed start; a start file that does not load is named on standard error.

#include "platform/win/User.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
