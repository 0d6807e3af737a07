/*
 * Checks that KscSceneReader turns chunk files into meshes, materials, textures, entities and
 * groups, and that it refuses misplaced chunks and impossible counts. Round trips build records
 * with the helpers below, let KscWriter turn them into bytes, load these and compare field by
 * field, without a tolerance. Files for the other cases are put together chunk by chunk:
 * BeginBareMesh and SurfacesChunk leave their chunk open so that the next one lands inside it, and
 * Finish closes what is still open.
 */
#include "worldfile/KscSceneReader.h"
#include "KscTestSupport.h"
#include "support/TempFolder.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Copies a plain array so that EXPECT_EQ compares the numbers and prints them; passing the arrays
// themselves would compare addresses.
std::vector<float> Floats(const float* values, size_t count)
{
    return std::vector<float>(values, values + count);
}

// Derives the fields from the seed, so that a value read from the wrong place is noticed: seed 1
// gives position 1, 2, 3 and normal -1, -2, -3. The vertex has to come from AllocateVertices with
// the same layout, since the texture sets are written through pointers made there.
void FillVertex(KscVertex& vertex, float seed, std::span<const uint8_t> layout)
{
    for (int i = 0; i < 3; ++i)
    {
        vertex.position[i] = seed + i;
        vertex.normal[i] = -seed - i;
    }
    vertex.positionW = seed * 2;
    vertex.pointSize = seed * 3;
    vertex.diffuse = 0xFF000000u + static_cast<uint32_t>(seed);
    vertex.specular = 0x00FF0000u + static_cast<uint32_t>(seed);
    for (size_t set = 0; set < vertex.textureSetCount; ++set)
    {
        // For seed 1, float 1 of set 2 is 1 + 0.25 * 21 = 6.25; quarter steps keep the value exact
        // in a float. A set of size 0 is left alone.
        for (uint8_t k = 0; k < layout[set]; ++k)
            vertex.textureSets[set][k] = seed + 0.25f * static_cast<float>(set * 10 + k);
    }
}

// Every bit of the mesh and of its first surface set; a second surface with 32-bit indices and
// the default texture layout.
std::unique_ptr<KscMesh> FullMesh()
{
    auto mesh = std::make_unique<KscMesh>();
    mesh->name = "Trunk";
    mesh->components = KscMeshMatrix | KscMeshBounds | KscMeshAttributeWord | KscMeshCustomData;
    for (int i = 0; i < 16; ++i)
        mesh->matrix[i] = static_cast<float>(i) + 0.5f;
    const float low[3] = {-1, -2, -3}, high[3] = {1, 2, 3};
    std::copy(low, low + 3, mesh->boundsMin);
    std::copy(high, high + 3, mesh->boundsMax);
    mesh->attributeWord = 0xDEADBEEF;
    mesh->customData = {1, 2, 3};

    // The surfaces are owned by pointer, so this reference stays good when the second one is added
    // and the vector moves its elements.
    auto& first = *mesh->surfaces.emplace_back(std::make_unique<KscSurface>());
    first.components = 0x1FF;
    first.attributeVector[0] = 0.5f;
    first.attributeVector[2] = -4.0f;
    first.attributeByte = 7;
    first.style = 0x30;
    first.dataBlock.kind = 2;
    first.dataBlock.data = {9, 8};
    // The per-channel lists below need this many entries. The -1 among them calls for a signed
    // read, and the 60000 does not fit a signed 16-bit one.
    first.channelCount = 2;
    first.textureIndices = {0, -1};
    first.materialIndices = {1, 2};
    first.channelValues3 = {3, 4};
    first.channelValues4 = {5, 60000};
    first.customData = {7};
    first.indexFlags = 0x08 | KscIndex16;
    first.indexStorage = 1;
    first.indices = {0, 1, 2, 2, 1, 3};
    first.primitive = 0x08;
    first.vertexComponents = 0xFF;
    // The empty set in the middle has to keep its place: its pointer comes back null and the third
    // set still lines up.
    first.textureSetSizes = {2, 0, 3};
    first.AllocateVertices(4, true);
    for (size_t i = 0; i < first.vertices.size(); ++i)
        FillVertex(first.vertices[i], static_cast<float>(i + 1), first.textureSetSizes);

    auto& second = *mesh->surfaces.emplace_back(std::make_unique<KscSurface>());
    second.components = KscSurfaceTextureIndices;
    second.channelCount = 1;
    second.textureIndices = {1};
    // The components leave these three lists out of the file. One zero per channel is what the
    // reader fills in for them, so that is what the comparison needs here.
    second.materialIndices = {0};
    second.channelValues3 = {0};
    second.channelValues4 = {0};
    second.indexFlags = 0x04 | KscIndex32;
    second.indexStorage = 1;
    // 70000 is above 65535 and so needs the 32-bit form. It also points far past the three
    // vertices: the reader hands indices on without checking them against the vertex count.
    second.indices = {0, 70000, 2};
    second.primitive = 0x04;
    second.vertexComponents = KscVertexPosition | KscVertexNormal | KscVertexTextureSets;
    // KscVertexTextureLayout is not set, so the file carries no layout and this has to be the
    // default of one set with two floats.
    second.textureSetSizes = {2};
    second.AllocateVertices(3, true);
    for (size_t i = 0; i < second.vertices.size(); ++i)
        FillVertex(second.vertices[i], 10.0f + static_cast<float>(i), second.textureSetSizes);
    return mesh;
}

