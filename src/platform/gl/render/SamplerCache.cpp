/*
 * Translates Direct3D sampler states into GL parameters and keeps the resulting sampler objects in
 * a small cache that evicts the least recently used entry. Get tries the entry it returned last,
 * then searches the others, and on a miss fills a new slot or rewrites the oldest one through
 * FromState and Apply. Each GL call made on the way is added to the caller's counter.
 */
#include "platform/gl/render/SamplerCache.h"

#include "platform/gl/render/FixedFunctionRenderer.h"

#include <bit>
#include <cstring>

namespace
{
GLint Address(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    // Wrapping, and any mode not listed above, repeats.
    default:
        return GL_REPEAT;
    }
}

bool IsLinear(DWORD filter)
{
    return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
}

// GL folds both filters into one value: the first part of the name filters within a level, the
// last between levels. Linear minification with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilter(DWORD min, DWORD mip)
{
    const bool linear = IsLinear(min);
    if (mip == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// The states a sampler object depends on; the others are ignored when comparing.
bool SameSamplerStates(const DWORD* a, const DWORD* b)
{
    // A state that FromState starts to read must be added here as well, or two different samplers
    // would share one entry.
    for (DWORD type :
         {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_BORDERCOLOR, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER,
          D3DSAMP_MIPFILTER, D3DSAMP_MIPMAPLODBIAS, D3DSAMP_MAXMIPLEVEL, D3DSAMP_MAXANISOTROPY})
        if (a[type] != b[type])
            return false;
    return true;
}

void Apply(const GLFunctions& gl, GLuint sampler, const SamplerParameters& p, UINT64& glCalls)
{
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, p.minFilter);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, p.magFilter);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, p.wrapS);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, p.wrapT);
    gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, p.maxAnisotropy);
    gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, p.minLod);
    gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, p.lodBias);
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, p.borderColor);
    // Must match the number of calls above.
    glCalls += 8;
}
} // namespace

SamplerParameters SamplerParameters::FromState(const DWORD* s)
{
    SamplerParameters p = {};
    const DWORD mip = s[D3DSAMP_MIPFILTER];
    p.minFilter = MinFilter(s[D3DSAMP_MINFILTER], mip);
    p.magFilter = IsLinear(s[D3DSAMP_MAGFILTER]) ? GL_LINEAR : GL_NEAREST;
    p.wrapS = Address(s[D3DSAMP_ADDRESSU]);
    p.wrapT = Address(s[D3DSAMP_ADDRESSV]);
    // Anisotropy only matters when minifying; GL drivers may apply it to magnified texels too,
    // which would blur what Direct3D filters bilinearly.
    const bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC;
    DWORD anisotropy = anisotropic ? s[D3DSAMP_MAXANISOTROPY] : 1;
    // GL rejects an anisotropy below 1, so a state of 0 counts as 1.
    if (anisotropy < 1)
        anisotropy = 1;
    if (anisotropy > FixedFunctionRenderer::kMaxAnisotropy)
        anisotropy = FixedFunctionRenderer::kMaxAnisotropy;
    p.maxAnisotropy = float(anisotropy);
    // Direct3D's maximum mip level names the most detailed level allowed, which is the minimum in
    // GL's terms. The cap of 1000 equals GL's default maximum level of detail.
    p.minLod =
        mip == D3DTEXF_NONE ? 0.0f : float(s[D3DSAMP_MAXMIPLEVEL] > 1000 ? 1000 : s[D3DSAMP_MAXMIPLEVEL]);
    // The state carries the bits of a float, not an integer: 0xBF800000 means -1.0.
    p.lodBias = std::bit_cast<float>(s[D3DSAMP_MIPMAPLODBIAS]);
    // The colour is packed as ARGB and GL wants RGBA: 0x80FF0000 becomes 1, 0, 0 and about 0.5.
    const DWORD border = s[D3DSAMP_BORDERCOLOR];
    p.borderColor[0] = float((border >> 16) & 0xFF) / 255.0f;
    p.borderColor[1] = float((border >> 8) & 0xFF) / 255.0f;
    p.borderColor[2] = float(border & 0xFF) / 255.0f;
    p.borderColor[3] = float((border >> 24) & 0xFF) / 255.0f;
    return p;
}

GLuint SamplerCache::Get(const GLFunctions& gl, const DWORD* samplerStates, UINT64& glCalls)
{
    // One tick per call gives each entry a distinct time of use, so the oldest is never in doubt.
    ++clock;
    // The comparison with `count` fails for an empty cache, whose entries have no sampler yet.
    if (last < count && SameSamplerStates(entries[last].states, samplerStates))
    {
        entries[last].lastUse = clock;
        return entries[last].sampler;
    }
    UINT victim = 0;
    // A single pass looks for a match and for the least recently used entry, which matters only if
    // the cache turns out to be full.
    for (UINT i = 0; i < count; ++i)
    {
        if (SameSamplerStates(entries[i].states, samplerStates))
        {
            entries[i].lastUse = clock;
            last = i;
            return entries[i].sampler;
        }
        if (entries[i].lastUse < entries[victim].lastUse)
            victim = i;
    }
    // While there is room a new slot replaces the victim just found. Once full, the victim's GL
    // object is kept and given new parameters, so its name then stands for other states.
    if (count < kCapacity)
    {
        victim = count++;
        gl.GenSamplers(1, &entries[victim].sampler);
        ++glCalls;
    }
    Entry& entry = entries[victim];
    std::memcpy(entry.states, samplerStates, sizeof(entry.states));
    entry.lastUse = clock;
    Apply(gl, entry.sampler, SamplerParameters::FromState(samplerStates), glCalls);
    last = victim;
    return entry.sampler;
}

void SamplerCache::Clear(const GLFunctions& gl)
{
    for (UINT i = 0; i < count; ++i)
        gl.DeleteSamplers(1, &entries[i].sampler);
    // Resetting the count is enough, since Get writes a slot's name, states and time before using
    // it again.
    count = 0;
    last = 0;
}
