/*
 * Turns the chunks of a world file into mesh, material, texture, entity and group records. Load
 * and LoadMemory open the input, register a handler per chunk type and let ProcessFile call them;
 * handlers of chunks that nest call ProcessChildren with a context holding the enclosing chunk's
 * type and record. Index and vertex lists find their mesh through that context and pair with its
 * surfaces by position, so the surfaces must be read first. Errors are thrown, and records placed
 * before the throw stay in the lists.
 */
#include "worldfile/KscSceneReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{
constexpr uint16_t TypeOf(KscChunkType type)
{
    return static_cast<uint16_t>(type);
}

// The smallest file form of one record, for refusing counts that cannot fit.
constexpr uint64_t kMinSurfaceBytes = 4;
// A name length byte, four groups of four floats and the power: 1 + 64 + 4 = 69 bytes when the
// name is empty.
constexpr uint64_t kMinMaterialBytes = 1 + 4 * 16 + 4;
constexpr uint64_t kMinTextureBytes = 1 + 2 + 1 + 4;

// The room check comes before the resize, so a count that the remaining bytes cannot hold is
// refused before memory is spent on it.
template <typename T> void ReadArray(KscFile& file, std::vector<T>& values, size_t count)
{
    file.RequireRoom(count, sizeof(T));
    values.resize(count);
    file.ReadExact(values.data(), count * sizeof(T));
}

// File bytes of one vertex with these component bits.
uint64_t VertexBytes(uint32_t components, size_t textureSetFloats)
{
    // These sizes must stay in step with DecodeVertexRun and ReadVertex, since runs are taken from
    // the stream by this total and then walked field by field. Position, normal and one set of two
    // floats make 12 + 12 + 8 = 32 bytes.
    uint64_t bytes = 0;
    bytes += components & KscVertexPosition ? 12 : 0;
    bytes += components & KscVertexPositionW ? 4 : 0;
    bytes += components & KscVertexNormal ? 12 : 0;
    bytes += components & KscVertexPointSize ? 4 : 0;
    bytes += components & KscVertexDiffuse ? 4 : 0;
    bytes += components & KscVertexSpecular ? 4 : 0;
    bytes += components & KscVertexTextureSets ? 4 * textureSetFloats : 0;
    return bytes;
}

// Vertices decoded from one run of bytes taken from the stream at a time.
constexpr size_t kVertexBatchBytes = 16 * 1024;

template <typename T> void Decode(const uint8_t*& bytes, T* destination, size_t size)
{
    std::memcpy(destination, bytes, size);
    bytes += size;
}

// How a run of vertices' texture set floats are copied: none, the default layout of two floats
// as one fixed move, or any other total.
enum class SetCopy
{
    None,
    TwoFloats,
    Any
};

// The vertices' fields of the six fixed-size bits in Fields; a vertex list decodes as one of
// these so that every field is a move of constant size and no bit is tested per vertex. The
// sets' floats of vertex i lie at setFloats + i * floatsPerVertex (see TextureSetStorage).
template <uint32_t Fields, SetCopy Sets>
void DecodeVertexRun(const uint8_t* bytes, KscVertex* vertices, size_t count, float* setFloats,
                     size_t floatsPerVertex)
{
    for (size_t i = 0; i < count; ++i)
    {
        KscVertex& vertex = vertices[i];
        if constexpr ((Fields & KscVertexPosition) != 0)
            Decode(bytes, vertex.position, 12);
        if constexpr ((Fields & KscVertexPositionW) != 0)
            Decode(bytes, &vertex.positionW, 4);
        if constexpr ((Fields & KscVertexNormal) != 0)
            Decode(bytes, vertex.normal, 12);
        if constexpr ((Fields & KscVertexPointSize) != 0)
            Decode(bytes, &vertex.pointSize, 4);
        if constexpr ((Fields & KscVertexDiffuse) != 0)
            Decode(bytes, &vertex.diffuse, 4);
        if constexpr ((Fields & KscVertexSpecular) != 0)
            Decode(bytes, &vertex.specular, 4);
        // The floats go straight to the surface's storage, not through vertex.textureSets. Only
        // the total counts: two sets of one float each also take this branch, as their floats lie
        // one after the other.
        if constexpr (Sets == SetCopy::TwoFloats)
            Decode(bytes, setFloats + 2 * i, 8);
        else if constexpr (Sets == SetCopy::Any)
            Decode(bytes, setFloats + floatsPerVertex * i, 4 * floatsPerVertex);
    }
}

