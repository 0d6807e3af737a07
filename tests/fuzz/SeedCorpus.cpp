// Writes the fuzz target's seed corpus: small world files that reach every chunk handler.
// Usage: ksc_seed_corpus <folder>  (the committed corpus is tests/fuzz/corpus/fuzz_ksc_scene).

#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Builds one triangle surface: three indices 0, 1, 2 over three vertices. The texture, material
// and channel lists each hold one value, in step with channelCount of 1. MakeMesh varies just the
// vertex components, the layout and the index flags; NotStored later changes indexStorage on the
// finished surface.
std::unique_ptr<KscSurface> MakeSurface(uint32_t vertexComponents, std::vector<uint8_t> layout,
                                        uint8_t indexFlags)
{
    auto surface = std::make_unique<KscSurface>();
    surface->components = 0x1FF;
    surface->style = 0x10;
    surface->dataBlock = {1, {1, 2}};
    surface->channelCount = 1;
    surface->textureIndices = {0};
    surface->materialIndices = {1};
    surface->channelValues3 = {2};
    surface->channelValues4 = {3};
    surface->customData = {4};
    surface->indexFlags = indexFlags;
    surface->indexStorage = 1;
    surface->indices = {0, 1, 2};
    surface->primitive = 0x08;
    surface->vertexComponents = vertexComponents;
    surface->textureSetSizes = std::move(layout);
    // The vertices must be allocated before the loop below, which writes to entries 0 to 2. Their
    // first coordinates become 0, 1 and 2, so the three stay distinct.
    surface->AllocateVertices(3, true);
    for (size_t i = 0; i < 3; ++i)
    {
        surface->vertices[i].position[0] = static_cast<float>(i);
        surface->vertices[i].normal[1] = 1.0f;
    }
    return surface;
}

// Gives the mesh two surfaces that differ in vertex components, layout length (three entries
// against one) and index flags. NotStored reaches into surfaces 0 and 1, so keep at least two.
KscMesh MakeMesh(const char* name)
{
    KscMesh mesh;
    mesh.name = name;
    mesh.components = 0x0F;
    mesh.customData = {5, 6};
    mesh.surfaces.push_back(MakeSurface(0xFF, {2, 0, 3}, 0x08 | KscIndex16));
    mesh.surfaces.push_back(
        MakeSurface(KscVertexPosition | KscVertexNormal | KscVertexTextureSets, {2}, 0x04));
    return mesh;
}

KscEntity MakeEntity(uint16_t classId, const char* author, size_t dataSize)
{
    KscEntity entity;
    entity.classId = classId;
    entity.name = "entity";
    // The length travels beside the characters and no terminator is copied. An empty author gives
    // length 0 and copies nothing; a longer one must fit authorId.
    entity.authorIdLength = static_cast<uint8_t>(std::strlen(author));
    std::memcpy(entity.authorId, author, entity.authorIdLength);
    // The data is filler, dataSize bytes of value 7, not an encoded record; Entities writes the
    // encoded ones.
    entity.data.assign(dataSize, 7);
    return entity;
}

// Puts materials, textures, a mesh, entities and a group in one file, then adds chunks written by
// hand.
std::vector<uint8_t> World()
{
    KscWriter writer;
    KscMaterial material;
    material.name = "Bark";
    // One named material and one left at its defaults.
    writer.WriteMaterials(std::vector<KscMaterial>{material, KscMaterial{}});
    KscTexture file, embedded;
    // One texture has source 1 and a file name, the other carries its bytes in data.
    file.source = 1;
    file.name = "Textures\\Bark.png";
    embedded.data = {1, 2, 3};
    writer.WriteTextures(std::vector<KscTexture>{file, embedded});
    writer.WriteMesh(MakeMesh("mesh"));
    writer.WriteEntity(MakeEntity(KscTreeClass, KscEditorAuthor, 96));
    writer.WriteEntity(MakeEntity(KscLightClass, "", 0));
    writer.BeginGroup("group");
    writer.WriteMesh(MakeMesh("grouped"));
    writer.WriteEntity(MakeEntity(1, "", 4));
    writer.EndGroup();
    // A Mesh chunk named EDITOR holds nothing but an empty child chunk of type 0x300. The first
    // EndChunk closes the child, the second its parent.
    writer.BeginChunk(KscChunkType::Mesh, "EDITOR");
    writer.BeginChunk(0x300);
    writer.EndChunk();
    writer.EndChunk();
    writer.BeginChunk(0x7777);
    writer.U32(1);
    writer.EndChunk();
    return writer.Finish();
}

