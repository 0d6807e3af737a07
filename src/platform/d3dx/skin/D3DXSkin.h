#pragma once
// Skin information: which bones move which vertices of a mesh and by how much, the bone names and
// offset matrices, and the conversions of a mesh into one the device blends, either through a palette
// of indexed world matrices or through the first few world matrices per draw.

#include "platform/d3dx/mesh/D3DXMesh.h"

struct ID3DXSkinInfo;
using LPD3DXSKININFO = ID3DXSkinInfo*;

inline constexpr GUID IID_ID3DXSkinInfo = {
    0x11EAA540, 0xF9A6, 0x4D49, {0xAE, 0x6A, 0xE1, 0x92, 0x21, 0xF7, 0x0C, 0xC4}};

// A bone id slot of a combination that names no bone.
inline constexpr DWORD kUnusedBone = 0xFFFFFFFF;

// One draw of a blended mesh: the faces [FaceStart, FaceStart + FaceCount) all carry attribute id
// AttribId of the source mesh and use only vertices [VertexStart, VertexStart + VertexCount). BoneId
// lists the bones whose matrices the draw needs, slot by slot (the palette entries of an indexed
// blended mesh, or world matrices 0.. of a non-indexed one); unused slots hold kUnusedBone. BoneId
// points into the same buffer as the combination, so it lives as long as that buffer.
struct D3DXBONECOMBINATION
{
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};
using LPD3DXBONECOMBINATION = D3DXBONECOMBINATION*;

