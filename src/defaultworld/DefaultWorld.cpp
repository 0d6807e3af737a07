#include "defaultworld/DefaultWorld.h"

#include "scene/TreeRecord.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
// The ground is a square grid centred on the origin.
constexpr float kGroundHalfSize = 150.0f;
constexpr int kGroundCells = 60;
// Grass texture repeats every this many units.
constexpr float kGroundTextureSize = 10.0f;

struct Hill
{
    float x, z, height, radius;
};

// Gentle rises among the trees, and a row of higher hills far behind them that closes the view
// from the start pose before the ground's edge.
constexpr Hill kHills[] = {
    {30.0f, -20.0f, 3.0f, 20.0f},   {-40.0f, 10.0f, 2.0f, 17.0f},   {-10.0f, -70.0f, 6.0f, 30.0f},
    {70.0f, 50.0f, 5.0f, 25.0f},    {-80.0f, 60.0f, 7.0f, 35.0f},   {-75.0f, -120.0f, 16.0f, 30.0f},
    {10.0f, -135.0f, 12.0f, 28.0f}, {75.0f, -105.0f, 14.0f, 26.0f},
};

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

void GroundNormal(float x, float z, float normal[3])
{
    // Central differences over one cell's width.
    const float step = 2.0f * kGroundHalfSize / kGroundCells;
    const float dx = DefaultGroundHeight(x + step, z) - DefaultGroundHeight(x - step, z);
    const float dz = DefaultGroundHeight(x, z + step) - DefaultGroundHeight(x, z - step);
    const float nx = -dx, ny = 2.0f * step, nz = -dz;
    const float length = Length(nx, ny, nz);
    normal[0] = nx / length;
    normal[1] = ny / length;
    normal[2] = nz / length;
}

std::unique_ptr<KscSurface> GroundSurface()
{
    auto surface = std::make_unique<KscSurface>();
    surface->components = KscSurfaceTextureIndices | KscSurfaceMaterialIndices;
    surface->channelCount = 1;
    surface->textureIndices = {0};
    surface->materialIndices = {0};
    surface->channelValues3 = {0};
    surface->channelValues4 = {0};

    constexpr int side = kGroundCells + 1;
    surface->vertexComponents = KscVertexPosition | KscVertexNormal | KscVertexTextureSets;
    surface->primitive = 0x08;
    surface->textureSetSizes = {2};
    surface->AllocateVertices(side * side, true);
    const float cell = 2.0f * kGroundHalfSize / kGroundCells;
    for (int row = 0; row < side; ++row)
    {
        for (int column = 0; column < side; ++column)
        {
            KscVertex& vertex = surface->vertices[row * side + column];
            const float x = -kGroundHalfSize + column * cell;
            const float z = kGroundHalfSize - row * cell;
            vertex.position[0] = x;
            vertex.position[1] = DefaultGroundHeight(x, z);
            vertex.position[2] = z;
            GroundNormal(x, z, vertex.normal);
            vertex.textureSets[0][0] = x / kGroundTextureSize;
            vertex.textureSets[0][1] = -z / kGroundTextureSize;
        }
    }

    // Rows run from +z to −z and columns from −x to +x, so (top left, top right, bottom left)
    // is clockwise seen from above: the front face points up.
    surface->indexStorage = 1;
    surface->indexFlags = 0x08 | KscIndex16;
    for (int row = 0; row < kGroundCells; ++row)
    {
        for (int column = 0; column < kGroundCells; ++column)
        {
            const uint32_t topLeft = row * side + column;
            const uint32_t bottomLeft = topLeft + side;
            surface->indices.insert(surface->indices.end(), {topLeft, topLeft + 1, bottomLeft, topLeft + 1,
                                                             bottomLeft + 1, bottomLeft});
        }
    }
    return surface;
}

KscMesh GroundMesh()
{
    KscMesh mesh;
    mesh.name = "Ground";
    mesh.surfaces.push_back(GroundSurface());
    return mesh;
}

