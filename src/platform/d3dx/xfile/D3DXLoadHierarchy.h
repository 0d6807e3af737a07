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

// Reads the .x file at `fileName` and builds its frame hierarchy through `allocator`.
// Until the reader lands every call answers E_NOTIMPL and touches none of its arguments.
HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData* userDataLoader,
                                    D3DXFRAME** frameHierarchy, ID3DXAnimationController** animController);
