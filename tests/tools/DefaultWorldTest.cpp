// The committed default world: in step with its generator, readable, and made of what the viewer
// can show from its start position.

#include "defaultworld/DefaultWorld.h"
#include "StartView.h"

#include "camera/StartPose.h"
#include "scene/TreeRecord.h"
#include "tree/TreeModel.h"
#include "worldfile/KscSceneReader.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
// Holds the data folder against what the generator functions build in memory, then examines the
// world through the scene reader and a camera. The DefaultWorld fixture loads the scene file
// afresh for a test, which picks entities by class number and decodes their raw bytes at fixed
// offsets. Tree tests turn those bytes into growth parameters and grow a skeleton, whose nodes the
// view test projects to pixels through StartView. The preset test needs no scene file and grows
// its skeletons straight from the named presets.
const std::filesystem::path kDataFolder = VERDALOOM_DATA_DIR;

// A file that cannot be opened comes back as an empty vector, not as an error, so a missing file
// shows up as a failed comparison in the caller.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copies the value out with memcpy because the offset need not suit the type's alignment: what
// follows a name lies wherever the name's length puts it.
template <typename T> T At(const std::vector<uint8_t>& data, size_t offset)
{
    T value;
    EXPECT_LE(offset + sizeof value, data.size());
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

// A string is a 16-bit length followed by that many characters. The offset is moved past it, so
// repeated calls read consecutive strings: a length of 5 at offset 4 takes bytes 6 to 10 and
// leaves the offset at 11.
std::string StringAt(const std::vector<uint8_t>& data, size_t& offset)
{
    const auto length = At<uint16_t>(data, offset);
    std::string text(reinterpret_cast<const char*>(data.data()) + offset + 2, length);
    offset += 2 + length;
    return text;
}

D3DXMATRIX MatrixOf(const KscEntity& entity)
{
    D3DXMATRIX matrix;
    std::memcpy(&matrix, entity.matrix, sizeof matrix);
    return matrix;
}

// Compares the signature without decoding the picture. The size is tested first so that memcmp
// does not read past the end of a short or missing file.
bool IsPng(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadFile(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

// The offset of the 170 parameter bytes in a tree entity's data, past its name and two lists.
size_t TreeParameterOffset(const std::vector<uint8_t>& data)
{
    size_t offset = 4;
    StringAt(data, offset);
    // One byte is skipped for each list, which fits only empty lists; the test of the entity
    // offsets checks that both bytes are 0.
    return offset + 2;
}

// Grows the skeleton an entity of the world describes, as the scene reads it.
HRESULT GrowEntityTree(const std::vector<uint8_t>& data, TreeModel& tree)
{
    const std::optional<KscTreeRecord> record = KscTreeRecord::Decode(data);
    EXPECT_TRUE(record && record->trailing.empty());
    if (!record)
        return E_FAIL;
    tree.SetGrowthParams(GrowthParamsOf(*record));
    const D3DXVECTOR3 baseSize = VectorOf(record->baseSize), growDirection = VectorOf(record->growDirection);
    return tree.GrowSkeleton(&baseSize, &growDirection, DWORD(record->seed));
}

// The pixel rectangle a tree's skeleton covers.
struct ScreenBox
{
    // The sides start inside out, so the first point taken in by min and max sets all four.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool inFront = true;
};

// The box of the entity's tree skeleton in the start view; inFront false when a node is behind the eye.
ScreenBox ScreenBoxOf(const KscEntity& entity, const StartView& view)
{
    ScreenBox box;
    TreeModel tree;
    EXPECT_EQ(GrowEntityTree(entity.data, tree), S_OK);
    const D3DXVECTOR3 base(entity.matrix[12], entity.matrix[13], entity.matrix[14]);
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      float x, y;
                      box.inFront &= view.Project(base + node->position, x, y);
                      box.left = std::min(box.left, x);
                      box.right = std::max(box.right, x);
                      box.top = std::min(box.top, y);
                      box.bottom = std::max(box.bottom, y);
                  });
    return box;
}

class DefaultWorld : public ::testing::Test
{
protected:
    void SetUp() override { reader.Load((kDataFolder / kDefaultWorldFileName).c_str(), 0); }

    // Returns pointers into the reader's own entities, in the reader's order, valid as long as the
    // reader keeps them. A class that does not occur gives an empty vector.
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

// Compares raw bytes without the reader, so a difference the reader would not notice fails as
// well. A missing file reads as empty and fails too.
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
    // The mask drops the two lowest bits, so 0x08 to 0x0B pass as the low byte.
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
        // This is the y part of that cross product. With a at the origin, b one unit along z and c
        // one along x it is 1 * 1 - 0 * 0 = 1, facing up; a vertical or degenerate triangle gives
        // 0 and fails.
        ASSERT_GT(e1z * e2x - e1x * e2z, 0.0f) << "triangle " << i / 3 << " faces down";
    }
    // The viewer starts its first-person eye here.
    EXPECT_LT(DefaultGroundHeight(kStartEye[0], kStartEye[2]), kStartEye[1] - 1.0f);
}

