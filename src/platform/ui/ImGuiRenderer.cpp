/*
 * Loads libGL once, ignoring a failure, then starts ImGui's OpenGL 3 backend.
 */
#include "platform/ui/ImGuiRenderer.h"

#include <backends/imgui_impl_opengl3.h>
#include <dlfcn.h>

bool StartImGuiRenderer()
{
    static void* const kept = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    static_cast<void>(kept);
    return ImGui_ImplOpenGL3_Init("#version 330 core");
}
