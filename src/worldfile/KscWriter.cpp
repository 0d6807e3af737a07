/*
 * Builds a world file in memory as nested chunks and can save the bytes to a file. BeginChunk
 * writes a header with zero lengths and pushes the chunk on a stack; EndChunk pops it, patches the
 * lengths and adds the footer and an end marker. The default marker says that a sibling follows,
 * and the last one is patched when its level closes, as only then is it known to be last. Fields
 * go out in the order KscSceneReader reads them, guided by the records' component bits. Finish
 * closes what is still open and must come last.
 */
#include "worldfile/KscWriter.h"

#include "platform/core/FilePath.h"
#include "platform/core/FileReplacement.h"
#include "worldfile/KscEntityRecords.h"

#include <cstring>

namespace
{
constexpr uint8_t kTwoFloatLayout[1] = {2};

// Mirrors the reader's default: without the layout bit the file states no sizes, so one set of two
// floats is written whatever textureSetSizes holds. With the bit, the span points into the
// surface.
std::span<const uint8_t> TextureLayout(const KscSurface& surface)
{
    if (surface.vertexComponents & KscVertexTextureLayout)
        return surface.textureSetSizes;
    return kTwoFloatLayout;
}

template <typename T> T ValueOr(const std::vector<T>& values, size_t index)
{
    return index < values.size() ? values[index] : T{};
}
} // namespace

KscWriter::KscWriter(uint32_t version)
{
    bytes_.reserve(4096);
    Bytes("IKSC", 4);
    U32(version);
    Zeros(16);
}

size_t KscWriter::BeginChunk(uint16_t type, std::string_view authorId)
{
    // The first child ends the parent's own data, so the length is fixed here once and later
    // children leave it alone. An empty optional, not 0, marks it as unset, since a parent can
    // have no data of its own.
    if (!open_.empty() && !open_.back().dataLength)
        open_.back().dataLength = Offset() - open_.back().dataStart;
    const size_t head = Offset();
    Bytes("HEAD", 4);
    U16(type);
    U32(0);
    U32(0);
    U8(static_cast<uint8_t>(authorId.size()));
    // The length byte and the copied bytes use the same cast, so they agree. An id must have at
    // most 255 bytes to be kept whole; one of 300 would be written as its first 44.
    Bytes(authorId.data(), static_cast<uint8_t>(authorId.size()));
    open_.push_back(OpenChunk{head, Offset(), std::nullopt, Level{}});
    return head;
}

size_t KscWriter::BeginChunk(KscChunkType type, std::string_view authorId)
{
    return BeginChunk(static_cast<uint16_t>(type), authorId);
}

void KscWriter::EndChunk(std::optional<uint16_t> endMarker)
{
    OpenChunk chunk = open_.back();
    // Popped first, so that open_.back() below is the parent, whose level gets this chunk's
    // marker. A chunk must be open.
    open_.pop_back();
    CloseLevel(chunk.children);
    // A group at offset 24 with a 2-letter name has its data at 39 and its child at 42. If the
    // child holds 10 bytes, it ends at 42 + 15 + 10 + 4 + 2 = 73, so the group's total length is
    // 34 and its data length 3. Without children the two lengths are equal.
    const size_t totalLength = Offset() - chunk.dataStart;
    PatchU32(chunk.head + 6, static_cast<uint32_t>(totalLength));
    PatchU32(chunk.head + 10, static_cast<uint32_t>(chunk.dataLength.value_or(totalLength)));
    Bytes("FOOT", 4);
    Level& level = open_.empty() ? topLevel_ : open_.back().children;
    level.lastEndMarker = Offset();
    level.lastIsFixed = endMarker.has_value();
    U16(endMarker.value_or(kNextSibling));
}

void KscWriter::U8(uint8_t value)
{
    bytes_.push_back(value);
}

void KscWriter::U16(uint16_t value)
{
    Bytes(&value, sizeof value);
}

void KscWriter::U32(uint32_t value)
{
    Bytes(&value, sizeof value);
}

void KscWriter::F32(float value)
{
    Bytes(&value, sizeof value);
}

void KscWriter::Floats(const float* values, size_t count)
{
    Bytes(values, count * sizeof(float));
}

void KscWriter::Bytes(const void* data, size_t size)
{
    const auto* first = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
}

void KscWriter::Zeros(size_t count)
{
    bytes_.resize(bytes_.size() + count, 0);
}

void KscWriter::Name(std::string_view name)
{
    U8(static_cast<uint8_t>(name.size()));
    Bytes(name.data(), static_cast<uint8_t>(name.size()));
}

void KscWriter::WideName(std::string_view name)
{
    U16(static_cast<uint16_t>(name.size()));
    Bytes(name.data(), static_cast<uint16_t>(name.size()));
}

void KscWriter::BeginGroup(std::string_view name)
{
    BeginChunk(KscChunkType::Group);
    Name(name);
}

void KscWriter::EndGroup()
{
    EndChunk();
}

