// The low-detail bark of a tree: each branch staged again from the same skeleton with fewer ring
// vertices and, where asked, only the rings at the frames, skinned to the same bones, and drawn
// with the full tree's pose in the place of the branch's own mesh.

#include "mesh/MeshBuilder.h"
#include "model/FrameAllocator.h"
#include "tree/TreeModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The chain's next node below `node`: its first child that is not a split branch; null at the end.
SkeletonNode* NextOnChain(const SkeletonNode* node)
{
    for (SkeletonNode* child = node->firstChild; child; child = child->nextSibling)
        if (child->type != BranchStart)
            return child;
    return nullptr;
}

// The tree's ring count for the time it is alive, so the staging and its ring table make the low
// build's rings, and the tree's own count back afterwards, whatever the build returns.
class RingCountOverride
{
public:
    RingCountOverride(WORD& ringVertices, WORD low) : ringVertices(ringVertices), own(ringVertices)
    {
        ringVertices = low;
    }
    ~RingCountOverride() { ringVertices = own; }
    RingCountOverride(const RingCountOverride&) = delete;
    RingCountOverride& operator=(const RingCountOverride&) = delete;

private:
    WORD& ringVertices;
    WORD own;
};
} // namespace

template <class Visit> void TreeModel::ForEachNode(Visit visit) const
{
    // The nodes lie in their blocks in creation order: blocks before blockInUse are full.
    for (std::size_t block = 0; block <= blockInUse && block < nodeBlocks.size(); ++block)
    {
        const std::size_t count = block < blockInUse ? nodeBlocks[block].capacity : nodesInBlockInUse;
        SkeletonNode* nodes = nodeBlocks[block].nodes.get();
        for (std::size_t i = 0; i < count; ++i)
            visit(nodes[i]);
    }
}

float TreeModel::GetSkeletonDiameter() const
{
    if (!rootNode)
        return 0.0f;
    D3DXVECTOR3 low = rootNode->position, high = rootNode->position;
    ForEachNode(
        [&](const SkeletonNode& node)
        {
            const float radius = std::max(node.radiusX, node.radiusY);
            low.x = std::min(low.x, node.position.x - radius);
            low.y = std::min(low.y, node.position.y - radius);
            low.z = std::min(low.z, node.position.z - radius);
            high.x = std::max(high.x, node.position.x + radius);
            high.y = std::max(high.y, node.position.y + radius);
            high.z = std::max(high.z, node.position.z + radius);
        });
    const D3DXVECTOR3 extent = high - low;
    return D3DXVec3Length(&extent);
}

HRESULT TreeModel::BuildLowDetail(const LowDetail& detail)
{
    lowBatches.Clear();
    lowMeshes.clear();
    if (!rootFrame || !rootNode || !device || detail.fewestRingVertices < 3 ||
        !(detail.pixelsAcross > 0.0f) || !(detail.ringError > 0.0f))
        return D3DERR_INVALIDCALL;
    const float diameter = GetSkeletonDiameter();
    const float pixelsPerUnit = diameter > 0.0f ? detail.pixelsAcross / diameter : 0.0f;
    const WORD ownRing = params.ringVertices;
    // The tree's own ring table is made again by its next staging.
    struct ForgetSteps
    {
        std::vector<RingStep>& steps;
        ~ForgetSteps() { steps.clear(); }
    } forget{ringSteps};
    FrameAllocator allocator(this);
    std::vector<DWORD> boneOfVertex;
    HRESULT result = S_OK;
    try
    {
        ForEachNode(
            [&](SkeletonNode& node)
            {
                if (FAILED(result) || node.type != BranchStart || !node.hasFrame)
                    return;
                // A ring of n sides lies at most r (1 − cos(π / n)) inside its circle.
                const float radius = std::max(node.radiusX, node.radiusY) * pixelsPerUnit;
                WORD ring = std::min(detail.fewestRingVertices, ownRing);
                while (ring < ownRing &&
                       radius * (1.0f - std::cos(3.14159265f / static_cast<float>(ring - 1))) >
                           detail.ringError)
                    ++ring;
                const bool frameRingsOnly = 2.0f * radius < detail.frameRingsBelow;
                result = BuildLowBranch(&node, ring, frameRingsOnly, &allocator, boneOfVertex);
            });
        if (SUCCEEDED(result))
            std::sort(lowMeshes.begin(), lowMeshes.end(),
                      [](const LowMesh& a, const LowMesh& b) { return a.full < b.full; });
    }
    catch (const std::bad_alloc&)
    {
        result = E_OUTOFMEMORY;
    }
    if (FAILED(result))
        lowMeshes.clear();
    return result;
}

