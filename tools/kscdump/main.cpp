// kscdump: prints a world file's chunk tree and the records read from it.
// Usage: kscdump [--keep-groups] FILE. Exits 1 on a file it cannot read, naming the file, the
// reason and, for a broken chunk, its offset; 2 on a usage error.

#include "CommandLine.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Run takes one file through three stages: opening it, walking its chunks, then loading the file
// again by path to print its records. PrintChunkLevel prints while it walks and, before it asks
// for another chunk, notes in the global walkPosition where that read will happen. When the walk
// throws a KscErrorCode, WalkFailure opens the file on its own handle and words the error from the
// bytes at that position, so nothing may move walkPosition in between. RecordFailure needs only
// the code, because by then the walk has gone through the whole tree.
const char* ChunkTypeName(uint16_t type)
{
    // The switch has no default, so a value outside the enum falls through to the "?" below. The
    // raw type is printed beside the name, which keeps such a chunk identifiable.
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

// Where the chunk walk reads next: a chunk header, or the trailer of the chunk starting at `chunk`.
struct WalkPosition
{
    // The defaults describe the first top-level chunk, which starts right after the file header;
    // PrintChunkLevel uses them when there is no current chunk.
    int64_t offset = KscFileHeaderSize;
    // Read only when `trailer` is set: errors about a trailer name the chunk it closes, not the
    // trailer's own offset.
    int64_t chunk = KscFileHeaderSize;
    bool trailer = false;
};
// Shared between the walk and WalkFailure because the exception that ends the walk carries just an
// error code and no offset.
WalkPosition walkPosition;

// Prints the chunks one level below the current one, each followed by its own descendants. The
// first advance passes true to go down a level, the later ones pass false to go on to the next
// sibling. An advance may throw, so the position is stored before each of them.
void PrintChunkLevel(KscFile& file, int depth)
{
    const KscChunkEntry* parent = file.CurrentChunk();
    // Children begin where the parent's own data ends, so that is where the first header of this
    // level is expected.
    walkPosition = parent ? WalkPosition{parent->DataEnd(), parent->DataEnd(), false} : WalkPosition{};
    KscChunkHeader header;
    if (!file.AdvanceChunk(&header, true))
        return;
    do
    {
        const KscChunkEntry& entry = *file.CurrentChunk();
        // The empty string padded to 2 * depth makes the indent: depth 3 gives six spaces, depth 0
        // none.
        std::printf("%*s@%-8lld %-9s type 0x%04X total %u data %u", 2 * depth, "",
                    static_cast<long long>(entry.position), ChunkTypeName(header.type), header.type,
                    header.totalLength, header.dataLength);
        if (header.authorIdLength > 0)
            std::printf(" author \"%s\"", Printable(header.authorId, header.authorIdLength).c_str());
        std::printf("\n");
        PrintChunkLevel(file, depth + 1);
        // Set after the recursion, which has left walkPosition somewhere among the descendants.
        // Going on to a sibling first reads this chunk's trailer, found where its children end.
        walkPosition = {entry.ChildrenEnd(), entry.position, true};
    } while (file.AdvanceChunk(&header, false));
}

// What went wrong where the chunk walk stopped, judged from the bytes there: a file that ends
// before the header, the chunk or the trailer it promises is cut; anything else is broken framing.
std::string WalkFailure(const char* path, KscErrorCode code)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return "cannot be read again";
    std::fseek(file, 0, SEEK_END);
    const int64_t size = std::ftell(file);
    unsigned char bytes[15] = {};
    // Returns how many bytes were there, fewer than 15 near the end of the file. Clearing the
    // buffer first keeps bytes of an earlier read from being taken for this one's.
    auto read = [&](int64_t offset)
    {
        std::memset(bytes, 0, sizeof bytes);
        std::fseek(file, long(offset), SEEK_SET);
        return std::fread(bytes, 1, sizeof bytes, file);
    };
    if (size < KscFileHeaderSize)
    {
        std::fclose(file);
        return "truncated file header (it needs " + std::to_string(KscFileHeaderSize) +
               " bytes, the file has " + std::to_string(size) + ")";
    }
    int64_t offset = walkPosition.offset;
    size_t got = read(offset);
    if (walkPosition.trailer)
    {
        const std::string at = " at offset " + std::to_string(walkPosition.chunk);
        // A trailer is six bytes: "FOOT" and a two-byte marker.
        const bool foot = got >= 4 && std::memcmp(bytes, "FOOT", 4) == 0;
        // Only a short read that still agrees with "FOOT" counts as cut. Two bytes "FO" or none at
        // all do; two bytes "XY" go on to the broken trailer below.
        if (got < 6 && std::memcmp(bytes, "FOOT", std::min<size_t>(got, 4)) == 0)
        {
            std::fclose(file);
            return "truncated chunk" + at + " (its trailer is cut)";
        }
        uint16_t endMarker = 0;
        std::memcpy(&endMarker, bytes + 4, 2);
        // A marker that ends the level promises no sibling, so there is no following header to
        // blame and the failure is put on the trailer itself.
        if (!foot || endMarker == KscEndOfLevel)
        {
            std::fclose(file);
            return "broken chunk trailer" + at;
        }
        offset += 6; // the trailer is sound: the next sibling's header is what failed
        got = read(offset);
    }
    std::fclose(file);
    const std::string at = " at offset " + std::to_string(offset);
    // Must come before the marker test, where comparing zero bytes would count as a match and
    // report a cut header instead.
    if (got == 0)
        return "truncated chunk" + at + " (a chunk header was expected)";
    // The same prefix rule as for the trailer: a file ending in "HEA" has a cut header, while four
    // other bytes mean there is no header here.
    if (got < 4 || std::memcmp(bytes, "HEAD", 4) != 0)
        return std::memcmp(bytes, "HEAD", std::min<size_t>(got, 4)) == 0 ? "truncated chunk header" + at
                                                                         : "no chunk header" + at;
    if (got < sizeof bytes || got < size_t(15) + bytes[14])
        return "truncated chunk header" + at;
    uint32_t total = 0;
    std::memcpy(&total, bytes + 6, 4);
    // The end is the fixed 15 header bytes, the author id, the total length and the six-byte
    // trailer. A chunk at offset 100 with no author id and a total of 50 ends at 100 + 15 + 0 + 50
    // + 6 = 171, so a file of 160 bytes is reported as truncated.
    const int64_t end = offset + 15 + bytes[14] + int64_t(total) + 6;
    if (end > size)
        return "truncated chunk" + at + " (it needs " + std::to_string(end) + " bytes, the file has " +
               std::to_string(size) + ")";
    // The header reads well and the chunk ends within the file, so only the error code is left to
    // tell the two cases apart.
    return std::string(code == KscErrorBadMarker ? "broken chunk framing" : "chunk data does not fit") + at;
}

