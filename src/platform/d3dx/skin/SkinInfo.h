#pragma once
// The skin information object behind D3DXCreateSkinInfoFVF, and the per-vertex view of its
// influences that counting, software skinning and the blended-mesh conversions share.

#include "platform/core/Unknown.h"
#include "platform/d3dx/skin/D3DXSkin.h"

#include <compare>
#include <string>
#include <vector>

struct BoneRecord
{
    std::string name;
    bool named = false;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;
    std::vector<FLOAT> weights;
};

// One bone's share of a vertex.
struct BoneWeight
{
    DWORD bone;
    FLOAT weight;
};

// The influences of every vertex, at most one entry per bone (repeated influences of a bone on a
// vertex summed), strongest first, ties by bone number; influences below the skin's minimum are
// left out.
struct VertexBones
{
    std::vector<DWORD> first; // entries of vertex v: [first[v], first[v + 1])
    std::vector<BoneWeight> entries;

    DWORD Count(DWORD vertex) const { return first[vertex + 1] - first[vertex]; }
    const BoneWeight* Of(DWORD vertex) const { return entries.data() + first[vertex]; }
    DWORD MaxCount() const;
};

// A vertex and one bone that influences it, ordered by vertex, then bone.
struct VertexBone
{
    DWORD vertex;
    DWORD bone;

    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison
    auto operator<=>(const VertexBone&) const = default;
};

class SkinInfo final : public RefCounted<ID3DXSkinInfo>
{
public:
    SkinInfo(DWORD numVertices, DWORD vertexFvf, DWORD numBones);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                             const FLOAT* weights) override;
    HRESULT SetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT weight) override;
    DWORD GetNumBoneInfluences(DWORD bone) override;
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) override;
    HRESULT GetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT* weight, DWORD* vertexNum) override;
    HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) override;
    DWORD GetNumBones() override;
    HRESULT FindBoneVertexInfluenceIndex(DWORD bone, DWORD vertex, DWORD* influenceIndex) override;
    HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD numFaces,
                                 DWORD* maxFaceInfluences) override;
    HRESULT SetMinBoneInfluence(FLOAT minInfluence) override;
    FLOAT GetMinBoneInfluence() override;
    HRESULT SetBoneName(DWORD bone, LPCSTR name) override;
    LPCSTR GetBoneName(DWORD bone) override;
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* boneTransform) override;
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override;
    HRESULT Clone(ID3DXSkinInfo** skinInfo) override;
    HRESULT Remap(DWORD numVertices, DWORD* vertexRemap) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetDeclaration(const D3DVERTEXELEMENT9* declaration) override;
    DWORD GetFVF() override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override;
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                              const void* verticesSrc, void* verticesDst) override;
    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                 DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                 DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                 ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) override;
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                        const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                        ID3DXBuffer** vertexRemap, DWORD* maxVertexInfl,
                                        DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                        ID3DXMesh** blendedMesh) override;

    DWORD VertexCount() const { return vertexCount; }
    DWORD BoneCount() const { return DWORD(bones.size()); }
    // The influences per vertex, as the counts, the software skinning and the conversions see them.
    VertexBones GatherVertexBones() const;

private:
    // Whether a table over every vertex would be out of all proportion to the influences and the
    // `corners` being counted (a vertex count no mesh stands behind): the counts then work from
    // SortedVertexBones, whose size follows the influences alone.
    bool CountSparsely(std::size_t corners) const;
    // Every (vertex, bone) pair with an influence at or above the minimum, once, in order.
    std::vector<VertexBone> SortedVertexBones() const;

    DWORD vertexCount;
    DWORD fvf;
    FLOAT minInfluence = 0.0f;
    std::vector<BoneRecord> bones;
};

// Whether `fvf` is a format a skin can describe: a known layout with a three-float position.
bool SkinnableFvf(DWORD fvf);
