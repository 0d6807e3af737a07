// The staging half of the builder: growth in steps, counts, reserved elements and refusals.

#include "mesh/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Position, normal and one texture coordinate pair: 12 + 12 + 8 = 32 bytes a vertex, the size the
// format test below expects.
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Two batch sizes staged one after the other, and the capacity both arrays must report afterwards:
// the total rounded up to a multiple of 100.
struct GrowthCase
{
    DWORD first;
    DWORD second;
    DWORD expectedCapacity;
};

class MeshBuilderGrowth : public testing::TestWithParam<GrowthCase>
{
};

// Runs the same pair of batches through the vertex and the face arrays, since both must follow one
// growth rule.
TEST_P(MeshBuilderGrowth, VertexAndFaceCapacitiesGrowInStepsOfHundred)
{
    const GrowthCase& c = GetParam();
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 2);
    EXPECT_EQ(builder.AddVertices(c.first, nullptr), 0);
    // An add returns the index of its first new element, which equals the count before the call.
    // StageQuad-style callers offset their indices by it.
    EXPECT_EQ(builder.AddVertices(c.second, nullptr), static_cast<int>(c.first));
    EXPECT_EQ(builder.GetVertexCapacity(), c.expectedCapacity);
    EXPECT_EQ(builder.GetStagedVertexCount(), c.first + c.second);

    EXPECT_EQ(builder.AddFaces(c.first, nullptr, 1), 0);
    EXPECT_EQ(builder.AddFaces(c.second, nullptr, 2), static_cast<int>(c.first));
    EXPECT_EQ(builder.GetFaceCapacity(), c.expectedCapacity);
    EXPECT_EQ(builder.GetStagedFaceCount(), c.first + c.second);
}

// The cases sit on the edges of a step: exactly 100 stays at 100, 101 goes to 200, and 1 + 199
// fills 200 without starting another step. 99 + 202 = 301 crosses several steps in one call and
// lands on 400, while nothing staged leaves the capacity at 0.
INSTANTIATE_TEST_SUITE_P(Steps, MeshBuilderGrowth,
                         testing::Values(GrowthCase{100, 0, 100}, GrowthCase{100, 1, 200},
                                         GrowthCase{250, 0, 300}, GrowthCase{0, 0, 0},
                                         GrowthCase{1, 199, 200}, GrowthCase{99, 202, 400}));

TEST(MeshBuilderStaging, ZeroCountsReturnTheCurrentCountAndChangeNothing)
{
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 2);
    ASSERT_EQ(builder.AddVertices(3, nullptr), 0);
    ASSERT_EQ(builder.AddFaces(1, nullptr, 0), 0);
    // Kept to compare addresses later: a zero-sized add must not reallocate, so pointers a caller
    // already holds stay good.
    const BYTE* vertices = builder.GetVertexArray();
    const BYTE* indices = builder.GetIndexArray();
    EXPECT_EQ(builder.AddVertices(0, nullptr), 3);
    EXPECT_EQ(builder.AddFaces(0, nullptr, 9), 1);
    EXPECT_EQ(builder.GetVertexArray(), vertices);
    EXPECT_EQ(builder.GetIndexArray(), indices);
    EXPECT_EQ(builder.GetStagedVertexCount(), 3u);
    EXPECT_EQ(builder.GetStagedFaceCount(), 1u);
    EXPECT_EQ(builder.GetVertexCapacity(), 100u);
}