// Takes the expected value of a field from the written vertex if the components say it was stored,
// and from an all-zero vertex if not, so a field left out of the file has to come back as zero.
void ExpectSameVertex(const KscVertex& read, const KscVertex& written, uint32_t components,
                      std::span<const uint8_t> layout)
{
    const KscVertex zero{};
    const auto pick = [&](uint32_t bit) -> const KscVertex& { return components & bit ? written : zero; };
    EXPECT_EQ(Floats(read.position, 3), Floats(pick(KscVertexPosition).position, 3));
    EXPECT_EQ(read.positionW, pick(KscVertexPositionW).positionW);
    EXPECT_EQ(Floats(read.normal, 3), Floats(pick(KscVertexNormal).normal, 3));
    EXPECT_EQ(read.pointSize, pick(KscVertexPointSize).pointSize);
    EXPECT_EQ(read.diffuse, pick(KscVertexDiffuse).diffuse);
    EXPECT_EQ(read.specular, pick(KscVertexSpecular).specular);
    ASSERT_EQ(read.textureSetCount, components & KscVertexTextureSets ? layout.size() : 0u);
    for (size_t set = 0; set < read.textureSetCount; ++set)
    {
        if (layout[set] == 0)
        {
            EXPECT_EQ(read.textureSets[set], nullptr);
            continue;
        }
        EXPECT_EQ(Floats(read.textureSets[set], layout[set]), Floats(written.textureSets[set], layout[set]));
    }
}

void ExpectSameSurface(const KscSurface& read, const KscSurface& written)
{
    EXPECT_EQ(read.components, written.components);
    EXPECT_EQ(Floats(read.attributeVector, 3), Floats(written.attributeVector, 3));
    EXPECT_EQ(read.attributeByte, written.attributeByte);
    EXPECT_EQ(read.style, written.style);
    EXPECT_EQ(read.dataBlock.kind, written.dataBlock.kind);
    EXPECT_EQ(read.dataBlock.data, written.dataBlock.data);
    EXPECT_EQ(read.channelCount, written.channelCount);
    EXPECT_EQ(read.textureIndices, written.textureIndices);
    // One zero per channel is expected for material indices the file does not carry, whatever the
    // written surface holds.
    const std::vector<int16_t> unfilled(read.channelCount, 0);
    EXPECT_EQ(read.materialIndices,
              written.components & KscSurfaceMaterialIndices ? written.materialIndices : unfilled);
    EXPECT_EQ(read.channelValues3, written.channelValues3);
    EXPECT_EQ(read.channelValues4, written.channelValues4);
    EXPECT_EQ(read.customData, written.customData);
    EXPECT_EQ(read.vertexComponents, written.vertexComponents);
    EXPECT_EQ(read.primitive, written.primitive);
    EXPECT_EQ(read.textureSetSizes, written.textureSetSizes);
    EXPECT_EQ(read.indexStorage, written.indexStorage);
    EXPECT_EQ(read.indexFlags, written.indexFlags);
    EXPECT_EQ(read.indices, written.indices);
    ASSERT_EQ(read.vertices.size(), written.vertices.size());
    for (size_t i = 0; i < read.vertices.size(); ++i)
        ExpectSameVertex(read.vertices[i], written.vertices[i], written.vertexComponents,
                         written.textureSetSizes);
}

// An ASSERT leaves only the function it stands in, so after a mismatch in the surface count the
// calling test still goes on.
void ExpectSameMesh(const KscMesh& read, const KscMesh& written)
{
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.components, written.components);
    EXPECT_EQ(Floats(read.matrix, 16), Floats(written.matrix, 16));
    EXPECT_EQ(Floats(read.boundsMin, 3), Floats(written.boundsMin, 3));
    EXPECT_EQ(Floats(read.boundsMax, 3), Floats(written.boundsMax, 3));
    EXPECT_EQ(read.attributeWord, written.attributeWord);
    EXPECT_EQ(read.customData, written.customData);
    ASSERT_EQ(read.surfaces.size(), written.surfaces.size());
    for (size_t i = 0; i < read.surfaces.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "surface " << i);
        ExpectSameSurface(*read.surfaces[i], *written.surfaces[i]);
    }
}

// The colours lie ten apart: with base 1 diffuse is 1 to 4, ambient 11 to 14, emissive 21 to 24,
// specular 31 to 34, and power is 4. Colours read in the wrong order therefore do not match.
KscMaterial MakeMaterial(const char* name, float base)
{
    KscMaterial material;
    material.name = name;
    for (int i = 0; i < 4; ++i)
    {
        material.diffuse[i] = base + i;
        material.ambient[i] = base + 10 + i;
        material.emissive[i] = base + 20 + i;
        material.specular[i] = base + 30 + i;
    }
    material.power = base * 4;
    return material;
}

