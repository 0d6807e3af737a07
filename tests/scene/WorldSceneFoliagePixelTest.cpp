// Leaves drawn on the GL device and read back: a leaf texture that is transparent everywhere draws
// the very frame of the bare tree, one transparent in part leaves holes (fewer leaf pixels than an
// opaque one, more than none), also where opaque images are made without alpha as on a device
// without DXT3, and the leaves are seen and lit from either side of the tree.

#include "ScenePixelFixture.h"

#include "scene/TreeRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using namespace scene_worlds;

// An uncompressed 32-bit TGA, top row first, of texels 0xAARRGGBB from `texel(x, y)`.
std::vector<uint8_t> Tga(int width, int height, const std::function<uint32_t(int, int)>& texel)
{
    Bytes bytes;
    bytes.Put(uint8_t{0}).Put(uint8_t{0}).Put(uint8_t{2}); // no id, no colour map, true colour
    bytes.Put(uint16_t{0}).Put(uint16_t{0}).Put(uint8_t{0});
    bytes.Put(uint16_t{0}).Put(uint16_t{0}).Put(uint16_t(width)).Put(uint16_t(height));
    bytes.Put(uint8_t{32}).Put(uint8_t{0x28}); // 8 alpha bits, top row first
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.Put(texel(x, y)); // little-endian: blue, green, red, alpha
    return bytes.data;
}

std::vector<uint8_t> StillTree()
{
    KscTreeRecord record;
    record.barkTexture = "Bark.bmp";
    record.seed = 5;
    TreeGrowthParams params;
    params.maxDepth = 8;
    params.splitMinRadius = 0.05f;
    params.split2Chance = 45.0f;
    SetGrowthParams(record, params);
    SetVector(record.baseSize, D3DXVECTOR3(0.4f, 0.4f, 1.6f));
    SetVector(record.growDirection, D3DXVECTOR3(0, 1, 0));
    return record.Encode().value();
}

class FoliagePixel : public WorldScenePixel
{
protected:
    // The still tree at the origin, with its foliage when `leaves`, drawn with `leafTexture` as
    // Leaves.tga, seen from (0, 5, z) toward the tree.
    Image Draw(bool leaves, const std::vector<uint8_t>& leafTexture, float z = -16.0f)
    {
        folder.Write("Bark.bmp", SolidBmp(0x806040));
        folder.Write("Leaves.tga", leafTexture);
        KscWriter writer;
        WriteEntity(writer, KscTreeClass, StillTree());
        if (leaves)
        {
            KscFoliageRecord foliage;
            SetFoliageParams(foliage, TreeFoliageParams{});
            foliage.texture = "Leaves.tga";
            EXPECT_TRUE(writer.WriteFoliage(foliage, "Leaves"));
        }
        const std::string path = folder.Write("world.ksc", writer.Finish());
        scene = std::make_unique<WorldScene>();
        scene->SetDevice(device);
        scene->SetTextureFormat(textureFormat, alphaTextureFormat);
        EXPECT_TRUE(scene->LoadWorldFile(path.c_str(), 8, 0));
        navigator.Translate(D3DXVECTOR3(0, 5, z) - navigator.position, false);
        navigator.Rotate(0.0f, z < 0 ? 0.0f : 180.0f, 0.0f);
        return Frame();
    }

    // The formats the scene makes its textures in, as a device's caps chose them.
    D3DFORMAT textureFormat = D3DFMT_A8R8G8B8;
    D3DFORMAT alphaTextureFormat = D3DFMT_UNKNOWN;

    // Pixels clearly greener than red and blue: leaves (bark is redder, the clear colour bluer).
    struct LeafPixels
    {
        UINT count = 0;
        double meanGreen = 0;
    };
    static LeafPixels Leaves(const Image& image)
    {
        LeafPixels leaves;
        for (UINT y = 0; y < image.height; ++y)
            for (UINT x = 0; x < image.width; ++x)
            {
                const BYTE* p = image.Pixel(x, y);
                if (p[1] > p[0] + 10 && p[1] > p[2] + 10)
                {
                    ++leaves.count;
                    leaves.meanGreen += p[1];
                }
            }
        if (leaves.count)
            leaves.meanGreen /= leaves.count;
        return leaves;
    }
};

uint32_t Green(uint32_t alpha)
{
    return alpha << 24 | 0x40E040;
}
} // namespace

