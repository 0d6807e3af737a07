// The loader on file bytes in memory: the same texture as from the file, the same refusals.

#include "TextureLoadFixture.h"

#include "platform/d3dx/texture/TextureFromMemory.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Returns the file's bytes unchanged; a file that cannot be opened gives an empty vector, not an
// error.
std::vector<BYTE> ReadBack(const std::string& path)
{
    // Binary mode is needed because text mode on Windows would translate line ends and alter the
    // picture data.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Odd columns are half transparent; even columns are opaque and take the row number in their blue
// byte, as `+ y` belongs to the second branch only. Row 0 has 0xFF10E0C0 there, row 1 has
// 0xFF10E0C1, so a colour key can match row 0 alone.
Texels Stripes(UINT width, UINT height)
{
    Texels texels;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            texels.push_back(x % 2 ? 0x80FF2000u : 0xFF10E0C0u + y);
    return texels;
}
} // namespace

class FileBytesTest : public TextureLoadFixture
{
protected:
    // Passes the same arguments as a file load but writes to `bytesInfo` and `made` instead of the
    // fixture's `info` and `texture`, so both results can be held side by side. The caller
    // releases `*made`.
    HRESULT LoadBytes(const std::vector<BYTE>& bytes, const LoadArgs& args, IDirect3DTexture9** made)
    {
        return CreateTextureFromFileBytes(device, bytes.data(), bytes.size(), args.width, args.height,
                                          args.mipLevels, args.usage, args.format, args.pool, args.filter,
                                          args.mipFilter, args.colorKey, &bytesInfo, made);
    }

    // Loads `path` from the file and from its bytes with `args`; both must give the same levels.
    void ExpectSameTexture(const std::string& path, const LoadArgs& args)
    {
        // An ASSERT in this helper leaves only the helper; the test that called it goes on.
        ASSERT_EQ(Load(path, args), S_OK);
        IDirect3DTexture9* fromBytes = nullptr;
        ASSERT_EQ(LoadBytes(ReadBack(path), args, &fromBytes), S_OK);
        ASSERT_EQ(fromBytes->GetLevelCount(), texture->GetLevelCount());
        for (UINT level = 0; level < texture->GetLevelCount(); ++level)
            EXPECT_EQ(LevelBytes(fromBytes, level), LevelBytes(texture, level)) << "level " << level;
        // Compares the raw bytes of both structures, so every field the loader reports must match.
        EXPECT_EQ(std::memcmp(&bytesInfo, &info, sizeof(info)), 0);
        // This texture is held by a local pointer only, so it is released here.
        fromBytes->Release();
    }

    D3DXIMAGE_INFO bytesInfo{};
};

// Combines the steps that change texels: 6 columns are scaled to 7, the key clears the even texels
// of row 0, a full chain is filtered and each level is packed to DXT5. A difference in any step
// between the two ways in shows up in the level bytes.
TEST_F(FileBytesTest, APngGivesTheTextureItsFileGives)
{
    LoadArgs args;
    args.format = D3DFMT_DXT5;
    args.width = 7;
    args.mipLevels = D3DX_DEFAULT;
    args.colorKey = 0xFF10E0C0u;
    ExpectSameTexture(files.WritePicture("stripes.png", PictureKind::Png, 6, 5, Stripes(6, 5)), args);
}

TEST_F(FileBytesTest, ADdsWithMipsGivesTheTextureItsFileGives)
{
    const DdsHeader header = DdsHeader::For(D3DFMT_DXT1, 8, 8, 4);
    const std::vector<BYTE> file = DdsFile(header, ScrambledBytes(32 + 8 + 8 + 8, 11));
    LoadArgs args;
    args.mipLevels = D3DX_FROM_FILE;
    ExpectSameTexture(files.WriteBytes("blocks.dds", file), args);
    // The first load keeps the file's DXT1 blocks; this one makes the loader decode the same
    // blocks and pack them again, so both paths are compared.
    args.format = D3DFMT_A4R4G4B4;
    ExpectSameTexture(files.WriteBytes("blocks.dds", file), args);
}

TEST_F(FileBytesTest, RefusesWhatTheFileLoadRefusesAndCreatesNothing)
{
    const std::vector<BYTE> png =
        ReadBack(files.WritePicture("p.png", PictureKind::Png, 2, 2, Stripes(2, 2)));
    // A non-null start value, only compared and not followed, so that the check for null below
    // proves the failed call cleared the output.
    IDirect3DTexture9* made = reinterpret_cast<IDirect3DTexture9*>(this);
    const LoadArgs args;
    // Null bytes with a non-zero size, a null device and a null output pointer are errors of the
    // caller and give D3DERR_INVALIDCALL, unlike bad contents.
    EXPECT_EQ(CreateTextureFromFileBytes(device, nullptr, 4, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                         D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                         nullptr, &made),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(CreateTextureFromFileBytes(nullptr, png.data(), png.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                         D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                         nullptr, &made),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateTextureFromFileBytes(device, png.data(), png.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                         D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                         nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // Empty or truncated contents count as bad data, not as a bad call.
    EXPECT_EQ(LoadBytes({}, args, &made), D3DXERR_INVALIDDATA);
    EXPECT_EQ(
        LoadBytes(std::vector<BYTE>(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)), args, &made),
        D3DXERR_INVALIDDATA);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(NothingCreated());
}

// A PNG data chunk sizes the decoder's buffer by the length it claims, so a claim the file does not
// back is refused before decoding: a few bytes must not cost gigabytes.
TEST_F(FileBytesTest, APngChunkClaimingMoreThanTheFileHoldsIsRefused)
{
    const std::vector<BYTE> png =
        ReadBack(files.WritePicture("p.png", PictureKind::Png, 3, 3, Stripes(3, 3)));
    // The end is moved back by one to leave out the literal's closing zero, which does not follow
    // the chunk name in the file.
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, png.end());
    // A PNG chunk stores its length in the four bytes just before its type.
    const size_t lengthAt = size_t(idat - png.begin()) - 4;
    IDirect3DTexture9* made = nullptr;
    // The last claim is the subtle one: a chunk as long as the whole file looks modest, yet cannot
    // fit behind the bytes that precede it.
    for (const DWORD claimed : {0x7FFFFFF0u, 0xFFFFFFFFu, DWORD(png.size())})
    {
        std::vector<BYTE> forged = png;
        // PNG lengths are big-endian, so the top byte goes first: 0x7FFFFFF0 is written as 7F FF
        // FF F0.
        for (int i = 0; i < 4; ++i)
            forged[lengthAt + size_t(i)] = BYTE(claimed >> (24 - 8 * i));
        EXPECT_EQ(LoadBytes(forged, LoadArgs{}, &made), D3DXERR_INVALIDDATA) << claimed;
    }
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(NothingCreated());
    // The untouched bytes load, so the claimed length alone caused the refusals.
    EXPECT_EQ(LoadBytes(png, LoadArgs{}, &made), S_OK);
    SafeRelease(made);
}
