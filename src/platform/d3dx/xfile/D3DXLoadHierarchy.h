#pragma once
// Loading a frame hierarchy with its meshes and animation from a .x file.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx/anim/D3DXAnimation.h"
#include "platform/d3dx/anim/D3DXFrame.h"

// One data object of a .x file, as handed to a user-data loader.
struct ID3DXFileData;

// Made by the caller to receive the data objects that hierarchy loading does not use itself:
// top-level objects other than frames, meshes and animation, and unknown children of frames and
// meshes. A failure code from any of these stops the load and is returned.
struct ID3DXLoadUserData
{
    virtual HRESULT LoadTopLevelData(ID3DXFileData* data) = 0;
    virtual HRESULT LoadFrameChildData(D3DXFRAME* frame, ID3DXFileData* data) = 0;
    virtual HRESULT LoadMeshChildData(D3DXMESHCONTAINER* meshContainer, ID3DXFileData* data) = 0;

    virtual ~ID3DXLoadUserData() = default;
};

using LPD3DXLOADUSERDATA = ID3DXLoadUserData*;

// Reads the .x file at `fileName` (a Windows path, see OpenFile) in any of its forms and hands
// its hierarchy to `allocator`, in file order:
// - every frame through CreateFrame (its name as written, "" when unnamed) before its meshes and
//   children; its matrix is then set to the file's FrameTransformMatrix (identity without one).
//   Children are linked in file order, the first in the file as the first child;
// - every mesh with vertices and triangles through CreateMeshContainer (name as written) with the
//   ID3DXMesh CreateXMeshObjects makes (see XLoaderObjects.h: `options`, FVF from the file's
//   normals, colours and coordinates, file order), its materials (null and 0 without a material
//   list; texture names as written, null for none), no effect instances, adjacency, and a skin
//   when the mesh has SkinWeights. The loader releases its own references afterwards: the
//   allocator adds a reference to or copies what it keeps;
// - a mesh outside any frame hangs on an unnamed identity frame of its own; several top-level
//   frames become the children of an unnamed identity root.
// `*animController` (when asked for) receives a controller for the file's animation sets, or null
// when the file has none (see CreateXAnimationController). The user-data loader is not called:
// objects the loader does not use are passed over.
// D3DERR_INVALIDCALL for a null file name, device, allocator or root pointer; D3DXERR_INVALIDDATA
// for a file that cannot be read or is malformed (see ReadXScene); E_FAIL for a file without frames
// or meshes; allocator, mesh and controller codes as they come. On failure everything made so far
// is destroyed through the allocator and the outputs are null.
HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData* userDataLoader,
                                    D3DXFRAME** frameHierarchy, ID3DXAnimationController** animController);