HRESULT TreeModel::BuildLowBranch(SkeletonNode* branchStart, WORD ringVertices, bool frameRingsOnly,
                                  FrameAllocator* allocator, std::vector<DWORD>& boneOfVertex)
{
    const auto* full = static_cast<const ModelMeshContainer*>(branchStart->frame->pMeshContainer);
    // A branch without bark (its first segment could not be grown) has nothing to stand in for.
    if (!full || !full->Name || std::strncmp(full->Name, "Mesh_", 5) != 0)
        return S_OK;
    ID3DXSkinInfo* fullSkin = full->skinInfoReference.Get();
    if (!fullSkin)
        return D3DERR_INVALIDCALL;

    const RingCountOverride rings(params.ringVertices, ringVertices);
    D3DXMATRIX branchInverse;
    HRESULT result = PrepareStaging(branchStart, &branchInverse);
    if (FAILED(result))
        return result;
    MeshBuilder builder;
    builder.SetVertexFormat(kTreeVertexFormat, sizeof(std::uint16_t));
    boneOfVertex.clear();
    DWORD bone = 0;
    for (SkeletonNode* node = branchStart; node; node = NextOnChain(node))
    {
        if (node != branchStart && node->hasFrame)
            ++bone;
        const SkeletonNode* next = NextOnChain(node);
        // A ring left out hands its place to the last ring staged, which the next one joins.
        const bool kept = !frameRingsOnly || node->type != Continuation || node->hasFrame ||
                          (next && next->type == Tip) || !next;
        if (!kept)
        {
            node->ringStart = node->parent->ringStart;
            continue;
        }
        if (FAILED(result = StageSegment(node, &builder, branchInverse)))
            return result;
        boneOfVertex.resize(builder.GetStagedVertexCount(), bone);
    }
    if (builder.GetStagedFaceCount() == 0)
        return S_OK;

    // The same bones as the full mesh's skin, by name and offset, so the pose's palette entries
    // of the full container are this mesh's too.
    const DWORD boneCount = fullSkin->GetNumBones();
    if (bone >= boneCount)
        return D3DERR_INVALIDCALL;
    RefPtr<ID3DXSkinInfo> skin;
    const DWORD vertexCount = builder.GetStagedVertexCount();
    if (FAILED(result = D3DXCreateSkinInfoFVF(vertexCount, kTreeVertexFormat, boneCount, skin.Receive())))
        return result;
    std::vector<DWORD> influenced;
    const std::vector<float> weights(vertexCount, 1.0f);
    influenced.reserve(vertexCount);
    for (DWORD each = 0; each < boneCount; ++each)
    {
        if (FAILED(result = skin->SetBoneName(each, fullSkin->GetBoneName(each))) ||
            FAILED(result = skin->SetBoneOffsetMatrix(each, fullSkin->GetBoneOffsetMatrix(each))))
            return result;
        influenced.clear();
        for (DWORD vertex = 0; vertex < vertexCount; ++vertex)
            if (boneOfVertex[vertex] == each)
                influenced.push_back(vertex);
        if (!influenced.empty() &&
            FAILED(result = skin->SetBoneInfluence(each, static_cast<DWORD>(influenced.size()),
                                                   influenced.data(), weights.data())))
            return result;
    }

    if (FAILED(result = builder.CreateMesh(D3DXMESH_MANAGED, device.Get(), true)))
        return result;
    const RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(builder.GetMesh());
    D3DXMESHDATA meshData{};
    meshData.Type = D3DXMESHTYPE_MESH;
    meshData.pMesh = mesh.Get();
    D3DXMATERIAL material{barkMaterial, barkTextureName.empty() ? nullptr : barkTextureName.data()};
    D3DXMESHCONTAINER* made = nullptr;
    if (FAILED(result = allocator->CreateMeshContainer(full->Name, &meshData, &material, nullptr, 1, nullptr,
                                                       skin.Get(), &made)))
        return result;
    std::unique_ptr<ModelMeshContainer> low(static_cast<ModelMeshContainer*>(made));
    low->boneMatrixPointers = full->boneMatrixPointers;
    lowMeshes.push_back({full, std::move(low)});
    return S_OK;
}

