#pragma once
// One GL buffer that per-draw uniform data is written into at increasing offsets, each write mapped
// unsynchronised into bytes no queued draw reads, so that neither the driver nor the program waits
// or copies per draw. When the end is reached the buffer's storage is orphaned (glBufferData with
// no data): draws still queued keep the old storage, writing starts again at the front of a new
// one, and nothing ever waits for the GPU.

#include "platform/gl/render/GL.h"

#include <cstddef>
#include <cstdint>

struct GLFunctions;

class UniformRing
{
public:
    // Makes the buffer of `bytes` (at least 64 KiB) in the current context, with writes starting at
    // multiples of `alignment`. False when GL refuses; Release is then still safe.
    bool Create(const GLFunctions& gl, std::size_t bytes, std::size_t alignment);
    // Deletes the buffer. Safe to repeat.
    void Release(const GLFunctions& gl);

    GLuint Name() const { return buffer; }
    std::size_t Size() const { return size; }
    // Bumped whenever writing starts again at the front of new storage: offsets written before
    // name nothing from then on, so whoever keeps an offset keeps the lap with it.
    std::uint64_t Lap() const { return lap; }

    // Room for `reserved` bytes (a bound range may be longer than what is written), of which the
    // first `written` are mapped for writing: the pointer (null when GL gave none) and the offset.
    // The caller binds the ring to GL_UNIFORM_BUFFER first and unmaps before drawing.
    std::uint8_t* Map(const GLFunctions& gl, std::size_t reserved, std::size_t written, GLintptr* offset,
                      std::uint64_t& glCalls);
    void Unmap(const GLFunctions& gl, std::uint64_t& glCalls);

private:
    GLuint buffer = 0;
    std::size_t size = 0;
    std::size_t alignment = 256;
    std::size_t head = 0;
    std::uint64_t lap = 0;
    bool mapped = false;
};