// Bones are numbered 0..GetNumBones()-1 and vertices 0..the vertex count given at creation. Methods
// returning HRESULT answer S_OK, or D3DERR_INVALIDCALL for a bone or influence number out of range,
// a null pointer where one is needed, or a vertex number the skin does not have; nothing changes then.
struct ID3DXSkinInfo : IUnknown
{
    // Replaces the influences of `bone` by `numInfluences` (vertex, weight) pairs. Every vertex must
    // be one of the skin's and every weight finite.
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                     const FLOAT* weights) = 0;
    // Changes the weight of influence `influenceNum` of `bone`.
    virtual HRESULT SetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT weight) = 0;
    // The number of influences of `bone`; 0 for a bone out of range.
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    // Copies every influence of `bone`, in the order they were set, into arrays with room for
    // GetNumBoneInfluences(bone) entries.
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) = 0;
    virtual HRESULT GetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT* weight,
                                           DWORD* vertexNum) = 0;
    // The most bones that influence one vertex.
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual DWORD GetNumBones() = 0;
    // The number of the influence of `bone` on `vertex`; D3DERR_INVALIDCALL when it has none.
    virtual HRESULT FindBoneVertexInfluenceIndex(DWORD bone, DWORD vertex, DWORD* influenceIndex) = 0;
    // The most distinct bones that influence the three corners of one of the first `numFaces` faces
    // of `indexBuffer` (16- or 32-bit indices, as its format says). D3DERR_INVALIDCALL when the
    // buffer holds fewer faces or a corner names a vertex the skin does not have.
    virtual HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD numFaces,
                                         DWORD* maxFaceInfluences) = 0;
    // Influences whose weight lies below this (0 at creation) are left out of the counts above, of
    // the software skinning and of the blended meshes.
    virtual HRESULT SetMinBoneInfluence(FLOAT minInfluence) = 0;
    virtual FLOAT GetMinBoneInfluence() = 0;
    // The skin keeps its own copy of the name.
    virtual HRESULT SetBoneName(DWORD bone, LPCSTR name) = 0;
    // The name of `bone`, owned by the skin and valid until it is renamed or the skin is released;
    // null for a bone out of range or never named.
    virtual LPCSTR GetBoneName(DWORD bone) = 0;
    // The matrix from mesh space into the space of `bone` (the identity until set).
    virtual HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* boneTransform) = 0;
    // The skin's own offset matrix of `bone`, valid while the skin lives; null out of range.
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    // A new, independent skin with the same vertex count, format, bones, names, offsets, influences
    // and minimum influence.
    virtual HRESULT Clone(ID3DXSkinInfo** skinInfo) = 0;
    // Follows a reordering of the vertices: the skin gets `numVertices` vertices and new vertex n
    // takes the influences of old vertex vertexRemap[n] (an old vertex may be named by several new
    // ones; 0xFFFFFFFF names none). Old vertices no new one names lose their influences.
    virtual HRESULT Remap(DWORD numVertices, DWORD* vertexRemap) = 0;
    // The vertex format UpdateSkinnedMesh reads and writes; D3DERR_INVALIDCALL for a format without
    // a three-float position.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // As SetFVF, for a declaration that a vertex format describes (D3DXFVFFromDeclarator).
    virtual HRESULT SetDeclaration(const D3DVERTEXELEMENT9* declaration) = 0;
    virtual DWORD GetFVF() = 0;
    // The declaration of the skin's vertex format (D3DXDeclaratorFromFVF), ended by D3DDECL_END.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) = 0;
    // Software skinning: every vertex of `verticesSrc` (the skin's vertex count, in its format) is
    // written to `verticesDst` with its position the weighted sum of the position moved by each
    // influencing bone's matrix of `boneTransforms` (one per bone), and its normal likewise moved by
    // `boneInvTransposeTransforms` when given, else by the bone matrices without translation. Other
    // components are copied. A vertex no bone influences follows bone 0. The buffers must not overlap.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                                      const D3DXMATRIX* boneInvTransposeTransforms, const void* verticesSrc,
                                      void* verticesDst) = 0;
    // A copy of `mesh` for blending by up to four world matrices per vertex without indices. The
    // faces are grouped by attribute id (stable within an id) into combinations of at most
    // *maxFaceInfl bones, the most bones one face needs (at most 4: a face with more keeps the four
    // whose weights over its corners are largest). Each combination's vertices are its own copies,
    // in XYZB(n-1) (XYZ for n = 1) with n = *maxFaceInfl: slot k is the weight of the combination's
    // bone k, the last slot implied. A copy keeps the vertex's four strongest influences on the
    // combination's bones, renormalised; a vertex without influences follows bone 0. Faces keep
    // their corner order and, within a combination, their order. Mesh subset i (its attribute id i)
    // is combination i; *numBoneCombinations and the table give the combinations. Outputs may
    // be null; `adjacencyOut`, `faceRemap` (one entry per face) and `vertexRemap` give the new mesh's
    // adjacency and, for each new face or vertex, the old one. Only the creation bits of `options`
    // count (32-bit indices are added when the copies need them). D3DERR_INVALIDCALL for a null or
    // pretransformed mesh, a skin with no bones or another vertex count, or an index out of range.
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                         DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                         ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) = 0;
    // As ConvertToBlendedMesh, for blending through a palette of `paletteSize` indexed world matrices
    // (at most 256 count): combinations are runs of faces of one attribute whose bones fit one
    // palette; BoneId has `paletteSize` slots, filled in the order the faces first need the bones.
    // Vertices keep their four strongest influences, renormalised (ties go to the lower bone
    // number); *maxVertexInfl is the most any vertex keeps (n), and the format is
    // XYZBn | LASTBETA_UBYTE4: n-1 weights, then a DWORD whose byte k is the palette slot of
    // influence k. D3DXERR_TOOMANYINFLUENCES, with nothing made, when one face's bones do not fit a
    // palette; D3DERR_INVALIDCALL for a palette size of 0 and as ConvertToBlendedMesh.
    virtual HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                                const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                                DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                                DWORD* maxVertexInfl, DWORD* numBoneCombinations,
                                                ID3DXBuffer** boneCombinationTable,
                                                ID3DXMesh** blendedMesh) = 0;
};

// A skin of `numVertices` vertices in `fvf` with `numBones` bones, unnamed, with identity offsets and
// no influences. D3DERR_INVALIDCALL for a null out pointer, a format without a three-float position
// or more than 65536 bones (no palette or file comes near that; larger counts are forged).
HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo);
