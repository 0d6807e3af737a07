/*
 * Asks the context current at the moment of the call and caches nothing, so each answer holds for
 * that context alone.
 */
#include "platform/gl/render/GLExtensions.h"

#include <cstring>

bool HasGLExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

bool HasClipControl()
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // 4.5 or 5.0 passes by version alone; 4.4 or 3.3 goes on to search the extension list.
    return major > 4 || (major == 4 && minor >= 5) || HasGLExtension("GL_ARB_clip_control");
}
