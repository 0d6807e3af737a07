// Foliage: leaves placed on the grown skeleton from a random stream of their own, staged per branch
// in the branch's space as cards and skinned to the branch's frames. The number and order of the
// draws is part of every tree's leaves; the bark's stream is never drawn from here.

#include "mesh/MeshBuilder.h"
#include "model/FrameAllocator.h"
#include "tree/TreeModel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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

D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    return *D3DXVec3Normalize(&out, &v);
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    return *D3DXVec3Cross(&out, &a, &b);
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

// One leaf on the segment from `node`'s parent to `node`, or around `node`'s end.
PlacedLeaf PlaceLeaf(const SkeletonNode* branch, const SkeletonNode* node, bool atEnd, int index, int count,
                     const LeafDraws& draws, const TreeFoliageParams& foliage)
{
    const SkeletonNode* parent = node->parent;
    const D3DXVECTOR3 direction = Unit(parent->direction);
    const D3DXVECTOR3 side = Unit(parent->side);
    const D3DXVECTOR3 across = Cross(direction, side);

    PlacedLeaf leaf{};
    leaf.branch = branch;
    leaf.node = node;
    leaf.frame = parent->frame;
    leaf.atEnd = atEnd;
    leaf.size = foliage.leafSize * (1.0f + foliage.sizeVariance * (2.0f * draws.size - 1.0f));
    // Segment leaves are spread evenly along it, one to each share; end leaves evenly around the end.
    const float t = atEnd ? 1.0f : (static_cast<float>(index) + draws.along) / static_cast<float>(count);
    const float roll = atEnd ? (static_cast<float>(index) + draws.roll) / static_cast<float>(count) * kTwoPi
                             : draws.roll * kTwoPi;
    // End leaves point further forward, so that the twig ends in a tuft.
    const float angle = foliage.leafAngle * (atEnd ? 0.3f + 0.6f * draws.angle : 0.7f + 0.6f * draws.angle) *
                        kDegreesToRadians;
    const D3DXVECTOR3 radial = side * std::cos(roll) + across * std::sin(roll);
    leaf.axis = Unit(direction * std::cos(angle) + radial * std::sin(angle));
    const float radius = parent->radiusX + (node->radiusX - parent->radiusX) * t;
    leaf.base = parent->position + (node->position - parent->position) * t + radial * (radius * 0.9f);
    if (atEnd)
        leaf.base -= direction * (leaf.size * 0.15f * draws.along);
    // Across the leaf and level where it can be, as a leaf turns its blade to the light.
    D3DXVECTOR3 width = Cross(D3DXVECTOR3(0, 1, 0), leaf.axis);
    if (D3DXVec3Length(&width) < 1e-3f)
        width = Cross(radial, leaf.axis);
    leaf.width = Unit(width);
    leaf.normal = LitNormal(leaf.axis, leaf.width, radial);

    const float cellDraw = draws.cell * static_cast<float>(kLeafAtlasColumns * kLeafAtlasRows);
    const int cell = static_cast<int>(cellDraw);
    leaf.cell = static_cast<BYTE>(cell < kLeafAtlasColumns * kLeafAtlasRows ? cell : 0);
    const float brightness = 1.0f + foliage.tintVariance * (2.0f * draws.tint - 1.0f);
    // What is left of the cell's draw turns some leaves a little warmer, some a little cooler.
    const float warmth = foliage.tintVariance * (cellDraw - static_cast<float>(cell) - 0.5f) * 0.5f;
    leaf.color = D3DCOLOR_ARGB(0xFF, ColorByte(foliage.tint.x * brightness + warmth),
                               ColorByte(foliage.tint.y * brightness),
                               ColorByte(foliage.tint.z * brightness - warmth * 0.5f));
    return leaf;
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
                          for (int i = 0; i < segmentLeaves + endLeaves; ++i)
                          {
                              const bool atEnd = i >= segmentLeaves;
                              const LeafDraws draws = DrawLeaf(leafRandom);
                              leaves.push_back(PlaceLeaf(start, node, atEnd, atEnd ? i - segmentLeaves : i,
                                                         atEnd ? endLeaves : segmentLeaves, draws, foliage));
                              if (!IsFinite(leaves.back()))
                                  result = TREE_E_NOTFINITE;
                          }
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
        if (FAILED(result = FinishBranchLeaves(leaves[first].branch, &leaves[first], end - first, allocator)))
            return result;
        first = end;
    }
    leafCount = leaves.size();
    return S_OK;
}