using VertexRunDecoder = void (*)(const uint8_t*, KscVertex*, size_t, float*, size_t);
constexpr uint32_t kFixedVertexFields = 0x3F;

template <size_t... Fields> constexpr auto MakeVertexRunDecoders(std::index_sequence<Fields...>)
{
    using Table = std::array<VertexRunDecoder, sizeof...(Fields)>;
    // A row is picked by the numeric value of SetCopy, so the rows must stand in the order of its
    // enumerators; the column is the field mask itself.
    return std::array<Table, 3>{Table{DecodeVertexRun<Fields, SetCopy::None>...},
                                Table{DecodeVertexRun<Fields, SetCopy::TwoFloats>...},
                                Table{DecodeVertexRun<Fields, SetCopy::Any>...}};
}

constexpr auto kVertexRunDecoders = MakeVertexRunDecoders(std::make_index_sequence<kFixedVertexFields + 1>());

VertexRunDecoder VertexRunDecoderFor(uint32_t components, size_t setFloatsPerVertex)
{
    // Components 0x55 with two floats per vertex pick row 1, column 0x15: position, normal and
    // diffuse, then one 8-byte move. Sets that add up to no floats use the None row, as they have
    // no bytes in the file.
    SetCopy sets = SetCopy::None;
    if ((components & KscVertexTextureSets) != 0 && setFloatsPerVertex > 0)
        sets = setFloatsPerVertex == 2 ? SetCopy::TwoFloats : SetCopy::Any;
    return kVertexRunDecoders[static_cast<size_t>(sets)][components & kFixedVertexFields];
}

void WidenIndices(const uint8_t* narrowValues, uint32_t* indices, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Copied out before the entry is written, as source and destination may overlap (see
        // ReadNarrowIndices); memcpy also allows an odd address. The value is unsigned, so 0xFFFF
        // becomes 65535.
        uint16_t value;
        std::memcpy(&value, narrowValues + 2 * i, 2);
        indices[i] = value;
    }
}

// The type test is what makes the cast valid: a Group context carries a KscGroup, while Mesh and
// Surfaces contexts both carry the KscMesh. A caller that accepts one type passes it twice.
KscMesh& MeshInContext(const KscChunkContext* context, KscChunkType allowed, KscChunkType alsoAllowed)
{
    if (!context || !context->object ||
        (context->type != TypeOf(allowed) && context->type != TypeOf(alsoAllowed)))
        throw KscErrorBadContext;
    return *static_cast<KscMesh*>(context->object);
}
} // namespace

KscSceneReader::KscSceneReader() = default;

KscSceneReader::~KscSceneReader()
{
    Clear();
}

void KscSceneReader::Load(const char* fileName, uint32_t loadOptions)
{
    KscFileHeader header;
    Open(fileName, KscOpenMode::Read, &header);
    RegisterRecordHandlers();
    options = loadOptions;
    ProcessFile(nullptr);
}

void KscSceneReader::LoadMemory(const void* data, size_t size, uint32_t loadOptions)
{
    KscFileHeader header;
    OpenMemory(data, size, &header);
    RegisterRecordHandlers();
    options = loadOptions;
    try
    {
        ProcessFile(nullptr);
    }
    catch (...)
    {
        // Closed on this way out too, so that a failed load does not leave the reader tied to the
        // caller's bytes.
        Close();
        throw;
    }
    // The caller's bytes may go away; nothing may read them later.
    Close();
}

void KscSceneReader::Clear()
{
    meshes.clear();
    textures.clear();
    materials.clear();
    entities.clear();
    groups.clear();
}

void KscSceneReader::RegisterRecordHandlers()
{
    const struct
    {
        KscChunkType type;
        KscChunkHandler handler;
    } bindings[] = {
        {KscChunkType::Group, ReadGroup},         {KscChunkType::Mesh, ReadMesh},
        {KscChunkType::Surfaces, ReadSurfaces},   {KscChunkType::Indices, ReadIndices},
        {KscChunkType::Vertices, ReadVertices},   {KscChunkType::Textures, ReadTextures},
        {KscChunkType::Materials, ReadMaterials}, {KscChunkType::Entity, ReadEntity},
    };
    for (const auto& binding : bindings)
    {
        if (!RegisterHandler(TypeOf(binding.type), binding.handler, this))
            throw KscErrorOutOfMemory;
    }
}

