#pragma once
// The D3DX mesh objects: memory buffers, indexed triangle meshes with attribute ids, progressive
// meshes, and the welding, cleaning, adjacency and normal functions that work on them. Meshes keep
// a system copy of their vertices, indices and attribute ids and mirror vertices and indices into
// buffers of the device they were made on, so they draw through any IDirect3DDevice9.

#include "platform/d3d9/D3D9.h"

struct ID3DXBuffer;
struct ID3DXBaseMesh;
struct ID3DXMesh;
struct ID3DXPMesh;
struct ID3DXEffect;
using LPD3DXBUFFER = ID3DXBuffer*;
using LPD3DXBASEMESH = ID3DXBaseMesh*;
using LPD3DXMESH = ID3DXMesh*;
using LPD3DXPMESH = ID3DXPMesh*;
using LPD3DXEFFECT = ID3DXEffect*;

inline constexpr GUID IID_ID3DXBuffer = {
    0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
inline constexpr GUID IID_ID3DXBaseMesh = {
    0x7ED943DD, 0x52E8, 0x40B5, {0xA8, 0xD8, 0x76, 0x68, 0x5C, 0x40, 0x63, 0x30}};
inline constexpr GUID IID_ID3DXMesh = {
    0x4020E5C2, 0x1403, 0x4929, {0x88, 0x3F, 0xE2, 0xE8, 0x49, 0xFA, 0xC1, 0x95}};
inline constexpr GUID IID_ID3DXPMesh = {
    0x8875769A, 0xD579, 0x4088, {0xAA, 0xEB, 0x53, 0x4D, 0x1A, 0xD8, 0x4E, 0x96}};
inline constexpr GUID IID_ID3DXEffect = {
    0xF6CEB4B3, 0x4E4C, 0x40DD, {0xB8, 0x83, 0x8D, 0x8D, 0xE5, 0xEA, 0x0C, 0xD5}};

// Mesh creation options.
inline constexpr DWORD D3DXMESH_32BIT = 0x001;
inline constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
inline constexpr DWORD D3DXMESH_POINTS = 0x004;
inline constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
inline constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
inline constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
inline constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
inline constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
inline constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
inline constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
inline constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
inline constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
inline constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
inline constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr DWORD D3DXMESH_MANAGED = 0x220;
inline constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
inline constexpr DWORD D3DXMESH_DYNAMIC = 0x880;
inline constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// Optimisation flags. VERTEXCACHE and STRIPREORDER imply ATTRSORT and COMPACT; ATTRSORT builds
// the attribute table; COMPACT drops vertices no face uses; IGNOREVERTS leaves the vertices alone.
inline constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;
inline constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
inline constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
inline constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
inline constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
inline constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
inline constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;

// Welding flags.
inline constexpr DWORD D3DXWELDEPSILONS_WELDALL = 0x1;
inline constexpr DWORD D3DXWELDEPSILONS_WELDPARTIALMATCHES = 0x2;
inline constexpr DWORD D3DXWELDEPSILONS_DONOTREMOVEVERTICES = 0x4;
inline constexpr DWORD D3DXWELDEPSILONS_DONOTSPLIT = 0x8;

// Simplification targets of D3DXGeneratePMesh.
inline constexpr DWORD D3DXMESHSIMP_VERTEX = 0x1;
inline constexpr DWORD D3DXMESHSIMP_FACE = 0x2;

// The adjacency entry of an edge no other face shares.
inline constexpr DWORD kNoNeighbour = 0xFFFFFFFF;

enum D3DXCLEANTYPE : DWORD
{
    D3DXCLEAN_BACKFACING = 0x1,
    D3DXCLEAN_BOWTIES = 0x2,
    D3DXCLEAN_SKINNING = D3DXCLEAN_BACKFACING,
    D3DXCLEAN_OPTIMIZATION = D3DXCLEAN_BACKFACING,
    D3DXCLEAN_SIMPLIFICATION = D3DXCLEAN_BACKFACING | D3DXCLEAN_BOWTIES,
};

// One subset of an attribute-sorted mesh: its faces are contiguous, and every index they use lies
// in [VertexStart, VertexStart + VertexCount).
struct D3DXATTRIBUTERANGE
{
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// How far two vertices' components may differ and still be welded into one.
struct D3DXWELDEPSILONS
{
    FLOAT Position;
    FLOAT BlendWeights;
    FLOAT Normal;
    FLOAT PSize;
    FLOAT Specular;
    FLOAT Diffuse;
    FLOAT Texcoord[8];
    FLOAT Tangent;
    FLOAT Binormal;
    FLOAT TessFactor;
};

// How much each vertex component counts when a progressive mesh collapses edges.
struct D3DXATTRIBUTEWEIGHTS
{
    FLOAT Position;
    FLOAT Boundary;
    FLOAT Normal;
    FLOAT Diffuse;
    FLOAT Specular;
    FLOAT Texcoord[8];
    FLOAT Tangent;
    FLOAT Binormal;
};

// A block of bytes with a reference count.
struct ID3DXBuffer : IUnknown
{
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// What ordinary and progressive meshes share. Face f uses indices 3f..3f+2 (16 or 32 bits each, as
// D3DXMESH_32BIT says) of the index buffer; the vertex buffer holds GetNumBytesPerVertex() bytes a
// vertex laid out as GetFVF() says.
struct ID3DXBaseMesh : IUnknown
{
    // Draws the faces whose attribute id is `attribId` as a triangle list, binding the mesh's buffers
    // and FVF; every other state is the device's current one. Nothing is drawn for an unused id,
    // and nothing at all (D3DERR_INVALIDCALL) while an index names a vertex the mesh lacks.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // The device the mesh was made on, with a reference added.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // A new ordinary mesh with the same faces, attributes and attribute table, its vertices converted
    // to `fvf`: components both formats have are copied, new ones are zero (colours white).
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** cloneMesh) = 0;
    // The device buffers the mesh draws from, with a reference added.
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) = 0;
    // The mesh's own copy of its vertices or indices. Unlocking after a lock without D3DLOCK_READONLY
    // copies them into the device buffer. Locks do not nest.
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // *size = the number of entries; with a table, also copies them (the table needs room for all).
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // Writes three neighbour face numbers per face (kNoNeighbour for an open edge): face g is the
    // neighbour across edge (i, i+1) of face f when it has the same edge, corners matched by position
    // within `epsilon`.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh
{
    // One 32-bit attribute id per face. Unlocking discards the attribute table.
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // OptimizeInplace on a clone made with `flags`' creation options.
    virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                             ID3DXBuffer** vertexRemap, ID3DXMesh** optimizedMesh) = 0;
    // Reorders faces and vertices as the D3DXMESHOPT_ flags say. `faceRemap` (one entry per face)
    // and `vertexRemap` (a new buffer, one entry per remaining vertex) receive, for each new face or
    // vertex, the old one it came from. `adjacencyOut` (may be `adjacencyIn`) gets the input
    // adjacency renumbered, or fresh adjacency when there was none.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;
    // Replaces the attribute table; DrawSubset trusts it from then on.
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;
};

// A mesh whose face count can be lowered and raised again between GetMinFaces and GetMaxFaces.
// Created at full detail.
struct ID3DXPMesh : ID3DXBaseMesh
{
    // Clamps `faces` (or `vertices`) into the mesh's range and switches to that level of detail; the
    // level reached may have a few faces fewer than asked.
    virtual HRESULT SetNumFaces(DWORD faces) = 0;
    virtual HRESULT SetNumVertices(DWORD vertices) = 0;
    virtual DWORD GetMaxFaces() = 0;
    virtual DWORD GetMinFaces() = 0;
    virtual DWORD GetMaxVertices() = 0;
    virtual DWORD GetMinVertices() = 0;
    // Reorders the full-detail faces for the vertex cache within each attribute; `faceRemap` (one
    // entry per full-detail face, may be null) gets, for each new face, the old one.
    virtual HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) = 0;
};

