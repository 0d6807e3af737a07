#pragma once
// An offscreen GL 3.3 core context with a framebuffer object to draw into and read back, for
// renderer tests that run without the GL device. Rows read back top-down, as the renderer draws.

#include "platform/gl/render/GL.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgba
{
    int r, g, b, a;
};

class GLTestContext
{
public:
    GLTestContext(int width, int height);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool Ready() const { return ready; }
    int Width() const { return width; }
    int Height() const { return height; }

    // Clears colour (0xAARRGGBB) and depth with every mask open; the caller then invalidates
    // the renderer's state.
    void Clear(std::uint32_t argb, float depth);
    // Pixel (x, y) counted from the top left.
    Rgba Pixel(int x, int y) const;
    // Every pixel, row by row from the top, four bytes (RGBA) each.
    std::vector<std::uint8_t> ReadAll() const;

    // A GL buffer holding `size` bytes of `data`, filled through the copy-write target so that no
    // vertex array state changes.
    GLuint MakeBuffer(const void* data, std::size_t size);

private:
    int width;
    int height;
    bool ready = false;
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    static constexpr int kMaxBuffers = 256;
    GLuint buffers[kMaxBuffers] = {};
    int bufferCount = 0;
};
