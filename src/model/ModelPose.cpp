#include "model/ModelPose.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// The sphere around positions given by index: centre of their box, radius to the farthest.
struct SphereMaker
{
    D3DXVECTOR3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    D3DXVECTOR3 high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    bool any = false;

    void Add(const D3DXVECTOR3& p)
    {
        low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        any = true;
    }
    D3DXVECTOR3 Centre() const { return any ? (low + high) * 0.5f : D3DXVECTOR3(0, 0, 0); }
};

// The vertex positions of a mesh, read in place while the lock lasts.
class PositionReader
{
public:
    explicit PositionReader(ID3DXMesh* mesh) : mesh(mesh)
    {
        if (!mesh || (mesh->GetFVF() & D3DFVF_POSITION_MASK) == 0)
            return;
        stride = mesh->GetNumBytesPerVertex();
        count = mesh->GetNumVertices();
        void* data = nullptr;
        if (stride >= sizeof(D3DXVECTOR3) && SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
            bytes = static_cast<const BYTE*>(data);
    }
    ~PositionReader()
    {
        if (bytes)
            mesh->UnlockVertexBuffer();
    }
    PositionReader(const PositionReader&) = delete;
    PositionReader& operator=(const PositionReader&) = delete;

    bool Ready() const { return bytes != nullptr; }
    DWORD Count() const { return count; }
    D3DXVECTOR3 At(DWORD vertex) const
    {
        D3DXVECTOR3 p;
        std::memcpy(&p, bytes + std::size_t{vertex} * stride, sizeof p);
        return p;
    }

private:
    ID3DXMesh* mesh;
    const BYTE* bytes = nullptr;
    DWORD stride = 0;
    DWORD count = 0;
};

float Radius(const PositionReader& positions, const D3DXVECTOR3& centre, const std::vector<DWORD>& vertices)
{
    float farthest = 0.0f;
    for (DWORD v : vertices)
    {
        const D3DXVECTOR3 d = positions.At(v) - centre;
        farthest = std::max(farthest, D3DXVec3LengthSq(&d));
    }
    // A little more than the farthest vertex, so rounding in the box that is made from it never
    // leaves a vertex outside.
    return std::sqrt(farthest) * (1.0f + 1e-5f) + 1e-6f;
}

// Widens [low, high] by a box around the sphere (centre, radius) as `m` places it: the sphere
// reaches no farther along any axis than radius × the longest column of m's 3 × 3 part (one root
// per sphere; for the turns and even scales of frames that is the exact box). Matrices made by
// inverting and multiplying keep a fourth column a rounding away from (0, 0, 0, 1); the divide by
// w that this leaves is taken into the box. False for a matrix that really projects.
bool Grow(const D3DXVECTOR3& centre, float radius, const D3DXMATRIX& m, D3DXVECTOR3* low, D3DXVECTOR3* high)
{
    // |centre| is at most the sum of its parts, which needs no root.
    const float size = std::abs(centre.x) + std::abs(centre.y) + std::abs(centre.z) + radius;
    const float skew = (std::abs(m._14) + std::abs(m._24) + std::abs(m._34)) * size + std::abs(m._44 - 1.0f);
    if (!(skew <= 1e-3f))
        return false;
    const D3DXVECTOR3 placed(centre.x * m._11 + centre.y * m._21 + centre.z * m._31 + m._41,
                             centre.x * m._12 + centre.y * m._22 + centre.z * m._32 + m._42,
                             centre.x * m._13 + centre.y * m._23 + centre.z * m._33 + m._43);
    const float longest = std::max({m._11 * m._11 + m._21 * m._21 + m._31 * m._31,
                                    m._12 * m._12 + m._22 * m._22 + m._32 * m._32,
                                    m._13 * m._13 + m._23 * m._23 + m._33 * m._33});
    float reach = radius * std::sqrt(longest);
    const float farthest = std::max({std::abs(placed.x), std::abs(placed.y), std::abs(placed.z)}) + reach;
    reach += farthest * skew / (1.0f - skew);
    low->x = std::min(low->x, placed.x - reach);
    low->y = std::min(low->y, placed.y - reach);
    low->z = std::min(low->z, placed.z - reach);
    high->x = std::max(high->x, placed.x + reach);
    high->y = std::max(high->y, placed.y + reach);
    high->z = std::max(high->z, placed.z + reach);
    return true;
}
} // namespace

