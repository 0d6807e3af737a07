// Branch geometry: a ring of vertices per node in the space of the node's branch start, quads
// between consecutive rings and a cone that closes the branch at its tip.

#include "mesh/MeshBuilder.h"
#include "platform/core/SameBits.h"
#include "tree/TreeModel.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace
{
// A quarter turn, the angle between a ring's two cross axes.
constexpr float kQuarterTurn = 1.5707964f;

// The vertices one builder can hold while each stays reachable through a 16-bit index.
constexpr UINT kAddressableVertices = 0x10000;

SkeletonNode* BranchStartOf(SkeletonNode* node)
{
    while (node->type != BranchStart && node->parent)
        node = node->parent;
    return node;
}

// The node's frame in its branch's space: origin, direction and the ring's two cross axes.
struct LocalFrame
{
    D3DXVECTOR3 origin;
    D3DXVECTOR3 direction;
    D3DXVECTOR3 side;
    D3DXVECTOR3 across;
};

// A tip is a single point on the branch's axis, so only a ring needs the two cross axes.
LocalFrame GetLocalFrame(const SkeletonNode* node, const D3DXMATRIX& branchInverse)
{
    LocalFrame frame;
    D3DXVec3TransformNormal(&frame.direction, &node->direction, &branchInverse);
    D3DXVec3TransformCoord(&frame.origin, &node->position, &branchInverse);
    if (node->type == Tip)
        return frame;
    D3DXVec3TransformNormal(&frame.side, &node->side, &branchInverse);
    D3DXMATRIX quarterTurn;
    D3DXMatrixRotationAxis(&quarterTurn, &frame.direction, kQuarterTurn);
    D3DXVec3TransformNormal(&frame.across, &frame.side, &quarterTurn);
    return frame;
}

bool IsFinite(const TreeVertex& vertex)
{
    const float numbers[] = {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x,
                             vertex.normal.y,   vertex.normal.z,   vertex.u,          vertex.v};
    for (float number : numbers)
        if (!std::isfinite(number))
            return false;
    return true;
}

// Two triangles per quad between the parent's ring at r and the node's ring at s.
void WriteQuads(std::uint16_t* indices, UINT r, UINT s, UINT count)
{
    for (UINT k = 0; k + 1 < count; ++k, indices += 6)
    {
        indices[0] = static_cast<std::uint16_t>(r + k);
        indices[1] = static_cast<std::uint16_t>(s + k);
        indices[2] = static_cast<std::uint16_t>(r + k + 1);
        indices[3] = static_cast<std::uint16_t>(s + k);
        indices[4] = static_cast<std::uint16_t>(s + k + 1);
        indices[5] = static_cast<std::uint16_t>(r + k + 1);
    }
}

// One triangle per ring edge from the parent's ring at r to the tip vertex t.
void WriteCone(std::uint16_t* indices, UINT r, UINT t, UINT count)
{
    for (UINT k = 0; k + 1 < count; ++k, indices += 3)
    {
        indices[0] = static_cast<std::uint16_t>(r + k);
        indices[1] = static_cast<std::uint16_t>(t);
        indices[2] = static_cast<std::uint16_t>(r + k + 1);
    }
}
} // namespace

HRESULT TreeModel::AddSegmentGeometry(SkeletonNode* node, MeshBuilder* builder)
{
    D3DXMATRIX branchInverse;
    const HRESULT result = PrepareStaging(BranchStartOf(node), &branchInverse);
    return FAILED(result) ? result : StageSegment(node, builder, branchInverse);
}

HRESULT TreeModel::AddBranchGeometry(SkeletonNode* branchStart, MeshBuilder* builder)
{
    // Every node of the chain lies in the same branch space, so it is found and inverted once
    // rather than per node.
    D3DXMATRIX branchInverse;
    HRESULT result = PrepareStaging(BranchStartOf(branchStart), &branchInverse);
    for (SkeletonNode* node = branchStart; SUCCEEDED(result) && node; node = node->firstChild)
        result = StageSegment(node, builder, branchInverse);
    return result;
}

