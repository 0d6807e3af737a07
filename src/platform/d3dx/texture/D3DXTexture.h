#pragma once
// Texture loading from image files: BMP, PNG, JPEG, TGA and DDS.

#include "platform/d3d9/D3D9.h"

// "Take it from the file" for sizes, mip levels, format and filters.
inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
inline constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;
inline constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
inline constexpr D3DFORMAT D3DFMT_FROM_FILE = D3DFORMAT(0xFFFFFFFDu);

inline constexpr DWORD D3DX_FILTER_NONE = 1;
inline constexpr DWORD D3DX_FILTER_POINT = 2;
inline constexpr DWORD D3DX_FILTER_LINEAR = 3;
inline constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
inline constexpr DWORD D3DX_FILTER_BOX = 5;

enum D3DXIMAGE_FILEFORMAT : DWORD
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// Loads the image file at `srcFile` (a Windows path: backslashes and any letter case open) into a
// new texture made with the device's CreateTexture (with `usage` and `pool` as given) and filled
// level by level through LockRect, so any device serves.
// - Files: BMP, PNG, JPEG and TGA; DDS with DXT1, DXT3, DXT5, A8R8G8B8, X8R8G8B8, R5G6B5,
//   X1R5G5B5, A1R5G5B5 or A4R4G4B4 texels and its own mip levels. At most 16384 texels a side.
// - Size: width and height D3DX_DEFAULT, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE or 0 each take the
//   file's; other values scale the top level to that size by `filter`.
// - Levels: `mipLevels` D3DX_DEFAULT or 0 makes the whole chain, D3DX_FROM_FILE the file's own
//   count, anything else that many; never more than the chain down to 1×1 has. A level the file
//   holds at the texture's size is taken from it; every other level is filtered from the one above
//   by `mipFilter`.
// - Filters (for both): the kind in the low 16 bits, D3DX_FILTER_NONE (no scaling: the top-left
//   corner kept, the rest transparent black), POINT (nearest texel), LINEAR, TRIANGLE and BOX (each
//   texel the area-weighted mean of what it covers); D3DX_DEFAULT is BOX. Flags above are accepted.
// - Format: D3DFMT_UNKNOWN or D3DFMT_FROM_FILE keeps the file's (A8R8G8B8 for pictures with alpha,
//   X8R8G8B8 otherwise; A8R8G8B8 when a colour key meets a format without alpha); any of the nine
//   formats above is converted to, channels rounded to nearest, DXT blocks encoded here. A file of
//   the requested format at its own size, with no colour key, is copied byte for byte.
// - `colorKey` non-zero: texels equal to it (all 32 bits, so give the key opaque alpha) become
//   transparent black before any scaling or filtering.
// - `srcInfo` (may be null) receives the file's own description when a texture is made. Palettes
//   are not supported; `palette` is not touched.
// Fails with D3DERR_INVALIDCALL for null arguments, an unknown filter kind, a format not listed or
// a size over 16384; D3DERR_NOTFOUND for a file that does not open or read as a regular file;
// D3DXERR_INVALIDDATA for a file that is not a readable image of those kinds (never reading beyond
// its length); E_OUTOFMEMORY; or the device's code. *texture is then null and nothing was created.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);