void ModelPose::Clear()
{
    ++generation;
    built = false;
    paletteCurrent = false;
    boundable = false;
    builtRoot = nullptr;
    frames.clear();
    containers.clear();
    byAttribute.clear();
    bones.clear();
    palette.clear();
}

bool ModelPose::Build(ModelFrame* root)
{
    Clear();
    try
    {
        boundable = true;
        // The order of the recursive walk: a frame, its sibling's walk, then its first child's.
        struct Pending
        {
            ModelFrame* frame;
            std::int32_t parent;
        };
        std::vector<Pending> stack;
        if (root)
            stack.push_back({root, -1});
        while (!stack.empty())
        {
            const Pending step = stack.back();
            stack.pop_back();
            const auto index = std::int32_t(frames.size());
            frames.push_back({step.frame, step.parent});
            if (step.frame->pFrameFirstChild)
                stack.push_back({static_cast<ModelFrame*>(step.frame->pFrameFirstChild), index});
            if (step.frame->pFrameSibling)
                stack.push_back({static_cast<ModelFrame*>(step.frame->pFrameSibling), step.parent});
        }
        for (const FrameEntry& entry : frames)
        {
            bool skinnedBefore = false;
            for (D3DXMESHCONTAINER* each = entry.frame->pMeshContainer; each; each = each->pNextMeshContainer)
            {
                auto* container = static_cast<ModelMeshContainer*>(each);
                // An unskinned mesh after a skinned one in the same frame is drawn with what the
                // skinned one left in the first world matrix, which no box here follows.
                if (!container->pSkinInfo && skinnedBefore)
                    boundable = false;
                skinnedBefore = skinnedBefore || container->pSkinInfo;
                if (!BuildContainer(entry.frame, container))
                {
                    Clear();
                    return false;
                }
            }
        }
        std::sort(byAttribute.begin(), byAttribute.end(),
                  [](const AttributeEntry& a, const AttributeEntry& b) {
                      return a.attribute != b.attribute ? a.attribute < b.attribute
                                                        : a.container < b.container;
                  });
        palette.resize(bones.size());
    }
    catch (const std::bad_alloc&)
    {
        Clear();
        return false;
    }
    built = true;
    builtRoot = root;
    ++generation;
    return true;
}

bool ModelPose::BuildContainer(ModelFrame* frame, ModelMeshContainer* container)
{
    const auto index = std::uint32_t(containers.size());
    Container entry{frame, container, std::uint32_t(bones.size()), 0, D3DXVECTOR3(0, 0, 0), -1.0f};
    if (!container->builder)
    {
        containers.push_back(entry);
        return true;
    }
    ID3DXSkinInfo* skin = container->pSkinInfo;
    if (!skin)
    {
        for (DWORD id : container->subsetIds)
            byAttribute.push_back({id, index});
        PositionReader positions(container->MeshData.pMesh);
        if (!positions.Ready())
            boundable = false;
        else if (positions.Count() > 0)
        {
            std::vector<DWORD> all(positions.Count());
            SphereMaker sphere;
            for (DWORD v = 0; v < positions.Count(); ++v)
            {
                all[v] = v;
                sphere.Add(positions.At(v));
            }
            entry.centre = sphere.Centre();
            entry.radius = Radius(positions, entry.centre, all);
        }
        containers.push_back(entry);
        return true;
    }

    if (container->skinningMethod == IndexedBlending || container->skinningMethod == NonIndexedBlending)
    {
        const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
        for (DWORD i = 0; combinations && i < container->boneCombinationCount; ++i)
        {
            const DWORD id = combinations[i].AttribId;
            bool listed = false;
            for (DWORD k = 0; k < i && !listed; ++k)
                listed = combinations[k].AttribId == id;
            if (!listed)
                byAttribute.push_back({id, index});
        }
    }

    // Each bone's sphere holds the vertices it moves; a vertex whose weights are not a share of
    // one between its bones could be drawn outside all of them, so the model cannot be bounded.
    const DWORD boneCount = DWORD(container->boneOffsets.size());
    entry.boneCount = boneCount;
    PositionReader positions(container->MeshData.pMesh);
    if (!positions.Ready())
        boundable = false;
    std::vector<float> weightSums(positions.Ready() ? positions.Count() : 0, 0.0f);
    std::vector<DWORD> vertices;
    std::vector<float> weights;
    for (DWORD bone = 0; bone < boneCount; ++bone)
    {
        BoneEntry boneEntry{nullptr, nullptr, D3DXVECTOR3(0, 0, 0), -1.0f};
        if (bone < container->boneMatrixPointers.size() && container->boneMatrixPointers[bone])
        {
            boneEntry.offset = &container->boneOffsets[bone];
            boneEntry.combined = container->boneMatrixPointers[bone];
        }
        const DWORD influences = bone < skin->GetNumBones() ? skin->GetNumBoneInfluences(bone) : 0;
        if (positions.Ready() && influences > 0)
        {
            vertices.resize(influences);
            weights.resize(influences);
            if (FAILED(skin->GetBoneInfluence(bone, vertices.data(), weights.data())))
                boundable = false;
            SphereMaker sphere;
            std::vector<DWORD> moved;
            for (DWORD i = 0; i < influences && boundable; ++i)
            {
                if (vertices[i] >= positions.Count() || !(weights[i] >= 0.0f))
                {
                    boundable = false;
                    break;
                }
                weightSums[vertices[i]] += weights[i];
                if (weights[i] > 0.0f)
                {
                    sphere.Add(positions.At(vertices[i]));
                    moved.push_back(vertices[i]);
                }
            }
            if (sphere.any && boundable)
            {
                boneEntry.centre = sphere.Centre();
                boneEntry.radius = Radius(positions, boneEntry.centre, moved);
            }
        }
        bones.push_back(boneEntry);
    }
    for (float sum : weightSums)
        if (!(std::abs(sum - 1.0f) <= 1e-3f))
            boundable = false;
    containers.push_back(entry);
    return true;
}