std::vector<KscMaterial> Materials()
{
    KscMaterial ground;
    ground.name = "Meadow";
    const float diffuse[4] = {0.85f, 0.9f, 0.8f, 1.0f};
    const float ambient[4] = {0.6f, 0.65f, 0.55f, 1.0f};
    std::memcpy(ground.diffuse, diffuse, sizeof diffuse);
    std::memcpy(ground.ambient, ambient, sizeof ambient);
    return {ground};
}

std::vector<KscTexture> Textures()
{
    KscTexture grass;
    grass.source = 1;
    grass.name = kGroundTextureName;
    return {grass};
}

// A matrix whose third row is `direction` (the entity's local z) with two rows across it.
void DirectionMatrix(const float direction[3], const float position[3], float matrix[16])
{
    KscSetIdentity(matrix);
    const float length = Length(direction[0], direction[1], direction[2]);
    const float z[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    // x = world up × z, y = z × x.
    float x[3] = {z[2], 0.0f, -z[0]};
    const float xLength = Length(x[0], x[1], x[2]);
    for (float& component : x)
        component /= xLength;
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int i = 0; i < 3; ++i)
    {
        matrix[i] = x[i];
        matrix[4 + i] = y[i];
        matrix[8 + i] = z[i];
        matrix[12 + i] = position[i];
    }
}

// The records are made in this file and hold no name a 16-bit length cannot say.
std::vector<uint8_t> Bytes(const std::optional<std::vector<uint8_t>>& encoded)
{
    return encoded.value();
}

std::vector<uint8_t> SunData()
{
    KscLightRecord sun;
    sun.type = KscLightDirectional;
    const float diffuse[4] = {1.0f, 0.94f, 0.84f, 1.0f};
    const float specular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const float ambient[4] = {0.42f, 0.45f, 0.5f, 1.0f};
    std::memcpy(sun.diffuse, diffuse, sizeof diffuse);
    std::memcpy(sun.specular, specular, sizeof specular);
    std::memcpy(sun.ambient, ambient, sizeof ambient);
    sun.range = 1000.0f;
    sun.falloff = 1.0f;
    sun.attenuation0 = 1.0f;
    return Bytes(sun.Encode());
}

std::vector<uint8_t> SkyBoxData()
{
    KscSkyBoxRecord sky;
    std::copy(std::begin(kSkyTextureNames), std::end(kSkyTextureNames), sky.faceTextures.begin());
    return Bytes(sky.Encode());
}

// Where each tree stands, which preset grows it and how it moves. The places were chosen with the
// viewer's start pose in mind (eye near (10.8, 0.5, 39.1) looking towards −z): a far row of tall
// trees, a middle row, and young trees and a shrub close to the eye; DefaultWorldTest projects them.
struct TreePlacement
{
    const char* preset;
    int32_t seed;
    float x, z;
    float swayAngle; // 0: the tree stands still
};

constexpr TreePlacement kTreePlacements[] = {
    {"poplar", 1234, 34.0f, -34.5f, 3.0f}, {"spruce", 7, 23.0f, -18.0f, 0.0f},
    {"grove", 42, -11.0f, -43.0f, 2.0f},   {"willow", 1234, -21.5f, -18.5f, 3.0f},
    {"gnarled", 7, -34.0f, 1.5f, 0.0f},    {"grove", 7, -61.5f, -29.0f, 2.0f},
    {"oak", 42, 10.5f, 1.0f, 1.5f},        {"clump", 93, -2.0f, 5.5f, 2.5f},
    {"oak", 1234, -17.0f, 10.5f, 1.5f},    {"sapling", 1234, 10.0f, 24.5f, 4.0f},
    {"sapling", 42, 2.5f, 24.0f, 4.0f},    {"shrub", 42, -0.5f, 30.5f, 2.5f},
};
// The two windmills: each turned about the vertical by the cosine and sine given (written out,
// so the file does not depend on the maths library) and scaled. The first faces the start view
// and its sails turn one way on screen; the second shows its back at a slant, so its sails turn
// the other way and the two are never at the same pose but when their sails stand square.
struct ModelPlacement
{
    float x, z;
    float cosine, sine;
    float scale;
};