TEST_F(FoliagePixel, TransparentTexelsAreHolesInTheLeaves)
{
    const auto solid = Tga(8, 8, [](int, int) { return Green(0xFF); });
    const auto clear = Tga(8, 8, [](int, int) { return Green(0x00); });
    // Every cell of the atlas with its left half transparent, just below the reference.
    const auto half = Tga(8, 8, [](int x, int) { return Green(x % 4 < 2 ? 0x7F : 0xFF); });

    // Texels as they are, unmixed with their neighbours or a smaller level's averages.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    const Image bare = Draw(false, solid);
    const Image invisible = Draw(true, clear);
    ASSERT_EQ(bare.rgba.size(), invisible.rgba.size());
    EXPECT_EQ(std::memcmp(bare.rgba.data(), invisible.rgba.data(), bare.rgba.size()), 0)
        << "leaves of a transparent texture leave the bare tree's frame as it was";
    EXPECT_EQ(Leaves(bare).count, 0u);

    const UINT opaque = Leaves(Draw(true, solid)).count;
    const UINT holed = Leaves(Draw(true, half)).count;
    EXPECT_GT(opaque, 2000u);
    // Half of every leaf is gone; leaves behind show through some of the holes.
    EXPECT_GT(holed, opaque / 4);
    EXPECT_LT(holed, opaque * 9 / 10);
}

TEST_F(FoliagePixel, LeavesShowAndAreLitFromEitherSide)
{
    const auto solid = Tga(8, 8, [](int, int) { return Green(0xFF); });
    const LeafPixels front = Leaves(Draw(true, solid, -16.0f));
    const LeafPixels back = Leaves(Draw(true, solid, 16.0f));
    ASSERT_GT(front.count, 2000u);
    ASSERT_GT(back.count, 2000u);
    // Cards are not culled: from behind the crown shows as much leaf as from the front.
    EXPECT_GT(back.count, front.count * 2 / 3);
    EXPECT_LT(back.count, front.count * 3 / 2);
    // And the side that faces the viewer is lit, not the dark back of a one-sided card.
    EXPECT_GT(front.meanGreen, 60.0);
    EXPECT_GT(back.meanGreen, 60.0);
    EXPECT_GT(back.meanGreen, front.meanGreen * 0.6);
}

// A device without DXT3 makes opaque images X8R8G8B8 and images with alpha in its alpha format:
// the leaf atlas keeps its holes, and an atlas transparent everywhere draws no leaf at all.
TEST_F(FoliagePixel, WithoutDxt3TheLeafAtlasKeepsItsAlpha)
{
    const auto solid = Tga(8, 8, [](int, int) { return Green(0xFF); });
    const auto clear = Tga(8, 8, [](int, int) { return Green(0x00); });
    const auto half = Tga(8, 8, [](int x, int) { return Green(x % 4 < 2 ? 0x7F : 0xFF); });
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);

    textureFormat = D3DFMT_X8R8G8B8;
    const UINT opaque = Leaves(Draw(true, solid)).count;
    // Without a format for alpha the atlas loses it: half-clear leaves draw as whole cards. This is
    // the picture the alpha format below must change.
    const UINT solidCards = Leaves(Draw(true, half)).count;
    EXPECT_GT(opaque, 2000u);
    EXPECT_GT(solidCards, opaque * 9 / 10);

    alphaTextureFormat = D3DFMT_A8R8G8B8;
    const Image bare = Draw(false, solid);
    const Image invisible = Draw(true, clear);
    ASSERT_EQ(bare.rgba.size(), invisible.rgba.size());
    EXPECT_EQ(std::memcmp(bare.rgba.data(), invisible.rgba.data(), bare.rgba.size()), 0)
        << "a transparent atlas leaves the bare tree's frame as it was";
    EXPECT_EQ(Leaves(Draw(true, solid)).count, opaque) << "opaque leaves draw as before";
    const UINT holed = Leaves(Draw(true, half)).count;
    EXPECT_GT(holed, opaque / 4);
    EXPECT_LT(holed, opaque * 9 / 10);
    // The bark, an image without alpha, is still made in the opaque format.
    const TextureEntry* bark = nullptr;
    for (DWORD i = 0; i < scene->GetTextureCount(); ++i)
        if (scene->GetTextureEntry(i)->name == "Bark.bmp")
            bark = scene->GetTextureEntry(i);
    ASSERT_NE(bark, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(bark->texture->GetLevelDesc(0, &desc), S_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
}
