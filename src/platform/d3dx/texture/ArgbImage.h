#pragma once
// The working form of every image on its way into a texture: 8-bit ARGB texels, row by row.

#include "platform/core/WinTypes.h"

#include <vector>

struct ArgbImage
{
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> texels; // 0xAARRGGBB, width × height of them

    ArgbImage() = default;
    ArgbImage(UINT width, UINT height) : width(width), height(height), texels(size_t(width) * height) {}

    DWORD& At(UINT x, UINT y) { return texels[size_t(y) * width + x]; }
    DWORD At(UINT x, UINT y) const { return texels[size_t(y) * width + x]; }
};
