#pragma once
// Reading and writing whole levels of the texture formats the loader converts between, laid out as
// a locked level of that format with rows packed tight (TextureRowPitch, TextureRowCount).

#include "platform/d3dx/texture/ArgbImage.h"

#include "platform/d3d9/D3D9Types.h"

#include <vector>

// A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, DXT1, DXT3 and DXT5.
bool IsConvertibleFormat(D3DFORMAT format);
// Whether the format keeps any alpha (DXT1 keeps one bit of it).
bool FormatHasAlpha(D3DFORMAT format);

// One texel of a plain format from 0xAARRGGBB: each channel rounded to its bits, alpha of 1 bit
// set from 128 up, the unused X bits set. 0 for a format that is not plain.
DWORD PackTexel(D3DFORMAT format, DWORD argb);
// The reverse: channels widened by repeating their top bits; formats without alpha read opaque.
DWORD UnpackTexel(D3DFORMAT format, DWORD packed);

// A level `width` × `height` of `format` (which must be convertible) read from `bytes`, which hold
// at least TextureRowPitch × TextureRowCount bytes.
ArgbImage ReadTexels(D3DFORMAT format, const BYTE* bytes, UINT width, UINT height);
// The image written in `format`; blocks that reach past the image's edge repeat its edge texels.
std::vector<BYTE> WriteTexels(const ArgbImage& image, D3DFORMAT format);
