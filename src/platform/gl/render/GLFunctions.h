#pragma once
// The GL entry points the renderer calls on its per-draw path, as a table of pointers, so that a
// benchmark can count them or stand in for the driver. Textures and set-up code call GL directly.

#include "platform/gl/render/GL.h"

#define VL_GL_RENDERER_FUNCTIONS(X)                                                                            \
    X(ActiveTexture)                                                                                           \
    X(AttachShader)                                                                                            \
    X(BindBuffer)                                                                                              \
    X(BindBufferBase)                                                                                          \
    X(BindSampler)                                                                                             \
    X(BindTexture)                                                                                             \
    X(BindVertexArray)                                                                                         \
    X(BlendFunc)                                                                                               \
    X(BufferData)                                                                                              \
    X(BufferSubData)                                                                                           \
    X(ClipControl)                                                                                             \
    X(ColorMask)                                                                                               \
    X(CompileShader)                                                                                           \
    X(CreateProgram)                                                                                           \
    X(CreateShader)                                                                                            \
    X(CullFace)                                                                                                \
    X(DeleteBuffers)                                                                                           \
    X(DeleteProgram)                                                                                           \
    X(DeleteSamplers)                                                                                          \
    X(DeleteShader)                                                                                            \
    X(DeleteVertexArrays)                                                                                      \
    X(DepthFunc)                                                                                               \
    X(DepthMask)                                                                                               \
    X(DepthRange)                                                                                              \
    X(Disable)                                                                                                 \
    X(DisableVertexAttribArray)                                                                                \
    X(DrawArrays)                                                                                              \
    X(DrawElementsBaseVertex)                                                                                  \
    X(Enable)                                                                                                  \
    X(EnableVertexAttribArray)                                                                                 \
    X(FrontFace)                                                                                               \
    X(GenBuffers)                                                                                              \
    X(GenSamplers)                                                                                             \
    X(GenVertexArrays)                                                                                         \
    X(GetProgramInfoLog)                                                                                       \
    X(GetProgramiv)                                                                                            \
    X(GetShaderInfoLog)                                                                                        \
    X(GetShaderiv)                                                                                             \
    X(GetUniformBlockIndex)                                                                                    \
    X(GetUniformLocation)                                                                                      \
    X(LinkProgram)                                                                                             \
    X(PointSize)                                                                                               \
    X(PolygonMode)                                                                                             \
    X(ProvokingVertex)                                                                                         \
    X(SamplerParameterf)                                                                                       \
    X(SamplerParameterfv)                                                                                      \
    X(SamplerParameteri)                                                                                       \
    X(ShaderSource)                                                                                            \
    X(Uniform1i)                                                                                               \
    X(UniformBlockBinding)                                                                                     \
    X(UseProgram)                                                                                              \
    X(VertexAttribPointer)                                                                                     \
    X(Viewport)

struct GLFunctions
{
#define VL_GL_DECLARE_POINTER(name) decltype(&gl##name) name;
    VL_GL_RENDERER_FUNCTIONS(VL_GL_DECLARE_POINTER)
#undef VL_GL_DECLARE_POINTER

    // The entry points of the system's GL library.
    static const GLFunctions& System();
};
