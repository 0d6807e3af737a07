// Loading hand-made world files on the recording device: what the scene's tables, lights, meshes
// and sky box hold afterwards, the triangles each kind of surface makes, and the limits of every
// table and of the entity data.

#include "SceneFixture.h"

#include <gmock/gmock.h>

#include <array>

namespace
{
using namespace scene_worlds;
using testing::ElementsAre;
using testing::ElementsAreArray;

using WorldSceneLoad = SceneFixture;

TEST_F(WorldSceneLoad, CopiesMaterialsAndFileTexturesAndResolvesSurfacesWithTheScenesNumbering)
{
    // The world names this file "grass.BMP", so finding it must not depend on the case of the
    // letters. The entry keeps the spelling of the world file.
    folder.Write("Grass.bmp", SolidBmp(0x33AA33));
    KscWriter writer;
    const KscMaterial materials[] = {Material(0.1f), Material(0.2f)};
    writer.WriteMaterials(materials);
    // The embedded first texture takes no entry, so file texture 1 is the scene's texture 0.
    const KscTexture textures[] = {EmbeddedTexture("Inside.bmp"), FileTexture("grass.BMP"),
                                   FileTexture("Missing.bmp")};
    writer.WriteTextures(textures);
    std::vector<std::unique_ptr<KscSurface>> surfaces;
    surfaces.push_back(Square(0, 0, 1, 1, 5, 0, 1));       // scene texture 0, material 1
    surfaces.push_back(Square(1, 0, 2, 1, 5, 1, -1));      // the missing file, no material
    surfaces.push_back(Square(2, 0, 3, 1, 5, 2, 0));       // texture 2 is beyond the scene's: none
    surfaces.push_back(Square(3, 0, 4, 1, 5, 0, 1, 0x01)); // skipped by its style
    surfaces.push_back(Square(4, 0, 5, 1, 5, 0, 1));       // the same pair as the first
    WriteMesh(writer, std::move(surfaces));
    ASSERT_TRUE(Load(writer));

    // The path ends in a slash, so that a file name can be appended directly.
    EXPECT_EQ(scene->GetDataPath(), folder.Path().string() + "/");
    ASSERT_EQ(scene->GetMaterialCount(), 2u);
    EXPECT_EQ(scene->GetMaterial(0).Diffuse.r, 0.1f);
    EXPECT_EQ(scene->GetMaterial(1).Diffuse.r, 0.2f);
    ASSERT_EQ(scene->GetTextureCount(), 2u);
    EXPECT_EQ(scene->GetTextureEntry(0)->name, "grass.BMP");
    EXPECT_TRUE(scene->GetTextureEntry(0)->texture);
    // A missing file keeps its entry with a null texture; dropping it would shift the number of
    // every texture after it.
    EXPECT_EQ(scene->GetTextureEntry(1)->name, "Missing.bmp");
    EXPECT_FALSE(scene->GetTextureEntry(1)->texture);

    ASSERT_EQ(scene->GetAttributeCount(), 3u);
    // Pairs of texture and material, with -1 for none, in the order in which surfaces first use
    // them. Five surfaces make three: one is skipped by its style and the last repeats the first
    // pair.
    const std::array<std::pair<int, int>, 3> expected = {{{0, 1}, {1, -1}, {-1, 0}}};
    for (DWORD i = 0; i < 3; ++i)
    {
        EXPECT_EQ(scene->GetAttribute(i).textureIndex, expected[i].first) << i;
        EXPECT_EQ(scene->GetAttribute(i).materialIndex, expected[i].second) << i;
    }
    ASSERT_EQ(scene->GetStaticMeshes().size(), 1u);
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    EXPECT_EQ(scene->GetObjects()[0]->builder, scene->GetStaticMeshes()[0].get());
    // Four squares drawn, the skipped one left out.
    EXPECT_EQ(scene->GetStaticMeshes()[0]->GetFaceCount(), 8u);
    // No light entity: the four default lights.
    EXPECT_EQ(scene->GetLightCount(), 4u);
}

TEST_F(WorldSceneLoad, TwoSidedSurfaceAddsItsTrianglesTwice)
{
    KscWriter writer;
    WriteMesh(writer, Surfaces(Square(0, 0, 1, 1, 5, -1, -1, 0x08)));
    ASSERT_TRUE(Load(writer));
    // A square is two triangles, and both sides together make four.
    EXPECT_EQ(scene->GetStaticMeshes()[0]->GetFaceCount(), 4u);
}

struct FacesCase
{
    // Becomes part of the test's name, so letters, digits and no spaces.
    const char* name;
    // The kind of primitive; the row without an index list also sets bit 0x01 here.
    uint8_t primitive;
    size_t indexCount; // 0: no index list, the vertices in order
    bool reversed;
    std::vector<uint32_t> triangles; // corners, three per triangle, before the base is added
};

// Needs neither device nor world: the faces are staged in a bare MeshBuilder.
class SurfaceFaces : public testing::TestWithParam<FacesCase>
{
};

TEST_P(SurfaceFaces, MakeTheTrianglesOfTheirPrimitiveBehindTheStagedVertices)
{
    const FacesCase& c = GetParam();
    // Indices 10, 11, 12, … so the triangles show which list entries they were taken from.
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < c.indexCount; ++i)
        indices.push_back(uint32_t(10 + i));
    // Seven vertices, for the case that has no index list and takes them all in order.
    auto surface = Surface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}},
                           indices, c.primitive);
    MeshBuilder builder;
    // Two-byte indices, which is why the staged array is read back as WORD.
    builder.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
    // These three vertices make the base 3, so a surface whose indices were not shifted would give
    // wrong corners.
    ASSERT_EQ(builder.AddVertices(3, nullptr), 0); // an earlier surface's vertices
    builder.AddFaces(1, std::array<WORD, 3>{0, 1, 2}.data(), 9);

    // Attribute 4, and a vertex limit of 100 that none of the indices here reaches. The call must
    // also succeed where it makes no triangle, as for a strip of two.
    ASSERT_TRUE(WorldScene::AddSurfaceFaces(builder, *surface, 4, c.reversed, 100));
    // Less the one triangle staged before the call.
    const DWORD added = builder.GetStagedFaceCount() - 1;
    ASSERT_EQ(added * 3, c.triangles.size());
    // Skips the three corners of that earlier triangle.
    const auto* staged = reinterpret_cast<const WORD*>(builder.GetIndexArray()) + 3;
    std::vector<uint32_t> corners;
    // Takes the base off again. Corner 3 of an indexed strip is list entry 13, staged as 16, and
    // comes back as 13, which is the expected 3 plus the offset 10.
    for (DWORD i = 0; i < added * 3; ++i)
        corners.push_back(staged[i] - 3u);
    // An index list starts at 10, while vertices taken in order start at 0.
    const uint32_t offset = c.indexCount ? 10 : 0;
    std::vector<uint32_t> expected;
    for (uint32_t corner : c.triangles)
        expected.push_back(corner + offset);
    EXPECT_THAT(corners, ElementsAreArray(expected));
}