KscTexture MakeTexture(uint8_t source, const char* name, std::vector<uint8_t> data)
{
    KscTexture texture;
    texture.source = source;
    texture.name = name;
    texture.format = 3;
    texture.data = std::move(data);
    return texture;
}

// The author is copied without its terminating zero, so only authorIdLength tells where it ends;
// the text has to fit the authorId array. The data bytes are i * 3 cut to eight bits, so element
// 86 is 258 - 256 = 2.
KscEntity MakeEntity(uint16_t classId, const char* name, const char* author, size_t dataSize)
{
    KscEntity entity;
    entity.classId = classId;
    entity.name = name;
    entity.authorIdLength = static_cast<uint8_t>(std::strlen(author));
    std::memcpy(entity.authorId, author, entity.authorIdLength);
    for (int i = 0; i < 16; ++i)
        entity.matrix[i] = static_cast<float>(i * i);
    for (size_t i = 0; i < dataSize; ++i)
        entity.data.push_back(static_cast<uint8_t>(i * 3));
    return entity;
}

// Sets full and sparse records side by side: a named and an unnamed material, a texture with just
// a name and one with data, an entity with all its parts and one with neither name, author nor
// data.
struct World
{
    std::unique_ptr<KscMesh> mesh = FullMesh();
    std::vector<KscMaterial> materials = {MakeMaterial("Bark", 1), MakeMaterial("", 2)};
    std::vector<KscTexture> textures = {MakeTexture(1, "Textures\\Bark.PNG", {}),
                                        MakeTexture(0, "embedded", {1, 2, 3, 4, 5})};
    // The author does not keep this entity out of a load without an author filter, since entity
    // chunks are delivered whatever their author.
    KscEntity tree = MakeEntity(517, "Oak", "TAVIK", 96);
    KscEntity light = MakeEntity(16, "", "", 0);

    std::vector<uint8_t> Bytes() const
    {
        KscWriter writer;
        writer.WriteMaterials(materials);
        writer.WriteTextures(textures);
        writer.WriteMesh(*mesh);
        writer.WriteEntity(tree);
        writer.WriteEntity(light);
        return writer.Finish();
    }
};

void ExpectSameEntity(const KscEntity& read, const KscEntity& written)
{
    EXPECT_EQ(read.classId, written.classId);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(std::string(read.authorId, read.authorIdLength),
              std::string(written.authorId, written.authorIdLength));
    EXPECT_EQ(Floats(read.matrix, 16), Floats(written.matrix, 16));
    EXPECT_EQ(read.data, written.data);
}

// The reader sorts the records by kind into one list each and keeps file order within a list,
// which is why they can be matched by index here.
TEST(KscSceneReader, GivesBackWhatTheWriterWroteFieldByField)
{
    const World world;
    TempFolder folder;
    const std::string path = folder.Write("Data/World.ksc", world.Bytes());
    KscSceneReader reader;
    reader.Load(path.c_str(), 0);

    ASSERT_EQ(reader.meshes.size(), 1u);
    ExpectSameMesh(*reader.meshes[0], *world.mesh);
    ASSERT_EQ(reader.materials.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const KscMaterial& read = *reader.materials[i];
        const KscMaterial& written = world.materials[i];
        EXPECT_EQ(read.name, written.name);
        EXPECT_EQ(Floats(read.diffuse, 4), Floats(written.diffuse, 4));
        EXPECT_EQ(Floats(read.ambient, 4), Floats(written.ambient, 4));
        EXPECT_EQ(Floats(read.emissive, 4), Floats(written.emissive, 4));
        EXPECT_EQ(Floats(read.specular, 4), Floats(written.specular, 4));
        EXPECT_EQ(read.power, written.power);
    }
    ASSERT_EQ(reader.textures.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(reader.textures[i]->source, world.textures[i].source);
        EXPECT_EQ(reader.textures[i]->name, world.textures[i].name);
        EXPECT_EQ(reader.textures[i]->format, world.textures[i].format);
        EXPECT_EQ(reader.textures[i]->data, world.textures[i].data);
    }
    ASSERT_EQ(reader.entities.size(), 2u);
    ExpectSameEntity(*reader.entities[0], world.tree);
    ExpectSameEntity(*reader.entities[1], world.light);
    EXPECT_TRUE(reader.groups.empty());

    reader.Clear();
    EXPECT_TRUE(reader.meshes.empty() && reader.materials.empty() && reader.textures.empty() &&
                reader.entities.empty());
}

