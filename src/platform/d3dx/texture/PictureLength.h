#pragma once
// Whether a BMP or TGA file holds all the pixel data its header promises, and a PNG every chunk up
// to its end chunk. stb_image reads a cut BMP or TGA as if the missing bytes were zero, and sizes
// its PNG data buffer by what the chunks claim, so the loader checks first.

#include "platform/d3dx/texture/D3DXTexture.h"

#include <vector>

// True for a BMP or TGA whose pixels reach no further than the file, a PNG whose chunks up to IEND
// all lie inside it, and the other formats (whose decoders notice a cut themselves). Headers too
// short to describe the pixels, and PNGs without their end chunk, give false.
bool PictureDataFits(D3DXIMAGE_FILEFORMAT format, const std::vector<BYTE>& file);