TEST_F(DefaultWorld, HasADirectionalSunAndASkyBoxOfSixFaces)
{
    const auto lights = EntitiesOfClass(16);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(At<int32_t>(lights[0]->data, 0), 2);
    EXPECT_EQ(lights[0]->data.size(), 80u);
    // Elements 8 to 10 are the matrix's third row, the local z axis in the world; element 9 is its
    // height part.
    EXPECT_LT(lights[0]->matrix[9], 0.0f) << "the sun shines downwards";

    const auto skies = EntitiesOfClass(514);
    ASSERT_EQ(skies.size(), 1u);
    EXPECT_TRUE(skies[0]->MatchesAuthor(5, "TAVIK"));
    size_t offset = 4;
    for (const char* expected : kSkyTextureNames)
        EXPECT_EQ(StringAt(skies[0]->data, offset), expected);
    EXPECT_EQ(offset, skies[0]->data.size());
}

// An independent check of the tree entity's layout: the committed bytes are read at the offsets
// the format gives, not through the record that wrote them.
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
        EXPECT_EQ(At<uint32_t>(data, 0), expected[i].flags);
        size_t offset = 4;
        EXPECT_EQ(StringAt(data, offset), kBarkTextureName);
        EXPECT_EQ(data.at(offset), 0);
        EXPECT_EQ(data.at(offset + 1), 0);
        // Worked out here and not by TreeParameterOffset, since the two bytes which that function
        // skips are what was just checked.
        const size_t p = offset + 2;
        ASSERT_EQ(data.size(), p + 170);
        EXPECT_EQ(At<int32_t>(data, p), expected[i].seed);
        // These samples touch both parameter blocks: p + 4 and p + 12 lie in the first, p + 50, p
        // + 106 and p + 122 in the second.
        EXPECT_EQ(At<uint16_t>(data, p + 4), expected[i].params.maxDepth);
        EXPECT_EQ(At<float>(data, p + 12), expected[i].params.splitMinRadius);
        EXPECT_EQ(At<float>(data, p + 50), expected[i].params.split2Chance);
        EXPECT_EQ(At<uint16_t>(data, p + 106), expected[i].params.ringVertices);
        EXPECT_EQ(At<float>(data, p + 118 + 4), expected[i].params.tropismDirection.y);
        EXPECT_EQ(At<float>(data, p + 142), expected[i].swayAngle);
        EXPECT_EQ(At<float>(data, p + 154), expected[i].baseSize.z);
        EXPECT_EQ(At<float>(data, p + 162), expected[i].growDirection.y);
        EXPECT_EQ(trees[i]->matrix[13], expected[i].position[1]);

        TreeModel tree;
        ASSERT_EQ(GrowEntityTree(data, tree), S_OK);
    }
}

