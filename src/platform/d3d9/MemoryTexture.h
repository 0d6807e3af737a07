#pragma once
// A 2D texture kept in memory, usable by any device that does not sample it itself (the
// recording device). Levels are laid out row by row; compressed formats by rows of 4×4 blocks.

#include "platform/d3d9/D3D9.h"

#include <memory>

// Bytes of one row of `width` texels (of 4×4 blocks for DXT formats); 0 for a format not handled.
UINT TextureRowPitch(D3DFORMAT format, UINT width);
// Rows of a level `height` texels high: height for plain formats, (height + 3) / 4 for DXT formats.
UINT TextureRowCount(D3DFORMAT format, UINT height);
bool IsBlockCompressed(D3DFORMAT format);
// The number of levels of a full mip chain down to 1×1.
UINT FullMipLevelCount(UINT width, UINT height);

class MemoryTexture final : public RefCounted<IDirect3DTexture9>
{
public:
    static constexpr UINT kMaxLevels = 16;

    // A zero-filled texture. `levels` 0 asks for the full chain. D3DERR_INVALIDCALL for a null
    // device or result, a zero or over 16384 size, or a format TextureRowPitch does not handle;
    // E_OUTOFMEMORY when the memory cannot be had.
    static HRESULT Create(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    void PreLoad() override {}
    DWORD GetLevelCount() override { return levelCount; }
    // Keeps the levels as they are: nothing samples a memory texture.
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    // A rect must lie inside the level; for DXT formats its corners must sit on the 4×4 grid.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

private:
    MemoryTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool);
    ~MemoryTexture() override;
    bool Allocate();
    UINT LevelWidth(UINT level) const;
    UINT LevelHeight(UINT level) const;

    IDirect3DDevice9* device;
    UINT width;
    UINT height;
    UINT levelCount;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    std::unique_ptr<BYTE[]> bytes;
    size_t levelOffsets[kMaxLevels] = {};
    bool levelLocked[kMaxLevels] = {};
};
