/*
 * Looks up how GL stores and uploads a Direct3D texture format, by a linear search of a constant
 * table. The returned pointer refers to that table, so it stays valid and is not to be freed.
 */
#include "platform/gl/render/TextureFormat.h"

namespace
{
// The packed 16-bit types ending in REV put the first component in the lowest bits, so GL_BGRA
// with them matches Direct3D's layout, with blue lowest and alpha highest.
const TextureFormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {D3DFMT_X8R8G8B8, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true},
    {D3DFMT_R5G6B5, false, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
    {D3DFMT_X1R5G5B5, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true},
    {D3DFMT_A1R5G5B5, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false},
    {D3DFMT_A4R4G4B4, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false},
    {D3DFMT_DXT1, true, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false},
    {D3DFMT_DXT3, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false},
    {D3DFMT_DXT5, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false},
};
} // namespace

const TextureFormatInfo* FindTextureFormat(D3DFORMAT format)
{
    for (const TextureFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}
