// The tree's frame hierarchy: frames at branch starts and at every segmentsPerFrame-th
// continuation, one skinned mesh per branch, and the bones that tie each branch's rings to the
// frames along it.

#include "mesh/MeshBuilder.h"
#include "model/FrameAllocator.h"
#include "tree/TreeModel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace
{
// A Tip never owns a frame: it is a single vertex that follows the frame before it.
bool OwnsFrame(const SkeletonNode* node, WORD segmentsPerFrame)
{
    return node->type == BranchStart ||
           (node->type == Continuation && node->segmentIndex % segmentsPerFrame == 0);
}

bool IsFinite(const D3DXMATRIX& matrix)
{
    for (const auto& row : matrix.m)
        for (float number : row)
            if (!std::isfinite(number))
                return false;
    return true;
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

// The next node of a branch's chain below `node`: the first of its children that is not a split
// branch, or null at the chain's end. False when `node` has children but all of them are split
// branches, which leaves the chain without its continuation.
bool NextOnChain(const SkeletonNode* node, SkeletonNode** next)
{
    *next = nullptr;
    if (!node->firstChild)
        return true;
    for (SkeletonNode* child = node->firstChild; child; child = child->nextSibling)
        if (child->type != BranchStart)
        {
            *next = child;
            return true;
        }
    return false;
}
} // namespace

TreeModel::~TreeModel()
{
    lowBatches.Clear();
    lowMeshes.clear();
    HierarchyModel::Release();
    FreeSkeleton();
}

void TreeModel::Release()
{
    // The low bark stands in for containers the base release frees.
    lowBatches.Clear();
    lowMeshes.clear();
    lowDetail = false;
    HierarchyModel::Release();
    FreeSkeleton();
    foliageAttribute = kNoFoliageAttribute;
    leafCount = 0;
}

HRESULT TreeModel::Build(DWORD options, IDirect3DDevice9* target, const D3DXVECTOR3* baseSize,
                         const D3DXVECTOR3* growDirection, DWORD growthSeed)
{
    FrameAllocator allocator(this);
    if (!target || !baseSize || !growDirection || (hasFoliage && !foliage.IsUsable()))
        return D3DERR_INVALIDCALL;
    Release();
    device = RefPtr<IDirect3DDevice9>::Share(target);
    meshOptions = options;
    const HRESULT grown = GrowSkeleton(baseSize, growDirection, growthSeed);
    if (FAILED(grown))
        return grown;
    HRESULT result;
    if (FAILED(result = BuildGeometry(&allocator)))
        return result;
    if (Cancelled())
        return TREE_E_CANCELLED;
    if (FAILED(result = BuildFoliage(&allocator)))
        return result;
    if (rootFrame && FAILED(result = SetupBoneMatrixPointers(rootFrame)))
        return result;
    return grown;
}

HRESULT TreeModel::BuildGeometry(FrameAllocator* allocator)
{
    if (!rootNode)
        return S_OK;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return BuildBranch(rootNode, nullptr, nullptr, &identity, allocator);
}

// What one node of a sibling list hands on to its first child.
struct TreeModel::BranchStep
{
    SkeletonNode* node;
    ModelFrame* frame;
    MeshBuilder* builder;
    D3DXMATRIX basis;
    std::unique_ptr<MeshBuilder> ownBuilder;
    bool below = false; // the nodes below it are being built
};

// One sibling list's steps in BuildBranch's steps, from `first`; `next` counts down to `first` as
// the second pass goes below each step.
struct TreeModel::BranchList
{
    std::size_t first, next;
};

// The recursion over siblings and children is kept on stacks of its own: a trunk list can be 65 535
// long and a tree as deep as maxDepth, more than the call stack holds. The first pass over a list
// does each node's own work in list order; the second then goes below each node from the last
// sibling back to the first, which is the order in which the recursion finishes them, so frames,
// meshes and child lists come out the same.
HRESULT TreeModel::BuildBranch(SkeletonNode* first, ModelFrame* parentFrame, MeshBuilder* builder,
                               const D3DXMATRIX* parentBasis, FrameAllocator* allocator)
{
    if (!params.IsUsable() || !allocator || !parentBasis)
        return D3DERR_INVALIDCALL;
    std::vector<BranchStep> steps;
    std::vector<BranchList> lists;
    try
    {
        HRESULT result = StageBranchList(first, parentFrame, builder, *parentBasis, allocator, steps, lists);
        while (SUCCEEDED(result) && !lists.empty())
        {
            if (Cancelled())
                return TREE_E_CANCELLED;
            BranchList& list = lists.back();
            if (list.next == list.first)
            {
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(list.first), steps.end());
                lists.pop_back();
                continue;
            }
            BranchStep& step = steps[list.next - 1];
            if (!step.below)
            {
                step.below = true;
                if (step.node->firstChild)
                {
                    const D3DXMATRIX basis = step.basis;
                    result = StageBranchList(step.node->firstChild, step.frame, step.builder, basis,
                                             allocator, steps, lists);
                }
                continue;
            }
            --list.next;
            if (step.node->type == BranchStart)
                result = FinishBranch(step.node, step.builder, allocator);
        }
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT TreeModel::StageBranchList(SkeletonNode* first, ModelFrame* parentFrame, MeshBuilder* builder,
                                   const D3DXMATRIX& parentBasis, FrameAllocator* allocator,
                                   std::vector<BranchStep>& steps, std::vector<BranchList>& lists)
{
    D3DXMATRIX parentInverse;
    if (!D3DXMatrixInverse(&parentInverse, nullptr, &parentBasis))
        return D3DERR_INVALIDCALL;
    const std::size_t begin = steps.size();
    for (SkeletonNode* node = first; node; node = node->nextSibling)
        steps.push_back({node, parentFrame, builder, parentBasis, nullptr});
    lists.push_back({begin, steps.size()});

    for (std::size_t i = begin; i < steps.size(); ++i)
    {
        BranchStep& step = steps[i];
        SkeletonNode* node = step.node;
        HRESULT result;
        if (OwnsFrame(node, params.segmentsPerFrame))
        {
            D3DXFRAME* made = nullptr;
            if (FAILED(result = allocator->CreateFrame(NameOf("Branch_", node->id).text, &made)))
                return result;
            auto* frame = static_cast<ModelFrame*>(made);
            if (parentFrame)
            {
                frame->pFrameSibling = parentFrame->pFrameFirstChild;
                parentFrame->pFrameFirstChild = frame;
            }
            else
            {
                frame->pFrameSibling = rootFrame;
                rootFrame = frame;
            }
            node->frame = frame;
            node->hasFrame = true;
            GetNodeBasis(&step.basis, node);
            D3DXMatrixMultiply(&frame->TransformationMatrix, &step.basis, &parentInverse);
            if (!IsFinite(frame->TransformationMatrix))
                return TREE_E_NOTFINITE;
            step.frame = frame;
            if (node->type == BranchStart)
            {
                step.ownBuilder.reset(new (std::nothrow) MeshBuilder());
                if (!step.ownBuilder)
                    return E_OUTOFMEMORY;
                step.ownBuilder->SetVertexFormat(kTreeVertexFormat, sizeof(std::uint16_t));
                step.builder = step.ownBuilder.get();
            }
        }
        else
            node->frame = parentFrame;
        if (!step.builder)
            return D3DERR_INVALIDCALL;
        if (FAILED(result = AddSegmentGeometry(node, step.builder)))
            return result;
    }
    return S_OK;
}

HRESULT TreeModel::FinishBranch(SkeletonNode* branchStart, MeshBuilder* builder, FrameAllocator* allocator)
{
    // A branch start whose first segment could not be grown has no face to draw.
    if (builder->GetStagedFaceCount() == 0)
        return S_OK;
    RefPtr<ID3DXSkinInfo> skin;
    HRESULT result = BuildBranchSkin(branchStart, builder, skin.Receive());
    if (FAILED(result))
        return result;
    if (FAILED(result = builder->CreateMesh(D3DXMESH_MANAGED, device.Get(), true)))
        return result;
    // No adjacency goes with the mesh: the allocator would only copy it and throw it away, since
    // the mesh has normals and the blending reads none; welding makes its own.
    const RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(builder->GetMesh());
    D3DXMESHDATA meshData{};
    meshData.Type = D3DXMESHTYPE_MESH;
    meshData.pMesh = mesh.Get();
    D3DXMATERIAL material{barkMaterial, barkTextureName.empty() ? nullptr : barkTextureName.data()};
    D3DXMESHCONTAINER* container = nullptr;
    result = allocator->CreateMeshContainer(NameOf("Mesh_", branchStart->id).text, &meshData, &material,
                                            nullptr, 1, nullptr, skin.Get(), &container);
    if (FAILED(result))
        return result;
    branchStart->frame->pMeshContainer = container;
    return S_OK;
}

HRESULT TreeModel::BuildBranchSkin(SkeletonNode* branchStart, MeshBuilder* builder, ID3DXSkinInfo** skinInfo)
{
    if (!skinInfo)
        return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    if (!branchStart || !builder || !params.IsUsable())
        return D3DERR_INVALIDCALL;

    DWORD boneCount = 1;
    for (const SkeletonNode* node = branchStart;;)
    {
        SkeletonNode* next = nullptr;
        if (!NextOnChain(node, &next))
            return D3DERR_INVALIDCALL;
        if (!next)
            break;
        boneCount += next->hasFrame;
        node = next;
    }

    const DWORD vertexCount = builder->GetVertexCount();
    RefPtr<ID3DXSkinInfo> skin;
    HRESULT result = D3DXCreateSkinInfoFVF(vertexCount, kTreeVertexFormat, boneCount, skin.Receive());
    if (FAILED(result))
        return result;
    std::vector<DWORD> influenced;
    std::vector<float> weights;
    try
    {
        influenced.reserve(vertexCount);
        weights.assign(vertexCount, 1.0f);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }

    const DWORD ring = params.ringVertices;
    // Vertices are numbered as staging wrote them: the start ring, each continuation's ring, the
    // tip. Appending never passes the vertex count the skin was made with.
    DWORD vertex = 0;
    auto append = [&](DWORD count)
    {
        for (DWORD i = 0; i < count && vertex < vertexCount; ++i)
            influenced.push_back(vertex++);
    };
    auto flush = [&](DWORD bone)
    {
        const HRESULT set = skin->SetBoneInfluence(bone, static_cast<DWORD>(influenced.size()),
                                                   influenced.data(), weights.data());
        influenced.clear();
        return set;
    };

    if (FAILED(result = skin->SetBoneName(0, NameOf("Branch_", branchStart->id).text)))
        return result;
    append(ring);
    DWORD bone = 1;
    D3DXMATRIX accumulated;
    D3DXMatrixIdentity(&accumulated);
    SkeletonNode* node = nullptr;
    for (NextOnChain(branchStart, &node); node; NextOnChain(node, &node))
    {
        if (node->hasFrame)
        {
            D3DXMatrixMultiply(&accumulated, &node->frame->TransformationMatrix, &accumulated);
            D3DXMATRIX offset;
            if (!D3DXMatrixInverse(&offset, nullptr, &accumulated))
                return D3DERR_INVALIDCALL;
            if (FAILED(result = skin->SetBoneName(bone, NameOf("Branch_", node->id).text)) ||
                FAILED(result = skin->SetBoneOffsetMatrix(bone, &offset)))
                return result;
        }
        if (node->hasFrame || node->type == Tip)
        {
            if (node->type == Tip)
                append(1);
            if (FAILED(result = flush(bone - 1)))
                return result;
            ++bone;
        }
        if (node->type == Continuation)
            append(ring);
    }
    // A chain cut short by a failed allocation has no tip to hand its last rings on; they stay
    // with the last bone rather than with none.
    if (!influenced.empty() && FAILED(result = flush(bone - 1)))
        return result;
    *skinInfo = skin.Detach();
    return S_OK;
}