// Surfaces whose lists run across many refills of the file buffer: vertex runs and index lists
// start at every offset inside it, and one vertex of 255 texture floats is larger than a whole
// decoding batch.
std::unique_ptr<KscMesh> LargeMesh()
{
    auto mesh = std::make_unique<KscMesh>();
    mesh->name = "large";
    // The shapes differ in vertex size and index form. A flag of 0x08 without a size bit means
    // 32-bit indices when storage is 1. The 17 sets of 255 floats make 4335 floats, or 17340
    // bytes, per vertex.
    const struct
    {
        uint32_t components;
        std::vector<uint8_t> layout;
        size_t vertices;
        uint8_t indexFlags;
    } surfaces[] = {
        {KscVertexPosition | KscVertexNormal | KscVertexTextureSets, {2}, 5000, 0x08 | KscIndex16},
        {0xFF, {1, 0, 3}, 3001, 0x08},
        {KscVertexDiffuse | KscVertexTextureSets | KscVertexTextureLayout,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         3,
         0x04 | KscIndex32},
        {KscVertexPositionW | KscVertexSpecular, {2}, 7777, 0x10 | KscIndex16},
    };
    float seed = 1;
    for (const auto& shape : surfaces)
    {
        auto& surface = *mesh->surfaces.emplace_back(std::make_unique<KscSurface>());
        surface.vertexComponents = shape.components;
        surface.textureSetSizes = shape.layout;
        surface.AllocateVertices(shape.vertices, (shape.components & KscVertexTextureSets) != 0);
        // The seed runs on across the surfaces, giving the 15781 vertices a number of their own,
        // small enough for a float to hold exactly.
        for (KscVertex& vertex : surface.vertices)
            FillVertex(vertex, seed++, surface.textureSetSizes);
        surface.indexFlags = shape.indexFlags;
        surface.indexStorage = 1;
        // The values stay below 65536 to fit the 16-bit lists, and since 7919 is odd they do not
        // repeat within a list; i = 9 gives 71271 - 65536 = 5735. The longest list has 3 * 7777 +
        // 1 = 23332 entries, which fits the file's 16-bit count.
        for (size_t i = 0; i < 3 * shape.vertices + 1; ++i)
            surface.indices.push_back(static_cast<uint32_t>((i * 7919) % 65536));
    }
    return mesh;
}

// The last material is found only if the mesh was stepped over at its full length, from disk as
// well as from memory.
TEST(KscSceneReader, FileAndMemoryGiveTheSameRecordsAcrossBufferRefills)
{
    const std::unique_ptr<KscMesh> written = LargeMesh();
    KscWriter writer;
    writer.WriteMaterials(std::vector<KscMaterial>{MakeMaterial("before", 1)});
    writer.WriteMesh(*written);
    writer.WriteMaterials(std::vector<KscMaterial>{MakeMaterial("after", 2)});
    const std::vector<uint8_t> bytes = writer.Finish();
    // If LargeMesh were cut down, the comparisons would still hold but cross fewer refills; this
    // keeps the file above 262144 bytes.
    ASSERT_GT(bytes.size(), 4u * 64 * 1024);
    TempFolder folder;
    const std::string path = folder.Write("large.ksc", bytes);

    KscSceneReader fromFile;
    fromFile.Load(path.c_str(), 0);
    KscSceneReader fromMemory;
    fromMemory.LoadMemory(bytes.data(), bytes.size(), 0);
    for (const KscSceneReader* reader : {&fromFile, &fromMemory})
    {
        SCOPED_TRACE(reader == &fromFile ? "file" : "memory");
        ASSERT_EQ(reader->meshes.size(), 1u);
        ExpectSameMesh(*reader->meshes[0], *written);
        ASSERT_EQ(reader->materials.size(), 2u);
        EXPECT_EQ(reader->materials[1]->name, "after");
    }
}

TEST(KscSceneReader, RecordsKeepTheirStartValuesForFieldsTheFileLeavesOut)
{
    KscMesh bare;
    KscWriter writer;
    writer.WriteMesh(bare);
    writer.WriteTextures(std::vector<KscTexture>{MakeTexture(1, "", {})});
    writer.WriteEntity(MakeEntity(3, "", "", 0));
    const std::vector<uint8_t> bytes = writer.Finish();
    KscSceneReader reader;
    reader.LoadMemory(bytes.data(), bytes.size(), 0);
    ASSERT_EQ(reader.meshes.size(), 1u);
    const KscMesh& mesh = *reader.meshes[0];
    EXPECT_TRUE(mesh.name.empty());
    EXPECT_EQ(Floats(mesh.matrix, 16), Floats(KscMesh().matrix, 16));
    EXPECT_EQ(mesh.matrix[0], 1.0f);
    EXPECT_EQ(mesh.matrix[15], 1.0f);
    // Minimum above maximum: bounds that no file has filled are an inverted box, and code that
    // uses them has to expect that.
    EXPECT_EQ(Floats(mesh.boundsMin, 3), std::vector<float>(3, 9999999.0f));
    EXPECT_EQ(Floats(mesh.boundsMax, 3), std::vector<float>(3, -9999999.0f));
    EXPECT_TRUE(mesh.surfaces.empty());
    EXPECT_TRUE(reader.textures.at(0)->data.empty());
    EXPECT_TRUE(reader.textures[0]->name.empty());
    EXPECT_TRUE(reader.entities.at(0)->data.empty());
}

// A mesh chunk's own data without optional parts.
void BeginBareMesh(KscWriter& writer)
{
    // Own data has to be written before the first child, because it ends where the next BeginChunk
    // starts. The 0 at the end is the components word, which says that nothing optional follows.
    // The chunk stays open for the caller.
    writer.BeginChunk(KscChunkType::Mesh);
    writer.Name("m");
    writer.Zeros(8);
    writer.U32(0);
}

