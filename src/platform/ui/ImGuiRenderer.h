#pragma once
// Starts ImGui's OpenGL 3 renderer in the current ImGui context, on the current GL context.
//
// The renderer's GL loader opens libGL.so.1 at every start and registers a close for the end of
// the process each time; the library is first opened here with RTLD_NODELETE, so those closes
// never unload it while other code (the GL driver's threads, the leak checker's walk of thread-
// local storage at exit) still refers to it.
bool StartImGuiRenderer();