// Gives the record its owner: the enclosing group when groups are kept and there is a context,
// else the flat list. A kept group's meshes and entities are therefore found in its children and
// not in meshes or entities. Without KeepGroups the context is ignored.
template <typename Record>
Record* KscSceneReader::Place(std::unique_ptr<Record> record, std::vector<std::unique_ptr<Record>>& list,
                              const KscChunkContext* context)
{
    // Taken before the move empties the unique_ptr. It stays valid as the vector grows, since only
    // the owning pointers move, not the record.
    Record* placed = record.get();
    if (KeepsGroups() && context)
    {
        if (context->type != TypeOf(KscChunkType::Group) || !context->object)
            throw KscErrorBadContext;
        static_cast<KscGroup*>(context->object)->children.push_back(std::move(record));
    }
    else
    {
        list.push_back(std::move(record));
    }
    return placed;
}

void KscSceneReader::ReadGroup(void* reader, KscChunkEntry&, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    if (!self.KeepsGroups())
    {
        // A null context makes what is inside the group look top-level, so its meshes and entities
        // land in the flat lists; the group's name is not read.
        self.ProcessChildren(nullptr);
        return;
    }
    auto group = std::make_unique<KscGroup>();
    self.ReadString(1, group->name);
    KscGroup* placed = self.Place(std::move(group), self.groups, context);
    const KscChunkContext children{TypeOf(KscChunkType::Group), placed};
    self.ProcessChildren(&children);
}

void KscSceneReader::ReadMesh(void* reader, KscChunkEntry&, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    KscMesh& mesh = *self.Place(std::make_unique<KscMesh>(), self.meshes, context);
    self.ReadString(1, mesh.name);
    self.Skip(8);
    mesh.components = self.ReadValue<uint32_t>();
    if (mesh.components & KscMeshMatrix)
        self.ReadExact(mesh.matrix, sizeof mesh.matrix);
    if (mesh.components & KscMeshBounds)
    {
        self.ReadExact(mesh.boundsMin, sizeof mesh.boundsMin);
        self.ReadExact(mesh.boundsMax, sizeof mesh.boundsMax);
    }
    if (mesh.components & KscMeshAttributeWord)
        mesh.attributeWord = self.ReadValue<uint32_t>();
    if (mesh.components & KscMeshCustomData)
        ReadArray(self, mesh.customData, self.ReadValue<uint16_t>());
    const KscChunkContext children{TypeOf(KscChunkType::Mesh), &mesh};
    self.ProcessChildren(&children);
}

void KscSceneReader::ReadSurfaces(void* reader, KscChunkEntry&, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    KscMesh& mesh = MeshInContext(context, KscChunkType::Mesh, KscChunkType::Mesh);
    if (mesh.surfacesRead)
        throw KscErrorBadContext;
    mesh.surfacesRead = true;
    const uint32_t count = self.ReadValue<uint32_t>();
    self.RequireRoom(count, kMinSurfaceBytes);
    // Each surface is made as its bytes are read, so a count that the chunk's bytes only just
    // hold costs memory for the surfaces that are really there, not for all of them up front.
    mesh.surfaces.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        self.ReadSurface(*mesh.surfaces.emplace_back(std::make_unique<KscSurface>()));
    // The context has the Surfaces type but carries the mesh, because the nested index and vertex
    // lists need all its surfaces. It is used after the loop above, when every surface exists.
    const KscChunkContext children{TypeOf(KscChunkType::Surfaces), &mesh};
    self.ProcessChildren(&children);
}

void KscSceneReader::ReadIndices(void* reader, KscChunkEntry&, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    KscMesh& mesh = MeshInContext(context, KscChunkType::Surfaces, KscChunkType::Surfaces);
    self.Skip(8);
    // The chunk stores no list count: there is one list per surface, in surface order, so each
    // must be read or skipped exactly for the next to start at the right byte.
    for (const auto& surface : mesh.surfaces)
        self.ReadIndexList(*surface);
}

void KscSceneReader::ReadVertices(void* reader, KscChunkEntry&, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    KscMesh& mesh = MeshInContext(context, KscChunkType::Mesh, KscChunkType::Surfaces);
    if (self.ReadValue<uint8_t>() != 1)
        return;
    self.Skip(4);
    const uint32_t listCount = self.ReadValue<uint32_t>();
    // Fewer lists than surfaces are accepted, and the last surfaces then get none from this chunk.
    // A Vertices chunk that comes before its mesh's Surfaces finds no surfaces, so a count above 0
    // fails here.
    if (listCount > mesh.surfaces.size())
        throw KscErrorInvalidFile;
    for (uint32_t i = 0; i < listCount; ++i)
        self.ReadVertexList(*mesh.surfaces[i]);
}

