/*
 * Keeps a whole mip chain in one zeroed allocation and hands out pointers into it. Create checks
 * the request, settles the level count and calls Allocate, which notes where each level starts;
 * LockRect adds row and column to that start. Sizes come from TextureRowPitch and TextureRowCount
 * in both places, so a change to either moves allocation and locking together. A flag per level
 * refuses a second lock until UnlockRect clears it.
 */
#include "platform/d3d9/MemoryTexture.h"

#include <algorithm>
#include <new>

namespace
{
constexpr UINT kMaxTextureSize = 16384;

// Zero means the format is not handled; Create depends on that to refuse it.
UINT BytesPerTexel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    default:
        return 0;
    }
}
} // namespace

bool IsBlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

UINT TextureRowPitch(D3DFORMAT format, UINT width)
{
    // Partly covered blocks count as whole ones: a row 6 texels wide is (6 + 3) / 4 = 2 blocks, so
    // 16 bytes for DXT1 and 32 for the others.
    if (IsBlockCompressed(format))
        return ((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return width * BytesPerTexel(format);
}

UINT TextureRowCount(D3DFORMAT format, UINT height)
{
    return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

UINT FullMipLevelCount(UINT width, UINT height)
{
    // Halves the longer side, rounding down, until it reaches 1: 256×64 gives 9 levels, and 5×3
    // gives 3 (5, 2, 1).
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

HRESULT MemoryTexture::Create(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture)
        *texture = nullptr;
    // A one-texel row has zero pitch only for an unhandled format, so that test is the format
    // check. The size limit also caps the chain at 15 levels, which fits the kMaxLevels arrays.
    if (!device || !texture || width == 0 || height == 0 || width > kMaxTextureSize ||
        height > kMaxTextureSize || TextureRowPitch(format, 1) == 0)
        return D3DERR_INVALIDCALL;
    const UINT fullChain = FullMipLevelCount(width, height);
    // Asking for more levels than exist is not an error: 8 levels for a 4×4 texture become 3.
    const UINT levelCount = levels == 0 ? fullChain : std::min(levels, fullChain);
    auto* result = new (std::nothrow) MemoryTexture(device, width, height, levelCount, usage, format, pool);
    if (!result)
        return E_OUTOFMEMORY;
    // The constructor already holds a device reference, so the texture is dropped through Release
    // to let the destructor give it back.
    if (!result->Allocate())
    {
        result->Release();
        return E_OUTOFMEMORY;
    }
    *texture = result;
    return S_OK;
}

HRESULT MemoryTexture::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object,
                      {&IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9});
}

HRESULT MemoryTexture::GetDevice(IDirect3DDevice9** result)
{
    if (!result)
        return D3DERR_INVALIDCALL;
    *result = AddedRef(device);
    return S_OK;
}

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levelCount || !desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{
        format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, LevelWidth(level), LevelHeight(level)};
    return S_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD /*flags*/)
{
    if (level >= levelCount || !lockedRect || levelLocked[level])
        return D3DERR_INVALIDCALL;
    // Signed to match the LONG fields of RECT; against a UINT, a negative edge would compare as a
    // huge number.
    const LONG levelWidth = LONG(LevelWidth(level));
    const LONG levelHeight = LONG(LevelHeight(level));
    LONG left = 0;
    LONG top = 0;
    if (rect)
    {
        // Empty and inverted rects are refused too; a null rect means the whole level.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > levelWidth || rect->bottom > levelHeight)
            return D3DERR_INVALIDCALL;
        if (IsBlockCompressed(format) && (rect->left % 4 != 0 || rect->top % 4 != 0))
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    const UINT pitch = TextureRowPitch(format, UINT(levelWidth));
    // For a DXT1 level 16 wide and a rect at (8, 4), the pitch is 32, the row is 1 and the column
    // is 16, so the pointer lies 48 bytes into the level.
    const UINT row = IsBlockCompressed(format) ? UINT(top) / 4 : UINT(top);
    const UINT column = TextureRowPitch(format, UINT(left));
    lockedRect->Pitch = INT(pitch);
    lockedRect->pBits = bytes.get() + levelOffsets[level] + size_t(row) * pitch + column;
    levelLocked[level] = true;
    return S_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT level)
{
    if (level >= levelCount || !levelLocked[level])
        return D3DERR_INVALIDCALL;
    levelLocked[level] = false;
    return S_OK;
}

MemoryTexture::MemoryTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : device(device), width(width), height(height), levelCount(levels), usage(usage), format(format),
      pool(pool)
{
    device->AddRef();
}

MemoryTexture::~MemoryTexture()
{
    device->Release();
}

bool MemoryTexture::Allocate()
{
    size_t total = 0;
    for (UINT level = 0; level < levelCount; ++level)
    {
        // Levels follow one another without padding: a 4×4 texture with 4-byte texels starts its
        // three levels at 0, 64 and 80, for a total of 84.
        levelOffsets[level] = total;
        total +=
            size_t(TextureRowPitch(format, LevelWidth(level))) * TextureRowCount(format, LevelHeight(level));
    }
    // The trailing parentheses zero the bytes; without them the contents would be indeterminate.
    bytes.reset(new (std::nothrow) BYTE[total]());
    return bytes != nullptr;
}

UINT MemoryTexture::LevelWidth(UINT level) const
{
    // The shorter side reaches zero first, so it is held at 1: a height of 2 at level 2 shifts to
    // 0 and becomes 1.
    return std::max(1u, width >> level);
}

UINT MemoryTexture::LevelHeight(UINT level) const
{
    return std::max(1u, height >> level);
}
