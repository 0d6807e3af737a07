// Foliage: leaves placed on the grown skeleton from a random stream of their own, staged per branch
// in the branch's space as cards and skinned to the branch's frames. The number and order of the
// draws is part of every tree's leaves; the bark's stream is never drawn from here.
//
// A leaf mesh is made in the form it is drawn in. Its cards share no vertex, so welding finds
// nothing; each card's vertices come in the order its two faces first use them, which is the
// vertex-cache order; and every vertex has one bone, so the bone combinations follow from the
// leaves' bones in order. Building the blended mesh here gives the bytes the general preparation
// gives, without its searches.

#include "mesh/MeshBuilder.h"
#include "model/FrameAllocator.h"
#include "tree/TreeModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr float kTwoPi = 6.2831855f;
// Draws per leaf, whatever its kind, so that one leaf more or less shifts no other leaf's numbers
// but those after it.
constexpr int kDrawsPerLeaf = 6;

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

// The next node of a branch's chain: the first child that is not a split branch; null at the end.
const SkeletonNode* NextOnChain(const SkeletonNode* node)
{
    for (const SkeletonNode* child = node->firstChild; child; child = child->nextSibling)
        if (child->type != BranchStart)
            return child;
    return nullptr;
}

// D3DXVec3Length, D3DXVec3Normalize, D3DXVec3Cross, D3DXVec3TransformCoord and
// D3DXVec3TransformNormal with the same operations in the same order, so the same bits, but where
// the compiler sees them: placing and staging a leaf takes a few dozen of them.
float Length(const D3DXVECTOR3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    const float length = Length(v);
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// With `affine` (the matrix's last column is 0, 0, 0, 1) w is exactly 1 for a finite point and the
// division changes nothing; a point that is not finite stays so either way.
D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m, bool affine)
{
    const float x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    const float y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    const float z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
    if (affine)
        return {x, y, z};
    const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    if (w == 0.0f)
        return {x, y, z};
    return {x / w, y / w, z / w};
}

D3DXVECTOR3 TransformNormal(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33};
}

bool IsFinite(const PlacedLeaf& leaf)
{
    return IsFiniteVector(leaf.base) && IsFiniteVector(leaf.axis) && IsFiniteVector(leaf.width) &&
           IsFiniteVector(leaf.normal) && std::isfinite(leaf.size);
}

DWORD ColorByte(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return DWORD(clamped * 255.0f + 0.5f);
}

// The card across `width`: its plane normal turned upward, then leaned out along the leaf and
// away from the branch, so that the side a viewer outside the crown sees is the lit one whichever
// face of the card that is.
D3DXVECTOR3 LitNormal(const D3DXVECTOR3& axis, const D3DXVECTOR3& width, const D3DXVECTOR3& radial)
{
    D3DXVECTOR3 plane = Unit(Cross(axis, width));
    if (plane.y < 0.0f)
        plane = -plane;
    return Unit(plane + (axis + radial) * 0.5f);
}

struct LeafDraws
{
    float along, roll, angle, size, tint, cell;
};

LeafDraws DrawLeaf(TreeRandom& random)
{
    float draws[kDrawsPerLeaf];
    for (float& draw : draws)
        draw = static_cast<float>(random.DrawFraction());
    return {draws[0], draws[1], draws[2], draws[3], draws[4], draws[5]};
}

// The segment from a node's parent to the node, as every leaf on it or around its end reads it.
struct LeafSegment
{
    const SkeletonNode* branch;
    const SkeletonNode* node;
    D3DXVECTOR3 direction, side, across;

    LeafSegment(const SkeletonNode* start, const SkeletonNode* segmentEnd)
        : branch(start), node(segmentEnd), direction(Unit(segmentEnd->parent->direction)),
          side(Unit(segmentEnd->parent->side)), across(Cross(direction, side))
    {
    }
};

