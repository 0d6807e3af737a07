#pragma once
// Reads a world file into records: meshes with their surfaces, vertices and indices,
// materials, textures, entities and, on request, groups.

#include "worldfile/KscFile.h"
#include "worldfile/KscRecords.h"

#include <memory>
#include <vector>

class KscSceneReader : public KscFile
{
public:
    // Option bit: keep groups as records holding their meshes, entities and groups.
    static constexpr uint32_t KeepGroups = 0x1;

    KscSceneReader();
    ~KscSceneReader() override;

    // Reads the whole file into the lists (appending to what they hold); throws a KscErrorCode.
    void Load(const char* fileName, uint32_t loadOptions);
    // As Load, from bytes in memory.
    void LoadMemory(const void* data, size_t size, uint32_t loadOptions);
    // Deletes every record and empties the lists.
    void Clear();

    std::vector<std::unique_ptr<KscMesh>> meshes;
    std::vector<std::unique_ptr<KscTexture>> textures;
    std::vector<std::unique_ptr<KscMaterial>> materials;
    std::vector<std::unique_ptr<KscEntity>> entities;
    std::vector<std::unique_ptr<KscGroup>> groups;
    uint32_t options = 0;

private:
    void RegisterRecordHandlers();
    template <typename Record>
    Record* Place(std::unique_ptr<Record> record, std::vector<std::unique_ptr<Record>>& list,
                  const KscChunkContext* context);
    bool KeepsGroups() const { return (options & KeepGroups) != 0; }

    static void ReadGroup(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadMesh(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadSurfaces(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadIndices(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadVertices(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadEntity(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadMaterials(void* reader, KscChunkEntry& entry, const KscChunkContext* context);
    static void ReadTextures(void* reader, KscChunkEntry& entry, const KscChunkContext* context);

    void ReadSurface(KscSurface& surface);
    void ReadIndexList(KscSurface& surface);
    // Reads indices.size() 16-bit indices widened into indices.
    void ReadNarrowIndices(std::vector<uint32_t>& indices);
    void ReadVertexList(KscSurface& surface);
    void ReadVertex(KscVertex& vertex, uint32_t components, const uint8_t* setSizes);
};
