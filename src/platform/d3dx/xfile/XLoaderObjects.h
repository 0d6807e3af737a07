#pragma once
// The D3DX objects hierarchy loading makes from what a .x file says: a mesh with its materials,
// adjacency and skin, and the animation controller of the file's animation sets.

#include "platform/core/RefPtr.h"
#include "platform/d3dx/anim/D3DXFrame.h"
#include "platform/d3dx/mesh/D3DXMesh.h"
#include "platform/d3dx/skin/D3DXSkin.h"
#include "platform/d3dx/xfile/XScene.h"

#include <vector>

struct XMeshObjects
{
    RefPtr<ID3DXMesh> mesh;
    RefPtr<ID3DXSkinInfo> skin;          // null without SkinWeights
    std::vector<D3DXMATERIAL> materials; // texture names point into the XMeshData; null for none
    std::vector<DWORD> adjacency;        // three per face
    DWORD fileVertexCount = 0;           // the file's positions, before normal splitting
    DWORD filePolygonCount = 0;
};

// D3DFVF_XYZ, with NORMAL, DIFFUSE and TEX1 when the file gives normals, vertex colours and
// texture coordinates.
DWORD XMeshFvf(const XMeshData& data);

// The mesh of `data`: FVF XYZ, with NORMAL, DIFFUSE and TEX1 when the file has normals, vertex
// colours and texture coordinates; made with `options` (plus D3DXMESH_32BIT when the vertices
// need it); vertices, faces and attribute ids (the material ids, 0 without a list) in file order
// after normal splitting and fanning (see AssembleXMesh); adjacency with epsilon 0; a skin with one
// bone per SkinWeights (names, offsets and weights as written, copies of a split position weighted
// as the position). S_FALSE and no objects for a mesh without vertices or triangles; E_FAIL when
// the skin header counts another number of bones; mesh and skin creation codes as they come.
HRESULT CreateXMeshObjects(const XMeshData& data, DWORD options, IDirect3DDevice9* device, XMeshObjects& out);

// A controller for the file's sets, null when it has none: one keyframed set per AnimationSet
// (name, file order; ticks per second from the file; looping unless every animation in it is
// open), one animation per Animation named after its frame, with rotation keys as stored, scale
// and translation keys, and matrix keys decomposed into the kinds the animation has no keys of.
// Outputs are the transformation matrices of the frames the animations name that `root` holds;
// the first set plays on track 0. Creation codes as they come.
HRESULT CreateXAnimationController(const XSceneData& scene, D3DXFRAME* root,
                                   ID3DXAnimationController** controller);