TEST_F(DefaultWorld, OffersTreesOfManyKindsMostOfThemSwaying)
{
    const auto trees = EntitiesOfClass(517);
    ASSERT_GE(trees.size(), 10u);
    std::vector<std::vector<uint8_t>> parameterSets;
    size_t swaying = 0, multiTrunk = 0;
    bool sameParametersOtherSeed = false;
    for (const KscEntity* tree : trees)
    {
        const size_t p = TreeParameterOffset(tree->data);
        // Everything but the seed and the sway of the wind.
        std::vector<uint8_t> parameters(tree->data.begin() + p + 4, tree->data.begin() + p + 130);
        parameters.insert(parameters.end(), tree->data.begin() + p + 146, tree->data.end());
        for (const KscEntity* other : trees)
        {
            const size_t q = TreeParameterOffset(other->data);
            sameParametersOtherSeed |= other != tree &&
                                       At<int32_t>(other->data, q) != At<int32_t>(tree->data, p) &&
                                       std::equal(tree->data.begin() + p + 4, tree->data.end(),
                                                  other->data.begin() + q + 4, other->data.end());
        }
        if (std::find(parameterSets.begin(), parameterSets.end(), parameters) == parameterSets.end())
            parameterSets.push_back(parameters);
        swaying += (At<uint32_t>(tree->data, 0) & KscTreeSways) != 0;
        multiTrunk += At<uint16_t>(tree->data, p + 6) > 1;
    }
    EXPECT_GE(parameterSets.size(), 8u);
    EXPECT_TRUE(sameParametersOtherSeed) << "two trees should differ by their seed alone";
    EXPECT_GE(multiTrunk, 1u);
    EXPECT_GT(swaying * 3, trees.size() * 2);
}

// Heights and proportions of the grown skeletons, as their preset names promise them.
TEST(TreePresets, GrowTheShapesTheirNamesPromise)
{
    struct Shape
    {
        const char* preset;
        float minHeight, maxHeight;
        float minHeightPerWidth, maxHeightPerWidth; // height over the wider horizontal extent
        float minDrooping, maxDrooping;             // the share of twigs that end pointing down
    };
    // A proportion from 0 to 100 is practically open, while a poplar 35 high may be at most 35 /
    // 3.5 = 10 wide.
    const Shape shapes[] = {
        {"poplar", 25.0f, 45.0f, 3.5f, 100.0f, 0.0f, 0.05f}, // tall and slender
        {"oak", 15.0f, 35.0f, 0.5f, 2.2f, 0.0f, 0.3f},       // broad and bushy
        {"sapling", 2.0f, 8.0f, 0.0f, 100.0f, 0.0f, 0.05f},  // young
        {"shrub", 2.0f, 8.0f, 0.0f, 100.0f, 0.0f, 0.05f},
        {"willow", 15.0f, 40.0f, 0.0f, 100.0f, 0.4f, 1.0f}, // weeping
    };
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.preset);
        const TreePreset* preset = FindTreePreset(shape.preset);
        ASSERT_NE(preset, nullptr);
        for (const DWORD seed : {1u, 42u, 1234u})
        {
            TreeModel tree;
            tree.SetGrowthParams(preset->params);
            ASSERT_EQ(tree.GrowSkeleton(&preset->baseSize, &preset->growDirection, seed), S_OK);
            // Both corners start at the origin, so the extent takes it in even if no node lies
            // there.
            D3DXVECTOR3 low(0, 0, 0), high(0, 0, 0);
            float tips = 0, drooping = 0;
            VisitSkeleton(tree.rootNode,
                          [&](SkeletonNode* node)
                          {
                              if (node->type == Tip)
                              {
                                  ++tips;
                                  // A tip is judged by the direction of its parent, the node that
                                  // leads to it; a negative y points down.
                                  drooping += node->parent->direction.y < 0.0f;
                              }
                              for (int axis = 0; axis < 3; ++axis)
                              {
                                  (&low.x)[axis] = std::min((&low.x)[axis], (&node->position.x)[axis]);
                                  (&high.x)[axis] = std::max((&high.x)[axis], (&node->position.x)[axis]);
                              }
                          });
            const float height = high.y - low.y;
            const float width = std::max(high.x - low.x, high.z - low.z);
            EXPECT_GE(height, shape.minHeight) << "seed " << seed;
            EXPECT_LE(height, shape.maxHeight) << "seed " << seed;
            // Multiplying the width avoids a division by a width of 0. An oak 20 high and 10 wide
            // passes, as 5 <= 20 <= 22.
            EXPECT_GE(height, shape.minHeightPerWidth * width) << "seed " << seed;
            EXPECT_LE(height, shape.maxHeightPerWidth * width) << "seed " << seed;
            EXPECT_GE(drooping, shape.minDrooping * tips) << "seed " << seed;
            EXPECT_LE(drooping, shape.maxDrooping * tips) << "seed " << seed;
        }
    }
    EXPECT_EQ(FindTreePreset("Oak"), nullptr) << "names are matched as written";
}

