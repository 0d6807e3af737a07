#pragma once
// DDS files built field by field from the file layout, apart from the loader's own reader. Free of
// the test framework, so the fuzz seed tool writes its DDS seeds with them too.

#include "platform/d3d9/D3D9.h"

#include <vector>

// The 128 bytes that open a DDS file, field by field; Bytes() lays them out.
struct DdsHeader
{
    DWORD magic = 0x20534444; // "DDS "
    DWORD size = 124;
    DWORD flags = 0x1007; // caps, height, width, pixel format
    DWORD height = 0;
    DWORD width = 0;
    DWORD pitchOrLinearSize = 0;
    DWORD depth = 0;
    DWORD mipMapCount = 0;
    DWORD reserved1[11] = {};
    DWORD pixelFormatSize = 32;
    DWORD pixelFormatFlags = 0;
    DWORD fourCC = 0;
    DWORD bitCount = 0;
    DWORD redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    DWORD caps = 0x1000;
    DWORD caps2 = 0, caps3 = 0, caps4 = 0, reserved2 = 0;

    // A header for `format` (DXT1/3/5 or one of the six plain formats) with `levels` mip levels.
    static DdsHeader For(D3DFORMAT format, UINT width, UINT height, UINT levels);
    std::vector<BYTE> Bytes() const;
};

// A DDS file: the header, then `payload`.
std::vector<BYTE> DdsFile(const DdsHeader& header, const std::vector<BYTE>& payload);

// Bytes of one level in the layout of a locked level with tight rows.
size_t LevelSize(D3DFORMAT format, UINT width, UINT height);
// `count` bytes that follow no pattern a codec could mistake for structure.
std::vector<BYTE> ScrambledBytes(size_t count, unsigned seed);