// Seven list indices make 7 / 3 = 2 triangles, and the seventh is dropped. A strip makes two fewer
// triangles than it has corners, and every second one swaps its last two, as in 1, 3, 2, to keep
// facing the same way. Reversing turns the fan's 0, 2, 3 into 3, 2, 0.
INSTANTIATE_TEST_SUITE_P(
    Primitives, SurfaceFaces,
    testing::Values(FacesCase{"ListOfSevenMakesTwo", 0x08, 7, false, {0, 1, 2, 3, 4, 5}},
                    FacesCase{"StripOfFiveAlternatesItsWinding", 0x04, 5, false, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
                    FacesCase{"FanOfFiveTurnsAroundTheFirst", 0x10, 5, false, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
                    FacesCase{"ReversedSwapsFirstAndThirdCorner", 0x10, 4, true, {2, 1, 0, 3, 2, 0}},
                    FacesCase{"StripOfTwoMakesNone", 0x04, 2, false, {}},
                    FacesCase{"OtherPrimitiveMakesNone", 0x20, 6, false, {}},
                    FacesCase{"UnindexedStripTakesTheVerticesInOrder",
                              0x04 | 0x01,
                              0,
                              false,
                              {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 4, 5, 6}}),
    [](const testing::TestParamInfo<FacesCase>& info) { return std::string(info.param.name); });

TEST(SurfaceFacesLimits, TrianglesNamingVerticesTheMeshLacksAreLeftOut)
{
    // The mesh is said to have three vertices, so 0, 2, 7 names one it lacks. The triangle after
    // it is good and must still be added.
    auto surface = Surface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 0, 2, 7, 2, 1, 0}, 0x08);
    MeshBuilder builder;
    builder.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
    // Leaving a triangle out is no failure.
    ASSERT_TRUE(WorldScene::AddSurfaceFaces(builder, *surface, 0, false, 3));
    ASSERT_EQ(builder.GetStagedFaceCount(), 2u);
    const auto* staged = reinterpret_cast<const WORD*>(builder.GetIndexArray());
    EXPECT_THAT(std::vector<WORD>(staged, staged + 6), ElementsAre(0, 1, 2, 2, 1, 0));
}