void KscSceneReader::ReadEntity(void* reader, KscChunkEntry& entry, const KscChunkContext* context)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    KscEntity& entity = *self.Place(std::make_unique<KscEntity>(), self.entities, context);
    entity.authorIdLength = entry.header.authorIdLength;
    // The length is one byte, so it is at most 255, the size of the array. The id comes from the
    // chunk's header, not from its data.
    std::memcpy(entity.authorId, entry.header.authorId, entity.authorIdLength);
    entity.classId = self.ReadValue<uint16_t>();
    self.ReadString(1, entity.name);
    self.Skip(4);
    self.ReadExact(entity.matrix, sizeof entity.matrix);
    const uint32_t size = self.ReadValue<uint32_t>();
    entity.chunkOffset = entry.position;
    entity.dataOffset = self.Tell();
    ReadArray(self, entity.data, size);
}

void KscSceneReader::ReadMaterials(void* reader, KscChunkEntry&, const KscChunkContext*)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    const uint32_t count = self.ReadValue<uint32_t>();
    self.RequireRoom(count, kMinMaterialBytes);
    // Materials are appended and their context is not looked at, so they go in this flat list even
    // inside a kept group.
    self.materials.reserve(self.materials.size() + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        KscMaterial& material = *self.materials.emplace_back(std::make_unique<KscMaterial>());
        self.ReadString(1, material.name);
        self.ReadExact(material.diffuse, sizeof material.diffuse);
        self.ReadExact(material.ambient, sizeof material.ambient);
        self.ReadExact(material.emissive, sizeof material.emissive);
        self.ReadExact(material.specular, sizeof material.specular);
        material.power = self.ReadValue<float>();
    }
}

void KscSceneReader::ReadTextures(void* reader, KscChunkEntry&, const KscChunkContext*)
{
    KscSceneReader& self = *static_cast<KscSceneReader*>(reader);
    const uint32_t count = self.ReadValue<uint32_t>();
    self.RequireRoom(count, kMinTextureBytes);
    self.textures.reserve(self.textures.size() + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        KscTexture& texture = *self.textures.emplace_back(std::make_unique<KscTexture>());
        texture.source = self.ReadValue<uint8_t>();
        self.ReadString(2, texture.name);
        texture.format = self.ReadValue<uint8_t>();
        ReadArray(self, texture.data, self.ReadValue<uint32_t>());
    }
}

void KscSceneReader::ReadSurface(KscSurface& surface)
{
    const uint32_t components = ReadValue<uint32_t>();
    surface.components = components;
    if (components & KscSurfaceAttributeVector)
        ReadExact(surface.attributeVector, sizeof surface.attributeVector);
    if (components & KscSurfaceAttributeByte)
        surface.attributeByte = ReadValue<uint8_t>();
    // The file's order is not the order of the bits: style (0x08) comes before the data block
    // (0x04).
    if (components & KscSurfaceStyle)
        surface.style = ReadValue<uint32_t>();
    if (components & KscSurfaceDataBlock)
        ReadBlock(&surface.dataBlock);
    if (components & KscSurfaceChannels)
    {
        const uint8_t count = ReadValue<uint8_t>();
        surface.channelCount = count;
        // One count serves all four arrays. Each gets that length, zero-filled, so it can be
        // indexed up to channelCount whichever bits are set. With bits 0x30 and a count of 2, four
        // bytes of texture indices and four of material indices follow, and the other two arrays
        // hold two zeros.
        surface.textureIndices.assign(count, 0);
        surface.materialIndices.assign(count, 0);
        surface.channelValues3.assign(count, 0);
        surface.channelValues4.assign(count, 0);
        if (components & KscSurfaceTextureIndices)
            ReadExact(surface.textureIndices.data(), 2 * count);
        if (components & KscSurfaceMaterialIndices)
            ReadExact(surface.materialIndices.data(), 2 * count);
        if (components & KscSurfaceChannelValues3)
            ReadExact(surface.channelValues3.data(), 2 * count);
        if (components & KscSurfaceChannelValues4)
            ReadExact(surface.channelValues4.data(), 2 * count);
    }
    if (components & KscSurfaceCustomData)
        ReadArray(*this, surface.customData, ReadValue<uint16_t>());
}