// Every tree stands wholly inside the first frame the viewer shows, none is a speck, and
// together they spread over the frame's width and reach its upper part.
TEST_F(DefaultWorld, TreesFillTheViewFromTheStartPose)
{
    const StartView view;
    const auto trees = EntitiesOfClass(517);
    ASSERT_FALSE(trees.empty());
    ScreenBox all;
    for (size_t i = 0; i < trees.size(); ++i)
    {
        SCOPED_TRACE(trees[i]->name);
        const ScreenBox box = ScreenBoxOf(*trees[i], view);
        ASSERT_TRUE(box.inFront);
        EXPECT_GE(box.left, 0.0f);
        EXPECT_LE(box.right, StartView::kWidth);
        EXPECT_GE(box.top, 0.0f);
        EXPECT_LE(box.bottom, StartView::kHeight);
        // The ground meets the sky a little below the middle; every trunk stands below that line.
        EXPECT_GT(box.bottom, 0.5f * StartView::kHeight);
        EXPECT_GE(box.bottom - box.top, 0.2f * StartView::kHeight) << "too small to make out";
        all.left = std::min(all.left, box.left);
        all.right = std::max(all.right, box.right);
        all.top = std::min(all.top, box.top);
    }
    EXPECT_LT(all.left, 0.15f * StartView::kWidth);
    EXPECT_GT(all.right, 0.85f * StartView::kWidth);
    EXPECT_LT(all.top, 0.15f * StartView::kHeight);
}

// A new world to shape a tree in: the default world's ground, sun and sky box, and one tree that
// stands whole in the first view with its trunk in the middle, large enough to see what an edit
// does.
TEST(NewTreeWorld, HoldsTheMeadowAndOneTreeInTheMiddleOfTheStartView)
{
    const std::vector<uint8_t> bytes = BuildNewTreeWorld();
    KscSceneReader reader;
    reader.LoadMemory(bytes.data(), bytes.size(), 0);
    ASSERT_EQ(reader.meshes.size(), 1u);
    EXPECT_EQ(reader.meshes[0]->name, "Ground");
    ASSERT_EQ(reader.entities.size(), 3u);
    EXPECT_EQ(reader.entities[0]->classId, KscLightClass);
    EXPECT_EQ(reader.entities[1]->classId, KscSkyBoxClass);
    ASSERT_EQ(reader.entities[2]->classId, KscTreeClass);
    EXPECT_TRUE(KscIsEditorEntity(*reader.entities[2]));

    const ScreenBox box = ScreenBoxOf(*reader.entities[2], StartView());
    ASSERT_TRUE(box.inFront);
    EXPECT_GE(box.left, 0.1f * StartView::kWidth);
    EXPECT_LE(box.right, 0.9f * StartView::kWidth);
    EXPECT_GE(box.top, 0.0f);
    EXPECT_LE(box.bottom, StartView::kHeight);
    EXPECT_GE(box.bottom - box.top, 0.4f * StartView::kHeight);
    // The trunk stands in the middle third, below the horizon.
    float x, y;
    const float* at = reader.entities[2]->matrix + 12;
    ASSERT_TRUE(StartView().Project(D3DXVECTOR3(at[0], at[1], at[2]), x, y));
    EXPECT_GT(x, StartView::kWidth / 3.0f);
    EXPECT_LT(x, StartView::kWidth * 2.0f / 3.0f);
    EXPECT_GT(y, 0.5f * StartView::kHeight);
}