TEST(SurfaceVertices, TakePositionNormalAndTheFirstTwoFloatSetElseZero)
{
    auto withSet = Surface({{1, 2, 3}}, {}, 0x08);
    auto withoutSet = Surface({{4, 5, 6}}, {}, 0x08);
    // The first set now has three floats, so it is not taken and the coordinates become zero.
    withoutSet->textureSetSizes = {3};
    MeshBuilder builder;
    builder.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
    ASSERT_TRUE(WorldScene::AddSurfaceVertices(builder, *withSet));
    ASSERT_TRUE(WorldScene::AddSurfaceVertices(builder, *withoutSet));
    ASSERT_EQ(builder.GetStagedVertexCount(), 2u);
    // Eight floats a vertex: three of position, three of normal and two of texture coordinates, so
    // the second vertex starts at float 8.
    const auto* floats = reinterpret_cast<const float*>(builder.GetVertexArray());
    EXPECT_THAT(std::vector<float>(floats, floats + 16),
                ElementsAre(1, 2, 3, 0, 0, -1, 1, 2, 4, 5, 6, 0, 0, -1, 0, 0));
}

TEST_F(WorldSceneLoad, MeshOfMoreVerticesThanSixteenBitIndicesAddressUsesThirtyTwoBitIndices)
{
    // Two surfaces of 40 000 vertices each; the second's triangle lies past index 65 535.
    KscWriter writer;
    std::vector<std::unique_ptr<KscSurface>> surfaces;
    for (int s = 0; s < 2; ++s)
    {
        auto surface = Surface({}, {}, 0x08);
        surface->AllocateVertices(40000, true);
        for (size_t i = 0; i < 40000; ++i)
        {
            // A grid 200 wide and 200 high; the second surface stands 300 to the right, clear of
            // the first.
            surface->vertices[i].position[0] = float(i % 200) + 300.0f * s;
            surface->vertices[i].position[1] = float(i / 200);
            surface->vertices[i].normal[2] = -1.0f;
        }
        surface->indexStorage = 1;
        // Each surface can keep sixteen-bit indices, as its own vertices number only 40,000. It is
        // the mesh joining both that outgrows them.
        surface->indexFlags = 0x08 | KscIndex16;
        // The two triangles of the first grid cell: vertex 1 is one to the right of vertex 0,
        // vertex 200 one row up, and 201 both.
        surface->indices = {0, 1, 200, 1, 201, 200};
        surfaces.push_back(std::move(surface));
    }
    WriteMesh(writer, std::move(surfaces));
    ASSERT_TRUE(Load(writer));
    MeshBuilder& mesh = *scene->GetStaticMeshes()[0];
    // Together 80,000 vertices, more than the 65,536 that two bytes can number.
    EXPECT_EQ(mesh.GetIndexSize(), 4u);
    EXPECT_EQ(mesh.GetFaceCount(), 4u);
}