ModelMeshContainer* TreeModel::GetLowMesh(const ModelMeshContainer* full) const
{
    const auto found =
        std::lower_bound(lowMeshes.begin(), lowMeshes.end(), full,
                         [](const LowMesh& mesh, const ModelMeshContainer* key) { return mesh.full < key; });
    return found != lowMeshes.end() && found->full == full ? found->low.get() : nullptr;
}

std::size_t TreeModel::GetDrawnFaceCount() const
{
    std::size_t faces = 0;
    std::vector<const D3DXFRAME*> pending{rootFrame};
    while (!pending.empty())
    {
        const D3DXFRAME* frame = pending.back();
        pending.pop_back();
        if (!frame)
            continue;
        pending.push_back(frame->pFrameSibling);
        pending.push_back(frame->pFrameFirstChild);
        for (const D3DXMESHCONTAINER* each = frame->pMeshContainer; each; each = each->pNextMeshContainer)
        {
            const auto* container = static_cast<const ModelMeshContainer*>(each);
            if (const ModelMeshContainer* low = lowDetail ? GetLowMesh(container) : nullptr)
                container = low;
            faces += container->builder ? container->builder->GetFaceCount() : 0;
        }
    }
    return faces;
}

void TreeModel::DrawSubset(DWORD attributeId)
{
    const ModelPose* listed =
        lowDetail && !lowMeshes.empty() && device && attributeId != kAllSubsets ? ListedPose() : nullptr;
    if (!listed || !listed->PaletteCurrent())
    {
        HierarchyModel::DrawSubset(attributeId);
        return;
    }
    // As the full tree draws, with each branch's low mesh in its bark's place.
    const ModelFrame* last = nullptr;
    auto drawListed = [&](const ModelPose::Container& entry)
    {
        if (entry.frame != last)
        {
            device->SetTransform(D3DTS_WORLD, &entry.frame->combinedMatrix);
            last = entry.frame;
        }
        ModelMeshContainer* low = GetLowMesh(entry.container);
        DrawMeshContainer(low ? low : entry.container, entry.frame, attributeId, &entry);
    };
    const auto drawn = [this](const ModelPose::Container& entry) -> const ModelMeshContainer*
    {
        const ModelMeshContainer* low = GetLowMesh(entry.container);
        return low ? low : entry.container;
    };
    if (GetBatchedDrawing() &&
        (lowBatches.Has(*listed, attributeId) || lowBatches.Build(*listed, attributeId, device.Get(), drawn)))
    {
        lowBatches.ForEachStep(attributeId,
                               [&](const ModelBatches::Step& step)
                               {
                                   if (step.container)
                                       drawListed(*step.container);
                                   else
                                       last = lowBatches.DrawBatch(*listed, step.batch, device.Get());
                               });
        return;
    }
    listed->ForEachContainerOf(attributeId, drawListed);
}
