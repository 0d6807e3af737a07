#pragma once
// GL sampler objects for Direct3D sampler states: one object per distinct combination of filters,
// addressing, anisotropy, level of detail and border colour seen, so a change of sampler state
// between draws is one bind.

#include "platform/d3d9/DeviceState.h"
#include "platform/gl/render/GLFunctions.h"

// The GL parameters a Direct3D sampler state stands for.
struct SamplerParameters
{
    GLint minFilter;
    GLint magFilter;
    GLint wrapS;
    GLint wrapT;
    float maxAnisotropy;
    float minLod;
    float lodBias;
    float borderColor[4];

    // Filter NONE acts as POINT; mip filter NONE samples level 0 only; ANISOTROPIC filters linearly,
    // and as the minification filter also with D3DSAMP_MAXANISOTROPY (1 to
    // FixedFunctionRenderer::kMaxAnisotropy).
    static SamplerParameters FromState(const DWORD* samplerStates);
};

class SamplerCache
{
public:
    static constexpr UINT kCapacity = 16;

    // The sampler for stage `samplerStates`, made or reused.
    GLuint Get(const GLFunctions& gl, const DWORD* samplerStates, UINT64& glCalls);
    void Clear(const GLFunctions& gl);

private:
    struct Entry
    {
        DWORD states[DeviceState::kSamplerStateCount];
        GLuint sampler;
        UINT64 lastUse;
    };

    Entry entries[kCapacity] = {};
    UINT count = 0;
    UINT last = 0;
    UINT64 clock = 0;
};
