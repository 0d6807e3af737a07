/*
 * Sets up a hidden SDL window and GL context shared by the whole process, and gives each instance
 * its own framebuffer to draw into. The constructor leaves that framebuffer bound, and clearing
 * and reading act on whichever framebuffer is bound, so binding another one in between would
 * redirect them. Without a context the instance stays not ready and owns no GL objects, so check
 * Ready before any other call.
 */
#include "GLTestContext.h"

#include <SDL.h>

namespace
{
// One window and context per process, never torn down: closing them unloads the driver before the
// leak checker runs, and its lasting allocations could then no longer be told apart by library.
bool ProcessContext()
{
    // The static keeps the first result, so a failed start is remembered and not tried again.
    static const bool made = []
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        // These attributes apply to windows and contexts created afterwards, so they come before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        static SDL_Window* window =
            SDL_CreateWindow("render test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        static SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
        return context != nullptr;
    }();
    return made;
}
} // namespace

GLTestContext::GLTestContext(int w, int h) : width(w), height(h)
{
    if (!ProcessContext())
        return;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

GLTestContext::~GLTestContext()
{
    // A zero name means the constructor stopped before its first GL call, when there may be no
    // context to call into.
    if (framebuffer)
    {
        glDeleteBuffers(bufferCount, buffers);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
}

void GLTestContext::Clear(std::uint32_t argb, float z)
{
    // glClear obeys the write masks and the scissor box, so settings left by a draw could keep old
    // pixels.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                 float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glClearDepth(z);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Rgba GLTestContext::Pixel(int x, int y) const
{
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> GLTestContext::ReadAll() const
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

GLuint GLTestContext::MakeBuffer(const void* data, std::size_t size)
{
    // Zero is no buffer's name, so it tells the caller the table is full.
    if (bufferCount == kMaxBuffers)
        return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data, GL_STATIC_DRAW);
    buffers[bufferCount++] = buffer;
    return buffer;
}
