#pragma once
// Reading a device's back buffer into memory and writing pictures to PNG files, for tests and
// snapshots.

#include "platform/d3d9/D3D9.h"

#include <string>
#include <vector>

// An RGBA picture, 8 bits per channel, top row first.
struct Image
{
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> rgba;

    // The four bytes (R, G, B, A) of a pixel; null outside the picture.
    const BYTE* Pixel(UINT x, UINT y) const;
    // The pixel as a Direct3D colour 0xAARRGGBB; 0 outside the picture.
    D3DCOLOR Color(UINT x, UINT y) const;
};

// The whole back buffer of a GL device as it stands (multisampled buffers resolved), top row
// first; an X8R8G8B8 buffer reads with alpha 0xFF. D3DERR_INVALIDCALL for a null argument or a
// device that is not a GL device.
HRESULT ReadBackBuffer(IDirect3DDevice9* device, Image* image);

// The whole window of a GL device as its next Present shows it: the back buffer in the client area
// and the menu bar above it, top row first; nothing is presented. D3DERR_INVALIDCALL as above.
HRESULT ReadWindowImage(IDirect3DDevice9* device, Image* image);

// Writes `image` as a PNG file at `path`, replacing what is there only once the whole file is
// written (see FileReplacement.h); false, with the reason in `*error` when given, when the picture
// is empty or the file cannot be written (a full disk, a failed write, a target that is a device,
// FIFO or folder).
bool WritePng(const Image& image, const char* path, std::string* error = nullptr);
