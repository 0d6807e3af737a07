#include "worldfile/KscRecords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

KscRecord::~KscRecord() = default;

KscSurface::KscSurface() = default;

KscSurface::~KscSurface() = default;

void KscSurface::AllocateVertices(size_t count, bool withTextureSets)
{
    vertices.clear();
    vertices.resize(count);
    textureSetPointers_.clear();
    textureSetStorage_.clear();
    const size_t setCount = textureSetSizes.size();
    if (!withTextureSets || setCount == 0 || count == 0)
        return;
    const size_t floatsPerVertex = TextureSetFloats();
    textureSetPointers_.resize(count * setCount);
    textureSetStorage_.resize(count * floatsPerVertex);
    // Where each set's floats begin inside one vertex's run; null for the empty sets.
    std::array<ptrdiff_t, 256> setOffsets;
    ptrdiff_t offset = 0;
    for (size_t set = 0; set < setCount; ++set)
    {
        setOffsets[set] = textureSetSizes[set] > 0 ? offset : -1;
        offset += textureSetSizes[set];
    }
    float** pointers = textureSetPointers_.data();
    float* floats = textureSetStorage_.data();
    for (KscVertex& vertex : vertices)
    {
        vertex.textureSetCount = static_cast<uint8_t>(setCount);
        vertex.textureSets = pointers;
        for (size_t set = 0; set < setCount; ++set)
            pointers[set] = setOffsets[set] >= 0 ? floats + setOffsets[set] : nullptr;
        pointers += setCount;
        floats += floatsPerVertex;
    }
}

size_t KscSurface::TextureSetFloats() const
{
    return std::accumulate(textureSetSizes.begin(), textureSetSizes.end(), size_t{0});
}

KscMesh::KscMesh()
{
    KscSetIdentity(matrix);
    std::fill(boundsMin, boundsMin + 3, 9999999.0f);
    std::fill(boundsMax, boundsMax + 3, -9999999.0f);
}

KscEntity::KscEntity()
{
    KscSetIdentity(matrix);
}

bool KscEntity::MatchesClass(uint16_t wantedClass, int16_t wantedLength, const char* wantedAuthor) const
{
    if (wantedClass != classId)
        return false;
    if (wantedLength >= 0 && wantedLength != authorIdLength)
        return false;
    if (!wantedAuthor || authorIdLength == 0)
        return true;
    // Without a length the caller's bytes end at their terminator: compare up to and including
    // it, never past it. A terminator before the end of this entity's id means the caller's id
    // is shorter, unless this id holds the same zero byte at that place and ends there.
    size_t compared = authorIdLength;
    if (wantedLength < 0)
        compared = std::min<size_t>(authorIdLength, strnlen(wantedAuthor, authorIdLength) + 1);
    return compared == authorIdLength && std::memcmp(authorId, wantedAuthor, compared) == 0;
}

bool KscEntity::MatchesAuthor(uint8_t wantedLength, const char* wantedAuthor) const
{
    if (wantedLength != authorIdLength)
        return false;
    if (wantedLength == 0)
        return true;
    return wantedAuthor && std::memcmp(authorId, wantedAuthor, authorIdLength) == 0;
}

void KscSetIdentity(float matrix[16])
{
    for (int i = 0; i < 16; ++i)
        matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