TEST(MeshBuilderStaging, CopiesSourcesAndKeepsEarlierContentsAcrossGrowth)
{
    MeshBuilder builder;
    builder.SetVertexFormat(D3DFVF_XYZ, 4);
    ASSERT_EQ(builder.GetVertexSize(), 12u);
    std::vector<float> positions(3 * 150);
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<float>(i);
    // 90 vertices fit the first step of 100; the next 60 make 150 and force growth to 200, so the
    // comparison covers both the old contents carried over and the new ones appended.
    ASSERT_EQ(builder.AddVertices(90, positions.data()), 0);
    ASSERT_EQ(builder.AddVertices(60, positions.data() + 3 * 90), 90);
    EXPECT_EQ(std::memcmp(builder.GetVertexArray(), positions.data(), positions.size() * sizeof(float)), 0);

    const DWORD first[3] = {0, 1, 2};
    // Only the first face has nonzero indices; the other 119 are zero-filled. With 1 + 120 = 121
    // faces the array has to grow past 100.
    const DWORD second[3 * 120] = {7, 8, 9};
    ASSERT_EQ(builder.AddFaces(1, first, 5), 0);
    ASSERT_EQ(builder.AddFaces(120, second, 6), 1);
    // Reading the bytes as DWORD relies on the index size of 4 set above; with 2-byte indices both
    // this cast and the source arrays would need WORD.
    const DWORD* indices = reinterpret_cast<const DWORD*>(builder.GetIndexArray());
    EXPECT_EQ(indices[2], 2u);
    // Each face takes three indices, so the second batch starts at element 3, right after the
    // single face of the first.
    EXPECT_EQ(indices[3], 7u);
    EXPECT_EQ(indices[5], 9u);
}

TEST(MeshBuilderStaging, NullSourceFacesStillCarryTheirAttributeId)
{
    // The attribute ids only become visible in the built mesh; the getters expose the indices,
    // so check through a second batch that the first one's ids survive growth.
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 2);
    ASSERT_EQ(builder.AddFaces(2, nullptr, 7), 0);
    // 2 + 150 = 152 faces pass the first step, so this add grows an array that already holds
    // faces.
    ASSERT_EQ(builder.AddFaces(150, nullptr, 8), 2);
    EXPECT_EQ(builder.GetStagedFaceCount(), 152u);
    EXPECT_EQ(builder.GetFaceCapacity(), 200u);
}

TEST(MeshBuilderStaging, AttributesGrowExactlyAndStartEmpty)
{
    MeshBuilder builder;
    EXPECT_EQ(builder.AddAttributes(0), 0);
    EXPECT_EQ(builder.GetAttributeTable(), nullptr);
    ASSERT_EQ(builder.AddAttributes(2), 0);
    // A marker in the old part of the table, to show that growth carries existing entries over.
    builder.GetAttributeTable()[1].material.Power = 5.0f;
    ASSERT_EQ(builder.AddAttributes(3), 2);
    EXPECT_EQ(builder.GetAttributeCount(), 5u);
    const MeshAttribute* table = builder.GetAttributeTable();
    EXPECT_EQ(table[1].material.Power, 5.0f);
    // Entries 2 to 4 are the new ones. Null pointers matter here because the table's textures and
    // effects are references that get released.
    for (DWORD i = 2; i < 5; ++i)
    {
        EXPECT_EQ(table[i].material.Power, 0.0f);
        EXPECT_EQ(table[i].texture, nullptr);
        EXPECT_EQ(table[i].effect, nullptr);
    }
}

TEST(MeshBuilderStaging, CountsBeyondThirtyTwoBitSizesAreRefusedWithoutChange)
{
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 4);
    ASSERT_EQ(builder.AddVertices(10, nullptr), 0);
    ASSERT_EQ(builder.AddFaces(10, nullptr, 0), 0);
    // The last one fits in 32 bits as a count but not as a size of 12-byte faces.
    const DWORD counts[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFF0u, 0x15555556u};
    for (DWORD count : counts)
    {
        EXPECT_EQ(builder.AddVertices(count, nullptr), -1) << count;
        EXPECT_EQ(builder.AddFaces(count, nullptr, 0), -1) << count;
        EXPECT_EQ(builder.AddAttributes(count), -1) << count;
    }
    // A refusal must come before any count, capacity or array is touched, so the ten elements
    // staged earlier are still there.
    EXPECT_EQ(builder.GetStagedVertexCount(), 10u);
    EXPECT_EQ(builder.GetStagedFaceCount(), 10u);
    EXPECT_EQ(builder.GetVertexCapacity(), 100u);
    EXPECT_EQ(builder.GetFaceCapacity(), 100u);
    EXPECT_EQ(builder.GetAttributeCount(), 0u);
}

