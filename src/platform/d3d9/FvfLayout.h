#pragma once
// The one reading of a flexible vertex format: where each component of a vertex sits. The D3DX mesh
// layer and the GL pipeline both lay vertices out by it, so they agree on every format.

#include "platform/d3d9/D3D9Types.h"

// Byte offsets of the components of one vertex; kAbsent for a component the format lacks.
struct FvfLayout
{
    static constexpr UINT kAbsent = 0xFFFFFFFF;

    bool valid = false;
    UINT positionFloats = 0;   // 3, or 4 for XYZRHW and XYZW
    UINT blendFloats = 0;      // blend weights stored as floats, the packed last beta excluded
    UINT packedBeta = kAbsent; // the last beta as four byte indices (LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR)
    // LASTBETA_D3DCOLOR: the packed beta is a D3DCOLOR, so index k is the colour's red, green, blue,
    // alpha byte in turn (bytes 2, 1, 0, 3 of the word) rather than byte k.
    bool packedAsColor = false;
    UINT blendWeights = kAbsent;
    UINT normal = kAbsent;
    UINT pointSize = kAbsent;
    UINT diffuse = kAbsent;
    UINT specular = kAbsent;
    UINT texCount = 0;
    UINT texOffset[8] = {};
    UINT texFloats[8] = {};
    UINT size = 0;
};

namespace fvf_detail
{
inline constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                                    D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                                    D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;

// Betas (blend weights plus a packed index word) the position type carries, or -1 when unknown.
constexpr int BetaCount(DWORD position)
{
    switch (position)
    {
    case D3DFVF_XYZ:
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        return 0;
    case D3DFVF_XYZB1:
        return 1;
    case D3DFVF_XYZB2:
        return 2;
    case D3DFVF_XYZB3:
        return 3;
    case D3DFVF_XYZB4:
        return 4;
    case D3DFVF_XYZB5:
        return 5;
    default:
        return -1;
    }
}

constexpr UINT TexCoordFloats(DWORD fvf, UINT set)
{
    switch ((fvf >> (16 + set * 2)) & 3)
    {
    case D3DFVF_TEXTUREFORMAT1:
        return 1;
    case D3DFVF_TEXTUREFORMAT3:
        return 3;
    case D3DFVF_TEXTUREFORMAT4:
        return 4;
    default:
        return 2;
    }
}
} // namespace fvf_detail

// The layout of `fvf`. `valid` is false for a format no vertex can have: no position or an unknown
// position type, more than 8 texture sets, bits no component uses, a packed last beta without any
// beta, or both packed-beta kinds at once.
constexpr FvfLayout DescribeFvf(DWORD fvf)
{
    FvfLayout layout;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const int betas = fvf_detail::BetaCount(position);
    const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const bool asBytes = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
    const bool asColor = (fvf & D3DFVF_LASTBETA_D3DCOLOR) != 0;
    const bool packed = asBytes || asColor;
    if (position == 0 || betas < 0 || texCount > 8 || (fvf & ~fvf_detail::kKnownBits) != 0 ||
        (packed && betas == 0) || (asBytes && asColor))
        return layout;

    UINT offset = 0;
    layout.positionFloats = (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) ? 4 : 3;
    offset += layout.positionFloats * 4;
    layout.blendFloats = static_cast<UINT>(betas) - (packed ? 1 : 0);
    if (betas > 0)
        layout.blendWeights = offset;
    offset += layout.blendFloats * 4;
    if (packed)
    {
        layout.packedBeta = offset;
        layout.packedAsColor = asColor;
        offset += 4;
    }
    auto place = [&offset](bool present, UINT bytes)
    {
        if (!present)
            return FvfLayout::kAbsent;
        const UINT at = offset;
        offset += bytes;
        return at;
    };
    layout.normal = place((fvf & D3DFVF_NORMAL) != 0, 12);
    layout.pointSize = place((fvf & D3DFVF_PSIZE) != 0, 4);
    layout.diffuse = place((fvf & D3DFVF_DIFFUSE) != 0, 4);
    layout.specular = place((fvf & D3DFVF_SPECULAR) != 0, 4);
    layout.texCount = texCount;
    for (UINT set = 0; set < texCount; ++set)
    {
        layout.texFloats[set] = fvf_detail::TexCoordFloats(fvf, set);
        layout.texOffset[set] = offset;
        offset += layout.texFloats[set] * 4;
    }
    layout.size = offset;
    layout.valid = true;
    return layout;
}