// Writes the count and an empty components word for each surface. With count 0 the count itself is
// the last thing written, which the forged surface count depends on. The chunk stays open, so what
// follows becomes its child until the caller ends it.
void SurfacesChunk(KscWriter& writer, uint32_t count)
{
    writer.BeginChunk(KscChunkType::Surfaces);
    writer.U32(count);
    for (uint32_t i = 0; i < count; ++i)
        writer.U32(0);
}

// The 1 says that the vertices are stored. Each list then has a byte, a 16-bit vertex count and a
// components word, all 0 here. Unlike the two helpers above, this one closes its chunk.
void VerticesChunk(KscWriter& writer, uint32_t lists)
{
    writer.BeginChunk(KscChunkType::Vertices);
    writer.U8(1);
    writer.Zeros(4);
    writer.U32(lists);
    for (uint32_t i = 0; i < lists; ++i)
    {
        writer.U8(0);
        writer.U16(0);
        writer.U32(0);
    }
    writer.EndChunk();
}

struct PlacementRow
{
    const char* what;
    std::function<void(KscWriter&)> build;
    uint32_t options;
    KscErrorCode expected;
};

// KscErrorBadContext is for a chunk in the wrong place, KscErrorInvalidFile for one in the right
// place with more lists than surfaces. KeepGroups is stricter about parents: a mesh inside a mesh
// loads without it and is refused with it. Materials and textures are taken even inside a surfaces
// chunk.
const PlacementRow kPlacementRows[] = {
    {"surfaces at the top level", [](KscWriter& w) { SurfacesChunk(w, 0), w.EndChunk(); }, 0,
     KscErrorBadContext},
    {"indices directly in a mesh",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         w.BeginChunk(KscChunkType::Indices);
         w.Zeros(8);
     },
     0, KscErrorBadContext},
    {"vertices at the top level", [](KscWriter& w) { VerticesChunk(w, 0); }, 0, KscErrorBadContext},
    {"vertices directly in a mesh",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 1);
         // Ends the surfaces first, so the vertices become their sibling instead of their child;
         // both places are accepted.
         w.EndChunk();
         VerticesChunk(w, 1);
     },
     0, 0},
    {"more vertex lists than surfaces",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 2);
         VerticesChunk(w, 3);
     },
     0, KscErrorInvalidFile},
    {"a second surfaces chunk",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 1);
         w.EndChunk();
         SurfacesChunk(w, 1);
     },
     0, KscErrorBadContext},
    {"a second surfaces chunk after an empty one",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         // An empty list of surfaces does not mean that no surfaces chunk has come, so a repeat
         // cannot be recognised by the list alone.
         SurfacesChunk(w, 0);
         w.EndChunk();
         SurfacesChunk(w, 1);
     },
     0, KscErrorBadContext},
    {"indices at the top level",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Indices);
         w.Zeros(8);
     },
     0, KscErrorBadContext},
    {"surfaces in a group", [](KscWriter& w) { w.BeginGroup("g"), SurfacesChunk(w, 0); }, 0,
     KscErrorBadContext},
    {"surfaces in a group, keeping groups", [](KscWriter& w) { w.BeginGroup("g"), SurfacesChunk(w, 0); },
     KscSceneReader::KeepGroups, KscErrorBadContext},
    {"surfaces in surfaces",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 0);
         SurfacesChunk(w, 0);
     },
     0, KscErrorBadContext},
    {"vertices in a group", [](KscWriter& w) { w.BeginGroup("g"), VerticesChunk(w, 0); }, 0,
     KscErrorBadContext},
    {"mesh in a group in a group, keeping groups",
     [](KscWriter& w) { w.BeginGroup("a"), w.BeginGroup(""), BeginBareMesh(w); }, KscSceneReader::KeepGroups,
     0},
    {"mesh in a mesh", [](KscWriter& w) { BeginBareMesh(w), BeginBareMesh(w); }, 0, 0},
    {"mesh in a mesh, keeping groups", [](KscWriter& w) { BeginBareMesh(w), BeginBareMesh(w); },
     KscSceneReader::KeepGroups, KscErrorBadContext},
    {"entity in a mesh, keeping groups",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         w.WriteEntity(MakeEntity(1, "e", "", 0));
     },
     KscSceneReader::KeepGroups, KscErrorBadContext},
    {"group in a mesh, keeping groups",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         w.BeginGroup("g");
     },
     KscSceneReader::KeepGroups, KscErrorBadContext},
    {"entity in a group, keeping groups",
     [](KscWriter& w)
     {
         w.BeginGroup("g");
         w.WriteEntity(MakeEntity(1, "e", "", 0));
     },
     KscSceneReader::KeepGroups, 0},
    {"materials and textures in a mesh's surfaces",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 0);
         w.WriteMaterials(std::vector<KscMaterial>{MakeMaterial("m", 1)});
         w.WriteTextures(std::vector<KscTexture>{MakeTexture(1, "t", {})});
     },
     0, 0},
};

