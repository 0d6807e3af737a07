/*
 * Turns the leading option bytes into a TextureRequest by using each value, reduced modulo the
 * table length, as an index into a table of choices. Every byte value therefore gives a usable
 * request. Positions in the tables are part of the input format: reordering or resizing one
 * changes what existing corpus files mean.
 */
#include "TextureFuzzInput.h"

namespace
{
constexpr D3DFORMAT kFormats[] = {D3DFMT_FROM_FILE, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                  D3DFMT_X1R5G5B5,  D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1,
                                  D3DFMT_DXT3,      D3DFMT_DXT5};
constexpr UINT kMipLevels[] = {D3DX_DEFAULT, D3DX_FROM_FILE, 0, 1, 2, 3, 4, 9};
constexpr UINT kFileSizes[] = {D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DX_DEFAULT_NONPOW2};
constexpr DWORD kFilters[] = {D3DX_DEFAULT,
                              D3DX_FILTER_NONE,
                              D3DX_FILTER_POINT,
                              D3DX_FILTER_LINEAR,
                              D3DX_FILTER_TRIANGLE,
                              D3DX_FILTER_BOX,
                              0,
                              D3DX_FILTER_BOX | 0x00070000};
constexpr D3DCOLOR kColorKeys[] = {0, 0xFF000000, 0xFFFFFFFF, 0xFF808080};

template <typename T, size_t N> T Pick(const T (&choices)[N], uint8_t value)
{
    return choices[value % N];
}

// For example, 12 gives a side of 13 and 239 gives 240, while 240 % 4 = 0 picks D3DX_DEFAULT.
UINT Side(uint8_t value)
{
    return value < kTakeFromFile ? UINT(value) + 1 : Pick(kFileSizes, value);
}
} // namespace

bool ReadTextureRequest(const uint8_t* data, size_t size, TextureRequest& request)
{
    // This must precede the reads of data[0] to data[5]; on false the request is left untouched.
    if (size < kOptionBytes)
        return false;
    request.format = Pick(kFormats, data[0]);
    request.mipLevels = Pick(kMipLevels, data[1]);
    request.width = Side(data[2]);
    request.height = Side(data[3]);
    request.filter = Pick(kFilters, data[4] & 0x0F);
    request.mipFilter = Pick(kFilters, data[4] >> 4);
    request.colorKey = Pick(kColorKeys, data[5]);
    return true;
}
