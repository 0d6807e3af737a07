#pragma once
// One 4×4 block of the block-compressed formats DXT1, DXT3 and DXT5: texels 0..15 row by row,
// as 0xAARRGGBB.

#include "platform/d3d9/D3D9Types.h"

// Bytes of one block: 8 for DXT1, 16 for DXT3 and DXT5.
UINT DxtBlockBytes(D3DFORMAT format);

// Expands a block as the formats define it: endpoints widened from 5:6:5 bits by repeating their
// top bits, the in-between colours (and DXT5's in-between alphas) rounded to nearest. A DXT1 block
// whose first endpoint is not above the second has three colours and transparent black.
void DecodeDxtBlock(D3DFORMAT format, const BYTE* block, DWORD texels[16]);

// Encodes 16 texels. Colours: the two corners of the texels' bounding box along the diagonal that
// follows how the channels vary together, each texel taking the nearest of the four colours. Alpha:
// DXT3 keeps it at 4 bits per texel; DXT5 spans the block's smallest and largest alpha with eight
// steps; DXT1 turns texels below half alpha into transparent black and the rest opaque.
void EncodeDxtBlock(D3DFORMAT format, const DWORD texels[16], BYTE* block);
