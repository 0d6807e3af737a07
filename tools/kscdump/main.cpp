// kscdump: prints a world file's chunk tree and the records read from it.
// Usage: kscdump [--keep-groups] <file.ksc>. Exits 1 with the error code's name on a bad file.

#include "worldfile/KscSceneReader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Bytes from the file as text: printable ASCII as it is, anything else (control bytes a forged
// name could use to drive the terminal, zero bytes inside an author id) as \xNN.
std::string Printable(const char* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F)
        {
            text += static_cast<char>(byte);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

std::string Printable(const std::string& text)
{
    return Printable(text.data(), text.size());
}

const char* ChunkTypeName(uint16_t type)
{
    switch (static_cast<KscChunkType>(type))
    {
    case KscChunkType::Group:
        return "Group";
    case KscChunkType::Mesh:
        return "Mesh";
    case KscChunkType::Surfaces:
        return "Surfaces";
    case KscChunkType::Indices:
        return "Indices";
    case KscChunkType::Vertices:
        return "Vertices";
    case KscChunkType::Entity:
        return "Entity";
    case KscChunkType::Materials:
        return "Materials";
    case KscChunkType::Textures:
        return "Textures";
    }
    return "?";
}

void PrintChunkLevel(KscFile& file, int depth)
{
    KscChunkHeader header;
    if (!file.AdvanceChunk(&header, true))
        return;
    do
    {
        const KscChunkEntry& entry = *file.CurrentChunk();
        std::printf("%*s@%-8lld %-9s type 0x%04X total %u data %u", 2 * depth, "",
                    static_cast<long long>(entry.position), ChunkTypeName(header.type), header.type,
                    header.totalLength, header.dataLength);
        if (header.authorIdLength > 0)
            std::printf(" author \"%s\"", Printable(header.authorId, header.authorIdLength).c_str());
        std::printf("\n");
        PrintChunkLevel(file, depth + 1);
    } while (file.AdvanceChunk(&header, false));
}

void PrintMesh(const KscMesh& mesh, int depth)
{
    std::printf("%*smesh \"%s\" components 0x%X surfaces %zu", 2 * depth, "", Printable(mesh.name).c_str(),
                mesh.components, mesh.surfaces.size());
    if (mesh.components & KscMeshMatrix)
        std::printf(" at (%g %g %g)", mesh.matrix[12], mesh.matrix[13], mesh.matrix[14]);
    if (mesh.components & KscMeshBounds)
        std::printf(" bounds (%g %g %g)-(%g %g %g)", mesh.boundsMin[0], mesh.boundsMin[1], mesh.boundsMin[2],
                    mesh.boundsMax[0], mesh.boundsMax[1], mesh.boundsMax[2]);
    std::printf("\n");
    for (size_t i = 0; i < mesh.surfaces.size(); ++i)
    {
        const KscSurface& surface = *mesh.surfaces[i];
        std::printf(
            "%*ssurface %zu components 0x%X style 0x%X vertices %zu (0x%X, primitive 0x%X, %zu texture sets) "
            "indices %zu (flags 0x%X)",
            2 * depth + 2, "", i, surface.components, surface.style, surface.vertices.size(),
            surface.vertexComponents, surface.primitive, surface.textureSetSizes.size(),
            surface.indices.size(), surface.indexFlags);
        if (surface.components & KscSurfaceTextureIndices)
            std::printf(" texture %d", surface.textureIndices.empty() ? -1 : surface.textureIndices[0]);
        if (surface.components & KscSurfaceMaterialIndices)
            std::printf(" material %d", surface.materialIndices.empty() ? -1 : surface.materialIndices[0]);
        std::printf("\n");
    }
}

void PrintEntity(const KscEntity& entity, int depth)
{
    std::printf("%*sentity class %u author \"%s\" name \"%s\" at (%g %g %g) data %zu bytes\n", 2 * depth, "",
                entity.classId, Printable(entity.authorId, entity.authorIdLength).c_str(),
                Printable(entity.name).c_str(), entity.matrix[12], entity.matrix[13], entity.matrix[14],
                entity.data.size());
}

void PrintGroup(const KscGroup& group, int depth)
{
    std::printf("%*sgroup \"%s\" children %zu\n", 2 * depth, "", Printable(group.name).c_str(),
                group.children.size());
    for (const auto& child : group.children)
    {
        if (const auto* mesh = dynamic_cast<const KscMesh*>(child.get()))
            PrintMesh(*mesh, depth + 1);
        else if (const auto* entity = dynamic_cast<const KscEntity*>(child.get()))
            PrintEntity(*entity, depth + 1);
        else if (const auto* inner = dynamic_cast<const KscGroup*>(child.get()))
            PrintGroup(*inner, depth + 1);
    }
}

void PrintRecords(const KscSceneReader& reader)
{
    std::printf("\nmaterials %zu\n", reader.materials.size());
    for (size_t i = 0; i < reader.materials.size(); ++i)
    {
        const KscMaterial& m = *reader.materials[i];
        std::printf("  %zu \"%s\" diffuse (%g %g %g %g) power %g\n", i, Printable(m.name).c_str(),
                    m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3], m.power);
    }
    std::printf("textures %zu\n", reader.textures.size());
    for (size_t i = 0; i < reader.textures.size(); ++i)
    {
        const KscTexture& t = *reader.textures[i];
        std::printf("  %zu source %u \"%s\" format %u data %zu bytes\n", i, t.source,
                    Printable(t.name).c_str(), t.format, t.data.size());
    }
    std::printf("meshes %zu\n", reader.meshes.size());
    for (const auto& mesh : reader.meshes)
        PrintMesh(*mesh, 1);
    std::printf("entities %zu\n", reader.entities.size());
    for (const auto& entity : reader.entities)
        PrintEntity(*entity, 1);
    std::printf("groups %zu\n", reader.groups.size());
    for (const auto& group : reader.groups)
        PrintGroup(*group, 1);
}
} // namespace

int main(int argc, char** argv)
{
    uint32_t options = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--keep-groups") == 0)
            options |= KscSceneReader::KeepGroups;
        else
            path = argv[i];
    }
    if (!path)
    {
        std::fprintf(stderr, "usage: kscdump [--keep-groups] <file.ksc>\n");
        return 2;
    }
    try
    {
        KscFile tree;
        KscFileHeader header;
        tree.Open(path, KscOpenMode::Read, &header);
        std::printf("%s: version 0x%08X\n", path, header.version);
        PrintChunkLevel(tree, 0);
        KscSceneReader reader;
        reader.Load(path, options);
        PrintRecords(reader);
    }
    catch (KscErrorCode code)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "kscdump: %s: %s (0x%08X)\n", path, KscErrorName(code), code);
        return 1;
    }
    return 0;
}
