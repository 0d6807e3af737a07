#pragma once
// Where each vertex element of a flexible vertex format sits, as the Direct3D layer's one reading of
// formats places it, and the shader attribute it feeds.

#include "platform/d3d9/D3D9Types.h"

// Attribute locations shared by the vertex layout and the generated shaders.
enum VertexAttribute : UINT
{
    kAttributePosition = 0,
    kAttributeWeights = 1,
    kAttributeIndices = 2,
    kAttributeNormal = 3,
    kAttributeDiffuse = 4,
    kAttributeSpecular = 5,
    kAttributeTexCoord = 6,
    kAttributeCount = 7,
};

struct VertexLayout
{
    static constexpr UINT kMaxTexCoordSets = 8;

    bool valid;          // false for formats the pipeline cannot draw (no format, XYZRHW, XYZW)
    UINT size;           // bytes per vertex as the format describes it
    UINT weightCount;    // blend weights stored as floats (the betas, less the index beta)
    bool hasIndices;     // the last beta holds four byte indices (LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR)
    bool indicesAsColor; // LASTBETA_D3DCOLOR: the indices are the colour's red, green, blue, alpha
    bool hasNormal;
    bool hasDiffuse;
    bool hasSpecular;
    UINT texCoordSetCount;
    UINT weightsOffset;
    UINT indicesOffset;
    UINT normalOffset;
    UINT diffuseOffset;
    UINT specularOffset;
    UINT texCoordOffsets[kMaxTexCoordSets];
    UINT texCoordSizes[kMaxTexCoordSets]; // floats per set, 1 to 4

    // The layout of `fvf`.
    static VertexLayout FromFVF(DWORD fvf);
};