TEST(KscSceneReader, ChunksOutsideTheirContextAreRefused)
{
    for (const PlacementRow& row : kPlacementRows)
    {
        SCOPED_TRACE(row.what);
        KscWriter writer;
        row.build(writer);
        // Finish closes whatever a row left open, so a row fails or loads for its nesting and not
        // for missing trailers.
        const std::vector<uint8_t> bytes = writer.Finish();
        KscSceneReader reader;
        EXPECT_EQ(ThrownCode([&] { reader.LoadMemory(bytes.data(), bytes.size(), row.options); }),
                  row.expected);
    }
}

TEST(KscSceneReader, StrayBytesInAGroupsChildRegionLoseNothingAfterThem)
{
    KscWriter writer;
    const size_t group = writer.BeginChunk(KscChunkType::Group);
    writer.Name("g");
    writer.Zeros(4); // where a first child would start
    writer.EndChunk();
    writer.WriteMaterials(std::vector<KscMaterial>{MakeMaterial("after", 1)});
    writer.Finish();
    // The name takes one length byte and one letter, so a data length of 2 ends the data right
    // after it and leaves the four zeros as child region.
    writer.PatchU32(group + 10, 2);
    const std::vector<uint8_t>& bytes = writer.Data();

    for (uint32_t options : {0u, uint32_t(KscSceneReader::KeepGroups)})
    {
        SCOPED_TRACE(options);
        KscSceneReader reader;
        EXPECT_EQ(ThrownCode([&] { reader.LoadMemory(bytes.data(), bytes.size(), options); }), 0);
        ASSERT_EQ(reader.materials.size(), 1u);
        EXPECT_EQ(reader.materials[0]->name, "after");
        if (options)
        {
            ASSERT_EQ(reader.groups.size(), 1u);
            EXPECT_EQ(reader.groups[0]->name, "g");
            EXPECT_TRUE(reader.groups[0]->children.empty());
        }
    }
}

// Loads the same bytes twice. Flattened, the meshes come in file order, the innermost one first.
// Kept, the reader's own lists hold only what lies outside the groups, and the rest is reached
// through children.
TEST(KscSceneReader, GroupsNestedSeveralDeepAreFlattenedUnlessKept)
{
    KscWriter writer;
    writer.BeginGroup("outer");
    writer.BeginGroup("middle");
    writer.BeginGroup("inner");
    KscMesh deep;
    deep.name = "deep";
    writer.WriteMesh(deep);
    writer.WriteEntity(MakeEntity(517, "tree", "TAVIK", 4));
    writer.EndGroup();
    writer.EndGroup();
    writer.EndGroup();
    KscMesh top;
    top.name = "top";
    writer.WriteMesh(top);
    const std::vector<uint8_t> bytes = writer.Finish();

    KscSceneReader flat;
    flat.LoadMemory(bytes.data(), bytes.size(), 0);
    ASSERT_EQ(flat.meshes.size(), 2u);
    EXPECT_EQ(flat.meshes[0]->name, "deep");
    EXPECT_EQ(flat.meshes[1]->name, "top");
    EXPECT_EQ(flat.entities.size(), 1u);
    EXPECT_TRUE(flat.groups.empty());

    KscSceneReader kept;
    kept.LoadMemory(bytes.data(), bytes.size(), KscSceneReader::KeepGroups);
    ASSERT_EQ(kept.groups.size(), 1u);
    EXPECT_EQ(kept.groups[0]->name, "outer");
    ASSERT_EQ(kept.meshes.size(), 1u);
    EXPECT_EQ(kept.meshes[0]->name, "top");
    EXPECT_TRUE(kept.entities.empty());
    // The children are of mixed types behind one base, so the cast gives null for a child of
    // another kind, and at(0) throws if there is none.
    const auto* middle = dynamic_cast<const KscGroup*>(kept.groups[0]->children.at(0).get());
    ASSERT_NE(middle, nullptr);
    const auto* inner = dynamic_cast<const KscGroup*>(middle->children.at(0).get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->name, "inner");
    ASSERT_EQ(inner->children.size(), 2u);
    const auto* mesh = dynamic_cast<const KscMesh*>(inner->children[0].get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "deep");
    EXPECT_NE(dynamic_cast<const KscEntity*>(inner->children[1].get()), nullptr);
}

TEST(KscSceneReader, VerticesNotStoredLeaveTheSurfacesEmptyAndTheLoadGoesOn)
{
    KscWriter writer;
    BeginBareMesh(writer);
    SurfacesChunk(writer, 2);
    writer.BeginChunk(KscChunkType::Vertices);
    // With 2 in place of 1 the reader takes the vertices as not stored, keeps both surfaces and
    // steps over the rest by the chunk's length.
    writer.U8(2);
    writer.Zeros(4);
    writer.U32(0xFFFFFFFF); // nothing past the storage byte is looked at
    writer.EndChunk();
    writer.EndChunk();
    writer.EndChunk();
    writer.WriteMaterials(std::vector<KscMaterial>{MakeMaterial("after", 1)});
    const std::vector<uint8_t> bytes = writer.Finish();
    KscSceneReader reader;
    reader.LoadMemory(bytes.data(), bytes.size(), 0);
    ASSERT_EQ(reader.meshes.at(0)->surfaces.size(), 2u);
    for (const auto& surface : reader.meshes[0]->surfaces)
        EXPECT_TRUE(surface->vertices.empty());
    EXPECT_EQ(reader.materials.size(), 1u);
}

