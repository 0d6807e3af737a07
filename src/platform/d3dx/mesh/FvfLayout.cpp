/*
 * Turns a vertex format code into byte offsets by walking the components in their fixed order and
 * adding up sizes. DescribeFvf first rejects codes that no vertex can have, then moves one running
 * offset past position, betas, normal, point size, colours and texture sets. The final offset is
 * the vertex size, which D3DXGetFVFVertexSize hands on.
 */
#include "platform/d3dx/mesh/FvfLayout.h"

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3dx/mesh/D3DXMesh.h"

namespace
{
// The upper 16 bits hold two size bits for each of eight texture sets, so they pass even for sets
// beyond the texture count.
constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                             D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                             D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;

// Betas (blend weights plus a packed index word) the position type carries, or -1 when unknown.
int BetaCount(DWORD position)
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

// The default covers the zero bit pattern, so a set with no size given has two floats.
UINT TexCoordFloats(DWORD fvf, UINT set)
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
} // namespace

FvfLayout DescribeFvf(DWORD fvf)
{
    FvfLayout layout;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const int betas = BetaCount(position);
    const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const bool packed = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
    // A packed last beta needs a beta to replace; without this test the subtraction below would
    // wrap for zero betas.
    if (position == 0 || betas < 0 || texCount > 8 || (fvf & ~kKnownBits) != 0 || (packed && betas == 0))
        return layout;

    UINT offset = 0;
    layout.positionFloats = (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) ? 4 : 3;
    offset += layout.positionFloats * 4;
    // XYZB4 with a packed beta gives three floats at 12, the packed word at 24, and the next
    // component at 28.
    layout.blendFloats = static_cast<UINT>(betas) - (packed ? 1 : 0);
    if (betas > 0)
        layout.blendWeights = offset;
    offset += layout.blendFloats * 4;
    if (packed)
    {
        layout.packedBeta = offset;
        offset += 4;
    }
    // Claims space only for a present component, so an absent one leaves later offsets unmoved.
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
        layout.texFloats[set] = TexCoordFloats(fvf, set);
        layout.texOffset[set] = offset;
        offset += layout.texFloats[set] * 4;
    }
    layout.size = offset;
    layout.valid = true;
    return layout;
}

// Callers rely on: the byte size of one vertex of `fvf`, 0 when the format is not one a vertex can have.
UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    const FvfLayout layout = DescribeFvf(fvf);
    return layout.valid ? layout.size : 0;
}
