// D3DXCreateTextureFromFileExA: the file is read and checked whole, every level is built in the
// texture's format, and only then is the texture created and filled, so a bad file never reaches
// the device.

#include "platform/d3dx/texture/D3DXTexture.h"

#include "platform/d3d9/MemoryTexture.h"
#include "platform/d3dx/texture/Resample.h"
#include "platform/d3dx/texture/SourceImage.h"
#include "platform/d3dx/texture/TexelFormat.h"
#include "platform/d3dx/texture/TextureFromMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The caller's arguments with every "take it from the file" value resolved. MakePlan fills it
// once; LevelBuilder, CreateFilledTexture and FillLevel all read the same plan, so the bytes built
// for a level and the rows later copied are measured from the same size and format.
struct LoadPlan
{
    UINT width;
    UINT height;
    UINT levelCount;
    D3DFORMAT format;
    ResampleFilter filter;
    ResampleFilter mipFilter;
    D3DCOLOR colorKey;
};

// Zero and the three special constants all mean the file's own value. MakePlan asks this for width
// and height separately, so a caller can fix one side and leave the other to the file.
bool TakesFileValue(UINT value)
{
    return value == 0 || value == D3DX_DEFAULT || value == D3DX_DEFAULT_NONPOW2 || value == D3DX_FROM_FILE;
}

// The kind sits in the low 16 bits; the flags above it (mirroring, dithering, sRGB) do not change
// what is built here and are accepted as they come.
bool FindFilter(DWORD filter, ResampleFilter& kind)
{
    // D3DX_DEFAULT has to be recognised before the mask: its low 16 bits are 0xFFFF, which the
    // range check below would refuse. A value with flags such as 0x80005 masks down to 5 and is a
    // box filter.
    const DWORD type = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter & 0xFFFF;
    // Zero fails here too, so a filter of 0 is an error and not a request for the default.
    if (type < D3DX_FILTER_NONE || type > D3DX_FILTER_BOX)
        return false;
    // LINEAR and TRIANGLE fall through to Box along with BOX itself.
    kind = type == D3DX_FILTER_NONE    ? ResampleFilter::None
           : type == D3DX_FILTER_POINT ? ResampleFilter::Point
                                       : ResampleFilter::Box;
    return true;
}

// The result is capped by the chain of the planned size, not the file's. A 256×256 file with 9
// levels loaded at 64×64 under D3DX_FROM_FILE gets 7, because 64 halves down to 1 in seven levels.
UINT PlanLevelCount(UINT mipLevels, UINT width, UINT height, const SourceImage& source)
{
    const UINT fullChain = FullMipLevelCount(width, height);
    if (mipLevels == 0 || mipLevels == D3DX_DEFAULT)
        return fullChain;
    // Tested before the final clamp, which would otherwise take this huge constant for a level
    // count and return the full chain.
    if (mipLevels == D3DX_FROM_FILE)
        return std::min(UINT(source.levels.size()), fullChain);
    return std::min(mipLevels, fullChain);
}

// The file's format unless another is asked for; a colour key needs somewhere to put its
// transparency, so it lifts a kept format without alpha to A8R8G8B8.
D3DFORMAT PlanFormat(D3DFORMAT requested, D3DCOLOR colorKey, const SourceImage& source)
{
    // A format asked for by name wins even when a colour key is given; the lift to A8R8G8B8 below
    // applies just to a format kept from the file.
    if (requested != D3DFMT_UNKNOWN && requested != D3DFMT_FROM_FILE)
        return requested;
    if (colorKey != 0 && !FormatHasAlpha(source.format))
        return D3DFMT_A8R8G8B8;
    return source.format;
}

// Turns the arguments into a plan or refuses them. On failure the plan may be partly filled, so
// callers must not use it.
HRESULT MakePlan(const SourceImage& source, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                 DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, LoadPlan& plan)
{
    plan.width = TakesFileValue(width) ? source.Width() : width;
    plan.height = TakesFileValue(height) ? source.Height() : height;
    plan.format = PlanFormat(format, colorKey, source);
    plan.colorKey = colorKey;
    if (plan.width > kMaxImageSize || plan.height > kMaxImageSize || !IsConvertibleFormat(plan.format) ||
        !FindFilter(filter, plan.filter) || !FindFilter(mipFilter, plan.mipFilter))
        return D3DERR_INVALIDCALL;
    // Left until the size has passed its check, so the chain length is worked out from bounded
    // sides.
    plan.levelCount = PlanLevelCount(mipLevels, plan.width, plan.height, source);
    return S_OK;
}

void ApplyColorKey(ArgbImage& image, D3DCOLOR colorKey)
{
    // Zero stands for "no key", so transparent black itself cannot be keyed.
    if (colorKey == 0)
        return;
    // Alpha takes part in the comparison: the key 0xFFFF00FF clears opaque magenta but leaves
    // 0x80FF00FF as it is.
    for (DWORD& texel : image.texels)
        if (texel == colorKey)
            texel = 0;
}

