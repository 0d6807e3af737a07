/*
 * Expands one list of GL entry point names twice: into an enum of indices and into a struct of
 * function pointers. Both follow the order of the list, so an index and its pointer stand at the
 * same place in their sequences. Renderer code takes a const GLFunctions& and calls through its
 * members, so the choice of table decides whether a call goes to the system's GL, is counted on
 * the way, or is only counted. The counts live in a GLCallCounts reached through Counts(), apart
 * from the tables.
 */
#pragma once
// The GL entry points the renderer calls on its per-draw path, as a table of pointers, so that a
// benchmark can count them or stand in for the driver. Textures and set-up code call GL directly.

#include "platform/gl/render/GL.h"

// Each entry is the GL function's name without its gl prefix, because the expansions paste gl or
// kGL in front of it. Adding a name here gives it an index, a slot in the count array and a
// pointer member together, which keeps the three from drifting apart. GL.h has to declare the
// matching gl function, or the decltype in GLFunctions does not compile. Every line but the last
// needs its trailing backslash; without one the list would end there and the rest would be read as
// stray code.
#define VL_GL_RENDERER_FUNCTIONS(X)                                                                          \
    X(ActiveTexture)                                                                                         \
    X(AttachShader)                                                                                          \
    X(BindBuffer)                                                                                            \
    X(BindBufferBase)                                                                                        \
    X(BindBufferRange)                                                                                       \
    X(BindSampler)                                                                                           \
    X(BindTexture)                                                                                           \
    X(BindVertexArray)                                                                                       \
    X(BlendFunc)                                                                                             \
    X(BufferData)                                                                                            \
    X(BufferSubData)                                                                                         \
    X(ClipControl)                                                                                           \
    X(ColorMask)                                                                                             \
    X(CompileShader)                                                                                         \
    X(CreateProgram)                                                                                         \
    X(CreateShader)                                                                                          \
    X(CullFace)                                                                                              \
    X(DeleteBuffers)                                                                                         \
    X(DeleteProgram)                                                                                         \
    X(DeleteSamplers)                                                                                        \
    X(DeleteShader)                                                                                          \
    X(DeleteVertexArrays)                                                                                    \
    X(DepthFunc)                                                                                             \
    X(DepthMask)                                                                                             \
    X(DepthRange)                                                                                            \
    X(Disable)                                                                                               \
    X(DisableVertexAttribArray)                                                                              \
    X(DrawArrays)                                                                                            \
    X(DrawElementsBaseVertex)                                                                                \
    X(Enable)                                                                                                \
    X(EnableVertexAttribArray)                                                                               \
    X(FrontFace)                                                                                             \
    X(GenBuffers)                                                                                            \
    X(GenSamplers)                                                                                           \
    X(GenVertexArrays)                                                                                       \
    X(GetProgramInfoLog)                                                                                     \
    X(GetProgramiv)                                                                                          \
    X(GetShaderInfoLog)                                                                                      \
    X(GetShaderiv)                                                                                           \
    X(GetUniformBlockIndex)                                                                                  \
    X(GetUniformLocation)                                                                                    \
    X(LinkProgram)                                                                                           \
    X(MapBufferRange)                                                                                        \
    X(PointSize)                                                                                             \
    X(PolygonMode)                                                                                           \
    X(ProvokingVertex)                                                                                       \
    X(SamplerParameterf)                                                                                     \
    X(SamplerParameterfv)                                                                                    \
    X(SamplerParameteri)                                                                                     \
    X(ShaderSource)                                                                                          \
    X(Uniform1i)                                                                                             \
    X(UniformBlockBinding)                                                                                   \
    X(UnmapBuffer)                                                                                           \
    X(UseProgram)                                                                                            \
    X(VertexAttribPointer)                                                                                   \
    X(Viewport)

// One index per entry point of the table, for per-call counts.
enum GLFunctionIndex : unsigned
{
// The trailing comma belongs to the expansion, so the enumerators follow one another without
// separators in the list: X(ActiveTexture) becomes kGLActiveTexture with the value 0 and
// X(AttachShader) becomes kGLAttachShader with the value 1.
#define VL_GL_DECLARE_INDEX(name) kGL##name,
    // Inserting a name in the middle of the list moves the values after it, so an index means
    // something only within one build. kGLFunctionCount follows the last name and therefore equals
    // the number of entries.
    VL_GL_RENDERER_FUNCTIONS(VL_GL_DECLARE_INDEX)
#undef VL_GL_DECLARE_INDEX
        kGLFunctionCount
};

// Calls made through the counting tables since the last Reset.
struct GLCallCounts
{
    // Indexed by GLFunctionIndex: calls[kGLBindBuffer] belongs to glBindBuffer. The array is sized
    // by the enum's closing value and grows with the list. It has no initialiser here, so an
    // automatic GLCallCounts holds indeterminate values until it is cleared or value-initialised.
    unsigned long long calls[kGLFunctionCount];

    unsigned long long Total() const;
    void Reset();
    // Takes a plain unsigned, so a loop from 0 to kGLFunctionCount - 1 can pair a name with
    // calls[index] without casting to the enum.
    static const char* Name(unsigned index);
};

// A plain aggregate of pointers with no constructor: a table made by hand has to fill the member
// of every entry point that will be called through it, since calling a null or unset pointer is
// undefined.
struct GLFunctions
{
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a name, not an expression
#define VL_GL_DECLARE_POINTER(name) decltype(&gl##name) name;
    // decltype of the function's address gives the member the exact signature GL.h declares,
    // calling convention included, so X(BindBuffer) becomes a member named BindBuffer that is
    // called as gl.BindBuffer(target, buffer). A replacement function with another signature is
    // refused when it is assigned.
    VL_GL_RENDERER_FUNCTIONS(VL_GL_DECLARE_POINTER)
#undef VL_GL_DECLARE_POINTER

    // The entry points of the system's GL library.
    static const GLFunctions& System();
    // Entries that count each call in Counts() and then call the system's.
    static const GLFunctions& Counting();
    // Entries that only count: nothing reaches GL and every result is zero. For timing the caller's
    // own work once its programs and objects exist.
    static const GLFunctions& CountingOnly();
    // Handed out by mutable reference, so a measurement can call Reset first, run its draws and
    // then read the same object.
    static GLCallCounts& Counts();

    // The table renderers use unless given one of their own; System() until replaced. Null restores
    // System(). Lets a benchmark reach the renderer inside a device.
    static const GLFunctions& Active();
    static void SetActive(const GLFunctions* functions);
};
