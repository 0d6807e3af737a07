// The shared texture, material and attribute tables: equal pairs merged, names matched without
// regard to letter case, materials word for word, and failed files retried only when they never
// took an entry.

#include "SceneFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace scene_worlds;

class WorldSceneCache : public SceneFixture
{
protected:
    // A world whose only content is one material and two file textures, the second missing, so
    // that the tables start from what a file brings and the data folder is set.
    void SetUp() override
    {
        SceneFixture::SetUp();
        folder.Write("Bark.bmp", SolidBmp(0x806040));
        folder.Write("Leaf.bmp", SolidBmp(0x20C020));
        KscWriter writer;
        const KscMaterial materials[] = {Material(0.3f)};
        writer.WriteMaterials(materials);
        const KscTexture textures[] = {FileTexture("Bark.bmp"), FileTexture("Gone.bmp")};
        writer.WriteTextures(textures);
        ASSERT_TRUE(Load(writer));
        fileMaterial = scene->GetMaterial(0);
    }

    DWORD Register(const char* name, const D3DMATERIAL9* material)
    {
        return WorldScene::RegisterAttribute(scene.get(), name, material, nullptr);
    }

    D3DMATERIAL9 fileMaterial{};
};

TEST_F(WorldSceneCache, EqualPairsShareAnIdAndAMaterialDifferingInOneBitGetsItsOwn)
{
    D3DMATERIAL9 other = fileMaterial;
    other.Power = -0.0f; // 0.0 and −0.0 differ in their sign bit
    const DWORD first = Register("Bark.bmp", &fileMaterial);
    EXPECT_EQ(Register("BARK.bmp", &fileMaterial), first);
    const DWORD second = Register("bark.bmp", &other);
    EXPECT_NE(second, first);
    EXPECT_EQ(scene->GetAttribute(first).textureIndex, 0);
    EXPECT_EQ(scene->GetAttribute(second).textureIndex, 0);
    // The file's material was reused; the other was appended once.
    EXPECT_EQ(scene->GetAttribute(first).materialIndex, 0);
    EXPECT_EQ(scene->GetAttribute(second).materialIndex, 1);
    EXPECT_EQ(scene->GetMaterialCount(), 2u);
    EXPECT_EQ(scene->GetTextureCount(), 2u);
}

TEST_F(WorldSceneCache, PairOfNothingIsOneAttributeWithoutTextureOrMaterial)
{
    const DWORD id = Register(nullptr, nullptr);
    EXPECT_EQ(scene->GetAttribute(id).textureIndex, -1);
    EXPECT_EQ(scene->GetAttribute(id).materialIndex, -1);
    EXPECT_EQ(Register(nullptr, nullptr), id);
    EXPECT_EQ(scene->GetAttributeCount(), 1u);
}

TEST_F(WorldSceneCache, LookupMatchesLetterCaseBlindAndLoadsANewNameOnce)
{
    IDirect3DTexture9* bark = WorldScene::LookupTexture(scene.get(), "bark.BMP");
    ASSERT_NE(bark, nullptr);
    EXPECT_EQ(bark, scene->GetTextureEntry(0)->texture.Get());

    IDirect3DTexture9* leaf = WorldScene::LookupTexture(scene.get(), "Leaf.bmp");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(scene->GetTextureCount(), 3u);
    EXPECT_EQ(WorldScene::LookupTexture(scene.get(), "LEAF.BMP"), leaf);
    EXPECT_EQ(scene->GetTextureCount(), 3u);
    EXPECT_EQ(scene->GetTextureEntry(2)->name, "Leaf.bmp");
    // The result carries no reference of its own: the entry's is the only one besides the device's.
    EXPECT_EQ(RefCount(leaf), 1u);
}

TEST_F(WorldSceneCache, FailedFileOfTheWorldIsNotRetriedButANameThatNeverLoadedIs)
{
    // "Gone.bmp" has its entry from the world's list, without a texture: no new try.
    folder.Write("Gone.bmp", SolidBmp(0x112233));
    EXPECT_EQ(WorldScene::LookupTexture(scene.get(), "gone.bmp"), nullptr);
    EXPECT_EQ(scene->GetTextureCount(), 2u);
    const DWORD gone = Register("Gone.bmp", nullptr);
    EXPECT_EQ(scene->GetAttribute(gone).textureIndex, 1);

    // A name that never loaded takes no entry and is tried again once its file exists.
    EXPECT_EQ(WorldScene::LookupTexture(scene.get(), "Later.bmp"), nullptr);
    const DWORD untextured = Register("Later.bmp", nullptr);
    EXPECT_EQ(scene->GetAttribute(untextured).textureIndex, -1);
    EXPECT_EQ(scene->GetTextureCount(), 2u);
    folder.Write("Later.bmp", SolidBmp(0x445566));
    EXPECT_NE(WorldScene::LookupTexture(scene.get(), "Later.bmp"), nullptr);
    EXPECT_EQ(scene->GetTextureCount(), 3u);
}

TEST_F(WorldSceneCache, NamesThatWouldNotFitAPathBufferAreNotLoaded)
{
    // Folder and name together must stay below 260 bytes, as in the buffer paths are made in.
    const size_t room = WorldScene::kMaxPath - scene->GetDataPath().size();
    ASSERT_LT(room, 250u);
    const std::string fits = std::string(room - 5, 'a') + ".bmp";
    const std::string tooLong = std::string(room - 4, 'a') + ".bmp";
    folder.Write(fits, SolidBmp(0x010203));
    folder.Write(tooLong, SolidBmp(0x010203));
    EXPECT_EQ(WorldScene::LookupTexture(scene.get(), tooLong.c_str()), nullptr);
    EXPECT_NE(WorldScene::LookupTexture(scene.get(), fits.c_str()), nullptr);
    EXPECT_EQ(scene->GetTextureCount(), 3u);
}
} // namespace
