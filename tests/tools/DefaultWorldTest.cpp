// The committed default world: in step with its generator, readable, and made of what the viewer
// can show from its start position.

#include "DefaultWorld.h"

#include "tree/TreeModel.h"
#include "worldfile/KscSceneReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
const std::filesystem::path kDataFolder = VERDALOOM_DATA_DIR;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <typename T> T At(const std::vector<uint8_t>& data, size_t offset)
{
    T value;
    EXPECT_LE(offset + sizeof value, data.size());
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

std::string StringAt(const std::vector<uint8_t>& data, size_t& offset)
{
    const auto length = At<uint16_t>(data, offset);
    std::string text(reinterpret_cast<const char*>(data.data()) + offset + 2, length);
    offset += 2 + length;
    return text;
}

bool IsPng(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadFile(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

class DefaultWorld : public ::testing::Test
{
protected:
    void SetUp() override { reader.Load((kDataFolder / kDefaultWorldFileName).c_str(), 0); }

    std::vector<const KscEntity*> EntitiesOfClass(uint16_t classId) const
    {
        std::vector<const KscEntity*> found;
        for (const auto& entity : reader.entities)
        {
            if (entity->classId == classId)
                found.push_back(entity.get());
        }
        return found;
    }

    KscSceneReader reader;
};

TEST(DefaultWorldFile, IsWhatTheGeneratorWrites)
{
    // Regenerate with `build/release/tools/worldgen/worldgen Data` after changing the generator.
    EXPECT_TRUE(ReadFile(kDataFolder / kDefaultWorldFileName) == BuildDefaultWorld());
}

TEST_F(DefaultWorld, GroundIsOneTexturedMeshFacingUpBelowTheStartingEye)
{
    ASSERT_EQ(reader.meshes.size(), 1u);
    ASSERT_EQ(reader.meshes[0]->surfaces.size(), 1u);
    const KscSurface& ground = *reader.meshes[0]->surfaces[0];
    ASSERT_EQ(reader.textures.size(), 1u);
    EXPECT_EQ(reader.textures[0]->source, 1);
    EXPECT_EQ(ground.textureIndices.at(0), 0);
    EXPECT_EQ(ground.materialIndices.at(0), 0);
    EXPECT_LT(reader.materials.size(), 1000u);
    EXPECT_EQ(ground.indexFlags & 0xFC, 0x08);
    ASSERT_EQ(ground.indices.size() % 3, 0u);
    EXPECT_LE(ground.vertices.size(), 0x10000u);

    for (size_t i = 0; i < ground.indices.size(); i += 3)
    {
        const float* a = ground.vertices.at(ground.indices[i]).position;
        const float* b = ground.vertices.at(ground.indices[i + 1]).position;
        const float* c = ground.vertices.at(ground.indices[i + 2]).position;
        // Clockwise front faces: (b − a) × (c − a) points at the viewer.
        const float e1x = b[0] - a[0], e1z = b[2] - a[2], e2x = c[0] - a[0], e2z = c[2] - a[2];
        ASSERT_GT(e1z * e2x - e1x * e2z, 0.0f) << "triangle " << i / 3 << " faces down";
    }
    // The viewer starts its first-person eye here.
    EXPECT_LT(DefaultGroundHeight(10.8373f, 39.0946f), 0.469376f - 1.0f);
}

TEST_F(DefaultWorld, HasADirectionalSunAndASkyBoxOfSixFaces)
{
    const auto lights = EntitiesOfClass(16);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(At<int32_t>(lights[0]->data, 0), 2);
    EXPECT_EQ(lights[0]->data.size(), 80u);
    EXPECT_LT(lights[0]->matrix[9], 0.0f) << "the sun shines downwards";

    const auto skies = EntitiesOfClass(514);
    ASSERT_EQ(skies.size(), 1u);
    EXPECT_TRUE(skies[0]->MatchesAuthor(5, "TAVIK"));
    size_t offset = 4;
    for (const char* expected : kSkyTextureNames)
        EXPECT_EQ(StringAt(skies[0]->data, offset), expected);
    EXPECT_EQ(offset, skies[0]->data.size());
}

TEST_F(DefaultWorld, TreesCarryTheirParametersAtTheEntityOffsetsAndGrowBranches)
{
    const auto trees = EntitiesOfClass(517);
    const std::vector<DefaultWorldTree> expected = DefaultWorldTrees();
    ASSERT_EQ(trees.size(), expected.size());
    for (size_t i = 0; i < trees.size(); ++i)
    {
        SCOPED_TRACE("tree " + std::to_string(i));
        const std::vector<uint8_t>& data = trees[i]->data;
        EXPECT_TRUE(trees[i]->MatchesAuthor(5, "TAVIK"));
        EXPECT_EQ(At<uint32_t>(data, 0) & kTreeSways, kTreeSways);
        size_t offset = 4;
        EXPECT_EQ(StringAt(data, offset), kBarkTextureName);
        EXPECT_EQ(data.at(offset), 0);
        EXPECT_EQ(data.at(offset + 1), 0);
        const size_t p = offset + 2;
        ASSERT_EQ(data.size(), p + 170);
        EXPECT_EQ(At<int32_t>(data, p), expected[i].seed);
        EXPECT_EQ(At<uint16_t>(data, p + 4), expected[i].params.maxDepth);
        EXPECT_EQ(At<float>(data, p + 12), expected[i].params.splitMinRadius);
        EXPECT_EQ(At<float>(data, p + 50), expected[i].params.split2Chance);
        EXPECT_EQ(At<uint16_t>(data, p + 106), expected[i].params.ringVertices);
        EXPECT_EQ(At<float>(data, p + 118 + 4), expected[i].params.tropismDirection.y);
        EXPECT_EQ(At<float>(data, p + 142), expected[i].swayAngle);
        EXPECT_EQ(At<float>(data, p + 154), expected[i].baseSize.z);
        EXPECT_EQ(At<float>(data, p + 162), expected[i].growDirection.y);
        EXPECT_EQ(trees[i]->matrix[13], expected[i].position[1]);

        TreeGrowthParams params;
        auto* paramBytes = reinterpret_cast<uint8_t*>(static_cast<void*>(&params));
        std::memcpy(paramBytes, data.data() + p + 4, 16);
        std::memcpy(paramBytes + 16, data.data() + p + 50, 80);
        TreeModel tree;
        tree.SetGrowthParams(params);
        const D3DXVECTOR3 baseSize = At<D3DXVECTOR3>(data, p + 146);
        const D3DXVECTOR3 growDirection = At<D3DXVECTOR3>(data, p + 158);
        ASSERT_EQ(tree.GrowSkeleton(&baseSize, &growDirection, At<int32_t>(data, p)), S_OK);
    }
}

TEST_F(DefaultWorld, EveryNamedTextureIsAPngInTheDataFolder)
{
    std::set<std::string> names;
    for (const auto& texture : reader.textures)
        names.insert(texture->name);
    names.insert(kBarkTextureName);
    for (const char* face : kSkyTextureNames)
        names.insert(face);
    std::set<std::string> generated;
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
        generated.insert(image.fileName);
    EXPECT_EQ(names, generated);
    for (const std::string& name : names)
        EXPECT_TRUE(IsPng(kDataFolder / name)) << name;
}
} // namespace
