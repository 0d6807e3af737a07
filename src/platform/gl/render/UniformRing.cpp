/*
 * Hands out aligned, increasing offsets in one GL uniform buffer and gives the buffer fresh
 * storage when the next reservation would not fit. Create must succeed before the first Map, and
 * each successful Map is closed by Unmap; both work on whatever is bound to GL_UNIFORM_BUFFER.
 */
#include "platform/gl/render/UniformRing.h"

#include "platform/gl/render/GLFunctions.h"

namespace
{
constexpr std::size_t kSmallestRing = 64 * 1024;
} // namespace

bool UniformRing::Create(const GLFunctions& gl, std::size_t bytes, std::size_t rangeAlignment)
{
    Release(gl);
    size = bytes < kSmallestRing ? kSmallestRing : bytes;
    alignment = rangeAlignment > 0 ? rangeAlignment : 256;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffer);
    gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
    gl.BindBuffer(GL_UNIFORM_BUFFER, 0);
    head = 0;
    ++lap;
    return buffer != 0;
}

void UniformRing::Release(const GLFunctions& gl)
{
    if (buffer)
    {
        if (mapped)
        {
            gl.BindBuffer(GL_UNIFORM_BUFFER, buffer);
            gl.UnmapBuffer(GL_UNIFORM_BUFFER);
        }
        gl.DeleteBuffers(1, &buffer);
    }
    buffer = 0;
    mapped = false;
    size = 0;
    head = 0;
    ++lap;
}

std::uint8_t* UniformRing::Map(const GLFunctions& gl, std::size_t reserved, std::size_t written,
                               GLintptr* offset, std::uint64_t& glCalls)
{
    // Rounds head up to the alignment: with 256, a head of 300 gives (300 + 255) / 256 * 256 =
    // 512, while 512 stays 512.
    std::size_t start = (head + alignment - 1) / alignment * alignment;
    if (start + reserved > size)
    {
        gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        ++glCalls;
        start = 0;
        ++lap;
    }
    // Advances by the written bytes only, so the next write may use the unwritten tail of this
    // reservation: 512 reserved but 160 written at 0 puts the next start at 256.
    head = start + written;
    *offset = GLintptr(start);
    void* memory =
        gl.MapBufferRange(GL_UNIFORM_BUFFER, GLintptr(start), GLsizeiptr(written),
                          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    ++glCalls;
    mapped = memory != nullptr;
    return static_cast<std::uint8_t*>(memory);
}

void UniformRing::Unmap(const GLFunctions& gl, std::uint64_t& glCalls)
{
    if (!mapped)
        return;
    gl.UnmapBuffer(GL_UNIFORM_BUFFER);
    ++glCalls;
    mapped = false;
}
