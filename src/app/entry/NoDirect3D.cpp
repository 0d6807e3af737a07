// Stands in for the GL device in builds that do not have it: there is no Direct3D object, so the
// viewer reports that and exits.

#include "platform/d3d9/D3D9.h"

IDirect3D9* Direct3DCreate9(UINT)
{
    return nullptr;
}