void KscSceneReader::ReadIndexList(KscSurface& surface)
{
    const uint16_t count = ReadValue<uint16_t>();
    const uint8_t flags = ReadValue<uint8_t>();
    const uint8_t storage = ReadValue<uint8_t>();
    if (storage != 1)
    {
        // Nothing is kept from such a list, but its bytes must be passed to reach the next
        // surface's list. With neither width bit set an index counts 2 bytes here and 4 in the
        // code below, so ten of them are 20 or 40 bytes; KscWriter::WriteIndexList chooses alike.
        Skip(static_cast<int64_t>(count) * (flags & KscIndex32 ? 4 : 2));
        return;
    }
    const bool narrow = (flags & KscIndex16) != 0;
    RequireRoom(count, narrow ? 2 : 4);
    surface.indices.resize(count);
    if (narrow)
        ReadNarrowIndices(surface.indices);
    else
        ReadExact(surface.indices.data(), 4 * size_t{count});
    surface.indexFlags = flags;
    surface.indexStorage = storage;
}

void KscSceneReader::ReadNarrowIndices(std::vector<uint32_t>& indices)
{
    const size_t count = indices.size();
    if (const uint8_t* narrowValues = TakeBytes(2 * count))
    {
        WidenIndices(narrowValues, indices.data(), count);
        return;
    }
    // Not at hand in one piece: read the 16-bit values into the upper half of the array and
    // widen them upwards; value i is read before entry i overwrites it, and entry i never
    // reaches value i + 1.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(indices.data());
    // With 3 indices the array has 12 bytes and the values land in bytes 6 to 11. Entry 0 fills
    // bytes 0 to 3, entry 1 fills 4 to 7 over a value already used, and entry 2 fills 8 to 11
    // after its own value, at 10, has been copied out.
    ReadExact(bytes + 2 * count, 2 * count);
    WidenIndices(bytes + 2 * count, indices.data(), count);
}

void KscSceneReader::ReadVertexList(KscSurface& surface)
{
    surface.primitive = ReadValue<uint8_t>();
    const uint16_t count = ReadValue<uint16_t>();
    const uint32_t components = ReadValue<uint32_t>();
    surface.vertexComponents = components;
    // Without a layout in the file, one set of two floats is assumed. The sizes are filled in even
    // when the vertices have no sets; VertexBytes and the decoder then leave them out.
    if (components & KscVertexTextureLayout)
        ReadArray(*this, surface.textureSetSizes, ReadValue<uint8_t>());
    else
        surface.textureSetSizes.assign(1, 2);
    const size_t setFloats = surface.TextureSetFloats();
    const uint64_t vertexBytes = VertexBytes(components, setFloats);
    // Vertices of no bytes still count one each, so that a count cannot allocate unbounded
    // memory for nothing the file holds.
    RequireRoom(count, std::max<uint64_t>(1, vertexBytes));
    surface.AllocateVertices(count, (components & KscVertexTextureSets) != 0);
    const VertexRunDecoder decode = VertexRunDecoderFor(components, setFloats);
    float* const setStorage = surface.TextureSetStorage();
    const uint8_t* setSizes = surface.textureSetSizes.data();
    // At 32 bytes a vertex, a batch is 16384 / 32 = 512 vertices, so 1000 vertices go as 512 and
    // 488. Vertices larger than a batch go one at a time, and the zero test avoids a division by
    // 0.
    const size_t batch = vertexBytes == 0 ? count : std::max<size_t>(1, kVertexBatchBytes / vertexBytes);
    for (size_t first = 0; first < count; first += batch)
    {
        const size_t last = std::min<size_t>(count, first + batch);
        if (const uint8_t* bytes = TakeBytes((last - first) * vertexBytes))
        {
            decode(bytes, surface.vertices.data() + first, last - first,
                   setStorage ? setStorage + first * setFloats : nullptr, setFloats);
            continue;
        }
        for (size_t i = first; i < last; ++i)
            ReadVertex(surface.vertices[i], components, setSizes);
    }
}

void KscSceneReader::ReadVertex(KscVertex& vertex, uint32_t components, const uint8_t* setSizes)
{
    if (components & KscVertexPosition)
        ReadExact(vertex.position, sizeof vertex.position);
    if (components & KscVertexPositionW)
        vertex.positionW = ReadValue<float>();
    if (components & KscVertexNormal)
        ReadExact(vertex.normal, sizeof vertex.normal);
    if (components & KscVertexPointSize)
        vertex.pointSize = ReadValue<float>();
    if (components & KscVertexDiffuse)
        vertex.diffuse = ReadValue<uint32_t>();
    if (components & KscVertexSpecular)
        vertex.specular = ReadValue<uint32_t>();
    for (uint8_t set = 0; set < vertex.textureSetCount; ++set)
    {
        // A set of size 0 has a null pointer and no bytes in the file. Sizes count floats, hence
        // the 4; setSizes must have an entry for each of the vertex's sets.
        if (vertex.textureSets[set])
            ReadExact(vertex.textureSets[set], 4 * size_t{setSizes[set]});
    }
}
