/*
 * Builds the offscreen framebuffer that draws go into, resolves it for reading and copies it to
 * the window. Create drops the former buffers, attaches new renderbuffers and, for a multisampled
 * picture, adds a second single-sampled framebuffer; a failure ends with no GL names held and both
 * sizes zero. ResolveForRead chooses which of the two framebuffers is read, and BlitToWindow
 * builds on it. The GL calls act on the current context, so the device's context must be current.
 */
#include "platform/gl/device/GLBackBuffer.h"

namespace
{
GLuint MakeRenderbuffer(GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void DeleteRenderbuffer(GLuint& renderbuffer)
{
    // Clearing the name afterwards makes a repeated call harmless, so Destroy can run on an empty
    // or half-built object.
    if (renderbuffer)
        glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = 0;
}

void DeleteFramebuffer(GLuint& framebuffer)
{
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}
} // namespace

GLBackBuffer::~GLBackBuffer()
{
    // Makes no GL call when the names are already zero, so an owner that ran Destroy while its
    // context lived may destruct this object after the context is gone.
    Destroy();
}

bool GLBackBuffer::Create(GLsizei newWidth, GLsizei newHeight, GLsizei samples, GLenum colorFormat,
                          GLenum depthFormat)
{
    Destroy();
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    width = newWidth;
    height = newHeight;
    // Also decides the attachment point below: a packed format must be attached as depth and
    // stencil together.
    hasStencil = depthFormat == GL_DEPTH24_STENCIL8;

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    colorRenderbuffer = MakeRenderbuffer(samples, colorFormat, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    if (depthFormat != 0)
    {
        depthRenderbuffer = MakeRenderbuffer(samples, depthFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthRenderbuffer);
    }
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete || (samples > 0 && !CreateResolveTarget(colorFormat)))
    {
        Destroy();
        return false;
    }
    // CreateResolveTarget leaves its own framebuffer bound, so draws must be pointed back at the
    // main one.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
}

void GLBackBuffer::Destroy()
{
    DeleteFramebuffer(framebuffer);
    DeleteFramebuffer(resolveFramebuffer);
    DeleteRenderbuffer(colorRenderbuffer);
    DeleteRenderbuffer(depthRenderbuffer);
    DeleteRenderbuffer(resolveRenderbuffer);
    width = height = 0;
    hasStencil = false;
}

void GLBackBuffer::ResolveForRead()
{
    if (resolveFramebuffer == 0)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    // Blitting from a multisampled framebuffer resolves the samples. GL requires equal rectangle
    // sizes for that, so neither scaling nor flipping can happen in this step.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
}

void GLBackBuffer::BlitToWindow(GLsizei windowWidth, GLsizei windowHeight)
{
    ResolveForRead();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Equal sizes copy pixel for pixel; linear filtering is used only when the picture is scaled,
    // such as 640 × 480 onto 1280 × 960.
    const GLenum filter = windowWidth == width && windowHeight == height ? GL_NEAREST : GL_LINEAR;
    // Source rows swapped: the back buffer holds the top row first, the window the bottom row.
    glBlitFramebuffer(0, height, width, 0, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

bool GLBackBuffer::CreateResolveTarget(GLenum colorFormat)
{
    glGenFramebuffers(1, &resolveFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    // Sample count 0 gives single-sampled storage, and the colour format matches the source
    // because a multisample resolve needs matching formats.
    resolveRenderbuffer = MakeRenderbuffer(0, colorFormat, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRenderbuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
