// Mesh functions whose implementations are still to come; each refuses the call for now.

#include "platform/d3dx/mesh/D3DXMesh.h"

// Nothing here reads or changes a mesh: every call fails with E_NOTIMPL, and a mesh output
// pointer, where given, is nulled first so no stale value survives.
HRESULT D3DXCreateMeshFVF(DWORD, DWORD, DWORD, DWORD, IDirect3DDevice9*, ID3DXMesh** mesh)
{
    if (mesh)
        *mesh = nullptr;
    return E_NOTIMPL;
}

// The remap and buffer outputs stay unwritten, so callers must initialise them or test the result
// first.
HRESULT D3DXWeldVertices(ID3DXMesh*, DWORD, const D3DXWELDEPSILONS*, const DWORD*, DWORD*, DWORD*,
                         ID3DXBuffer**)
{
    return E_NOTIMPL;
}

HRESULT D3DXValidMesh(ID3DXMesh*, const DWORD*, ID3DXBuffer**)
{
    return E_NOTIMPL;
}

HRESULT D3DXCleanMesh(D3DXCLEANTYPE, ID3DXMesh*, const DWORD*, ID3DXMesh** meshOut, DWORD*, ID3DXBuffer**)
{
    if (meshOut)
        *meshOut = nullptr;
    return E_NOTIMPL;
}

HRESULT D3DXComputeNormals(ID3DXBaseMesh*, const DWORD*)
{
    return E_NOTIMPL;
}

HRESULT D3DXGeneratePMesh(ID3DXMesh*, const DWORD*, const D3DXATTRIBUTEWEIGHTS*, const FLOAT*, DWORD, DWORD,
                          ID3DXPMesh** pmesh)
{
    // Null is tolerated here, since the call fails either way.
    if (pmesh)
        *pmesh = nullptr;
    return E_NOTIMPL;
}