// The leaves of one segment and of its node's end, appended to `leaves`: `segmentLeaves` along it
// and `endLeaves` around the end, each from its six draws in turn. Each step runs over all of them
// before the next, so that the square roots and divisions of one leaf overlap those of the others
// instead of waiting on each other; every leaf comes out as if placed alone.
void PlaceSegmentLeaves(const LeafSegment& segment, int segmentLeaves, int endLeaves, TreeRandom& random,
                        const TreeFoliageParams& foliage, std::vector<PlacedLeaf>& leaves)
{
    const SkeletonNode* node = segment.node;
    const SkeletonNode* parent = node->parent;
    const D3DXVECTOR3& direction = segment.direction;
    const D3DXVECTOR3& side = segment.side;
    const D3DXVECTOR3& across = segment.across;
    const std::size_t first = leaves.size();
    const int count = segmentLeaves + endLeaves;
    leaves.resize(first + static_cast<std::size_t>(count));
    PlacedLeaf* const placed = leaves.data() + first;
    // Until the lit normal is made, `normal` holds the leaf's radial direction.
    for (int i = 0; i < count; ++i)
    {
        const LeafDraws draws = DrawLeaf(random);
        const bool atEnd = i >= segmentLeaves;
        const int index = atEnd ? i - segmentLeaves : i;
        const int among = atEnd ? endLeaves : segmentLeaves;
        PlacedLeaf& leaf = placed[i];
        leaf.branch = segment.branch;
        leaf.node = node;
        leaf.frame = parent->frame;
        leaf.atEnd = atEnd;
        leaf.size = foliage.leafSize * (1.0f + foliage.sizeVariance * (2.0f * draws.size - 1.0f));
        // Segment leaves are spread evenly along it, one to each share; end leaves evenly around the end.
        const float t = atEnd ? 1.0f : (static_cast<float>(index) + draws.along) / static_cast<float>(among);
        const float roll = atEnd
                               ? (static_cast<float>(index) + draws.roll) / static_cast<float>(among) * kTwoPi
                               : draws.roll * kTwoPi;
        // End leaves point further forward, so that the twig ends in a tuft.
        const float angle = foliage.leafAngle *
                            (atEnd ? 0.3f + 0.6f * draws.angle : 0.7f + 0.6f * draws.angle) *
                            kDegreesToRadians;
        const D3DXVECTOR3 radial = side * std::cos(roll) + across * std::sin(roll);
        leaf.normal = radial;
        leaf.axis = direction * std::cos(angle) + radial * std::sin(angle);
        const float radius = parent->radiusX + (node->radiusX - parent->radiusX) * t;
        leaf.base = parent->position + (node->position - parent->position) * t + radial * (radius * 0.9f);
        if (atEnd)
            leaf.base -= direction * (leaf.size * 0.15f * draws.along);

        const float cellDraw = draws.cell * static_cast<float>(kLeafAtlasColumns * kLeafAtlasRows);
        const int cell = static_cast<int>(cellDraw);
        leaf.cell = static_cast<BYTE>(cell < kLeafAtlasColumns * kLeafAtlasRows ? cell : 0);
        const float brightness = 1.0f + foliage.tintVariance * (2.0f * draws.tint - 1.0f);
        // What is left of the cell's draw turns some leaves a little warmer, some a little cooler.
        const float warmth = foliage.tintVariance * (cellDraw - static_cast<float>(cell) - 0.5f) * 0.5f;
        leaf.color = D3DCOLOR_ARGB(0xFF, ColorByte(foliage.tint.x * brightness + warmth),
                                   ColorByte(foliage.tint.y * brightness),
                                   ColorByte(foliage.tint.z * brightness - warmth * 0.5f));
    }
    for (int i = 0; i < count; ++i)
        placed[i].axis = Unit(placed[i].axis);
    // Across the leaf and level where it can be, as a leaf turns its blade to the light.
    for (int i = 0; i < count; ++i)
    {
        PlacedLeaf& leaf = placed[i];
        D3DXVECTOR3 width = Cross(D3DXVECTOR3(0, 1, 0), leaf.axis);
        if (Length(width) < 1e-3f)
            width = Cross(leaf.normal, leaf.axis);
        leaf.width = Unit(width);
    }
    for (int i = 0; i < count; ++i)
        placed[i].normal = LitNormal(placed[i].axis, placed[i].width, placed[i].normal);
}

bool CarriesSegmentLeaves(const SkeletonNode* node, float startLevel)
{
    return static_cast<float>(node->parentDepth) >= startLevel;
}

struct FrameNameBuffer
{
    char text[24];
};

FrameNameBuffer NameOf(const char* prefix, int id)
{
    FrameNameBuffer name;
    std::snprintf(name.text, sizeof name.text, "%s%d", prefix, id);
    return name;
}
} // namespace

