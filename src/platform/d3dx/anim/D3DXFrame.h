#pragma once
// Frame hierarchies: the frame and mesh container records (which callers extend by deriving),
// the allocator interface that makes and destroys them, and the helpers that walk a hierarchy.

#include "platform/core/D3DXMath.h"
#include "platform/d3d9/D3D9Types.h"

struct ID3DXMesh;
struct ID3DXPMesh;
struct ID3DXPatchMesh;
struct ID3DXSkinInfo;
struct ID3DXAnimationController;

enum D3DXMESHDATATYPE : DWORD
{
    D3DXMESHTYPE_MESH = 0x001,
    D3DXMESHTYPE_PMESH = 0x002,
    D3DXMESHTYPE_PATCHMESH = 0x003,
};

struct D3DXMESHDATA
{
    D3DXMESHDATATYPE Type;
    union
    {
        ID3DXMesh* pMesh;
        ID3DXPMesh* pPMesh;
        ID3DXPatchMesh* pPatchMesh;
    };
};

struct D3DXMATERIAL
{
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};

enum D3DXEFFECTDEFAULTTYPE : DWORD
{
    D3DXEDT_STRING = 0x1,
    D3DXEDT_FLOATS = 0x2,
    D3DXEDT_DWORD = 0x3,
};

struct D3DXEFFECTDEFAULT
{
    LPSTR pParamName;
    D3DXEFFECTDEFAULTTYPE Type;
    DWORD NumBytes;
    LPVOID pValue;
};

struct D3DXEFFECTINSTANCE
{
    LPSTR pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};

struct D3DXMESHCONTAINER
{
    LPSTR Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};

struct D3DXFRAME
{
    LPSTR Name;
    D3DXMATRIX TransformationMatrix; // local to the parent frame
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};

using LPD3DXFRAME = D3DXFRAME*;
using LPD3DXMESHCONTAINER = D3DXMESHCONTAINER*;

// Made by the caller; hierarchy loading and D3DXFrameDestroy call it for every record, so
// records may be larger types derived from D3DXFRAME and D3DXMESHCONTAINER.
struct ID3DXAllocateHierarchy
{
    virtual HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                        const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) = 0;

    virtual ~ID3DXAllocateHierarchy() = default;
};

using LPD3DXALLOCATEHIERARCHY = ID3DXAllocateHierarchy*;

// The first frame named `name` (exact, case-sensitive) in `root`, its siblings and everything
// below them, searching each frame before its children and its children before its next
// sibling; null when there is none or either argument is null.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, LPCSTR name);

// Registers the transformation matrix of every named frame of the hierarchy as the controller's
// animation output of that name. Returns the first error the controller reports, or
// D3DERR_INVALIDCALL for a null argument.
HRESULT D3DXFrameRegisterNamedMatrices(D3DXFRAME* root, ID3DXAnimationController* controller);

// The number of named frames in the hierarchy; 0 for null.
UINT D3DXFrameNumNamedMatrices(const D3DXFRAME* root);

// Hands every mesh container, then its frame, of the whole hierarchy to the allocator's destroy
// operations; the records are not touched afterwards. D3DERR_INVALIDCALL for a null argument.
HRESULT D3DXFrameDestroy(D3DXFRAME* root, ID3DXAllocateHierarchy* allocator);