// Builds the levels top down. A level the file holds at the planned size is taken from it (byte
// for byte when the format stays and no key applies); every other level is filtered from the one
// above, read back at full precision.
class LevelBuilder
{
public:
    LevelBuilder(const SourceImage& source, const LoadPlan& plan) : source(source), plan(plan) {}

    // Must be called for level 0 first and then each next level in turn, because a filtered level
    // is made from what the previous call left in `above` or noted in `unreadLevel`.
    std::vector<BYTE> Build(UINT level)
    {
        // Each side halves on its own and stops at 1: for a 256×64 plan, level 7 is 2×1, since 64
        // >> 7 is 0.
        const UINT width = std::max(1u, plan.width >> level), height = std::max(1u, plan.height >> level);
        const bool sameSize = plan.width == source.Width() && plan.height == source.Height();
        // When the top sizes agree, the file's lower levels fit as well. At any other size just
        // the file's largest level is used, and the rest of the chain is filtered down from it.
        if (sameSize && level < source.levels.size())
        {
            // A colour key rules out the copy even in the same format, since texels may have to be
            // changed.
            if (plan.format == source.format && plan.colorKey == 0)
                return CopyFileLevel(level);
            above = ReadFileLevel(level);
        }
        else if (level == 0)
            above = ResampleImage(ReadFileLevel(0), width, height, plan.filter);
        else
            above = ResampleImage(Above(level), width, height, plan.mipFilter);
        // `above` keeps the unpacked texels after this, so the next level is filtered from them
        // and not from the packed result; the rounding of a 16-bit or DXT format does not build up
        // down the chain.
        return WriteTexels(above, plan.format);
    }

private:
    std::vector<BYTE> CopyFileLevel(UINT level)
    {
        // Measured with the same two helpers ReadDds uses to check a level against the file's
        // length, so for a DDS file the range copied is the one checked there.
        const SourceLevel& file = source.levels[level];
        const size_t size =
            size_t(TextureRowPitch(source.format, file.width)) * TextureRowCount(source.format, file.height);
        // `above` now lags behind. This notes which level it lacks, so a chain made wholly of
        // copies decodes nothing.
        unreadLevel = level;
        return std::vector<BYTE>(file.bytes, file.bytes + size);
    }

    ArgbImage ReadFileLevel(UINT level) const
    {
        const SourceLevel& file = source.levels[level];
        ArgbImage image = ReadTexels(source.format, file.bytes, file.width, file.height);
        // The key is applied before any resampling, while texels still match it exactly; after
        // filtering, key-coloured edges would have blended into their neighbours.
        ApplyColorKey(image, plan.colorKey);
        return image;
    }

    // The level above `level`, which a copied level leaves to be read only when it is needed.
    const ArgbImage& Above(UINT level)
    {
        // Callers pass a level of at least 1, so the subtraction does not wrap. With three levels
        // copied from the file, `unreadLevel` is 2: level 3 decodes file level 2 here, while level
        // 4 finds no match and uses the level 3 image already in `above`.
        if (unreadLevel == level - 1)
            above = ReadFileLevel(level - 1);
        return above;
    }

    // Both are held by reference, so the image and the finished plan must outlive the builder.
    const SourceImage& source;
    const LoadPlan& plan;
    ArgbImage above;
    // A value no level matches, meaning nothing has been copied yet.
    UINT unreadLevel = ~0u;
};

// Copies one tightly packed level into the texture. For DXT formats a row is a row of 4×4 blocks,
// so `rows` is smaller than the height in texels.
HRESULT FillLevel(IDirect3DTexture9* texture, UINT level, const LoadPlan& plan,
                  const std::vector<BYTE>& bytes)
{
    const UINT width = std::max(1u, plan.width >> level), height = std::max(1u, plan.height >> level);
    const UINT pitch = TextureRowPitch(plan.format, width), rows = TextureRowCount(plan.format, height);
    D3DLOCKED_RECT locked{};
    const HRESULT result = texture->LockRect(level, &locked, nullptr, 0);
    if (FAILED(result))
        return result;
    // The signed comparison also turns away a negative pitch. The lock has succeeded by now, so it
    // must be undone before leaving.
    if (!locked.pBits || locked.Pitch < INT(pitch))
    {
        texture->UnlockRect(level);
        return D3DERR_INVALIDCALL;
    }
    // The device's pitch may be wider than the packed one, so source and destination advance by
    // different steps and the padding is left alone.
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(row) * UINT(locked.Pitch),
                    bytes.data() + size_t(row) * pitch, pitch);
    // A failed unlock counts as a failed fill, and makes the caller drop the texture.
    return texture->UnlockRect(level);
}