void GetLeafCard(const PlacedLeaf& leaf, int card, D3DXVECTOR3 corners[4], D3DXVECTOR3* normal)
{
    // The second card stands across the first, through the leaf's axis.
    const D3DXVECTOR3 width = card == 0 ? leaf.width : Unit(Cross(leaf.axis, leaf.width));
    *normal = card == 0 ? leaf.normal : LitNormal(leaf.axis, width, leaf.normal);
    const D3DXVECTOR3 half = width * (leaf.size * 0.5f);
    const D3DXVECTOR3 tip = leaf.axis * leaf.size;
    corners[0] = leaf.base - half;
    corners[1] = leaf.base - half + tip;
    corners[2] = leaf.base + half + tip;
    corners[3] = leaf.base + half;
}

std::string TreeFoliageParams::Problem() const
{
    if (leavesPerEnd > kMaxLeavesPerNode || leavesPerSegment > kMaxLeavesPerNode)
        return "more than " + std::to_string(kMaxLeavesPerNode) + " leaves per end or segment";
    if (shape != LeafCard && shape != LeafCrossedCards)
        return "shape " + std::to_string(shape) + " is neither one card (0) nor crossed cards (1)";
    const std::pair<const char*, bool> ranges[] = {
        {"startDepth is outside 0 to 1", InRange(startDepth, 0.0f, 1.0f)},
        {"leafSize is not above 0", leafSize > 0.0f && std::isfinite(leafSize)},
        {"sizeVariance is outside 0 to 1", InRange(sizeVariance, 0.0f, 1.0f)},
        {"leafAngle is outside 0 to 180", InRange(leafAngle, 0.0f, 180.0f)},
        {"tint is outside 0 to 1",
         InRange(tint.x, 0.0f, 1.0f) && InRange(tint.y, 0.0f, 1.0f) && InRange(tint.z, 0.0f, 1.0f)},
        {"tintVariance is outside 0 to 1", InRange(tintVariance, 0.0f, 1.0f)},
    };
    // A number that is not finite is outside every range.
    for (const auto& [problem, inRange] : ranges)
        if (!inRange)
            return problem;
    return "";
}

HRESULT TreeModel::PlaceFoliage(std::vector<PlacedLeaf>& leaves)
{
    leaves.clear();
    if (!hasFoliage || !foliage.IsUsable() || !params.IsUsable())
        return D3DERR_INVALIDCALL;
    const float startLevel = foliage.startDepth * static_cast<float>(params.maxDepth);
    auto leavesOf = [&](const SkeletonNode* node)
    {
        std::size_t count = CarriesSegmentLeaves(node, startLevel) ? foliage.leavesPerSegment : 0;
        return count + (node->type == Tip ? foliage.leavesPerEnd : 0);
    };
    // Counted first, so that a tree past the budget takes no memory for its leaves.
    std::size_t total = 0;
    VisitSkeleton(rootNode,
                  [&](SkeletonNode* start)
                  {
                      if (start->type != BranchStart)
                          return;
                      for (const SkeletonNode* node = NextOnChain(start); node; node = NextOnChain(node))
                          total += leavesOf(node);
                  });
    if (total > kMaxTreeLeaves)
        return TREE_E_OVERBUDGET;
    try
    {
        leaves.reserve(total);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }

    TreeRandom leafRandom;
    leafRandom.Seed(seed + static_cast<DWORD>(foliage.seedOffset));
    HRESULT result = S_OK;
    VisitSkeleton(rootNode,
                  [&](SkeletonNode* start)
                  {
                      if (start->type != BranchStart || FAILED(result))
                          return;
                      for (const SkeletonNode* node = NextOnChain(start); node; node = NextOnChain(node))
                      {
                          const int segmentLeaves =
                              CarriesSegmentLeaves(node, startLevel) ? foliage.leavesPerSegment : 0;
                          const int endLeaves = node->type == Tip ? foliage.leavesPerEnd : 0;
                          if (segmentLeaves + endLeaves == 0)
                              continue;
                          const std::size_t placed = leaves.size();
                          PlaceSegmentLeaves(LeafSegment(start, node), segmentLeaves, endLeaves, leafRandom,
                                             foliage, leaves);
                          for (std::size_t i = placed; i < leaves.size(); ++i)
                              if (!IsFinite(leaves[i]))
                                  result = TREE_E_NOTFINITE;
                      }
                  });
    if (FAILED(result))
        leaves.clear();
    return result;
}