// The reason for a failed read of the records, which the chunk walk already found sound.
const char* RecordFailure(KscErrorCode code)
{
    switch (code)
    {
    case KscErrorInvalidFile:
        return "a record does not fit its chunk";
    case KscErrorBadContext:
        return "a chunk lies where its kind may not";
    case KscErrorOutOfMemory:
        return "out of memory";
    // Other codes share this text; Run appends the code's name, so they can still be told apart in
    // the output.
    default:
        return "unreadable records";
    }
}

void PrintMesh(const KscMesh& mesh, int depth)
{
    std::printf("%*smesh \"%s\" components 0x%X surfaces %zu", 2 * depth, "", Printable(mesh.name).c_str(),
                mesh.components, mesh.surfaces.size());
    // Matrix and bounds are printed only when their component bit is set. Elements 12 to 14 of the
    // matrix are its translation.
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
        // Only the first index is shown: a list of 5 and 7 prints 5. The bit can be set with an
        // empty list, which prints -1.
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
    if (!KscIsFoliageEntity(entity))
        return;
    const std::optional<KscFoliageRecord> foliage = KscFoliageRecord::Decode(entity.data);
    // Data that does not decode is noted in the listing and the dump goes on; it does not change
    // the exit status.
    if (!foliage)
    {
        std::printf("%*sfoliage: data too short for its layout\n", 2 * depth + 2, "");
        return;
    }
    std::printf("%*sfoliage leaves per end %u per segment %u from depth %g size %g (variance %g) angle %g "
                "shape %s tint (%g %g %g) (variance %g) texture \"%s\" seed offset %d",
                2 * depth + 2, "", foliage->leavesPerEnd, foliage->leavesPerSegment, foliage->startDepth,
                foliage->leafSize, foliage->sizeVariance, foliage->leafAngle,
                foliage->shape == KscLeafCard           ? "card"
                : foliage->shape == KscLeafCrossedCards ? "crossed cards"
                                                        : "unknown",
                foliage->tint[0], foliage->tint[1], foliage->tint[2], foliage->tintVariance,
                Printable(foliage->texture).c_str(), foliage->seedOffset);
    // Bytes left over after the decoded layout are counted, not shown.
    if (!foliage->trailing.empty())
        std::printf(" and %zu bytes more", foliage->trailing.size());
    std::printf("\n");
}

