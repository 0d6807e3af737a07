#pragma once
// IDirect3DTexture9 on a GL texture. Every level keeps a CPU copy in the Direct3D layout of its
// format: LockRect maps that copy and UnlockRect uploads the level, so the texture's contents
// outlive anything that happens to the GL side (a device Reset keeps the GL context, so nothing is
// lost there either) and a lock may read what was written before.

#include "platform/d3d9/D3D9.h"
#include "platform/gl/render/GL.h"

#include <vector>

struct TextureFormatInfo;

class GLTexture final : public RefCounted<IDirect3DTexture9>
{
public:
    // The texture of a bound Direct3D texture, or null when it is not a GLTexture.
    static GLTexture* FromBase(IDirect3DBaseTexture9* texture);

    GLTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
              D3DPOOL pool);
    ~GLTexture() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override;
    void PreLoad() override;

    DWORD GetLevelCount() override;
    void GenerateMipSubLevels() override;

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint Name() const { return name; }
    // Unique for the process, unlike GL names, which a driver may hand out again once deleted: lets
    // the renderer tell a new texture from the one it last bound.
    UINT64 Serial() const { return serial; }
    D3DFORMAT Format() const { return format; }

private:
    struct Level
    {
        UINT width;
        UINT height;
        UINT pitch; // bytes per row, or per row of 4×4 blocks for compressed formats
        std::vector<BYTE> bits;
        bool locked;
    };

    void Upload(UINT level);

    IDirect3DDevice9* device;
    const TextureFormatInfo* info;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    GLuint name = 0;
    UINT64 serial;
    std::vector<Level> levels;
};

// IDirect3DDevice9::CreateTexture for the GL device: `levels` 0 makes the whole chain down to 1×1;
// the device gets a reference from the texture. D3DERR_INVALIDCALL for a zero size, a null `out`,
// an unsupported format or usage (render targets, depth-stencil); *out is null on failure. Needs the
// device's GL context current.
HRESULT CreateGLTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out);

// True for the texture formats CreateGLTexture accepts: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5,
// A1R5G5B5, A4R4G4B4, DXT1, DXT3 and DXT5. The device answers CheckDeviceFormat for textures with it.
bool IsTextureFormatSupported(D3DFORMAT format);
