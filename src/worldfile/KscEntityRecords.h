#pragma once
// The entities the scene reads, as typed records: lights of any author, and the sky box, mesh
// reference and tree of the scene's own editor, and our own foliage of a tree. Each record decodes from an
// entity's data bytes, never reading past them, and encodes back to the very same bytes: the fields the
// program does not interpret and whatever follows the layout are kept as they came. The class ids and the
// editor's author id live here and nowhere else.

#include "worldfile/KscRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Class ids of the entities the scene reads.
constexpr uint16_t KscLightClass = 16;
constexpr uint16_t KscSkyBoxClass = 514;
constexpr uint16_t KscMeshReferenceClass = 515;
constexpr uint16_t KscTreeClass = 517;
// The author id of the scene's editor, carried by its sky box, mesh reference and tree entities.
inline constexpr char KscEditorAuthor[] = "TAVIK";
constexpr uint8_t KscEditorAuthorLength = sizeof KscEditorAuthor - 1;
// Our own author id and its classes. The foliage of a tree is an entity of its own, placed right
// after the tree entity it belongs to: a reader that knows only the editor's classes passes it by,
// and the tree entity stays exactly as the editor wrote it. The class id is outside the light's,
// which is read whatever the author.
inline constexpr char KscFoliageAuthor[] = "VERDALOOM";
constexpr uint8_t KscFoliageAuthorLength = sizeof KscFoliageAuthor - 1;
constexpr uint16_t KscFoliageClass = 1;

// True when the entity carries the editor's author id.
bool KscIsEditorEntity(const KscEntity& entity);
// True when the entity is a foliage entity: our author id and the foliage class.
bool KscIsFoliageEntity(const KscEntity& entity);

// Light types as a light entity stores them; KscLightNotLoaded marks a light to be passed over.
constexpr int32_t KscLightPoint = 0;
constexpr int32_t KscLightSpot = 1;
constexpr int32_t KscLightDirectional = 2;
constexpr int32_t KscLightNotLoaded = 3;
// The mesh reference kind that names a mesh file; other kinds are not loaded.
constexpr int32_t KscMeshFileKind = 1;
// The tree flag that gives the tree a sway animation; the other bits are not interpreted.
constexpr uint32_t KscTreeSways = 0x2;

// A light entity: type, three colours (red, green, blue, alpha) and seven floats. Position and
// direction come from the entity's matrix.
struct KscLightRecord
{
    int32_t type = KscLightPoint;
    float diffuse[4] = {};
    float specular[4] = {};
    float ambient[4] = {};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
    std::vector<uint8_t> trailing; // bytes after the layout

    // Nothing for data shorter than the layout.
    static std::optional<KscLightRecord> Decode(std::span<const uint8_t> data);
    // The entity's data bytes; always there (the form is the other records' for code that
    // handles them alike).
    std::optional<std::vector<uint8_t>> Encode() const;
};

// A sky box entity: four bytes not interpreted, then the texture file names of faces +z, −z, −x,
// +x, +y and −y, each with a 16-bit length.
struct KscSkyBoxRecord
{
    uint32_t reserved = 0;
    std::array<std::string, 6> faceTextures;
    std::vector<uint8_t> trailing;

    // Nothing for data that ends before the sixth name does.
    static std::optional<KscSkyBoxRecord> Decode(std::span<const uint8_t> data);
    // Nothing when a name is longer than a 16-bit length can say.
    std::optional<std::vector<uint8_t>> Encode() const;
};

// A mesh reference entity: kind, four bytes not interpreted, the mesh file name (16-bit length,
// relative to the world file's folder) and twelve bytes not interpreted.
struct KscMeshReferenceRecord
{
    int32_t kind = KscMeshFileKind;
    uint32_t reserved = 0;
    std::string fileName;
    std::array<uint32_t, 3> reservedTail{};
    std::vector<uint8_t> trailing;

    // Nothing for data that ends before the layout does.
    static std::optional<KscMeshReferenceRecord> Decode(std::span<const uint8_t> data);
    // Nothing when the name is longer than a 16-bit length can say.
    std::optional<std::vector<uint8_t>> Encode() const;
};

// A tree entity: flags, the bark texture name (16-bit length), two lists of names the program
// does not interpret (an 8-bit count each), then 170 bytes of tree parameters in the order below,
// 30 of them not interpreted.
struct KscTreeRecord
{
    uint32_t flags = 0;
    std::string barkTexture;
    std::vector<std::string> firstNames;
    std::vector<std::string> secondNames;

    int32_t seed = 0;
    uint16_t maxDepth = 0;
    uint16_t trunkCount = 0;
    uint16_t minSplitDepth = 0;
    uint16_t maxSplitDepth = 0;
    float splitMinRadius = 0;
    float splitMaxRadius = 0;
    std::array<uint8_t, 30> reserved{};
    float split2Chance = 0;
    float split3Chance = 0;
    float split4Chance = 0;
    float splitEndChance = 0;
    float turnChance = 0;
    float turnMinAngle = 0;
    float turnMaxAngle = 0;
    float turnRollRange = 0;
    float lengthFalloff = 0;
    float splitMinAngle = 0;
    float splitMaxAngle = 0;
    float splitRollRange = 0;
    float parentDirWeight = 0;
    float tropismWeight = 0;
    uint16_t ringVertices = 0;
    uint16_t segmentsPerFrame = 0;
    float uScale = 0;
    float vScale = 0;
    float tropismDirection[3] = {};
    float windDirection[3] = {};
    float swayAngle = 0;
    float baseSize[3] = {}; // radius x, radius y, length
    float growDirection[3] = {};
    std::vector<uint8_t> trailing;

    // The bytes the tree parameters take after the name lists.
    static constexpr size_t kParameterBytes = 170;

    // Nothing for data that ends before the parameters do.
    static std::optional<KscTreeRecord> Decode(std::span<const uint8_t> data);
    // Nothing when a name is longer than a 16-bit length can say or a list holds more than 255.
    std::optional<std::vector<uint8_t>> Encode() const;
};

// The leaf shapes of a foliage entity: one card, or two cards crossed along the leaf's axis.
constexpr uint8_t KscLeafCard = 0;
constexpr uint8_t KscLeafCrossedCards = 1;

// A foliage entity: the leaves of the tree entity just before it. Counts are leaves per branch end
// and per segment; segments carry leaves from `startDepth` (a fraction of the tree's depth) out;
// the leaf is `leafSize` long, varied by up to `sizeVariance` of it, held `leafAngle` degrees off
// its branch, tinted red, green, blue varied by up to `tintVariance`; then the leaf texture name
// (16-bit length) and the offset added to the tree's seed for the leaves' own random stream. The
// record holds what the bytes say; whether the numbers make sense is the grower's to judge.
struct KscFoliageRecord
{
    uint16_t leavesPerEnd = 0;
    uint16_t leavesPerSegment = 0;
    float startDepth = 0;
    float leafSize = 0;
    float sizeVariance = 0;
    float leafAngle = 0;
    uint8_t shape = KscLeafCard;
    float tint[3] = {};
    float tintVariance = 0;
    std::string texture;
    int32_t seedOffset = 0;
    std::vector<uint8_t> trailing;

    // Nothing for data that ends before the seed offset does.
    static std::optional<KscFoliageRecord> Decode(std::span<const uint8_t> data);
    // Nothing when the texture name is longer than a 16-bit length can say.
    std::optional<std::vector<uint8_t>> Encode() const;
};