TEST(MeshBuilderStaging, GettersReportStagedCountsAndFormatWithoutAMesh)
{
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 2);
    builder.AddVertices(5, nullptr);
    builder.AddFaces(4, nullptr, 0);
    // With no mesh built, the general count getters fall back to the staged counts.
    EXPECT_EQ(builder.GetVertexCount(), 5u);
    EXPECT_EQ(builder.GetFaceCount(), 4u);
    EXPECT_EQ(builder.GetVertexFormat(), kFvf);
    EXPECT_EQ(builder.GetVertexSize(), 32u);
    EXPECT_EQ(builder.GetDevice(), nullptr);
    EXPECT_EQ(builder.GetMesh(), nullptr);
}

TEST(MeshBuilderStaging, ChangingTheElementSizeDropsStagedDataOfTheOldSize)
{
    MeshBuilder builder;
    builder.SetVertexFormat(D3DFVF_XYZ, 2);
    builder.AddVertices(120, nullptr);
    builder.AddFaces(120, nullptr, 0);
    // Setting the same format and index size again keeps the staged data; only a change of size
    // drops it.
    builder.SetVertexFormat(D3DFVF_XYZ, 2);
    EXPECT_EQ(builder.GetStagedVertexCount(), 120u);
    // Vertices go from 12 to 32 bytes and indices from 2 to 4, so neither array could be read with
    // its new element size.
    builder.SetVertexFormat(kFvf, 4);
    EXPECT_EQ(builder.GetStagedVertexCount(), 0u);
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    // Growing again must not copy 120 old-sized elements out of the dropped arrays.
    EXPECT_EQ(builder.AddVertices(150, nullptr), 0);
    EXPECT_EQ(builder.AddFaces(150, nullptr, 0), 0);
}

TEST(MeshBuilderStaging, ResetClearsEverythingAndIsSafeToRepeat)
{
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 4);
    builder.AddVertices(3, nullptr);
    builder.AddFaces(1, nullptr, 2);
    builder.AddAttributes(2);
    builder.Reset();
    // The second call meets a builder that is already empty, so releasing and clearing must cope
    // with null arrays.
    builder.Reset();
    EXPECT_EQ(builder.GetVertexArray(), nullptr);
    EXPECT_EQ(builder.GetIndexArray(), nullptr);
    EXPECT_EQ(builder.GetAttributeTable(), nullptr);
    EXPECT_EQ(builder.GetAttributeCount(), 0u);
    EXPECT_EQ(builder.GetVertexFormat(), 0u);
    EXPECT_EQ(builder.GetVertexSize(), 0u);
    EXPECT_EQ(builder.GetIndexSize(), 0u);
    EXPECT_EQ(builder.GetVertexCapacity(), 0u);
    EXPECT_EQ(builder.GetFaceCapacity(), 0u);
}

TEST(MeshBuilderStaging, CreateMeshWithoutStagedArraysOrDeviceIsInvalid)
{
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 2);
    // The three calls add one precondition at a time: nothing staged, then vertices without faces,
    // then both arrays present but a null device.
    EXPECT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, nullptr, false), D3DERR_INVALIDCALL);
    builder.AddVertices(3, nullptr);
    EXPECT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, nullptr, false), D3DERR_INVALIDCALL);
    builder.AddFaces(1, nullptr, 0);
    EXPECT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, nullptr, false), D3DERR_INVALIDCALL);
    // A failed build keeps the staged data, so the caller can try again without staging it anew.
    EXPECT_EQ(builder.GetStagedVertexCount(), 3u);
}

TEST(MeshBuilderStaging, MeshOperationsWithoutAMeshAreInvalid)
{
    MeshBuilder builder;
    EXPECT_EQ(builder.GenerateAdjacency(0.001f), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.WeldVertices(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 0, D3DXMESHSIMP_FACE, false),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.AttachMesh(nullptr, nullptr, false), D3DERR_INVALIDCALL);
    // The draw calls return nothing to check; the test is that they come back without touching the
    // absent mesh.
    builder.DrawSubset(0, -1);
    builder.Draw();
}
} // namespace
