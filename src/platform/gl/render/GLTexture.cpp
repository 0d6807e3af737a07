/*
 * Backs a Direct3D 9 texture with CPU buffers, one for each level, mirrored into a single GL
 * texture. CreateGLTexture checks the arguments and settles the level count; the constructor then
 * sizes the buffers and defines each level in GL. Later writes go through LockRect's pointer into
 * a buffer, and UnlockRect sends that buffer to GL by way of Upload. GenerateMipSubLevels runs the
 * other way, reading the levels GL filtered back into the buffers. Upload changes no binding
 * itself, so its callers hold a ScopedTextureBinding around it.
 */
#include "platform/gl/render/GLTexture.h"

#include "platform/d3d9/MemoryTexture.h"
#include "platform/gl/render/TextureFormat.h"

#include <new>

namespace
{
// Binds `texture` for an upload and puts back what was bound, so the renderer's view of GL stays
// true.
class ScopedTextureBinding
{
public:
    explicit ScopedTextureBinding(GLuint texture)
    {
        // The query and the binds act on the active texture unit, so the unit must stay the same
        // for as long as this object lives, or the destructor restores the wrong one.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Rows are read back to back. With GL's default alignment of 4, a row of three 16-bit
        // texels would be taken as 8 bytes long instead of 6, and the image would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // While a pixel unpack buffer is bound, GL takes the data pointer of an upload as an
        // offset into that buffer, not as a CPU address.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~ScopedTextureBinding()
    {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    // A copy would put the saved state back a second time, at a moment when it may be out of date.
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLint previous = 0;
    GLint alignment = 4;
    GLint rowLength = 0;
    GLint unpackBuffer = 0;
};
} // namespace

GLTexture* GLTexture::FromBase(IDirect3DBaseTexture9* texture)
{
    // The cast gives null both for a null argument and for another implementation of the
    // interface, so callers test only the result.
    return dynamic_cast<GLTexture*>(texture);
}

// Needs a format that FindTextureFormat knows, because `info` is dereferenced unchecked, and at
// least one level, because `levelCount - 1` is unsigned and would wrap. CreateGLTexture ensures
// both.
GLTexture::GLTexture(IDirect3DDevice9* owner, UINT width, UINT height, UINT levelCount, DWORD usageFlags,
                     D3DFORMAT textureFormat, D3DPOOL texturePool)
    : device(AddedRef(owner)), info(FindTextureFormat(textureFormat)), usage(usageFlags),
      format(textureFormat), pool(texturePool)
{
    // Serials start at 1, so 0 can stand for no texture.
    static UINT64 lastSerial = 0;
    serial = ++lastSerial;
    levels.resize(levelCount);
    for (UINT i = 0; i < levelCount; ++i)
    {
        Level& level = levels[i];
        level.width = width;
        level.height = height;
        level.pitch = TextureRowPitch(format, width);
        // Zero filling gives the first upload defined contents, and a lock made before any write
        // reads zeros.
        level.bits.assign(std::size_t(level.pitch) * TextureRowCount(format, height), 0);
        level.locked = false;
        // Each side halves on its own and stops at 1: 64×16 goes on as 32×8, 16×4, 8×2, 4×1, 2×1
        // and 1×1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    glGenTextures(1, &name);
    ScopedTextureBinding binding(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is 1000. Without this limit, a texture with a shorter chain than
    // the full one would be incomplete and could not be sampled with a mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
    // The unused bits of the X formats may hold anything, so sampling replaces alpha with 1 while
    // the CPU copy keeps the bits as written.
    if (info->opaque)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // Defines the storage of each level, which makes the texture complete before its first lock.
    for (UINT i = 0; i < levelCount; ++i)
        Upload(i);
}

GLTexture::~GLTexture()
{
    if (name)
        glDeleteTextures(1, &name);
    // Gives back the reference the constructor took, after the GL name is deleted, so the device
    // is still held during the GL call.
    SafeRelease(device);
}

HRESULT GLTexture::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object,
                      {&IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9});
}

HRESULT GLTexture::GetDevice(IDirect3DDevice9** out)
{
    if (!out || !device)
        return D3DERR_INVALIDCALL;
    *out = AddedRef(device);
    return S_OK;
}

D3DRESOURCETYPE GLTexture::GetType()
{
    return D3DRTYPE_TEXTURE;
}

// Nothing is ever pending here: the constructor and each UnlockRect upload at once.
void GLTexture::PreLoad() {}

DWORD GLTexture::GetLevelCount()
{
    return DWORD(levels.size());
}

// Uncompressed formats are filtered by GL and the CPU copies read back; compressed levels stay.
void GLTexture::GenerateMipSubLevels()
{
    // Compressed formats have no upload format or type in the table, so the read-back below could
    // not name a layout for them. With a single level there is nothing to fill.
    if (info->compressed || levels.size() < 2)
        return;
    ScopedTextureBinding binding(name);
    glGenerateMipmap(GL_TEXTURE_2D);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Starts at 1 because level 0 is the source. Whatever a lock wrote to the smaller levels is
    // overwritten, in GL and in the CPU copy alike.
    for (std::size_t i = 1; i < levels.size(); ++i)
        glGetTexImage(GL_TEXTURE_2D, GLint(i), info->uploadFormat, info->uploadType, levels[i].bits.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format,
                            D3DRTYPE_SURFACE,
                            usage,
                            pool,
                            D3DMULTISAMPLE_NONE,
                            0,
                            levels[level].width,
                            levels[level].height};
    return S_OK;
}

// Each level has its own lock, so different levels may be locked together but one level not twice.
// The flags are ignored: even a read-only lock ends in an upload.
HRESULT GLTexture::LockRect(UINT levelIndex, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD /*flags*/)
{
    if (levelIndex >= levels.size() || !lockedRect)
        return D3DERR_INVALIDCALL;
    Level& level = levels[levelIndex];
    if (level.locked)
        return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    if (rect)
    {
        // Empty and reversed rectangles are refused too. Since left and top are not negative and
        // lie below right and bottom, the casts to UINT cannot wrap.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > level.width || UINT(rect->bottom) > level.height)
            return D3DERR_INVALIDCALL;
        const UINT unit = info->compressed ? 4 : 1;
        // Blocks cannot be addressed in part, so the corner must lie on a 4×4 boundary. Right and
        // bottom are free, as they do not enter the offset.
        if (info->compressed && (rect->left % 4 != 0 || rect->top % 4 != 0))
            return D3DERR_INVALIDCALL;
        // The pitch of a row as wide as `left` is the number of bytes before it. For a 16-bit
        // format, left 10 and top 3 give three pitches plus 20 bytes.
        offset = std::size_t(rect->top / unit) * level.pitch + TextureRowPitch(format, UINT(rect->left));
    }
    level.locked = true;
    lockedRect->Pitch = INT(level.pitch);
    // The pointer holds until the texture is destroyed, because the buffers are not resized after
    // construction.
    lockedRect->pBits = level.bits.data() + offset;
    return S_OK;
}

HRESULT GLTexture::UnlockRect(UINT levelIndex)
{
    if (levelIndex >= levels.size() || !levels[levelIndex].locked)
        return D3DERR_INVALIDCALL;
    levels[levelIndex].locked = false;
    ScopedTextureBinding binding(name);
    // The whole level is sent, even when only a rectangle of it was locked.
    Upload(levelIndex);
    // Only a change of level 0 refilters the chain. The binding made inside the call nests in this
    // one and restores this same texture.
    if (levelIndex == 0 && (usage & D3DUSAGE_AUTOGENMIPMAP))
        GenerateMipSubLevels();
    return S_OK;
}

// Expects the texture bound with tight unpacking (ScopedTextureBinding).
void GLTexture::Upload(UINT levelIndex)
{
    const Level& level = levels[levelIndex];
    if (info->compressed)
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(levelIndex), info->internalFormat, GLsizei(level.width),
                               GLsizei(level.height), 0, GLsizei(level.bits.size()), level.bits.data());
    else
        glTexImage2D(GL_TEXTURE_2D, GLint(levelIndex), GLint(info->internalFormat), GLsizei(level.width),
                     GLsizei(level.height), 0, info->uploadFormat, info->uploadType, level.bits.data());
}

HRESULT CreateGLTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    constexpr UINT kMaxSize = 8192;
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize ||
        !IsTextureFormatSupported(format) || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    const UINT chain = FullMipLevelCount(width, height);
    // For 256×64 the full chain has 9 levels: a request for 0 or 12 becomes 9. With automatic
    // mipmaps a request for 4 also becomes 9, while 1 stays 1 and leaves nothing to generate.
    if (levels == 0 || levels > chain || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = (usage & D3DUSAGE_AUTOGENMIPMAP) && levels == 1 ? 1 : chain;
    GLTexture* texture = new (std::nothrow) GLTexture(device, width, height, levels, usage, format, pool);
    if (!texture)
        return E_OUTOFMEMORY;
    *out = texture;
    return S_OK;
}

bool IsTextureFormatSupported(D3DFORMAT format)
{
    return FindTextureFormat(format) != nullptr;
}