// Starts with a hand-written Mesh chunk whose Surfaces chunk holds just a zero, then writes a full
// mesh whose surfaces use indexStorage 0 and 2 in place of MakeSurface's 1.
std::vector<uint8_t> NotStored()
{
    KscWriter writer;
    KscMesh mesh = MakeMesh("m");
    mesh.surfaces[0]->indexStorage = 0;
    mesh.surfaces[1]->indexStorage = 2;
    writer.BeginChunk(KscChunkType::Mesh);
    writer.Name("m");
    writer.Zeros(8);
    writer.U32(0);
    writer.BeginChunk(KscChunkType::Surfaces);
    writer.U32(0);
    writer.EndChunk();
    writer.EndChunk();
    writer.WriteMesh(mesh);
    return writer.Finish();
}

std::vector<uint8_t> NestedGroups()
{
    KscWriter writer;
    // Begins g0 to g4, each inside the one before, so the mesh and entity below land in g4. The
    // braces matter: std::string('g', digit) would mean 103 copies of the digit.
    for (char digit = '0'; digit < '5'; ++digit)
        writer.BeginGroup(std::string{'g', digit});
    writer.WriteMesh(MakeMesh("deep"));
    writer.WriteEntity(MakeEntity(KscTreeClass, KscEditorAuthor, 8));
    return writer.Finish();
}

// One entity of each kind the scene reads, with data its record decodes: names, name lists, the
// bytes the program does not interpret and bytes after the layout.
std::vector<uint8_t> Entities()
{
    KscWriter writer;
    float identity[16];
    KscSetIdentity(identity);
    KscLightRecord light;
    light.type = KscLightSpot;
    light.range = 10.0f;
    // Encode returns an optional, so value() throws if a record cannot be encoded, and the tool
    // stops before writing this seed.
    writer.WriteEntity(KscLightClass, "light", identity, light.Encode().value());
    KscSkyBoxRecord sky;
    sky.reserved = 9;
    // Name lengths of 1, 2 and 0 in one list show whether each name keeps its own length and
    // place.
    sky.faceTextures = {"a", "bb", "", "d", "e", "f"};
    writer.WriteEntity(KscSkyBoxClass, "sky", identity, sky.Encode().value(), KscEditorAuthor);
    KscMeshReferenceRecord reference;
    reference.fileName = "Mill.x";
    reference.reservedTail = {1, 2, 3};
    writer.WriteEntity(KscMeshReferenceClass, "mill", identity, reference.Encode().value(), KscEditorAuthor);
    KscTreeRecord tree;
    tree.flags = KscTreeSways | 0x10;
    tree.barkTexture = "Bark.png";
    // The two lists differ in length, and one includes an empty name, so mixing them up would
    // change the encoded bytes.
    tree.firstNames = {"leaf", ""};
    tree.secondNames = {"x"};
    tree.maxDepth = 6;
    tree.ringVertices = 6;
    tree.segmentsPerFrame = 2;
    // A non-zero fill makes lost or cleared reserved bytes show up when FuzzKscScene compares the
    // re-encoded record with its source.
    tree.reserved.fill(0xA5);
    tree.trailing = {1, 2, 3};
    writer.WriteEntity(KscTreeClass, "tree", identity, tree.Encode().value(), KscEditorAuthor);
    return writer.Finish();
}

// Ends its one chunk with kNextSibling, then finishes without writing a sibling.
std::vector<uint8_t> MissingEndMarker()
{
    KscWriter writer;
    writer.BeginChunk(KscChunkType::Materials);
    writer.U32(0);
    writer.EndChunk(KscWriter::kNextSibling);
    return writer.Finish();
}

bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    return KscWriter::SaveBytes((folder + "/" + name).c_str(), bytes);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: ksc_seed_corpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The && chain stops at the first file that cannot be written; files saved before it stay on
    // disk. The header_only seed comes from a writer that was given no chunks.
    const bool saved = Save(folder, "header_only.ksc", KscWriter().Finish()) &&
                       Save(folder, "world.ksc", World()) && Save(folder, "not_stored.ksc", NotStored()) &&
                       Save(folder, "nested_groups.ksc", NestedGroups()) &&
                       Save(folder, "entities.ksc", Entities()) &&
                       Save(folder, "missing_end_marker.ksc", MissingEndMarker());
    if (!saved)
    {
        std::fprintf(stderr, "ksc_seed_corpus: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