HRESULT TreeModel::BuildFoliage(FrameAllocator* allocator)
{
    foliageAttribute = kNoFoliageAttribute;
    leafCount = 0;
    if (!hasFoliage || !rootNode)
        return S_OK;
    std::vector<PlacedLeaf> leaves;
    HRESULT result = PlaceFoliage(leaves);
    if (FAILED(result))
        return result;
    for (std::size_t first = 0; first < leaves.size();)
    {
        std::size_t end = first + 1;
        while (end < leaves.size() && leaves[end].branch == leaves[first].branch)
            ++end;
        try
        {
            result = FinishBranchLeaves(leaves[first].branch, &leaves[first], end - first, allocator);
        }
        catch (const std::bad_alloc&)
        {
            result = E_OUTOFMEMORY;
        }
        if (FAILED(result))
            return result;
        first = end;
    }
    leafCount = leaves.size();
    return S_OK;
}

namespace
{
// The leaf vertex blended with one bone index into the palette (D3DFVF_XYZB1 with
// D3DFVF_LASTBETA_UBYTE4): what the indexed blending of a mesh whose vertices each have one bone
// makes of a LeafVertex, the index repeated in all four bytes.
struct BlendedLeafVertex
{
    D3DXVECTOR3 position;
    BYTE paletteSlots[4];
    D3DXVECTOR3 normal;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(BlendedLeafVertex) == 40);
constexpr DWORD kBlendedLeafFormat =
    D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Holds a mesh buffer locked for writing and unlocks it when it goes.
template <class Data> class WriteLock
{
public:
    using Unlock = HRESULT (ID3DXBaseMesh::*)();
    WriteLock(ID3DXBaseMesh* lockedMesh, HRESULT locked, Data* lockedData, Unlock unlocker)
        : mesh(lockedMesh), data(SUCCEEDED(locked) ? lockedData : nullptr), unlock(unlocker)
    {
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock()
    {
        if (data)
            (mesh->*unlock)();
    }
    Data* Get() const { return data; }

private:
    ID3DXBaseMesh* mesh;
    Data* data;
    Unlock unlock;
};

template <class Data> WriteLock<Data> LockVertices(ID3DXMesh* mesh)
{
    void* data = nullptr;
    const HRESULT locked = mesh->LockVertexBuffer(0, &data);
    return {mesh, locked, static_cast<Data*>(data), &ID3DXBaseMesh::UnlockVertexBuffer};
}

WriteLock<std::uint16_t> LockIndices(ID3DXMesh* mesh)
{
    void* data = nullptr;
    const HRESULT locked = mesh->LockIndexBuffer(0, &data);
    return {mesh, locked, static_cast<std::uint16_t*>(data), &ID3DXBaseMesh::UnlockIndexBuffer};
}

// The cards of one leaf into `out` (4 vertices a card) in the branch's space.
bool StageLeafCards(const PlacedLeaf& leaf, std::size_t cards, const D3DXMATRIX& branchInverse,
                    LeafVertex* out)
{
    const int column = leaf.cell % kLeafAtlasColumns, row = leaf.cell / kLeafAtlasColumns;
    const float u0 = static_cast<float>(column) / kLeafAtlasColumns;
    const float v0 = static_cast<float>(row) / kLeafAtlasRows;
    const float u1 = u0 + 1.0f / kLeafAtlasColumns, v1 = v0 + 1.0f / kLeafAtlasRows;
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v1, v0, v0, v1};
    const bool affine = branchInverse._14 == 0.0f && branchInverse._24 == 0.0f && branchInverse._34 == 0.0f &&
                        branchInverse._44 == 1.0f;
    for (std::size_t card = 0; card < cards; ++card)
    {
        D3DXVECTOR3 corners[4], normal;
        GetLeafCard(leaf, static_cast<int>(card), corners, &normal);
        const D3DXVECTOR3 localNormal = Unit(TransformNormal(normal, branchInverse));
        for (int k = 0; k < 4; ++k)
        {
            LeafVertex& vertex = out[card * 4 + k];
            vertex.position = TransformCoord(corners[k], branchInverse, affine);
            vertex.normal = localNormal;
            vertex.color = leaf.color;
            vertex.u = us[k];
            vertex.v = vs[k];
            if (!IsFiniteVector(vertex.position) || !IsFiniteVector(vertex.normal))
                return false;
        }
    }
    return true;
}

// The leaves' bones grouped, in leaf order, into runs of at most `palette` bones, as the indexed
// blending groups faces: a run ends where a leaf's bone would be one more than the palette holds.
struct LeafCombinations
{
    std::vector<std::vector<DWORD>> bones; // per run, its bones in the order its leaves first use them
    std::vector<std::size_t> firstLeaf;    // per run
    std::vector<BYTE> slot;                // per leaf, its bone's place in its run's palette
};

LeafCombinations GroupLeafBones(const std::vector<DWORD>& leafBones, std::size_t boneCount, DWORD palette)
{
    LeafCombinations runs;
    runs.slot.resize(leafBones.size());
    std::vector<std::size_t> inRun(boneCount, 0); // per bone, the number of the run it was last put in + 1
    std::vector<BYTE> slotOf(boneCount, 0);
    for (std::size_t leaf = 0; leaf < leafBones.size(); ++leaf)
    {
        const DWORD bone = leafBones[leaf];
        const bool fits =
            !runs.bones.empty() && (inRun[bone] == runs.bones.size() || runs.bones.back().size() < palette);
        if (!fits)
        {
            runs.bones.emplace_back();
            runs.firstLeaf.push_back(leaf);
        }
        if (inRun[bone] != runs.bones.size())
        {
            inRun[bone] = runs.bones.size();
            slotOf[bone] = static_cast<BYTE>(runs.bones.back().size());
            runs.bones.back().push_back(bone);
        }
        runs.slot[leaf] = slotOf[bone];
    }
    return runs;
}
} // namespace