TEST_F(WorldSceneLoad, FullMaterialAndTextureTablesStopAddingAndTheLoadGoesOn)
{
    KscWriter writer;
    std::vector<KscMaterial> materials;
    // Runs to 1000 inclusive, which is 1001 materials and one more than the table takes. The red
    // value carries the index, so the last one kept can be recognised.
    for (int i = 0; i <= 1000; ++i)
        materials.push_back(Material(float(i)));
    writer.WriteMaterials(materials);
    std::vector<KscTexture> textures;
    // Again one more than fits. None of these files exists, yet each takes an entry until the
    // table is full.
    for (int i = 0; i <= 10000; ++i)
    {
        // Appended piece by piece: GCC 12 warns falsely about "t" + std::to_string(i).
        std::string name = std::to_string(i);
        name.insert(0, 1, 't');
        name += ".bmp";
        textures.push_back(FileTexture(name));
    }
    writer.WriteTextures(textures);
    // Material 1000 and texture 10000 are the ones that did not fit.
    WriteMesh(writer, Surfaces(Square(0, 0, 1, 1, 5, 10000, 1000)));
    ASSERT_TRUE(Load(writer));

    EXPECT_EQ(scene->GetMaterialCount(), 1000u);
    EXPECT_EQ(scene->GetMaterial(999).Diffuse.r, 999.0f);
    EXPECT_EQ(scene->GetTextureCount(), 10000u);
    EXPECT_EQ(scene->GetTextureEntry(9999)->name, "t9999.bmp");
    ASSERT_EQ(scene->GetAttributeCount(), 1u);
    // A surface whose texture and material did not fit is still drawn, with neither.
    EXPECT_EQ(scene->GetAttribute(0).textureIndex, -1);
    EXPECT_EQ(scene->GetAttribute(0).materialIndex, -1);

    // Nothing more fits: a new material stays without an entry, a new name without a texture.
    folder.Write("late.bmp", SolidBmp(0x102030));
    const D3DMATERIAL9 late{{0.5f, 0.5f, 0.5f, 1.0f}, {}, {}, {}, 0};
    // Registering still returns a usable attribute when both tables are full.
    const DWORD id = WorldScene::RegisterAttribute(scene.get(), "late.bmp", &late, nullptr);
    EXPECT_EQ(scene->GetAttribute(id).materialIndex, -1);
    EXPECT_EQ(scene->GetAttribute(id).textureIndex, -1);
    // The file exists, so the null comes from the full table and not from a failed read.
    EXPECT_EQ(WorldScene::LookupTexture(scene.get(), "late.bmp"), nullptr);
    EXPECT_EQ(scene->GetMaterialCount(), 1000u);
    EXPECT_EQ(scene->GetTextureCount(), 10000u);
}

struct LightsCase
{
    const char* name;
    // The limit passed to the load; the scene's own table of fifty lights caps it further.
    DWORD lightLimit;
    int lights;
    // The least of the limit, fifty and the lights in the file: for a limit of 100 and 60 lights,
    // 50.
    size_t expected;
};

// Takes the parameter through WithParamInterface because the scene fixture is already a gtest
// fixture; TestWithParam would bring in a second Test base.
class WorldSceneLights : public WorldSceneLoad, public testing::WithParamInterface<LightsCase>
{
};

