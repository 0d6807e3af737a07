// The DDS file: "DDS ", a 124-byte header with a 32-byte pixel format inside it, then each level's
// texels packed tight, largest level first.

#include "platform/d3d9/MemoryTexture.h"
#include "platform/d3dx/texture/SourceImage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace
{
// Where the texels begin: 4 bytes of magic plus the 124-byte header.
constexpr size_t kHeaderEnd = 128;
constexpr DWORD kHeaderSize = 124;
constexpr DWORD kPixelFormatSize = 32;
// Says that the level count field holds a value; without it ReadDds takes the file to have one
// level.
constexpr DWORD kFlagMipMapCount = 0x20000;
constexpr DWORD kPixelAlpha = 0x1;
constexpr DWORD kPixelFourCC = 0x4;
constexpr DWORD kPixelRgb = 0x40;
// Cube maps and volumes hold more than one flat chain of levels, so HeaderIsSound refuses both.
constexpr DWORD kCaps2CubeMap = 0x200;
constexpr DWORD kCaps2Volume = 0x200000;

// Byte offsets of the fields read, counted from the start of the file.
enum Field : size_t
{
    kSize = 4,
    kFlags = 8,
    kHeight = 12,
    kWidth = 16,
    kMipMapCount = 28,
    kPixelSize = 76,
    kPixelFlags = 80,
    kFourCC = 84,
    kBitCount = 88,
    kRedMask = 92,
    kGreenMask = 96,
    kBlueMask = 100,
    kAlphaMask = 104,
    kCaps2 = 112,
};

// Puts the little-endian value together byte by byte, so alignment does not matter: 00 01 00 00
// reads as 256. The file must already be known to hold the whole header, which is why
// HeaderIsSound runs first.
DWORD ReadField(const std::vector<BYTE>& file, Field field)
{
    const BYTE* p = file.data() + field;
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// An uncompressed layout, recognised when its bit count and all four masks match the header
// exactly.
struct MaskedFormat
{
    D3DFORMAT format;
    DWORD bitCount, red, green, blue, alpha;
};

// No two rows are alike, so their order does not matter. Some pairs, such as A8R8G8B8 and
// X8R8G8B8, differ in the alpha mask alone.
constexpr MaskedFormat kMaskedFormats[] = {
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
};

// Returns D3DFMT_UNKNOWN for a layout not handled, which ReadDds turns into an error. The
// four-character code is looked at first, and when its flag is set the masks are ignored.
D3DFORMAT PixelFormat(const std::vector<BYTE>& file)
{
    const DWORD flags = ReadField(file, kPixelFlags);
    if (flags & kPixelFourCC)
    {
        // The D3DFMT_DXT values are their four characters read as a little-endian number, so the
        // field can be compared directly.
        const auto fourCC = D3DFORMAT(ReadField(file, kFourCC));
        const bool known = fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5;
        return known ? fourCC : D3DFMT_UNKNOWN;
    }
    if (!(flags & kPixelRgb))
        return D3DFMT_UNKNOWN;
    // The mask counts only if the alpha flag is set. A 32-bit file with mask 0xFF000000 but no
    // flag is therefore read as X8R8G8B8.
    const DWORD alpha = (flags & kPixelAlpha) ? ReadField(file, kAlphaMask) : 0;
    for (const MaskedFormat& known : kMaskedFormats)
        if (known.bitCount == ReadField(file, kBitCount) && known.red == ReadField(file, kRedMask) &&
            known.green == ReadField(file, kGreenMask) && known.blue == ReadField(file, kBlueMask) &&
            known.alpha == alpha)
            return known.format;
    return D3DFMT_UNKNOWN;
}

bool HeaderIsSound(const std::vector<BYTE>& file)
{
    // The length test has to come first: the && chain stops there for a short file, before any
    // byte is read.
    return file.size() >= kHeaderEnd && file[0] == 'D' && file[1] == 'D' && file[2] == 'S' &&
           file[3] == ' ' && ReadField(file, kSize) == kHeaderSize &&
           ReadField(file, kPixelSize) == kPixelFormatSize &&
           (ReadField(file, kCaps2) & (kCaps2CubeMap | kCaps2Volume)) == 0;
}
} // namespace

// Expects the whole file in `image.storage` and leaves level pointers into it, so the storage must
// not be changed or resized while the levels are in use.
HRESULT ReadDds(SourceImage& image, UINT largestSide)
{
    const std::vector<BYTE>& file = image.storage;
    if (!HeaderIsSound(file))
        return D3DXERR_INVALIDDATA;
    const UINT width = ReadField(file, kWidth), height = ReadField(file, kHeight);
    const D3DFORMAT format = PixelFormat(file);
    if (width == 0 || height == 0 || width > largestSide || height > largestSide || format == D3DFMT_UNKNOWN)
        return D3DXERR_INVALIDDATA;
    const DWORD declaredLevels = ReadField(file, kMipMapCount);
    const UINT levelCount =
        (ReadField(file, kFlags) & kFlagMipMapCount) && declaredLevels > 0 ? declaredLevels : 1;
    // Besides refusing impossible counts, this keeps the shifts by `level` below well under 32.
    if (levelCount > FullMipLevelCount(width, height))
        return D3DXERR_INVALIDDATA;

    std::vector<SourceLevel> levels;
    size_t offset = kHeaderEnd;
    for (UINT level = 0; level < levelCount; ++level)
    {
        const UINT levelWidth = std::max(1u, width >> level), levelHeight = std::max(1u, height >> level);
        const std::uint64_t bytes =
            std::uint64_t(TextureRowPitch(format, levelWidth)) * TextureRowCount(format, levelHeight);
        // `offset` starts at kHeaderEnd, which the file is known to reach, and grows by checked
        // amounts, so the subtraction cannot wrap. A 2×2 A8R8G8B8 file with two levels needs 128 +
        // 16 + 4 = 148 bytes; bytes after the last level are ignored.
        if (bytes > file.size() - offset)
            return D3DXERR_INVALIDDATA;
        levels.push_back({levelWidth, levelHeight, file.data() + offset});
        offset += size_t(bytes);
    }
    // Set after every level has passed, so a refused file leaves these fields as they were.
    image.fileFormat = D3DXIFF_DDS;
    image.format = format;
    image.levels = std::move(levels);
    return S_OK;
}
