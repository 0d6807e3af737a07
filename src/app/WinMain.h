#pragma once
// Process entry: start-up, the message loop and shutdown of the one Application. The arguments
// are ignored and the result is 0 in every case.

#include "platform/win/User.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