// flags and storage together give the size of an index; expected is empty for a list that has to
// be skipped.
struct IndexRow
{
    uint8_t flags;
    uint8_t storage;
    std::vector<uint32_t> expected;
};

TEST(KscSceneReader, IndexListsAreWidenedOrSkippedByTheirOwnSize)
{
    const IndexRow rows[] = {
        {0x08 | KscIndex16, 1, {1, 65535, 3}},
        {0x08, 1, {1, 65535, 3}},
        {0x08 | KscIndex32, 1, {1, 65535, 3}},
        {0x08 | KscIndex32, 0, {}},
        {0x08 | KscIndex16, 2, {}},
        {0x08, 0, {}},
    };
    for (const IndexRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "flags " << int(row.flags) << " storage " << int(row.storage));
        KscWriter writer;
        BeginBareMesh(writer);
        SurfacesChunk(writer, 2);
        writer.BeginChunk(KscChunkType::Indices);
        writer.Zeros(8);
        writer.U16(3);
        writer.U8(row.flags);
        writer.U8(row.storage);
        // With storage 1 an index has 16 bits only if KscIndex16 is set; with other storage it has
        // 16 bits unless KscIndex32 is set. So plain 0x08 means 12 bytes for the three indices in
        // the second row and 6 bytes in the last.
        const bool stored16 = row.storage == 1 ? (row.flags & KscIndex16) : !(row.flags & KscIndex32);
        // 65535 shows that 16-bit values are widened without a sign: it must not turn into
        // 0xFFFFFFFF.
        for (uint32_t value : {1u, 65535u, 3u})
            stored16 ? writer.U16(static_cast<uint16_t>(value)) : writer.U32(value);
        // The next list is only found where it is if the first took its right size.
        writer.U16(2);
        writer.U8(0x08 | KscIndex16);
        writer.U8(1);
        writer.U16(7);
        writer.U16(8);
        const std::vector<uint8_t> bytes = writer.Finish();

        KscSceneReader reader;
        reader.LoadMemory(bytes.data(), bytes.size(), 0);
        const KscSurface& first = *reader.meshes.at(0)->surfaces.at(0);
        EXPECT_EQ(first.indices, row.expected);
        // A skipped list leaves the storage at 0, also when the file said 2.
        EXPECT_EQ(first.indexStorage, row.expected.empty() ? 0 : 1);
        EXPECT_EQ(reader.meshes[0]->surfaces[1]->indices, (std::vector<uint32_t>{7, 8}));
    }
}

struct LayoutRow
{
    uint32_t components;
    std::vector<uint8_t> layout; // written only with bit 0x80
    std::vector<uint8_t> expectedSizes;
    bool expectSets;
};

// The layout and the sets are separate bits. The fourth row stores a layout of one set with three
// floats, which the surface keeps although its vertices have no sets; the last row stores a layout
// without any set, which is not replaced by the default.
TEST(KscSceneReader, TextureLayoutDefaultsToOneSetOfTwoFloats)
{
    const LayoutRow rows[] = {
        {KscVertexPosition, {}, {2}, false},
        {KscVertexPosition | KscVertexTextureSets, {}, {2}, true},
        {KscVertexPosition | KscVertexTextureSets | KscVertexTextureLayout, {3, 0, 1}, {3, 0, 1}, true},
        {KscVertexPosition | KscVertexTextureLayout, {3}, {3}, false},
        {KscVertexPosition | KscVertexTextureSets | KscVertexTextureLayout, {}, {}, true},
    };
    for (const LayoutRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "components " << row.components);
        KscMesh mesh;
        KscSurface& surface = *mesh.surfaces.emplace_back(std::make_unique<KscSurface>());
        surface.vertexComponents = row.components;
        surface.textureSetSizes = row.expectedSizes;
        // Sets are made for each row, also where the components leave them out, so that there are
        // values which must not come back.
        surface.AllocateVertices(2, true);
        for (size_t i = 0; i < 2; ++i)
            FillVertex(surface.vertices[i], 1.0f + static_cast<float>(i), surface.textureSetSizes);
        KscWriter writer;
        writer.WriteMesh(mesh);
        const std::vector<uint8_t> bytes = writer.Finish();

        KscSceneReader reader;
        ASSERT_EQ(ThrownCode([&] { reader.LoadMemory(bytes.data(), bytes.size(), 0); }), 0u);
        const KscSurface& read = *reader.meshes.at(0)->surfaces.at(0);
        EXPECT_EQ(read.textureSetSizes, row.expectedSizes);
        ASSERT_EQ(read.vertices.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(read.vertices[i].textureSetCount, row.expectSets ? row.expectedSizes.size() : 0u);
            ExpectSameVertex(read.vertices[i], surface.vertices[i], row.components, row.expectedSizes);
        }
    }
}