HRESULT TreeModel::PrepareStaging(const SkeletonNode* branchStart, D3DXMATRIX* branchInverse)
{
    if (!params.IsUsable())
        return D3DERR_INVALIDCALL;
    if (!GetRingSteps(params.ringVertices))
        return E_OUTOFMEMORY;
    return GetBranchInverse(branchStart, branchInverse) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT TreeModel::StageSegment(SkeletonNode* node, MeshBuilder* builder, const D3DXMATRIX& branchInverse)
{
    const UINT ringCount = params.ringVertices;
    const RingStep* steps = ringSteps.data();
    const LocalFrame frame = GetLocalFrame(node, branchInverse);

    const bool isTip = node->type == Tip;
    const UINT vertexCount = isTip ? 1 : ringCount;
    const UINT faceCount = node->type == BranchStart ? 0 : (isTip ? 1 : 2) * (ringCount - 1);
    // The vertices and indices below are written as tree vertices and 16-bit indices, so a builder
    // of another layout would be overrun, and a vertex past 65 535 would wrap its index.
    if (builder->GetVertexSize() != sizeof(TreeVertex) || builder->GetIndexSize() != sizeof(std::uint16_t) ||
        builder->GetStagedVertexCount() + vertexCount > kAddressableVertices)
        return D3DERR_INVALIDCALL;
    // Vertices first: if the faces then fail, the reserved vertices are merely unused, whereas
    // faces reserved first would hold indices to vertices that never came.
    const int first = builder->AddVertices(vertexCount, nullptr);
    if (first < 0)
        return E_OUTOFMEMORY;
    const int firstFace = faceCount ? builder->AddFaces(faceCount, nullptr, 0) : 0;
    if (firstFace < 0)
        return E_OUTOFMEMORY;

    const float v = node->parent ? static_cast<float>(node->parentDepth + 1) /
                                       static_cast<float>(params.maxDepth) * params.vScale
                                 : 0.0f;
    TreeVertex* vertices = reinterpret_cast<TreeVertex*>(builder->GetVertexArray()) + first;
    if (isTip)
        *vertices = TreeVertex{frame.origin, frame.direction, 0.5f, v};
    for (UINT i = 0; !isTip && i < ringCount; ++i)
    {
        const D3DXVECTOR3 offset =
            frame.side * (steps[i].cosine * node->radiusX) + frame.across * (steps[i].sine * node->radiusY);
        vertices[i].position = frame.origin + offset;
        D3DXVec3Normalize(&vertices[i].normal, &offset);
        vertices[i].u = steps[i].fraction * params.uScale;
        vertices[i].v = v;
    }
    for (UINT i = 0; i < vertexCount; ++i)
        if (!IsFinite(vertices[i]))
            return TREE_E_NOTFINITE;
    node->ringStart = static_cast<WORD>(first);
    if (node->type == BranchStart)
        return S_OK;

    const UINT parentRing = node->parent ? node->parent->ringStart : 0;
    std::uint16_t* indices = reinterpret_cast<std::uint16_t*>(builder->GetIndexArray()) + 3 * firstFace;
    if (isTip)
        WriteCone(indices, parentRing, first, ringCount);
    else
        WriteQuads(indices, parentRing, first, ringCount);
    return S_OK;
}

// Vertex i of a ring of n lies at the angle −(360 / (n − 1)) · i degrees and takes the share
// i / (n − 1) of U. Null when the table cannot be made.
const TreeModel::RingStep* TreeModel::GetRingSteps(UINT count)
{
    if (ringSteps.size() == count)
        return ringSteps.data();
    try
    {
        ringSteps.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        ringSteps.clear();
        return nullptr;
    }
    const float spacing = 360.0f / static_cast<float>(count - 1);
    for (UINT i = 0; i < count; ++i)
    {
        const float angle = -spacing * static_cast<float>(i) * kDegreesToRadians;
        ringSteps[i] = {std::cos(angle), std::sin(angle),
                        static_cast<float>(i) / static_cast<float>(count - 1)};
    }
    return ringSteps.data();
}

// The inverse of the branch start's basis; false when the basis is singular.
bool TreeModel::GetBranchInverse(const SkeletonNode* branchStart, D3DXMATRIX* inverse)
{
    D3DXMATRIX basis;
    GetNodeBasis(&basis, branchStart);
    if (!hasCachedInverse || !SameBits(basis, cachedBasis))
    {
        hasCachedInverse = D3DXMatrixInverse(&cachedInverse, nullptr, &basis) != nullptr;
        cachedBasis = basis;
    }
    *inverse = cachedInverse;
    return hasCachedInverse;
}
