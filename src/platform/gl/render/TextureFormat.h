#pragma once
// The GL format that holds each Direct3D texture format. The layout of a locked level is the one
// every texture shares (TextureRowPitch and TextureRowCount in platform/d3d9/MemoryTexture.h).

#include "platform/d3d9/D3D9Types.h"
#include "platform/gl/render/GL.h"

struct TextureFormatInfo
{
    D3DFORMAT format;
    bool compressed; // stored as 4×4 blocks
    GLenum internalFormat;
    GLenum uploadFormat; // unused for compressed formats
    GLenum uploadType;   // unused for compressed formats
    bool opaque;         // alpha reads as 1 (the X formats)
};

// The description of `format`, or null for a format GL textures do not take.
const TextureFormatInfo* FindTextureFormat(D3DFORMAT format);