HRESULT TreeModel::FinishBranchLeaves(const SkeletonNode* branchStart, const PlacedLeaf* first,
                                      std::size_t count, FrameAllocator* allocator)
{
    ModelFrame* const branchFrame = branchStart->frame;
    if (!branchFrame || count == 0)
        return S_OK;
    const bool crossed = foliage.shape == LeafCrossedCards;
    const std::size_t cards = crossed ? 2 : 1;
    if (count * cards * 4 > kMaxBranchLeafVertices)
        return TREE_E_OVERBUDGET;

    // The branch's bones as its bark has them: bone 0 the start's frame, then each frame along its
    // chain, with offsets that take branch space into each frame's space.
    struct Bone
    {
        ModelFrame* frame;
        int id;
        D3DXMATRIX offset;
    };
    std::vector<Bone> bones;
    std::vector<DWORD> leafBones(count, 0);
    D3DXMATRIX branchInverse;
    if (!GetBranchInverse(branchStart, &branchInverse))
        return D3DERR_INVALIDCALL;
    D3DXMATRIX accumulated;
    D3DXMatrixIdentity(&accumulated);
    bones.push_back({branchFrame, branchStart->id, accumulated});
    for (const SkeletonNode* node = NextOnChain(branchStart); node; node = NextOnChain(node))
    {
        if (!node->hasFrame)
            continue;
        D3DXMatrixMultiply(&accumulated, &node->frame->TransformationMatrix, &accumulated);
        D3DXMATRIX offset;
        if (!D3DXMatrixInverse(&offset, nullptr, &accumulated))
            return D3DERR_INVALIDCALL;
        bones.push_back({node->frame, node->id, offset});
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        std::size_t bone = 0;
        while (bone < bones.size() && bones[bone].frame != first[i].frame)
            ++bone;
        leafBones[i] = bone == bones.size() ? 0 : static_cast<DWORD>(bone);
    }

    // The unblended mesh, as exports, picking and bounds read it: each card's four corners and
    // its two faces, all of material 0.
    const DWORD vertexCount = static_cast<DWORD>(count * cards * 4);
    const DWORD faceCount = static_cast<DWORD>(count * cards * 2);
    RefPtr<ID3DXMesh> mesh;
    HRESULT result = D3DXCreateMeshFVF(faceCount, vertexCount, D3DXMESH_MANAGED, kLeafVertexFormat,
                                       device.Get(), mesh.Receive());
    if (FAILED(result))
        return result;
    {
        const WriteLock<LeafVertex> vertices = LockVertices<LeafVertex>(mesh.Get());
        const WriteLock<std::uint16_t> indices = LockIndices(mesh.Get());
        if (!vertices.Get() || !indices.Get())
            return D3DERR_INVALIDCALL;
        for (std::size_t i = 0; i < count; ++i)
            if (!StageLeafCards(first[i], cards, branchInverse, vertices.Get() + i * cards * 4))
                return TREE_E_NOTFINITE;
        std::uint16_t* index = indices.Get();
        for (DWORD quad = 0; quad < vertexCount; quad += 4)
        {
            const std::uint16_t corners[6] = {std::uint16_t(quad),     std::uint16_t(quad + 1),
                                              std::uint16_t(quad + 2), std::uint16_t(quad),
                                              std::uint16_t(quad + 2), std::uint16_t(quad + 3)};
            index = std::copy(std::begin(corners), std::end(corners), index);
        }
    }

    // The skin: every vertex of a leaf moved by its leaf's bone alone.
    RefPtr<ID3DXSkinInfo> skin;
    if (FAILED(result = D3DXCreateSkinInfoFVF(vertexCount, kLeafVertexFormat,
                                              static_cast<DWORD>(bones.size()), skin.Receive())))
        return result;
    std::vector<DWORD> influenced;
    influenced.reserve(vertexCount);
    const std::vector<float> weights(vertexCount, 1.0f);
    for (std::size_t b = 0; b < bones.size(); ++b)
    {
        influenced.clear();
        for (std::size_t i = 0; i < count; ++i)
            if (leafBones[i] == b)
                for (DWORD k = 0; k < cards * 4; ++k)
                    influenced.push_back(static_cast<DWORD>(i * cards * 4 + k));
        if (FAILED(result = skin->SetBoneName(static_cast<DWORD>(b), NameOf("Branch_", bones[b].id).text)) ||
            FAILED(result = skin->SetBoneOffsetMatrix(static_cast<DWORD>(b), &bones[b].offset)) ||
            FAILED(result =
                       skin->SetBoneInfluence(static_cast<DWORD>(b), static_cast<DWORD>(influenced.size()),
                                              influenced.data(), weights.data())))
            return result;
    }

    D3DXMATERIAL material{leafMaterial, leafTextureName.empty() ? nullptr : leafTextureName.data()};
    D3DXMESHCONTAINER* container = nullptr;
    const FrameNameBuffer name = NameOf("Leaves_", branchStart->id);
    // One bone on every face: the palette the allocator would blend with, if it blends with
    // indices in hardware; otherwise it prepares the mesh its own way.
    const DWORD palette = meshOptions == D3DXMESH_MANAGED
                              ? allocator->HardwarePaletteSize(static_cast<DWORD>(bones.size()), 1)
                              : 0;
    if (palette == 0)
    {
        // No adjacency, as with the bark: the mesh has normals and the blending reads none.
        D3DXMESHDATA meshData{};
        meshData.Type = D3DXMESHTYPE_MESH;
        meshData.pMesh = mesh.Get();
        result = allocator->CreateMeshContainer(name.text, &meshData, &material, nullptr, 1, nullptr,
                                                skin.Get(), &container);
    }
    else
        result = CreateBlendedLeaves(name.text, mesh.Get(), skin.Get(), leafBones, bones.size(), palette,
                                     cards, &material, allocator, &container);
    if (FAILED(result))
        return result;
    // After the bark, so that the bark of a branch still draws first.
    D3DXMESHCONTAINER** tail = &branchFrame->pMeshContainer;
    while (*tail)
        tail = &(*tail)->pNextMeshContainer;
    *tail = container;
    const auto* made = static_cast<const ModelMeshContainer*>(container);
    if (const D3DXBONECOMBINATION* combinations = made->BoneCombinations();
        combinations && made->boneCombinationCount > 0)
        foliageAttribute = combinations[0].AttribId;
    return S_OK;
}