// Counts no file of that size can hold: each must fail before anything is allocated for them.
struct ForgedRow
{
    const char* what;
    std::function<void(KscWriter&)> build;
};

// The counts call for far more bytes than follow them, except for the empty vertices, which call
// for none.
const ForgedRow kForgedRows[] = {
    {"surface count",
     [](KscWriter& w) { BeginBareMesh(w), SurfacesChunk(w, 0), w.PatchU32(w.Offset() - 4, ~0u); }},
    {"material count",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Materials);
         w.U32(0xFFFFFFFF);
     }},
    {"texture count",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Textures);
         // 0x40000000 times 4 is 2 to the power of 32, which wraps to 0, so a size worked out in
         // 32 bits at four bytes a texture would let this count through.
         w.U32(0x40000000);
         w.Zeros(16);
     }},
    {"texture data size",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Textures);
         w.U32(1);
         w.U8(1);
         w.WideName("t");
         w.U8(0);
         w.U32(0xFFFFFFFF);
     }},
    {"entity data size",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Entity);
         w.U16(1);
         w.Name("e");
         w.Zeros(4 + 64);
         // Added to an offset of 16 or more, this size wraps round in 32 bits and would seem to
         // end inside the file; comparing it with the bytes left avoids that.
         w.U32(0xFFFFFFF0);
     }},
    {"mesh custom data size",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Mesh);
         w.Name("m");
         w.Zeros(8);
         w.U32(KscMeshCustomData);
         w.U16(65535);
     }},
    {"name length",
     [](KscWriter& w)
     {
         w.BeginChunk(KscChunkType::Textures);
         w.U32(1);
         w.U8(1);
         w.U16(65535);
         w.Zeros(8);
     }},
    {"stored index count",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 1);
         w.BeginChunk(KscChunkType::Indices);
         w.Zeros(8);
         w.U16(65535);
         // No size bit and storage 1 make these 32-bit indices: 65535 of them need 262140 bytes,
         // and 12 are written.
         w.U8(0x08);
         w.U8(1);
         w.Zeros(12);
     }},
    {"vertex count of empty vertices",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 1);
         w.BeginChunk(KscChunkType::Vertices);
         w.U8(1);
         w.Zeros(4);
         w.U32(1);
         w.U8(0);
         w.U16(65535);
         // Without components a vertex takes no bytes in the file, so 65535 of them need 0 bytes
         // and a check of the bytes left would let them through. The count has to be refused all
         // the same.
         w.U32(0);
         w.Zeros(100);
     }},
    {"vertex count with wide texture sets",
     [](KscWriter& w)
     {
         BeginBareMesh(w);
         SurfacesChunk(w, 1);
         w.BeginChunk(KscChunkType::Vertices);
         w.U8(1);
         w.Zeros(4);
         w.U32(1);
         w.U8(0);
         w.U16(65535);
         w.U32(KscVertexTextureSets | KscVertexTextureLayout);
         // 255 sets of 255 floats are 260100 bytes per vertex, and 65535 vertices come to
         // 17045653500, more than 32 bits can hold. The layout itself is whole, so it is the
         // vertex count that has to fail.
         w.U8(255);
         for (int i = 0; i < 255; ++i)
             w.U8(255);
         w.Zeros(1000);
     }},
};

TEST(KscSceneReader, ForgedCountsFailBeforeAllocating)
{
    for (const ForgedRow& row : kForgedRows)
    {
        SCOPED_TRACE(row.what);
        KscWriter writer;
        row.build(writer);
        const std::vector<uint8_t> bytes = writer.Finish();
        KscSceneReader reader;
        EXPECT_EQ(ThrownCode([&] { reader.LoadMemory(bytes.data(), bytes.size(), 0); }), KscErrorInvalidFile);
    }
}

// Cuts the file at each length short of the whole. A cut that falls exactly between two chunks
// fails too, since the trailer before it announces a sibling. Exact codes are expected up to 27
// bytes; beyond that they depend on where the cut falls, so anything but 0 will do.
TEST(KscSceneReader, EveryTruncationFailsWithACodeAndReadsNothingPastTheEnd)
{
    const std::vector<uint8_t> whole = World().Bytes();
    for (size_t length = 0; length < whole.size(); ++length)
    {
        SCOPED_TRACE(testing::Message() << "first " << length << " bytes");
        // A buffer of exactly the bytes kept, so that reading past them is caught.
        const auto bytes = std::make_unique<uint8_t[]>(length);
        std::copy(whole.begin(), whole.begin() + length, bytes.get());
        KscSceneReader reader;
        const KscErrorCode code = ThrownCode([&] { reader.LoadMemory(bytes.get(), length, 0); });
        if (length < 24)
            EXPECT_EQ(code, KscErrorInvalidFile) << "a cut file header";
        else if (length == 24)
            EXPECT_EQ(code, 0u) << "a whole header and nothing after it: no chunks";
        else if (length < 28)
            EXPECT_EQ(code, KscErrorBadMarker) << "a cut chunk marker";
        else
            EXPECT_NE(code, 0u);
    }
}
} // namespace