HRESULT TreeModel::FinishBranchLeaves(const SkeletonNode* branchStart, const PlacedLeaf* first,
                                      std::size_t count, FrameAllocator* allocator)
{
    ModelFrame* const branchFrame = branchStart->frame;
    if (!branchFrame || count == 0)
        return S_OK;
    const bool crossed = foliage.shape == LeafCrossedCards;
    const std::size_t cards = crossed ? 2 : 1;
    if (count * cards * 4 > 0xFFFF) // a 16-bit mesh holds at most 65 535 vertices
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
    std::vector<std::vector<DWORD>> influences;
    D3DXMATRIX branchInverse;
    if (!GetBranchInverse(branchStart, &branchInverse))
        return D3DERR_INVALIDCALL;
    try
    {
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
        influences.resize(bones.size());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }

    auto builder = std::unique_ptr<MeshBuilder>(new (std::nothrow) MeshBuilder());
    if (!builder)
        return E_OUTOFMEMORY;
    builder->SetVertexFormat(kLeafVertexFormat, sizeof(std::uint16_t));
    const DWORD vertexCount = static_cast<DWORD>(count * cards * 4);
    if (builder->AddVertices(vertexCount, nullptr) < 0 ||
        builder->AddFaces(static_cast<DWORD>(count * cards * 2), nullptr, 0) < 0)
        return E_OUTOFMEMORY;
    auto* vertex = reinterpret_cast<LeafVertex*>(builder->GetVertexArray());
    auto* index = reinterpret_cast<std::uint16_t*>(builder->GetIndexArray());
    DWORD next = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const PlacedLeaf& leaf = first[i];
        std::size_t bone = 0;
        while (bone < bones.size() && bones[bone].frame != leaf.frame)
            ++bone;
        if (bone == bones.size())
            bone = 0;
        const int column = leaf.cell % kLeafAtlasColumns, row = leaf.cell / kLeafAtlasColumns;
        const float u0 = static_cast<float>(column) / kLeafAtlasColumns;
        const float v0 = static_cast<float>(row) / kLeafAtlasRows;
        const float u1 = u0 + 1.0f / kLeafAtlasColumns, v1 = v0 + 1.0f / kLeafAtlasRows;
        for (std::size_t card = 0; card < cards; ++card)
        {
            D3DXVECTOR3 corners[4], normal;
            GetLeafCard(leaf, static_cast<int>(card), corners, &normal);
            const float us[4] = {u0, u0, u1, u1};
            const float vs[4] = {v1, v0, v0, v1};
            D3DXVECTOR3 localNormal;
            D3DXVec3TransformNormal(&localNormal, &normal, &branchInverse);
            localNormal = Unit(localNormal);
            for (int k = 0; k < 4; ++k)
            {
                LeafVertex& out = vertex[next + k];
                D3DXVec3TransformCoord(&out.position, &corners[k], &branchInverse);
                out.normal = localNormal;
                out.color = leaf.color;
                out.u = us[k];
                out.v = vs[k];
                if (!IsFiniteVector(out.position) || !IsFiniteVector(out.normal))
                    return TREE_E_NOTFINITE;
                influences[bone].push_back(next + k);
            }
            const std::uint16_t quad[6] = {std::uint16_t(next),     std::uint16_t(next + 1),
                                           std::uint16_t(next + 2), std::uint16_t(next),
                                           std::uint16_t(next + 2), std::uint16_t(next + 3)};
            std::copy(std::begin(quad), std::end(quad), index);
            index += 6;
            next += 4;
        }
    }

    RefPtr<ID3DXSkinInfo> skin;
    HRESULT result = D3DXCreateSkinInfoFVF(vertexCount, kLeafVertexFormat, static_cast<DWORD>(bones.size()),
                                           skin.Receive());
    if (FAILED(result))
        return result;
    for (std::size_t b = 0; b < bones.size(); ++b)
    {
        const std::vector<float> weights(influences[b].size(), 1.0f);
        if (FAILED(result = skin->SetBoneName(static_cast<DWORD>(b), NameOf("Branch_", bones[b].id).text)) ||
            FAILED(result = skin->SetBoneOffsetMatrix(static_cast<DWORD>(b), &bones[b].offset)) ||
            FAILED(result =
                       skin->SetBoneInfluence(static_cast<DWORD>(b), static_cast<DWORD>(influences[b].size()),
                                              influences[b].data(), weights.data())))
            return result;
    }
    if (FAILED(result = builder->CreateMesh(D3DXMESH_MANAGED, device.Get(), true)))
        return result;
    // No adjacency, as with the bark: the mesh has normals and the blending reads none.
    const RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(builder->GetMesh());
    D3DXMESHDATA meshData{};
    meshData.Type = D3DXMESHTYPE_MESH;
    meshData.pMesh = mesh.Get();
    D3DXMATERIAL material{leafMaterial, leafTextureName.empty() ? nullptr : leafTextureName.data()};
    D3DXMESHCONTAINER* container = nullptr;
    result = allocator->CreateMeshContainer(NameOf("Leaves_", branchStart->id).text, &meshData, &material,
                                            nullptr, 1, nullptr, skin.Get(), &container);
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
