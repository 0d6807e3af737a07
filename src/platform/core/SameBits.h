#pragma once
// Bit-for-bit equality of float records, for the caches and tables keyed on them: 0.0 and -0.0
// differ and a NaN matches the same NaN, as comparing the records' bytes would, but field by
// field, so that no comparison depends on a record having no padding.

#include "platform/core/D3DXMath.h"

#include <bit>
#include <cstddef>
#include <cstdint>

inline bool SameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

inline bool SameBits(const float* a, const float* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!SameBits(a[i], b[i]))
            return false;
    return true;
}

inline bool SameBits(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

inline bool SameBits(const D3DMATRIX& a, const D3DMATRIX& b)
{
    for (int row = 0; row < 4; ++row)
        if (!SameBits(a.m[row], b.m[row], 4))
            return false;
    return true;
}
