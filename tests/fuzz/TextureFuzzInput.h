#pragma once
// How the texture fuzz target reads its input: kOptionBytes bytes that choose the load's arguments,
// then the image file. The seed corpus tool writes its inputs the same way.

#include "platform/d3dx/texture/D3DXTexture.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kOptionBytes = 6;
// The largest side a file may claim and still be decoded (larger ones are refused as invalid data):
// loads stay quick and small at this size, where the loader's own limit of 16384 would let one
// legal input ask for gigabytes.
inline constexpr UINT kMaxFuzzSide = 256;

struct TextureRequest
{
    UINT width = D3DX_DEFAULT;
    UINT height = D3DX_DEFAULT;
    UINT mipLevels = D3DX_DEFAULT;
    D3DFORMAT format = D3DFMT_FROM_FILE;
    DWORD filter = D3DX_DEFAULT;
    DWORD mipFilter = D3DX_DEFAULT;
    D3DCOLOR colorKey = 0;
};

// The option bytes, one each:
//   0  format: value % 10 picks D3DFMT_FROM_FILE or one of the nine formats the loader converts to
//   1  mip levels: value % 8 picks D3DX_DEFAULT, D3DX_FROM_FILE, 0, 1, 2, 3, 4 or 9
//   2  width, 3 height: below kTakeFromFile the value + 1 (1 to 240); from kTakeFromFile up, value % 4
//      picks D3DX_DEFAULT, D3DX_FROM_FILE, 0 or D3DX_DEFAULT_NONPOW2
//   4  filter in the low four bits, mip filter in the high four: value % 8 picks D3DX_DEFAULT,
//      NONE, POINT, LINEAR, TRIANGLE, BOX, the unknown kind 0, or BOX with flag bits above
//   5  colour key: value % 4 picks none, opaque black, opaque white or opaque grey
inline constexpr uint8_t kTakeFromFile = 0xF0;

// False when the input is shorter than the option bytes.
bool ReadTextureRequest(const uint8_t* data, size_t size, TextureRequest& request);