constexpr ModelPlacement kWindmills[] = {
    {-3.0f, -72.5f, -0.945519f, -0.325568f, 2.0f}, // on the hilltop behind the grove, 199°
    {-36.5f, -24.0f, 0.981627f, -0.190809f, 1.4f}, // 349°
};

std::vector<uint8_t> MeshReferenceData(const char* fileName)
{
    KscMeshReferenceRecord reference;
    reference.kind = KscMeshFileKind;
    reference.fileName = fileName;
    return Bytes(reference.Encode());
}
} // namespace

float DefaultGroundHeight(float x, float z)
{
    float height = -2.0f;
    for (const Hill& hill : kHills)
    {
        const float dx = (x - hill.x) / hill.radius;
        const float dz = (z - hill.z) / hill.radius;
        const float spread = 1.0f + dx * dx + dz * dz;
        height += hill.height / (spread * spread);
    }
    return height;
}

namespace
{
DefaultWorldTree PlacedTree(const TreePlacement& placement)
{
    const TreePreset* preset = FindTreePreset(placement.preset);
    DefaultWorldTree tree;
    tree.preset = preset->name;
    tree.position[0] = placement.x;
    // A little below the ground, so that no slope shows a gap under the trunk.
    tree.position[1] = DefaultGroundHeight(placement.x, placement.z) - 0.3f;
    tree.position[2] = placement.z;
    tree.seed = placement.seed;
    tree.flags = placement.swayAngle != 0.0f ? KscTreeSways : 0;
    tree.params = preset->params;
    tree.windDirection = {1.0f, 0.0f, 0.3f};
    tree.swayAngle = placement.swayAngle;
    tree.baseSize = preset->baseSize;
    tree.growDirection = preset->growDirection;
    return tree;
}

// The one tree of a new world: a common tree of the meadow straight ahead of the start pose, far
// enough away to be seen whole.
constexpr TreePlacement kNewWorldTree = {"grove", 42, 1.0f, -12.0f, 2.0f};
} // namespace

namespace
{
// The leaves of the meadow's broadleaf kinds, each from the broadleaf defaults where it differs;
// the spruce and the gnarled old tree stay bare. Leaves are sized to each kind's twigs.
struct KindFoliage
{
    const char* preset;
    TreeFoliageParams foliage;
};
const KindFoliage kKindFoliage[] = {
    {"grove",
     {.leavesPerEnd = 26,
      .leavesPerSegment = 9,
      .startDepth = 0.35f,
      .leafSize = 2.4f,
      .tint = {0.30f, 0.50f, 0.16f}}},
    {"oak",
     {.leavesPerEnd = 30,
      .leavesPerSegment = 10,
      .startDepth = 0.3f,
      .leafSize = 2.6f,
      .tint = {0.26f, 0.44f, 0.14f}}},
    {"poplar",
     {.leavesPerEnd = 18,
      .leavesPerSegment = 8,
      .startDepth = 0.25f,
      .leafSize = 1.6f,
      .leafAngle = 35.0f,
      .tint = {0.36f, 0.56f, 0.18f}}},
    {"clump",
     {.leavesPerEnd = 22,
      .leavesPerSegment = 8,
      .startDepth = 0.35f,
      .leafSize = 1.9f,
      .tint = {0.32f, 0.52f, 0.17f}}},
    {"willow",
     {.leavesPerEnd = 16,
      .leavesPerSegment = 8,
      .startDepth = 0.4f,
      .leafSize = 1.8f,
      .leafAngle = 30.0f,
      .shape = LeafCrossedCards,
      .tint = {0.42f, 0.58f, 0.22f}}},
    {"sapling",
     {.leavesPerEnd = 16,
      .leavesPerSegment = 7,
      .startDepth = 0.2f,
      .leafSize = 0.9f,
      .tint = {0.38f, 0.60f, 0.20f}}},
    {"shrub",
     {.leavesPerEnd = 18,
      .leavesPerSegment = 7,
      .startDepth = 0.2f,
      .leafSize = 1.0f,
      .tint = {0.30f, 0.50f, 0.16f}}},
};
} // namespace

