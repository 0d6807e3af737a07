#pragma once
// How each Direct3D texture format is stored: its memory layout in a locked level and the GL
// format that holds it.

#include "platform/d3d9/D3D9Types.h"
#include "platform/gl/render/GL.h"

struct TextureFormatInfo
{
    D3DFORMAT format;
    bool compressed;   // stored as 4×4 blocks
    UINT bytesPerUnit; // bytes per texel, or per 4×4 block when compressed
    GLenum internalFormat;
    GLenum uploadFormat; // unused for compressed formats
    GLenum uploadType;   // unused for compressed formats
    bool opaque;         // alpha reads as 1 (the X formats)

    // Bytes per row (of blocks for compressed formats) and rows (of blocks) of a level.
    UINT Pitch(UINT width) const;
    UINT Rows(UINT height) const;
};

// The description of `format`, or null for a format GL textures do not take.
const TextureFormatInfo* FindTextureFormat(D3DFORMAT format);
