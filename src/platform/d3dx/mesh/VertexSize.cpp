#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/D3DXMesh.h"

// Callers rely on: the byte size of one vertex of `fvf`, 0 when the format is not one a vertex can have.
UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    const FvfLayout layout = DescribeFvf(fvf);
    return layout.valid ? layout.size : 0;
}