std::vector<DefaultWorldTree> DefaultWorldTrees()
{
    std::vector<DefaultWorldTree> trees;
    for (const TreePlacement& placement : kTreePlacements)
    {
        DefaultWorldTree& tree = trees.emplace_back(PlacedTree(placement));
        for (const KindFoliage& kind : kKindFoliage)
            if (std::string_view(kind.preset) == tree.preset)
            {
                tree.leafy = true;
                tree.foliage = kind.foliage;
            }
    }
    return trees;
}

namespace
{
KscFoliageRecord FoliageRecord(const DefaultWorldTree& tree)
{
    KscFoliageRecord record;
    SetFoliageParams(record, tree.foliage);
    record.texture = kLeafTextureName;
    return record;
}
} // namespace

std::vector<uint8_t> EncodeTreeEntityData(const DefaultWorldTree& tree, const char* barkTextureName)
{
    KscTreeRecord record;
    record.flags = tree.flags;
    record.barkTexture = barkTextureName;
    record.seed = tree.seed;
    SetGrowthParams(record, tree.params);
    SetVector(record.windDirection, tree.windDirection);
    SetVector(record.baseSize, tree.baseSize);
    SetVector(record.growDirection, tree.growDirection);
    record.swayAngle = tree.swayAngle;
    return Bytes(record.Encode());
}

void WriteMeadow(KscWriter& writer)
{
    const std::vector<KscMaterial> materials = Materials();
    const std::vector<KscTexture> textures = Textures();
    writer.WriteMaterials(materials);
    writer.WriteTextures(textures);
    writer.WriteMesh(GroundMesh());

    float matrix[16];
    const float sunDirection[3] = {-0.35f, -0.75f, -0.55f};
    const float sunPosition[3] = {0.0f, 200.0f, 0.0f};
    DirectionMatrix(sunDirection, sunPosition, matrix);
    writer.WriteEntity(KscLightClass, "Sun", matrix, SunData());

    KscSetIdentity(matrix);
    writer.WriteEntity(KscSkyBoxClass, "Sky", matrix, SkyBoxData(), KscEditorAuthor);
}

void WriteTreeEntities(KscWriter& writer, const std::vector<DefaultWorldTree>& trees)
{
    int number = 0;
    for (const DefaultWorldTree& tree : trees)
    {
        float matrix[16];
        KscSetIdentity(matrix);
        std::memcpy(matrix + 12, tree.position, sizeof tree.position);
        const std::string name = "Tree" + std::to_string(++number) + "_" + tree.preset;
        writer.WriteEntity(KscTreeClass, name, matrix, EncodeTreeEntityData(tree, kBarkTextureName),
                           KscEditorAuthor);
        if (tree.leafy)
            writer.WriteFoliage(FoliageRecord(tree), name + "_leaves");
    }
}

std::vector<uint8_t> BuildDefaultWorld()
{
    KscWriter writer;
    WriteMeadow(writer);

    int number = 0;
    for (const ModelPlacement& windmill : kWindmills)
    {
        // RotationY × scale, then the translation: the model's −z front ends up along
        // (−sine, 0, −cosine).
        const float m[16] = {windmill.cosine * windmill.scale,
                             0,
                             -windmill.sine * windmill.scale,
                             0,
                             0,
                             windmill.scale,
                             0,
                             0,
                             windmill.sine * windmill.scale,
                             0,
                             windmill.cosine * windmill.scale,
                             0,
                             windmill.x,
                             DefaultGroundHeight(windmill.x, windmill.z),
                             windmill.z,
                             1};
        const std::string name = "Windmill" + std::to_string(++number);
        writer.WriteEntity(KscMeshReferenceClass, name, m, MeshReferenceData(kWindmillFileName),
                           KscEditorAuthor);
    }

    WriteTreeEntities(writer, DefaultWorldTrees());
    return writer.Finish();
}

std::vector<uint8_t> BuildNewTreeWorld()
{
    KscWriter writer;
    WriteMeadow(writer);
    WriteTreeEntities(writer, {PlacedTree(kNewWorldTree)});
    return writer.Finish();
}