void KscWriter::WriteMesh(const KscMesh& mesh)
{
    BeginChunk(KscChunkType::Mesh);
    Name(mesh.name);
    Zeros(8);
    U32(mesh.components);
    if (mesh.components & KscMeshMatrix)
        Floats(mesh.matrix, 16);
    if (mesh.components & KscMeshBounds)
    {
        Floats(mesh.boundsMin, 3);
        Floats(mesh.boundsMax, 3);
    }
    if (mesh.components & KscMeshAttributeWord)
        U32(mesh.attributeWord);
    if (mesh.components & KscMeshCustomData)
    {
        U16(static_cast<uint16_t>(mesh.customData.size()));
        Bytes(mesh.customData.data(), static_cast<uint16_t>(mesh.customData.size()));
    }
    // Comes after the mesh's own fields, because the first nested chunk ends its data. A mesh
    // without surfaces gets no Surfaces chunk, and so no index or vertex lists either.
    if (!mesh.surfaces.empty())
        WriteSurfaces(mesh);
    EndChunk();
}

void KscWriter::WriteSurfaces(const KscMesh& mesh)
{
    BeginChunk(KscChunkType::Surfaces);
    U32(static_cast<uint32_t>(mesh.surfaces.size()));
    for (const auto& surface : mesh.surfaces)
        WriteSurface(*surface);
    // Both chunks nest in Surfaces and follow all the surface records, so the reader has the
    // surfaces when it meets the lists.
    WriteIndices(mesh);
    WriteVertices(mesh);
    EndChunk();
}

void KscWriter::WriteIndices(const KscMesh& mesh)
{
    BeginChunk(KscChunkType::Indices);
    Zeros(8);
    // No count is stored, so a surface without indices must write a list too, or the later lists
    // would go to the wrong surfaces.
    for (const auto& surface : mesh.surfaces)
        WriteIndexList(*surface);
    EndChunk();
}

void KscWriter::WriteVertices(const KscMesh& mesh)
{
    BeginChunk(KscChunkType::Vertices);
    // ReadVertices ignores the chunk unless this byte is 1.
    U8(1);
    Zeros(4);
    U32(static_cast<uint32_t>(mesh.surfaces.size()));
    for (const auto& surface : mesh.surfaces)
        WriteVertexList(*surface);
    EndChunk();
}

void KscWriter::WriteMaterials(std::span<const KscMaterial> materials)
{
    BeginChunk(KscChunkType::Materials);
    U32(static_cast<uint32_t>(materials.size()));
    for (const KscMaterial& material : materials)
    {
        Name(material.name);
        Floats(material.diffuse, 4);
        Floats(material.ambient, 4);
        Floats(material.emissive, 4);
        Floats(material.specular, 4);
        F32(material.power);
    }
    EndChunk();
}

void KscWriter::WriteTextures(std::span<const KscTexture> textures)
{
    BeginChunk(KscChunkType::Textures);
    U32(static_cast<uint32_t>(textures.size()));
    for (const KscTexture& texture : textures)
    {
        U8(texture.source);
        WideName(texture.name);
        U8(texture.format);
        U32(static_cast<uint32_t>(texture.data.size()));
        Bytes(texture.data.data(), texture.data.size());
    }
    EndChunk();
}

void KscWriter::WriteEntity(const KscEntity& entity)
{
    WriteEntity(entity.classId, entity.name, entity.matrix, entity.data,
                std::string_view(entity.authorId, entity.authorIdLength));
}

bool KscWriter::WriteFoliage(const KscFoliageRecord& foliage, std::string_view name)
{
    // Encoded before a byte is written, so a failure leaves the buffer and the open chunks as they
    // were.
    const std::optional<std::vector<uint8_t>> data = foliage.Encode();
    if (!data)
        return false;
    float identity[16];
    KscSetIdentity(identity);
    WriteEntity(KscFoliageClass, name, identity, *data, KscFoliageAuthor);
    return true;
}

void KscWriter::WriteEntity(uint16_t classId, std::string_view name, const float matrix[16],
                            std::span<const uint8_t> data, std::string_view authorId)
{
    BeginChunk(KscChunkType::Entity, authorId);
    U16(classId);
    Name(name);
    Zeros(4);
    Floats(matrix, 16);
    U32(static_cast<uint32_t>(data.size()));
    Bytes(data.data(), data.size());
    EndChunk();
}

const std::vector<uint8_t>& KscWriter::Finish()
{
    // Ends chunks from the innermost out, then the top level. A second call changes nothing, but a
    // chunk begun after this would follow a marker that already ends its level. The result refers
    // to the writer's own buffer.
    while (!open_.empty())
        EndChunk();
    CloseLevel(topLevel_);
    return bytes_;
}

bool KscWriter::SaveToFile(const char* fileName)
{
    return SaveBytes(fileName, Finish());
}

bool KscWriter::SaveBytes(const char* fileName, std::span<const uint8_t> bytes, std::string* error)
{
    return ReplaceFileContents(ResolvePath(fileName), bytes, error);
}

void KscWriter::PatchU16(size_t offset, uint16_t value)
{
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}

void KscWriter::PatchU32(size_t offset, uint32_t value)
{
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}