TEST_P(WorldSceneLights, LoadsTheFirstLightsInFileOrderUpToTheSmallerLimit)
{
    const LightsCase& c = GetParam();
    KscWriter writer;
    // Each light's red is its place in the file, so the reds read back show both which lights were
    // kept and their order.
    for (int i = 0; i < c.lights; ++i)
        WriteEntity(writer, KscLightClass, LightData(2, float(i)), "");
    ASSERT_TRUE(Load(writer, c.lightLimit));
    std::vector<float> expected;
    for (size_t i = 0; i < c.expected; ++i)
        expected.push_back(float(i));
    EXPECT_THAT(LightReds(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Limits, WorldSceneLights,
                         testing::Values(LightsCase{"DeviceLimitOfEight", 8, 10, 8},
                                         LightsCase{"TableOfFifty", 100, 60, 50},
                                         LightsCase{"FewerThanTheLimit", 8, 3, 3}),
                         [](const testing::TestParamInfo<LightsCase>& info)
                         { return std::string(info.param.name); });

TEST_F(WorldSceneLoad, LightEntitiesBecomeLightsFromTheirBytesAndMatrix)
{
    KscWriter writer;
    // The third row is the light's direction and the fourth its position. The direction already
    // has length 1, since 0.36 + 0.64 = 1, so the exact comparisons below hold.
    const float matrix[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0.6f, -0.8f, 0, 0, 4, 5, 6, 1};
    WriteEntity(writer, KscLightClass, LightData(3, 9.0f), ""); // type 3: not loaded, not counted
    WriteEntity(writer, KscLightClass, LightData(7, 9.0f), ""); // no kind of light: the same
    WriteEntity(writer, KscLightClass, LightData(-1, 9.0f), "");
    std::vector<uint8_t> shortData = LightData(0, 8.0f);
    // A single missing byte is enough for the light to be skipped.
    shortData.pop_back();
    WriteEntity(writer, KscLightClass, shortData, "");                         // too short: skipped
    WriteEntity(writer, KscLightClass, LightData(1, 0.75f, 0.5f), "", matrix); // a spot light
    WriteEntity(writer, KscLightClass, LightData(0, 0.25f), KscEditorAuthor);  // the editor's too
    ASSERT_TRUE(Load(writer, 8));

    // Six entities, of which only the last two are lights the scene takes. They get numbers 0 and
    // 1, so the skipped ones leave no gaps.
    ASSERT_EQ(scene->GetLightCount(), 2u);
    const D3DLIGHT9& spot = scene->GetLight(0);
    EXPECT_EQ(spot.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(spot.Diffuse.r, 0.75f);
    EXPECT_EQ(spot.Diffuse.g, 0.5f);
    EXPECT_EQ(spot.Specular.b, 0.3f);
    EXPECT_EQ(spot.Ambient.a, 0.04f);
    // Seven different values in a row, so a field read from its neighbour's place would show.
    const float tail[7] = {spot.Range,        spot.Falloff, spot.Attenuation0, spot.Attenuation1,
                           spot.Attenuation2, spot.Theta,   spot.Phi};
    EXPECT_THAT(tail, ElementsAre(1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f));
    EXPECT_EQ(spot.Position.x, 4.0f);
    EXPECT_EQ(spot.Position.y, 5.0f);
    EXPECT_EQ(spot.Position.z, 6.0f);
    EXPECT_EQ(spot.Direction.x, 0.6f);
    EXPECT_EQ(spot.Direction.y, -0.8f);
    EXPECT_EQ(spot.Direction.z, 0.0f);
    EXPECT_EQ(scene->GetLight(1).Type, D3DLIGHT_POINT);
    EXPECT_EQ(scene->GetLight(1).Diffuse.r, 0.25f);
}

TEST_F(WorldSceneLoad, WorldWhoseLightsAreAllSkippedGetsTheDefaultLights)
{
    KscWriter writer;
    // The file has a light entity, but none is loaded. What brings in the defaults is the number
    // of lights kept, not whether the file mentions any.
    WriteEntity(writer, KscLightClass, LightData(3, 1.0f), "");
    ASSERT_TRUE(Load(writer));
    ASSERT_EQ(scene->GetLightCount(), 4u);
    for (DWORD i = 0; i < 4; ++i)
        EXPECT_EQ(scene->GetLight(i).Type, D3DLIGHT_DIRECTIONAL) << i;
    // One value from each of the four default lights.
    EXPECT_EQ(scene->GetLight(0).Diffuse.g, 0.92f);
    EXPECT_EQ(scene->GetLight(1).Direction.x, -0.819f);
    EXPECT_EQ(scene->GetLight(2).Specular.r, 0.0f);
    EXPECT_EQ(scene->GetLight(3).Direction.z, 0.707107f);
}

TEST_F(WorldSceneLoad, FirstCompleteSkyBoxIsBuiltAndLaterOnesAreIgnored)
{
    folder.Write("north.bmp", SolidBmp(0x0000FF));
    // Only the first face has a file on disk.
    const std::vector<std::string> first = {"north.bmp", "b", "c", "d", "e", "f"};
    KscWriter writer;
    std::vector<uint8_t> cut = SkyBoxData(first);
    // One byte short, so the last name is incomplete.
    cut.resize(cut.size() - 1);
    WriteEntity(writer, KscSkyBoxClass, cut); // cut short: skipped
    WriteEntity(writer, KscSkyBoxClass,
                SkyBoxData({std::string(256, 'x'), "b", "c", "d", "e", "f"})); // name too long
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData(first), "OTHER");           // not the editor's
    // The first sky box that qualifies. It comes after three that do not, so a rejected one must
    // not end the search.
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData(first));
    // Complete as well, but too late. Were it to replace the one before, north.bmp would be
    // missing from the faces checked below.
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData({"g", "h", "i", "j", "k", "l"}));
    ASSERT_TRUE(Load(writer));

    MeshBuilder& sky = scene->GetSkyBox();
    // Six faces of two triangles each, with four vertices of their own: 6 × 4 = 24, none shared
    // between faces.
    EXPECT_EQ(sky.GetFaceCount(), 12u);
    EXPECT_EQ(sky.GetVertexCount(), 24u);
    ASSERT_EQ(sky.GetAttributeCount(), 6u);
    // Only the face file that exists took an entry; the others are drawn untextured.
    ASSERT_EQ(scene->GetTextureCount(), 1u);
    EXPECT_EQ(scene->GetTextureEntry(0)->name, "north.bmp");
    EXPECT_EQ(sky.GetAttributeTable()[0].texture, scene->GetTextureEntry(0)->texture.Get());
    EXPECT_EQ(sky.GetAttributeTable()[0].material.Ambient.g, 1.0f);
    for (DWORD face = 1; face < 6; ++face)
        EXPECT_EQ(sky.GetAttributeTable()[face].texture, nullptr) << face;
    // The sky box registers no scene attributes.
    EXPECT_EQ(scene->GetAttributeCount(), 0u);
}

