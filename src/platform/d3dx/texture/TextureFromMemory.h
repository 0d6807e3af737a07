#pragma once
// The texture loader on file bytes already in memory, for callers that hold the file themselves
// (the fuzz target feeds it one input after another without touching the disk).

#include "platform/d3dx/texture/SourceImage.h"

#include <cstddef>

// D3DXCreateTextureFromFileExA on the `size` bytes at `data` in place of a file, with the same
// arguments, the same checks and the same codes; only D3DERR_NOTFOUND cannot occur. The bytes are
// copied, so they need not outlive the call. A file claiming a side over `largestSide` is refused
// as invalid data before it is decoded, so a caller can keep loads smaller than the loader's limit.
HRESULT CreateTextureFromFileBytes(IDirect3DDevice9* device, const BYTE* data, size_t size, UINT width,
                                   UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                   IDirect3DTexture9** texture, UINT largestSide = kMaxImageSize);
