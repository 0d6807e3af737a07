#pragma once
// The bounds of a run of 16- or 32-bit indices, which tell at once whether a draw reads only
// vertices that exist, before GL reads whatever an index names. Indices need not be aligned.

#include "platform/d3d9/D3D9Types.h"

struct IndexBounds
{
    UINT smallest;
    UINT largest;
};

// The bounds of indices [first, first + count) of `indexSize` bytes (2 or 4) in `indices`; {0, 0}
// for no indices.
IndexBounds BoundsOfIndices(const void* indices, UINT first, UINT count, UINT indexSize);

// The largest of those indices alone, for a caller that keeps only an upper bound; 0 for none.
UINT LargestIndex(const void* indices, UINT first, UINT count, UINT indexSize);
