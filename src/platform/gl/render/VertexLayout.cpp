/*
 * Turns a Direct3D vertex format code into byte offsets for the GL vertex attributes: DescribeFvf
 * does the decoding, and FromFVF copies its answer, turning the absent marks into presence flags
 * and zero offsets.
 */
#include "platform/gl/render/VertexLayout.h"

#include "platform/d3d9/FvfLayout.h"

VertexLayout VertexLayout::FromFVF(DWORD fvf)
{
    // Zeroed first, so the early return below hands back valid false and size 0 for a format it
    // rejects.
    VertexLayout layout = {};
    const FvfLayout components = DescribeFvf(fvf);
    // Pretransformed positions (XYZRHW, XYZW) do not go through this pipeline's transforms.
    if (!components.valid || components.positionFloats != 3)
        return layout;
    layout.valid = true;
    layout.size = components.size;
    layout.weightCount = components.blendFloats;
    // Absent weights get offset 12, the first byte after three 4-byte position floats.
    layout.weightsOffset = components.blendWeights == FvfLayout::kAbsent ? 12 : components.blendWeights;
    layout.hasIndices = components.packedBeta != FvfLayout::kAbsent;
    layout.indicesAsColor = components.packedAsColor;
    layout.indicesOffset = layout.hasIndices ? components.packedBeta : 0;
    layout.hasNormal = components.normal != FvfLayout::kAbsent;
    layout.normalOffset = layout.hasNormal ? components.normal : 0;
    layout.hasDiffuse = components.diffuse != FvfLayout::kAbsent;
    layout.diffuseOffset = layout.hasDiffuse ? components.diffuse : 0;
    layout.hasSpecular = components.specular != FvfLayout::kAbsent;
    layout.specularOffset = layout.hasSpecular ? components.specular : 0;
    layout.texCoordSetCount = components.texCount;
    for (UINT set = 0; set < components.texCount; ++set)
    {
        layout.texCoordOffsets[set] = components.texOffset[set];
        layout.texCoordSizes[set] = components.texFloats[set];
    }
    return layout;
}