void PrintGroup(const KscGroup& group, int depth)
{
    std::printf("%*sgroup \"%s\" children %zu\n", 2 * depth, "", Printable(group.name).c_str(),
                group.children.size());
    // The casts pick the printer by the child's real type. A child that is none of the three
    // prints nothing, yet is included in the count above, so the count can exceed the entries
    // listed.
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

int Run(int argc, char** argv)
{
    bool keepGroups = false;
    CommandLine commandLine("kscdump", "FILE",
                            "Prints the chunk tree of a world file (offset, type, lengths, author) and the\n"
                            "materials, textures, meshes, entities and groups read from it.");
    commandLine.Flag("--keep-groups", "keep groups as groups instead of flattening their contents",
                     &keepGroups);
    commandLine.Operands(1, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    const char* path = commandLine.OperandValues()[0].c_str();
    if (const std::string problem = FileProblem(path); !problem.empty())
    {
        commandLine.Error(std::string(path) + ": " + problem);
        return 1;
    }

    // Each stage has its own try block, since the same KscErrorCode type is worded differently
    // depending on which stage threw it.
    KscFile tree;
    KscFileHeader header;
    try
    {
        tree.Open(path, KscOpenMode::Read, &header);
    }
    catch (KscErrorCode code)
    {
        commandLine.Error(std::string(path) + ": not a world file (no IKSC header of a known version) (" +
                          KscErrorName(code) + ")");
        return 1;
    }
    std::printf("%s: version 0x%08X\n", path, header.version);
    try
    {
        PrintChunkLevel(tree, 0);
    }
    catch (KscErrorCode code)
    {
        // Standard output is buffered and standard error is not, so without the flush the message
        // could appear ahead of the chunks printed before the failure.
        std::fflush(stdout);
        commandLine.Error(std::string(path) + ": " + WalkFailure(path, code) + " (" + KscErrorName(code) +
                          ")");
        return 1;
    }
    try
    {
        // Load finishes before anything is printed, so a failed load leaves the chunk tree as the
        // only listing.
        KscSceneReader reader;
        reader.Load(path, keepGroups ? KscSceneReader::KeepGroups : 0);
        PrintRecords(reader);
    }
    catch (KscErrorCode code)
    {
        std::fflush(stdout);
        commandLine.Error(std::string(path) + ": " + RecordFailure(code) + " (" + KscErrorName(code) + ")");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Run is evaluated first, as an argument, so all its printing is done when
    // FinishStandardOutput is entered.
    return FinishStandardOutput("kscdump", Run(argc, argv));
}