void KscWriter::CloseLevel(Level& level)
{
    // Of three siblings with default markers, the first two keep theirs and the third gets
    // KscEndOfLevel. A level without chunks has nothing to patch.
    if (level.lastEndMarker && !level.lastIsFixed)
        PatchU16(*level.lastEndMarker, KscEndOfLevel);
}

void KscWriter::WriteSurface(const KscSurface& surface)
{
    const uint32_t components = surface.components;
    U32(components);
    if (components & KscSurfaceAttributeVector)
        Floats(surface.attributeVector, 3);
    if (components & KscSurfaceAttributeByte)
        U8(surface.attributeByte);
    if (components & KscSurfaceStyle)
        U32(surface.style);
    if (components & KscSurfaceDataBlock)
    {
        U8(surface.dataBlock.kind);
        U16(static_cast<uint16_t>(surface.dataBlock.data.size()));
        Bytes(surface.dataBlock.data.data(), static_cast<uint16_t>(surface.dataBlock.data.size()));
    }
    if (components & KscSurfaceChannels)
    {
        U8(surface.channelCount);
        const struct
        {
            uint32_t bit;
            const std::vector<uint16_t>* unsignedValues;
            const std::vector<int16_t>* signedValues;
        } channels[] = {
            {KscSurfaceTextureIndices, nullptr, &surface.textureIndices},
            {KscSurfaceMaterialIndices, nullptr, &surface.materialIndices},
            {KscSurfaceChannelValues3, &surface.channelValues3, nullptr},
            {KscSurfaceChannelValues4, &surface.channelValues4, nullptr},
        };
        for (const auto& channel : channels)
        {
            if (!(components & channel.bit))
                continue;
            // Each chosen array gives exactly channelCount values: a shorter one is padded with
            // zeros, a longer one cut. With a count of 3 and the single index 5, the file gets 5,
            // 0, 0. The cast keeps the bits of negative values, so -1 reads back as -1.
            for (size_t i = 0; i < surface.channelCount; ++i)
                U16(channel.signedValues ? static_cast<uint16_t>(ValueOr(*channel.signedValues, i))
                                         : ValueOr(*channel.unsignedValues, i));
        }
    }
    if (components & KscSurfaceCustomData)
    {
        U16(static_cast<uint16_t>(surface.customData.size()));
        Bytes(surface.customData.data(), static_cast<uint16_t>(surface.customData.size()));
    }
}

void KscWriter::WriteIndexList(const KscSurface& surface)
{
    const uint16_t count = static_cast<uint16_t>(surface.indices.size());
    U16(count);
    U8(surface.indexFlags);
    U8(surface.indexStorage);
    if (surface.indexStorage != 1)
    {
        // Zeros stand in for the values, at the width ReadIndexList uses when it skips them.
        Zeros(size_t{count} * (surface.indexFlags & KscIndex32 ? 4 : 2));
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Only the low 16 bits are written here, so with KscIndex16 set the indices must be below
        // 65536.
        if (surface.indexFlags & KscIndex16)
            U16(static_cast<uint16_t>(surface.indices[i]));
        else
            U32(surface.indices[i]);
    }
}

void KscWriter::WriteVertexList(const KscSurface& surface)
{
    const uint32_t components = surface.vertexComponents;
    U8(surface.primitive);
    U16(static_cast<uint16_t>(surface.vertices.size()));
    U32(components);
    if (components & KscVertexTextureLayout)
    {
        U8(static_cast<uint8_t>(surface.textureSetSizes.size()));
        Bytes(surface.textureSetSizes.data(), static_cast<uint8_t>(surface.textureSetSizes.size()));
    }
    const std::span<const uint8_t> layout = TextureLayout(surface);
    for (size_t i = 0; i < static_cast<uint16_t>(surface.vertices.size()); ++i)
        WriteVertex(surface.vertices[i], components, layout);
}

void KscWriter::WriteVertex(const KscVertex& vertex, uint32_t components, std::span<const uint8_t> layout)
{
    if (components & KscVertexPosition)
        Floats(vertex.position, 3);
    if (components & KscVertexPositionW)
        F32(vertex.positionW);
    if (components & KscVertexNormal)
        Floats(vertex.normal, 3);
    if (components & KscVertexPointSize)
        F32(vertex.pointSize);
    if (components & KscVertexDiffuse)
        U32(vertex.diffuse);
    if (components & KscVertexSpecular)
        U32(vertex.specular);
    if (!(components & KscVertexTextureSets))
        return;
    // A vertex has no length of its own in the file, so each set takes its full size even when
    // missing. With sizes 2 and 3 and only the first set present, 8 bytes of floats and 12 of
    // zeros are written. A present set must hold at least layout[set] floats.
    for (size_t set = 0; set < layout.size(); ++set)
    {
        const bool present = set < vertex.textureSetCount && vertex.textureSets && vertex.textureSets[set];
        if (present)
            Floats(vertex.textureSets[set], layout[set]);
        else
            Zeros(4 * size_t{layout[set]});
    }
}