TEST_F(WorldSceneLoad, FailsForAFileThatIsNoWorldAndForAMeshWithoutFaces)
{
    // The load is called directly here, without the fixture's Load, so the device has to be set
    // first.
    scene->SetDevice(device);
    EXPECT_FALSE(scene->LoadWorldFile(nullptr, 8, 0));
    // An existing, readable file whose first bytes are those of a DirectX mesh, so it is the
    // content that must be refused.
    const std::string notWorld = folder.Write("mesh.x", {'x', 'o', 'f', ' ', '0', '3', '0', '3'});
    EXPECT_FALSE(scene->LoadWorldFile(notWorld.c_str(), 8, 0));
    EXPECT_FALSE(scene->LoadWorldFile((folder.Path() / "absent.ksc").c_str(), 8, 0));

    scene->Release();
    KscWriter writer;
    // The only surface is skipped by its style, which leaves the mesh without a triangle, and that
    // fails the whole load.
    WriteMesh(writer, Surfaces(Square(0, 0, 1, 1, 5, -1, -1, 0x01)));
    EXPECT_FALSE(Load(writer));
}

TEST_F(WorldSceneLoad, ReleaseEmptiesEverythingAndLetsGoOfTheDevice)
{
    folder.Write("north.bmp", SolidBmp(0x0000FF));
    KscWriter writer;
    const KscTexture textures[] = {FileTexture("north.bmp")};
    writer.WriteTextures(textures);
    WriteMesh(writer, Surfaces(Square(0, 0, 1, 1, 5, 0, -1)));
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData({"north.bmp", "b", "c", "d", "e", "f"}));
    // Taken before the load, as the count to which Release must bring the device back.
    const ULONG before = RefCount(device);
    ASSERT_TRUE(Load(writer));
    // Shows that the loaded scene does hold references; otherwise the equality after Release would
    // prove nothing.
    EXPECT_GT(RefCount(device), before);

    scene->Release();
    EXPECT_EQ(RefCount(device), before);
    EXPECT_EQ(scene->GetTextureCount(), 0u);
    EXPECT_EQ(scene->GetAttributeCount(), 0u);
    EXPECT_EQ(scene->GetLightCount(), 0u);
    EXPECT_TRUE(scene->GetObjects().empty());
    EXPECT_EQ(scene->GetSkyBox().GetFaceCount(), 0u);
    // The default material goes back to white and not to zeros.
    EXPECT_EQ(scene->GetDefaultMaterial().Diffuse.r, 1.0f);
    // A second Release must change nothing: giving up a reference twice would take the count below
    // where it started.
    scene->Release();
    EXPECT_EQ(RefCount(device), before);
}
} // namespace