void ModelPose::Update(const D3DXMATRIX* parent)
{
    for (const FrameEntry& entry : frames)
    {
        const D3DXMATRIX* above =
            entry.parent < 0 ? parent : &frames[std::size_t(entry.parent)].frame->combinedMatrix;
        if (above)
            D3DXMatrixMultiply(&entry.frame->combinedMatrix, &entry.frame->TransformationMatrix, above);
        else
            entry.frame->combinedMatrix = entry.frame->TransformationMatrix;
    }
    for (std::size_t b = 0; b < bones.size(); ++b)
        if (bones[b].offset)
            D3DXMatrixMultiply(&palette[b], bones[b].offset, bones[b].combined);
    paletteCurrent = true;
}

const D3DXMATRIX* ModelPose::BoneMatrix(const Container& entry, DWORD bone) const
{
    if (bone >= entry.boneCount)
        return nullptr;
    const std::size_t at = std::size_t{entry.firstBone} + bone;
    return bones[at].offset ? &palette[at] : nullptr;
}

bool ModelPose::HasAttribute(DWORD attributeId) const
{
    auto found = std::lower_bound(byAttribute.begin(), byAttribute.end(), attributeId,
                                  [](const AttributeEntry& e, DWORD id) { return e.attribute < id; });
    return found != byAttribute.end() && found->attribute == attributeId;
}

bool ModelPose::Bounds(D3DXVECTOR3* low, D3DXVECTOR3* high) const
{
    if (!built || !boundable || !paletteCurrent)
        return false;
    const float big = std::numeric_limits<float>::max();
    D3DXVECTOR3 lo(big, big, big);
    D3DXVECTOR3 hi(-big, -big, -big);
    bool any = false;
    for (const Container& entry : containers)
    {
        if (!entry.container->builder)
            continue;
        if (!entry.container->pSkinInfo)
        {
            if (entry.radius < 0.0f)
                continue;
            if (!Grow(entry.centre, entry.radius, entry.frame->combinedMatrix, &lo, &hi))
                return false;
            any = true;
            continue;
        }
        for (std::uint32_t b = 0; b < entry.boneCount; ++b)
        {
            const BoneEntry& bone = bones[entry.firstBone + b];
            if (bone.radius < 0.0f)
                continue;
            // Vertices moved by a bone without a frame are drawn with whatever its palette entry
            // held last.
            if (!bone.offset || !Grow(bone.centre, bone.radius, palette[entry.firstBone + b], &lo, &hi))
                return false;
            any = true;
        }
    }
    if (!any || !std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(lo.z) ||
        !std::isfinite(hi.x) || !std::isfinite(hi.y) || !std::isfinite(hi.z))
        return false;
    *low = lo;
    *high = hi;
    return true;
}