HRESULT TreeModel::CreateBlendedLeaves(const char* name, ID3DXMesh* mesh, ID3DXSkinInfo* skin,
                                       const std::vector<DWORD>& leafBones, std::size_t boneCount,
                                       DWORD palette, std::size_t cards, const D3DXMATERIAL* material,
                                       FrameAllocator* allocator, D3DXMESHCONTAINER** container)
{
    const LeafCombinations runs = GroupLeafBones(leafBones, boneCount, palette);
    const std::size_t leaves = leafBones.size();
    const DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    RefPtr<ID3DXMesh> blended;
    HRESULT result = D3DXCreateMeshFVF(faceCount, vertexCount, D3DXMESH_MANAGED, kBlendedLeafFormat,
                                       device.Get(), blended.Receive());
    if (FAILED(result))
        return result;

    // The combinations and, after them, every combination's palette of bone ids.
    const std::size_t count = runs.bones.size();
    const std::size_t header = count * sizeof(D3DXBONECOMBINATION);
    RefPtr<ID3DXBuffer> combinations;
    if (FAILED(result = D3DXCreateBuffer(static_cast<DWORD>(header + count * palette * sizeof(DWORD)),
                                         combinations.Receive())))
        return result;
    auto* records = static_cast<D3DXBONECOMBINATION*>(combinations->GetBufferPointer());
    auto* slots = reinterpret_cast<DWORD*>(static_cast<BYTE*>(combinations->GetBufferPointer()) + header);
    std::vector<D3DXATTRIBUTERANGE> table(count);
    const DWORD perLeafFaces = static_cast<DWORD>(cards * 2), perLeafVertices = static_cast<DWORD>(cards * 4);
    for (std::size_t c = 0; c < count; ++c)
    {
        const std::size_t end = c + 1 < count ? runs.firstLeaf[c + 1] : leaves;
        const DWORD firstLeaf = static_cast<DWORD>(runs.firstLeaf[c]),
                    runLeaves = static_cast<DWORD>(end) - firstLeaf;
        table[c] = {static_cast<DWORD>(c), firstLeaf * perLeafFaces, runLeaves * perLeafFaces,
                    firstLeaf * perLeafVertices, runLeaves * perLeafVertices};
        DWORD* boneIds = slots + c * palette;
        std::fill_n(boneIds, palette, kUnusedBone);
        std::copy(runs.bones[c].begin(), runs.bones[c].end(), boneIds);
        // Attribute id 0, the leaves' one material: the allocator resolves it.
        records[c] = {
            0, table[c].FaceStart, table[c].FaceCount, table[c].VertexStart, table[c].VertexCount, boneIds};
    }

    {
        void* data = nullptr;
        if (FAILED(result = mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
            return result;
        const auto* from = static_cast<const LeafVertex*>(data);
        const WriteLock<BlendedLeafVertex> to = LockVertices<BlendedLeafVertex>(blended.Get());
        if (to.Get())
            for (std::size_t leaf = 0; leaf < leaves; ++leaf)
                for (DWORD k = 0; k < perLeafVertices; ++k)
                {
                    const LeafVertex& in = from[leaf * perLeafVertices + k];
                    BlendedLeafVertex& out = to.Get()[leaf * perLeafVertices + k];
                    const BYTE slot = runs.slot[leaf];
                    out = {in.position, {slot, slot, slot, slot}, in.normal, in.color, in.u, in.v};
                }
        mesh->UnlockVertexBuffer();
        if (!to.Get())
            return D3DERR_INVALIDCALL;
    }
    {
        void* data = nullptr;
        if (FAILED(result = mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
            return result;
        const WriteLock<std::uint16_t> to = LockIndices(blended.Get());
        if (to.Get())
            std::memcpy(to.Get(), data, std::size_t{faceCount} * 3 * sizeof(std::uint16_t));
        mesh->UnlockIndexBuffer();
        if (!to.Get())
            return D3DERR_INVALIDCALL;
    }
    DWORD* ids = nullptr;
    if (FAILED(result = blended->LockAttributeBuffer(0, &ids)))
        return result;
    for (std::size_t c = 0; c < count; ++c)
        std::fill_n(ids + table[c].FaceStart, table[c].FaceCount, static_cast<DWORD>(c));
    if (FAILED(result = blended->UnlockAttributeBuffer()) ||
        FAILED(result = blended->SetAttributeTable(table.data(), static_cast<DWORD>(count))))
        return result;

    const FrameAllocator::BlendedMesh parts{
        mesh, skin, blended.Get(), 1, static_cast<DWORD>(count), combinations.Get()};
    return allocator->CreateBlendedMeshContainer(name, parts, material, 1, container);
}
