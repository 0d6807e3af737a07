#pragma once
// An image file read into memory: its levels in the file's own texel format, before any scaling
// or conversion.

#include "platform/d3dx/texture/D3DXTexture.h"

#include <vector>

// The largest width or height a texture may have; files that claim more are refused.
inline constexpr UINT kMaxImageSize = 16384;

struct SourceLevel
{
    UINT width;
    UINT height;
    const BYTE* bytes; // TextureRowPitch × TextureRowCount bytes of `SourceImage::format`
};

struct SourceImage
{
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    D3DFORMAT format = D3DFMT_UNKNOWN; // one IsConvertibleFormat accepts
    std::vector<SourceLevel> levels;   // the file's own mip chain, largest first; never empty
    std::vector<BYTE> storage;         // what `levels` point into

    UINT Width() const { return levels.front().width; }
    UINT Height() const { return levels.front().height; }
};

// Reads the file at `path` (a Windows path) whole and decodes it: DDS by our own reader, BMP, PNG,
// JPEG and TGA through stb_image (as A8R8G8B8 when the file has alpha, X8R8G8B8 otherwise).
// D3DERR_NOTFOUND when the file does not open or is not a regular file that reads to its end,
// D3DXERR_INVALIDDATA when it is not an image of these kinds, E_OUTOFMEMORY.
HRESULT ReadImageFile(const char* path, SourceImage& image);

// Decodes file bytes already in memory; takes `file` over. Codes as ReadImageFile. A file whose
// width or height is over `largestSide` (at most kMaxImageSize) is refused as invalid data.
HRESULT DecodeImageFile(std::vector<BYTE> file, SourceImage& image, UINT largestSide = kMaxImageSize);

// The DDS half of DecodeImageFile: `image.storage` holds the whole file. Every size and count in
// the header is checked against the file's length; cube maps, volumes, DX10 headers, sides over
// `largestSide` and formats other than DXT1, DXT3, DXT5 and the six plain formats give
// D3DXERR_INVALIDDATA.
HRESULT ReadDds(SourceImage& image, UINT largestSide);
