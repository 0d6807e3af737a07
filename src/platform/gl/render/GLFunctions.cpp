#include "platform/gl/render/GLFunctions.h"

const GLFunctions& GLFunctions::System()
{
#define VL_GL_SYSTEM_POINTER(name) &gl##name,
    static const GLFunctions functions = {VL_GL_RENDERER_FUNCTIONS(VL_GL_SYSTEM_POINTER)};
#undef VL_GL_SYSTEM_POINTER
    return functions;
}
