#pragma once
// The records a world file is read into. Counts are the sizes of the arrays that hold the
// items; names are empty when the file gives them a length of 0.

#include "worldfile/KscFile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class KscChunkType : uint16_t
{
    Group = 0x10,
    Mesh = 0x20,
    Surfaces = 0x30,
    Indices = 0x40,
    Vertices = 0x50,
    Entity = 0x80,
    Materials = 0x90,
    Textures = 0xA0
};

// Bits of KscMesh::components.
constexpr uint32_t KscMeshMatrix = 0x01;
constexpr uint32_t KscMeshBounds = 0x02;
constexpr uint32_t KscMeshAttributeWord = 0x04;
constexpr uint32_t KscMeshCustomData = 0x08;

// Bits of KscSurface::components.
constexpr uint32_t KscSurfaceAttributeVector = 0x01;
constexpr uint32_t KscSurfaceAttributeByte = 0x02;
constexpr uint32_t KscSurfaceDataBlock = 0x04;
constexpr uint32_t KscSurfaceStyle = 0x08;
constexpr uint32_t KscSurfaceTextureIndices = 0x10;
constexpr uint32_t KscSurfaceMaterialIndices = 0x20;
constexpr uint32_t KscSurfaceChannelValues3 = 0x40;
constexpr uint32_t KscSurfaceChannelValues4 = 0x80;
constexpr uint32_t KscSurfaceChannels = 0xF0;
constexpr uint32_t KscSurfaceCustomData = 0x100;

// Bits of KscSurface::vertexComponents.
constexpr uint32_t KscVertexPosition = 0x01;
constexpr uint32_t KscVertexPositionW = 0x02;
constexpr uint32_t KscVertexNormal = 0x04;
constexpr uint32_t KscVertexPointSize = 0x08;
constexpr uint32_t KscVertexDiffuse = 0x10;
constexpr uint32_t KscVertexSpecular = 0x20;
constexpr uint32_t KscVertexTextureSets = 0x40;
constexpr uint32_t KscVertexTextureLayout = 0x80;

// Bits of KscSurface::indexFlags; the rest of the byte is the primitive kind.
constexpr uint8_t KscIndex16 = 0x01;
constexpr uint8_t KscIndex32 = 0x02;

class KscRecord
{
public:
    virtual ~KscRecord();
};

class KscGroup : public KscRecord
{
public:
    std::string name;
    std::vector<std::unique_ptr<KscRecord>> children;
};

struct KscVertex
{
    float position[3];
    float positionW;
    float normal[3];
    float pointSize;
    uint32_t diffuse;
    uint32_t specular;
    uint8_t textureSetCount;
    // textureSetCount pointers, each to its set's floats (null for a set of size 0). The
    // surface that holds the vertex owns the storage.
    float** textureSets;
};

class KscSurface
{
public:
    KscSurface();
    virtual ~KscSurface();
    KscSurface(const KscSurface&) = delete;
    KscSurface& operator=(const KscSurface&) = delete;

    // Replaces the vertices by count zeroed ones; when withTextureSets, each gets one float array
    // per entry of textureSetSizes, zeroed, from storage this surface owns.
    void AllocateVertices(size_t count, bool withTextureSets);
    size_t TextureSetFloats() const;
    // The floats of every vertex's texture sets, vertex after vertex and set after set, so vertex
    // i's sets start TextureSetFloats() * i floats in; null when the vertices have no sets.
    float* TextureSetStorage() { return textureSetStorage_.empty() ? nullptr : textureSetStorage_.data(); }

    uint32_t components = 0;
    float attributeVector[3] = {};
    uint8_t attributeByte = 0;
    uint32_t style = 0;
    KscDataBlock dataBlock;
    uint8_t channelCount = 0;
    std::vector<int16_t> textureIndices;
    std::vector<int16_t> materialIndices;
    std::vector<uint16_t> channelValues3;
    std::vector<uint16_t> channelValues4;
    std::vector<uint8_t> customData;

    uint32_t vertexComponents = 0;
    uint8_t primitive = 0;
    std::vector<uint8_t> textureSetSizes;
    std::vector<KscVertex> vertices;

    uint8_t indexStorage = 0;
    uint8_t indexFlags = 0;
    std::vector<uint32_t> indices;

private:
    // All vertices' texture set pointers, then all their floats: two allocations per surface
    // instead of two per vertex.
    std::vector<float*> textureSetPointers_;
    std::vector<float> textureSetStorage_;
};

class KscMesh : public KscRecord
{
public:
    KscMesh();

    std::string name;
    uint32_t components = 0;
    float matrix[16];
    float boundsMin[3];
    float boundsMax[3];
    uint32_t attributeWord = 0;
    std::vector<uint8_t> customData;
    std::vector<std::unique_ptr<KscSurface>> surfaces;
    // Set once the mesh's Surfaces chunk has been read: a mesh has one, and a second would
    // renumber the surfaces its index and vertex lists refer to.
    bool surfacesRead = false;
};

struct KscMaterial
{
    std::string name;
    float diffuse[4] = {};
    float ambient[4] = {};
    float emissive[4] = {};
    float specular[4] = {};
    float power = 0;
};

struct KscTexture
{
    uint8_t source = 0;
    std::string name;
    uint8_t format = 0;
    std::vector<uint8_t> data;
};

class KscEntity : public KscRecord
{
public:
    KscEntity();

    // False for another class; false when authorIdLength is 0 or more and not this entity's;
    // else true when authorId is null, this entity has no author id, or authorId starts with
    // this entity's author id. With a negative authorIdLength authorId is read as a
    // zero-terminated string and never past its terminator.
    bool MatchesClass(uint16_t classId, int16_t authorIdLength, const char* authorId) const;
    // True when the author ids have the same length and bytes.
    bool MatchesAuthor(uint8_t authorIdLength, const char* authorId) const;

    uint8_t authorIdLength = 0;
    char authorId[255] = {};
    uint16_t classId = 0;
    std::string name;
    float matrix[16];
    std::vector<uint8_t> data;
    // Where the reader found the entity: the offset of its chunk's "HEAD" and of its first data
    // byte, so that an editor can write changed data back in place; −1 for an entity not read.
    int64_t chunkOffset = -1;
    int64_t dataOffset = -1;
};

// The identity, as records start.
void KscSetIdentity(float matrix[16]);
