#pragma once
// Whether a BMP or TGA file holds all the pixel data its header promises. stb_image reads a cut
// file of these kinds as if the missing bytes were zero, so the loader checks first.

#include "platform/d3dx/texture/D3DXTexture.h"

#include <vector>

// True for a BMP or TGA whose pixels reach no further than the file, and for the other formats
// (whose decoders notice a cut themselves). Headers too short to describe the pixels give false.
bool PictureDataFits(D3DXIMAGE_FILEFORMAT format, const std::vector<BYTE>& file);
