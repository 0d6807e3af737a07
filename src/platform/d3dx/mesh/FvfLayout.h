#pragma once
// Where each component of a flexible vertex format sits in a vertex.

#include "platform/core/WinTypes.h"

// Byte offsets of the components of one vertex; kAbsent for a component the format lacks.
struct FvfLayout
{
    static constexpr UINT kAbsent = 0xFFFFFFFF;

    bool valid = false;
    UINT positionFloats = 0;   // 3, or 4 for XYZRHW and XYZW
    UINT blendFloats = 0;      // blend weights stored as floats, the packed last beta excluded
    UINT packedBeta = kAbsent; // the last beta as four bytes (LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR)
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

// The layout of `fvf`; `valid` is false for position types and texture counts no format has.
FvfLayout DescribeFvf(DWORD fvf);
