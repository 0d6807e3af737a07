#pragma once
// The device's back buffer: a framebuffer object with a colour and an optional depth-stencil
// renderbuffer of the requested size and sample count. Keeping it apart from the window's own
// framebuffer lets Reset change size, multisampling and depth format while the GL context, and
// with it every resource, stays. Rows are stored top row first (see FixedFunctionRenderer.h).

#include "platform/gl/render/GL.h"

class GLBackBuffer
{
public:
    GLBackBuffer() = default;
    ~GLBackBuffer();
    GLBackBuffer(const GLBackBuffer&) = delete;
    GLBackBuffer& operator=(const GLBackBuffer&) = delete;

    // Replaces the buffers; `samples` 0 is single-sampled, `depthFormat` 0 has no depth buffer.
    // False (and no back buffer) when the framebuffer is not complete. Needs the context current.
    bool Create(GLsizei width, GLsizei height, GLsizei samples, GLenum colorFormat, GLenum depthFormat);
    void Destroy();

    // The framebuffer draws and clears go to.
    GLuint DrawFramebuffer() const { return framebuffer; }
    // Binds GL_READ_FRAMEBUFFER to a single-sampled framebuffer holding the picture: the back buffer
    // itself, or, when it is multisampled, a copy resolved into a second framebuffer.
    void ResolveForRead();
    // Copies the whole back buffer onto the window's framebuffer (`windowWidth` × `windowHeight`),
    // upright, scaled when the sizes differ.
    void BlitToWindow(GLsizei windowWidth, GLsizei windowHeight);

    GLsizei Width() const { return width; }
    GLsizei Height() const { return height; }
    bool HasDepth() const { return depthRenderbuffer != 0; }
    bool HasStencil() const { return hasStencil; }

private:
    bool CreateResolveTarget(GLenum colorFormat);

    GLuint framebuffer = 0;
    GLuint colorRenderbuffer = 0;
    GLuint depthRenderbuffer = 0;
    GLuint resolveFramebuffer = 0;
    GLuint resolveRenderbuffer = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    bool hasStencil = false;
};
