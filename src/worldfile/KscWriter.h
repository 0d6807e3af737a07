#pragma once
// Writes world files in memory: chunks with author ids, nesting and end markers, either field by
// field or from the record types the reader produces. Tools author files with it and tests
// build every file they read with it.

#include "worldfile/KscRecords.h"

struct KscFoliageRecord;

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class KscWriter
{
public:
    // The endMarker of every chunk that is not the last of its level.
    static constexpr uint16_t kNextSibling = 0x0000;

    // Starts with the 24-byte file header of the given version.
    explicit KscWriter(uint32_t version = KscVersionFirst);

    // Opens a chunk inside the open one (or at the top level) and returns the offset of its
    // "HEAD". The open chunk's own data ends where its first child begins.
    size_t BeginChunk(uint16_t type, std::string_view authorId = {});
    size_t BeginChunk(KscChunkType type, std::string_view authorId = {});
    // Closes the innermost chunk. The last chunk of each level gets KscEndOfLevel when the level
    // closes, unless an endMarker is given here, which is kept as it is.
    void EndChunk(std::optional<uint16_t> endMarker = std::nullopt);

    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void F32(float value);
    void Floats(const float* values, size_t count);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t count);
    // A name with a 1-byte length (2-byte with WideName), as the reader's ReadString takes it.
    void Name(std::string_view name);
    void WideName(std::string_view name);

    void BeginGroup(std::string_view name);
    void EndGroup();
    // The mesh chunk with its Surfaces chunk and that chunk's Indices and Vertices chunks.
    void WriteMesh(const KscMesh& mesh);
    void WriteSurfaces(const KscMesh& mesh);
    void WriteIndices(const KscMesh& mesh);
    void WriteVertices(const KscMesh& mesh);
    void WriteMaterials(std::span<const KscMaterial> materials);
    void WriteTextures(std::span<const KscTexture> textures);
    // An entity chunk carrying the entity's author id.
    void WriteEntity(const KscEntity& entity);
    void WriteEntity(uint16_t classId, std::string_view name, const float matrix[16],
                     std::span<const uint8_t> data, std::string_view authorId = {});
    // A foliage entity with our author id and class, for the tree entity written just before it;
    // the matrix is identity (the tree's placement is the tree entity's). False, writing nothing,
    // when the record cannot be encoded.
    bool WriteFoliage(const KscFoliageRecord& foliage, std::string_view name);

    // Ends any chunk still open, closes the top level and returns the file's bytes.
    const std::vector<uint8_t>& Finish();
    // Finishes and writes the bytes to a Windows-style file name; false when that fails.
    bool SaveToFile(const char* fileName);
    // Writes bytes made earlier to a Windows-style file name, replacing what is there only once
    // every byte is written (see FileReplacement.h); false, with the reason in `*error` when
    // given, when that fails.
    static bool SaveBytes(const char* fileName, std::span<const uint8_t> bytes, std::string* error = nullptr);

    size_t Offset() const { return bytes_.size(); }
    // Overwrites bytes already written, for files that must be wrong on purpose.
    void PatchU16(size_t offset, uint16_t value);
    void PatchU32(size_t offset, uint32_t value);
    std::vector<uint8_t>& Data() { return bytes_; }

private:
    struct Level
    {
        std::optional<size_t> lastEndMarker;
        bool lastIsFixed = false;
    };
    struct OpenChunk
    {
        size_t head;
        size_t dataStart;
        std::optional<size_t> dataLength;
        Level children;
    };

    void CloseLevel(Level& level);
    void WriteSurface(const KscSurface& surface);
    void WriteIndexList(const KscSurface& surface);
    void WriteVertexList(const KscSurface& surface);
    void WriteVertex(const KscVertex& vertex, uint32_t components, std::span<const uint8_t> layout);

    std::vector<uint8_t> bytes_;
    std::vector<OpenChunk> open_;
    Level topLevel_;
};
