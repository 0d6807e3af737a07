/*
 * Finds the nearest tree a ray meets. PickTree poses each tree and passes it to PickModel, which
 * walks the frames and has PickContainer skin each mesh on the CPU and test its triangles with
 * RayTriangle. The inner functions return a negative distance for a miss, and PickModel turns that
 * into an empty optional. Distances are multiples of the direction's length, so they compare
 * across meshes and trees because the same ray is used throughout.
 */
#include "scene/TreePick.h"

#include "model/HierarchyModel.h"
#include "scene/WorldScene.h"
#include "tree/TreeModel.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Möller and Trumbore's test; the distance, or a negative value for a miss.
float RayTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& a,
                  const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    const D3DXVECTOR3 edge1 = b - a, edge2 = c - a;
    D3DXVECTOR3 p;
    D3DXVec3Cross(&p, &direction, &edge2);
    const float determinant = D3DXVec3Dot(&edge1, &p);
    // Near zero when the ray runs parallel to the triangle or the triangle has no area. Testing
    // the absolute value lets both faces be hit.
    if (std::fabs(determinant) < 1e-12f)
        return -1.0f;
    const float inverse = 1.0f / determinant;
    const D3DXVECTOR3 toOrigin = origin - a;
    // u and v are the weights of edge1 and edge2 at the hit point, which lies inside while neither
    // is negative and their sum is at most 1.
    const float u = D3DXVec3Dot(&toOrigin, &p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return -1.0f;
    D3DXVECTOR3 q;
    D3DXVec3Cross(&q, &toOrigin, &edge1);
    const float v = D3DXVec3Dot(&direction, &q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return -1.0f;
    // For the triangle (0,0,0), (1,0,0), (0,1,0), a ray from (0.25,0.25,-5) along (0,0,1) has u =
    // v = 0.25 and gives 5; along (0,0,2) it gives 2.5. A triangle behind the origin gives a
    // negative value, which callers treat as a miss.
    return D3DXVec3Dot(&edge2, &q) * inverse;
}

// The nearest hit of the ray on one skinned container's unblended mesh, or a negative value.
float PickContainer(const ModelMeshContainer& container, const D3DXVECTOR3& origin,
                    const D3DXVECTOR3& direction)
{
    ID3DXMesh* mesh = container.MeshData.pMesh;
    if (!mesh)
        return -1.0f;
    const DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    // Each vertex goes with the bone that moves it most; an unskinned mesh is posed by no bone.
    std::vector<D3DXMATRIX> bones;
    // A vertex that no bone influences keeps index 0 and follows the first bone of a skinned mesh.
    std::vector<DWORD> boneOf(vertexCount, 0);
    std::vector<float> weightOf(vertexCount, 0.0f);
    ID3DXSkinInfo* skin = container.pSkinInfo;
    const DWORD boneCount = skin ? skin->GetNumBones() : 0;
    // If either array is shorter than the bone count, bones stays empty and the mesh is tested in
    // its rest pose.
    if (boneCount > 0 && container.boneMatrixPointers.size() >= boneCount &&
        container.boneOffsets.size() >= boneCount)
    {
        bones.resize(boneCount);
        std::vector<DWORD> vertices;
        std::vector<float> weights;
        for (DWORD bone = 0; bone < boneCount; ++bone)
        {
            const D3DXMATRIX* combined = container.boneMatrixPointers[bone];
            if (!combined)
                return -1.0f;
            // The offset must come first: it takes a vertex from the mesh's space into the bone's,
            // and the combined matrix then poses it.
            D3DXMatrixMultiply(&bones[bone], &container.boneOffsets[bone], combined);
            const DWORD influences = skin->GetNumBoneInfluences(bone);
            vertices.resize(influences);
            weights.resize(influences);
            if (influences == 0 || FAILED(skin->GetBoneInfluence(bone, vertices.data(), weights.data())))
                continue;
            // With weights 0.3 for bone 1 and 0.7 for bone 4 the vertex follows bone 4. On a tie
            // the lower bone number stays, as the comparison is strict.
            for (DWORD i = 0; i < influences; ++i)
                if (vertices[i] < vertexCount && weights[i] > weightOf[vertices[i]])
                    boneOf[vertices[i]] = bone, weightOf[vertices[i]] = weights[i];
        }
    }
    BYTE* vertexBytes = nullptr;
    void* indexBytes = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vertexBytes))))
        return -1.0f;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexBytes)))
    {
        mesh->UnlockVertexBuffer();
        return -1.0f;
    }
    std::vector<D3DXVECTOR3> posed(vertexCount);
    for (DWORD vertex = 0; vertex < vertexCount; ++vertex)
    {
        D3DXVECTOR3 rest;
        // Takes the position from the first 12 bytes of the vertex, so the mesh's layout must
        // begin with it.
        std::memcpy(&rest, vertexBytes + std::size_t{vertex} * stride, sizeof rest);
        if (bones.empty())
            posed[vertex] = rest;
        else
            D3DXVec3TransformCoord(&posed[vertex], &rest, &bones[boneOf[vertex]]);
    }
    // Indices are 16 bits wide unless the mesh was created with the 32-bit option; the wrong width
    // would read the wrong corners.
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    float nearest = -1.0f;
    for (DWORD face = 0; face < faceCount; ++face)
    {
        DWORD corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = wide ? static_cast<const DWORD*>(indexBytes)[face * 3 + k]
                             : static_cast<const WORD*>(indexBytes)[face * 3 + k];
        // An index past the vertices would read outside posed, so its face is skipped.
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const float t = RayTriangle(origin, direction, posed[corner[0]], posed[corner[1]], posed[corner[2]]);
        if (t >= 0.0f && (nearest < 0.0f || t < nearest))
            nearest = t;
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return nearest;
}
} // namespace

std::optional<float> PickModel(const HierarchyModel& model, const D3DXVECTOR3& origin,
                               const D3DXVECTOR3& direction)
{
    float nearest = -1.0f;
    // An explicit stack replaces recursion. Null siblings, children or even a null root may be
    // pushed, because they are dropped when popped.
    std::vector<D3DXFRAME*> frames{model.GetRootFrame()};
    while (!frames.empty())
    {
        D3DXFRAME* frame = frames.back();
        frames.pop_back();
        if (!frame)
            continue;
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            // The cast requires that the model's containers were all created as
            // ModelMeshContainer.
            const float t = PickContainer(*static_cast<const ModelMeshContainer*>(c), origin, direction);
            if (t >= 0.0f && (nearest < 0.0f || t < nearest))
                nearest = t;
        }
        frames.push_back(frame->pFrameSibling);
        frames.push_back(frame->pFrameFirstChild);
    }
    if (nearest < 0.0f)
        return std::nullopt;
    return nearest;
}

std::optional<TreeHit> PickTree(WorldScene& scene, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction)
{
    std::optional<TreeHit> best;
    for (std::size_t index = 0; index < scene.GetTrees().size(); ++index)
    {
        TreeModel* tree = scene.GetTreeModel(index);
        if (!tree)
            continue;
        // The pose the tree is drawn in: its placement and the time its sway has reached.
        tree->SetWorldMatrix(&scene.GetTrees()[index].object->world, true);
        const std::optional<float> t = PickModel(*tree, origin, direction);
        // The comparison is strict, so of two trees at equal distance the one with the lower index
        // wins.
        if (t && (!best || *t < best->distance))
            best = TreeHit{index, *t};
    }
    return best;
}
