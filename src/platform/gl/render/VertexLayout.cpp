#include "platform/gl/render/VertexLayout.h"

namespace
{
UINT TexCoordSize(DWORD fvf, UINT set)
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

// Floats after the position: 0 for XYZ, 1..5 for XYZB1..XYZB5; -1 for positions the pipeline cannot
// transform.
int BetaCount(DWORD fvf)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position < D3DFVF_XYZ || position > D3DFVF_XYZB5 || position == D3DFVF_XYZRHW)
        return -1;
    return position == D3DFVF_XYZ ? 0 : int((position - D3DFVF_XYZB1) / 2 + 1);
}
} // namespace

VertexLayout VertexLayout::FromFVF(DWORD fvf)
{
    VertexLayout layout = {};
    const int betas = BetaCount(fvf);
    if (betas < 0)
        return layout;
    layout.valid = true;
    UINT offset = 12;
    layout.hasIndices = betas > 0 && (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
    layout.weightCount = UINT(betas) - (layout.hasIndices ? 1 : 0);
    layout.weightsOffset = offset;
    offset += 4 * layout.weightCount;
    layout.indicesOffset = offset;
    offset += layout.hasIndices ? 4 : 0;
    layout.hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    layout.normalOffset = offset;
    offset += layout.hasNormal ? 12 : 0;
    offset += (fvf & D3DFVF_PSIZE) ? 4 : 0;
    layout.hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    layout.diffuseOffset = offset;
    offset += layout.hasDiffuse ? 4 : 0;
    layout.hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    layout.specularOffset = offset;
    offset += layout.hasSpecular ? 4 : 0;
    layout.texCoordSetCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout.texCoordSetCount > kMaxTexCoordSets)
        layout.texCoordSetCount = kMaxTexCoordSets;
    for (UINT set = 0; set < layout.texCoordSetCount; ++set)
    {
        layout.texCoordOffsets[set] = offset;
        layout.texCoordSizes[set] = TexCoordSize(fvf, set);
        offset += 4 * layout.texCoordSizes[set];
    }
    layout.size = offset;
    return layout;
}
