/*
 * Scans a run of indices for its smallest and largest value. The two public functions choose the
 * index type, UINT for a size of 4 and WORD for any other, and pass the run to a template that
 * reads it through IndexAt.
 */
#include "platform/gl/render/IndexBounds.h"

#include <algorithm>
#include <cstring>

namespace
{
template <class Index> UINT IndexAt(const BYTE* bytes, UINT position)
{
    Index value = 0;
    // Copying bytes works at any alignment, where reading through a cast pointer would not.
    std::memcpy(&value, bytes + size_t(position) * sizeof(Index), sizeof(Index));
    return value;
}

// Typed by index width, so the loops run without a branch per index.
template <class Index> IndexBounds BoundsAs(const BYTE* bytes, UINT first, UINT count)
{
    if (count == 0)
        return IndexBounds{0, 0};
    // Starts inside out, so the first index replaces both ends: 5, 2, 9 ends as {2, 9}. An empty
    // run would keep these values, hence the early return.
    IndexBounds bounds{~0u, 0};
    for (UINT position = first; position < first + count; ++position)
    {
        const UINT index = IndexAt<Index>(bytes, position);
        bounds.smallest = std::min(bounds.smallest, index);
        bounds.largest = std::max(bounds.largest, index);
    }
    return bounds;
}

template <class Index> UINT LargestAs(const BYTE* bytes, UINT first, UINT count)
{
    UINT largest = 0;
    for (UINT position = first; position < first + count; ++position)
        largest = std::max(largest, IndexAt<Index>(bytes, position));
    return largest;
}
} // namespace

IndexBounds BoundsOfIndices(const void* indices, UINT first, UINT count, UINT indexSize)
{
    const auto* bytes = static_cast<const BYTE*>(indices);
    return indexSize == 4 ? BoundsAs<UINT>(bytes, first, count) : BoundsAs<WORD>(bytes, first, count);
}

UINT LargestIndex(const void* indices, UINT first, UINT count, UINT indexSize)
{
    const auto* bytes = static_cast<const BYTE*>(indices);
    return indexSize == 4 ? LargestAs<UINT>(bytes, first, count) : LargestAs<WORD>(bytes, first, count);
}
