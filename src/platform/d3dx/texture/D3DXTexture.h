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
// new texture made with the device's CreateTexture. Width and height D3DX_DEFAULT (or 0) take the
// file's size, other values resample to that size; `mipLevels` D3DX_DEFAULT or 0 makes the whole
// chain, D3DX_FROM_FILE the file's own count, anything else that many levels (at most the chain's
// length), each level filtered down from the one above. `format` D3DFMT_UNKNOWN or D3DFMT_FROM_FILE
// keeps the file's format (A8R8G8B8 for images with alpha, X8R8G8B8 otherwise); any other format is
// converted to. `colorKey` non-zero makes texels of that opaque ARGB colour transparent black.
// `srcInfo` (may be null) receives the file's own description. Palettes are not supported; pass null.
// Fails with D3DERR_INVALIDCALL for null arguments, D3DERR_NOTFOUND for a file that does not open,
// D3DXERR_INVALIDDATA for a file that is not a readable image (never reading beyond its size), or the
// device's code; *texture is then null and nothing was created.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);