// The passes of an effect, as the mesh builder draws them.
struct ID3DXEffect : IUnknown
{
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};

// Bytes per vertex of `fvf`: position (XYZ, XYZRHW, XYZW, XYZB1..XYZB5, the last beta a DWORD when
// LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR), normal, point size, diffuse, specular and 0 to 8 texture
// sets of the sizes D3DFVF_TEXCOORDSIZEn gives. 0 for an FVF that names no known layout.
UINT D3DXGetFVFVertexSize(DWORD fvf);

// The declaration of `fvf`: one stream, elements in vertex order (position or pretransformed
// position, blend weights, blend indices as UBYTE4 or D3DCOLOR, normal, point size, diffuse as colour
// 0, specular as colour 1, texture sets), ended by D3DDECL_END. D3DERR_INVALIDCALL for a format no
// vertex can have or one with five float blend weights, which no element type holds.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]);

// The FVF whose declaration (as D3DXDeclaratorFromFVF makes it) is exactly `declaration`.
// D3DERR_INVALIDCALL, *fvf untouched, when no vertex format lays its vertices out that way.
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf);

// A zero-filled buffer of `numBytes` bytes. E_OUTOFMEMORY when it cannot be had.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

// An ordinary mesh of `numFaces` faces and `numVertices` vertices in `fvf`, its contents zero, with
// device buffers in the pool `options` names. D3DERR_INVALIDCALL for zero counts, a null device, an
// FVF without a known layout, more than 65535 vertices without D3DXMESH_32BIT, or sizes beyond 32 bits.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh);