// Both references name the windmill file in the layout the scene reads, and place it apart:
// both in view, turned and sized differently, so that their sails do not move as one.
TEST_F(DefaultWorld, PlacesTheWindmillTwiceInViewAndTurnedApart)
{
    const auto windmills = EntitiesOfClass(515);
    ASSERT_EQ(windmills.size(), 2u);
    const StartView view;
    for (const KscEntity* windmill : windmills)
    {
        SCOPED_TRACE(windmill->name);
        EXPECT_TRUE(windmill->MatchesAuthor(5, "TAVIK"));
        const std::vector<uint8_t>& data = windmill->data;
        EXPECT_EQ(At<int32_t>(data, 0), 1) << "a mesh file";
        size_t offset = 8;
        EXPECT_EQ(StringAt(data, offset), kWindmillFileName);
        EXPECT_EQ(offset + 12, data.size());

        // The base and the top of the highest sail, through the entity's matrix.
        const D3DXMATRIX world = MatrixOf(*windmill);
        for (const D3DXVECTOR3& local : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, kWindmillHubHeight + 6.0f, 0)})
        {
            D3DXVECTOR3 point;
            D3DXVec3TransformCoord(&point, &local, &world);
            float x, y;
            ASSERT_TRUE(view.Project(point, x, y));
            EXPECT_GT(x, 0.0f);
            EXPECT_LT(x, StartView::kWidth);
            EXPECT_GT(y, 0.0f);
            EXPECT_LT(y, StartView::kHeight);
        }
        EXPECT_NEAR(world._42, DefaultGroundHeight(world._41, world._43), 1e-5f) << "standing on the ground";
    }
    const D3DXMATRIX first = MatrixOf(*windmills[0]), second = MatrixOf(*windmills[1]);
    const D3DXVECTOR3 firstFront(-first._31, -first._32, -first._33),
        secondFront(-second._31, -second._32, -second._33);
    // A negative dot product means more than 90 degrees between the two fronts, whatever the
    // positive scale of the matrices.
    EXPECT_LT(D3DXVec3Dot(&firstFront, &secondFront), 0.0f) << "facing different ways, the sails turn apart";
}

// A summer meadow: every tree but one or two has its leaves, in a foliage entity right after it
// that the growth takes, and the leaves are of the leaf atlas.
TEST_F(DefaultWorld, MostTreesCarryLeavesRightAfterThemAndOneOrTwoStandBare)
{
    std::size_t trees = 0, leafy = 0;
    for (std::size_t i = 0; i < reader.entities.size(); ++i)
    {
        const KscEntity& entity = *reader.entities[i];
        if (KscIsFoliageEntity(entity))
        {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(reader.entities[i - 1]->classId, KscTreeClass) << entity.name;
            const std::optional<KscFoliageRecord> foliage = KscFoliageRecord::Decode(entity.data);
            ASSERT_TRUE(foliage) << entity.name;
            EXPECT_TRUE(FoliageParamsOf(*foliage).IsUsable()) << entity.name;
            EXPECT_EQ(foliage->texture, kLeafTextureName);
            EXPECT_TRUE(foliage->trailing.empty());
            ++leafy;
        }
        trees += entity.classId == KscTreeClass && KscIsEditorEntity(entity);
    }
    EXPECT_GE(trees - leafy, 1u);
    EXPECT_LE(trees - leafy, 2u);
}

TEST_F(DefaultWorld, EveryNamedTextureIsAPngInTheDataFolder)
{
    std::set<std::string> names;
    for (const auto& texture : reader.textures)
        names.insert(texture->name);
    names.insert(kBarkTextureName);
    names.insert(kWindmillTextureName); // named by the model (see DefaultWorldModelTest)
    for (const auto& entity : reader.entities)
        if (KscIsFoliageEntity(*entity))
            names.insert(KscFoliageRecord::Decode(entity->data).value().texture);
    for (const char* face : kSkyTextureNames)
        names.insert(face);
    std::set<std::string> generated;
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
    {
        generated.insert(image.fileName);
        // The committed picture holds the generator's pixels (PNG is lossless).
        const std::string path = (kDataFolder / image.fileName).string();
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_EQ(width, image.width) << path;
        EXPECT_EQ(height, image.height) << path;
        EXPECT_TRUE(width == image.width && height == image.height &&
                    std::equal(image.rgba.begin(), image.rgba.end(), pixels))
            << path << " differs from the generator's image: regenerate Data";
        stbi_image_free(pixels);
    }
    EXPECT_EQ(names, generated);
    for (const std::string& name : names)
        EXPECT_TRUE(IsPng(kDataFolder / name)) << name;
}
} // namespace
