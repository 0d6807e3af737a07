#include "platform/d3dx/xfile/D3DXLoadHierarchy.h"

HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR, DWORD, IDirect3DDevice9*, ID3DXAllocateHierarchy*,
                                    ID3DXLoadUserData*, D3DXFRAME**, ID3DXAnimationController**)
{
    return E_NOTIMPL;
}
