#include "worldfile/KscRecords.h"

#include <algorithm>
#include <cstring>
#include <numeric>

KscRecord::~KscRecord() = default;

KscSurface::KscSurface() = default;

KscSurface::~KscSurface() = default;

void KscSurface::AllocateVertices(size_t count, bool withTextureSets)
{
    vertices.assign(count, KscVertex{});
    textureSetPointers_.clear();
    textureSetStorage_.clear();
    const size_t setCount = textureSetSizes.size();
    if (!withTextureSets || setCount == 0 || count == 0)
        return;
    textureSetPointers_.assign(count * setCount, nullptr);
    textureSetStorage_.assign(count * TextureSetFloats(), 0.0f);
    float** pointers = textureSetPointers_.data();
    float* floats = textureSetStorage_.data();
    for (KscVertex& vertex : vertices)
    {
        vertex.textureSetCount = static_cast<uint8_t>(setCount);
        vertex.textureSets = pointers;
        for (size_t set = 0; set < setCount; ++set)
        {
            if (textureSetSizes[set] > 0)
                pointers[set] = floats;
            floats += textureSetSizes[set];
        }
        pointers += setCount;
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
    if (wantedLength < 0 && strnlen(wantedAuthor, authorIdLength) < authorIdLength)
        return false;
    return std::memcmp(authorId, wantedAuthor, authorIdLength) == 0;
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