// Merges vertices whose components all lie within `epsilons` (null: every epsilon 0) and renumbers
// the faces to use them: each vertex merges into the first earlier kept vertex that matches it and
// that the adjacency shows as the same point (vertices of faces joined across an edge; without
// `adjacencyIn`, adjacency made with the position epsilon), so parts that only touch stay apart.
// WELDALL merges on position alone; WELDPARTIALMATCHES gives a vertex that
// is kept the components it shares with a nearby kept vertex; DONOTREMOVEVERTICES keeps the vertex
// count (merged vertices stay, unused). Faces keep their order, so `faceRemap` is the identity and
// the adjacency used is handed on as `adjacencyOut` (which may be `adjacencyIn`); `vertexRemap` gets, for
// each remaining vertex, the old vertex.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons,
                         const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         ID3DXBuffer** vertexRemap);

// S_OK when every index names a vertex, the adjacency is in range and mutual, no two faces use the
// same three vertices, and no vertex joins fans of faces that meet only at that vertex (a bow tie);
// D3DXERR_INVALIDMESH otherwise. `errors` (may be null) receives a text naming the faults.
HRESULT D3DXValidMesh(ID3DXMesh* mesh, const DWORD* adjacency, ID3DXBuffer** errors);

// A copy of `meshIn` that D3DXValidMesh accepts for the faults `cleanType` names: with
// D3DXCLEAN_BACKFACING, faces on the same three vertices as an earlier face get vertices of their
// own; with D3DXCLEAN_BOWTIES, each extra fan around a bow-tie vertex gets its own copy of it.
// `adjacencyOut` (three entries per face) gets the copy's adjacency. Indices out of range give
// D3DXERR_INVALIDMESH.
HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn,
                      ID3DXMesh** meshOut, DWORD* adjacencyOut, ID3DXBuffer** errors);

// Writes unit vertex normals: the area-weighted sum of the normals of the faces around each vertex
// (clockwise faces face the viewer), summed across vertices that `adjacency` (may be null) shows
// as the same corner. D3DERR_INVALIDCALL when the FVF has no normal.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

// A progressive mesh at full detail whose lowest level keeps at least `minValue` faces
// (D3DXMESHSIMP_FACE) or vertices (D3DXMESHSIMP_VERTEX). Subsets keep their borders and texture
// seams stay closed. Weights may be null; they are taken but do not steer the simplification, which
// weighs positions alone and keeps borders and seams by itself.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD* adjacency,
                          const D3DXATTRIBUTEWEIGHTS* attributeWeights, const FLOAT* vertexWeights,
                          DWORD minValue, DWORD options, ID3DXPMesh** pmesh);