// Holds the new texture in `made` until every level is in. The caller's pointer is set on success
// alone; a failed fill releases the texture first.
HRESULT CreateFilledTexture(IDirect3DDevice9* device, const LoadPlan& plan, DWORD usage, D3DPOOL pool,
                            const std::vector<std::vector<BYTE>>& levels, IDirect3DTexture9** texture)
{
    IDirect3DTexture9* made = nullptr;
    HRESULT result = device->CreateTexture(plan.width, plan.height, plan.levelCount, usage, plan.format, pool,
                                           &made, nullptr);
    if (FAILED(result))
        return result;
    if (!made)
        return D3DERR_INVALIDCALL;
    // The device may report a different number of levels from the one asked for. The smaller count
    // keeps the loop inside both `levels` and the texture.
    const UINT filled = std::min(plan.levelCount, UINT(made->GetLevelCount()));
    for (UINT level = 0; level < filled && SUCCEEDED(result); ++level)
        result = FillLevel(made, level, plan, levels[level]);
    if (FAILED(result))
    {
        made->Release();
        return result;
    }
    *texture = made;
    return S_OK;
}

// Reports the file as it was read, not the plan: a 512×512 file loaded at 256×256 is still
// described as 512×512.
D3DXIMAGE_INFO DescribeFile(const SourceImage& source)
{
    return D3DXIMAGE_INFO{source.Width(),   source.Height(),  1, UINT(source.levels.size()), source.format,
                          D3DRTYPE_TEXTURE, source.fileFormat};
}

HRESULT BuildTexture(IDirect3DDevice9* device, const SourceImage& source, UINT width, UINT height,
                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture9** texture)
{
    LoadPlan plan{};
    HRESULT result = MakePlan(source, width, height, mipLevels, format, filter, mipFilter, colorKey, plan);
    if (FAILED(result))
        return result;
    // All levels are held in memory at once, so an allocation failure while building them comes
    // before the device is asked for anything.
    std::vector<std::vector<BYTE>> levels;
    LevelBuilder builder(source, plan);
    for (UINT level = 0; level < plan.levelCount; ++level)
        levels.push_back(builder.Build(level));
    result = CreateFilledTexture(device, plan, usage, pool, levels, texture);
    // Left untouched on failure, so the caller must check the result before reading it.
    if (SUCCEEDED(result) && srcInfo)
        *srcInfo = DescribeFile(source);
    return result;
}

// Catches what the allocations on the way throw, so no exception leaves the loader.
template <typename Read>
HRESULT LoadTexture(IDirect3DDevice9* device, Read read, UINT width, UINT height, UINT mipLevels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                    D3DXIMAGE_INFO* srcInfo, IDirect3DTexture9** texture)
{
    try
    {
        // Must live until BuildTexture returns, because the levels are pointers to texels and do
        // not own them; ReadDds points them into the image's own storage.
        SourceImage source;
        const HRESULT result = read(source);
        if (FAILED(result))
            return result;
        return BuildTexture(device, source, width, height, mipLevels, usage, format, pool, filter, mipFilter,
                            colorKey, srcInfo, texture);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
} // namespace

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                     IDirect3DTexture9** texture)
{
    // Cleared before the other arguments are checked, so that a call refused for a null device or
    // path also leaves a null texture behind.
    if (texture)
        *texture = nullptr;
    if (!device || !srcFile || !texture)
        return D3DERR_INVALIDCALL;
    // The two entry points differ in the reader they pass; everything after it is shared.
    return LoadTexture(
        device, [srcFile](SourceImage& source) { return ReadImageFile(srcFile, source); }, width, height,
        mipLevels, usage, format, pool, filter, mipFilter, colorKey, srcInfo, texture);
}

// Does the same for a file already in memory. `largestSide` is handed to the decoder as the limit
// on the file's own size; the size asked for is held to kMaxImageSize by MakePlan.
HRESULT CreateTextureFromFileBytes(IDirect3DDevice9* device, const BYTE* data, size_t size, UINT width,
                                   UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                   IDirect3DTexture9** texture, UINT largestSide)
{
    if (texture)
        *texture = nullptr;
    // A null pointer is accepted with a size of 0 and goes to the decoder as an empty file.
    if (!device || (!data && size > 0) || !texture || largestSide > kMaxImageSize)
        return D3DERR_INVALIDCALL;
    // The bytes are copied when the reader runs, inside LoadTexture's try block, so running out of
    // memory on this copy becomes E_OUTOFMEMORY as well.
    auto decode = [data, size, largestSide](SourceImage& source)
    { return DecodeImageFile(std::vector<BYTE>(data, data + size), source, largestSide); };
    return LoadTexture(device, decode, width, height, mipLevels, usage, format, pool, filter, mipFilter,
                       colorKey, srcInfo, texture);
}
