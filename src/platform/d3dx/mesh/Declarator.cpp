// D3DXDeclaratorFromFVF and D3DXFVFFromDeclarator: vertex formats as declarations and back, both
// through the Direct3D layer's one reading of formats.

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/D3DXMesh.h"

namespace
{
constexpr BYTE kFloatTypes[5] = {D3DDECLTYPE_UNUSED, D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2,
                                 D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4};

// The elements of `fvf` in vertex order, ended by D3DDECL_END; false for a format without a
// declaration (none can carry more than four blend weights in one element).
bool Elements(DWORD fvf, D3DVERTEXELEMENT9 (&elements)[MAX_FVF_DECL_SIZE])
{
    const FvfLayout layout = DescribeFvf(fvf);
    if (!layout.valid || layout.blendFloats > 4)
        return false;
    UINT count = 0;
    auto add = [&](UINT offset, BYTE type, BYTE usage, BYTE usageIndex)
    { elements[count++] = {0, WORD(offset), type, D3DDECLMETHOD_DEFAULT, usage, usageIndex}; };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW)
        add(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    else
        add(0, kFloatTypes[layout.positionFloats], D3DDECLUSAGE_POSITION, 0);
    if (layout.blendFloats > 0)
        add(layout.blendWeights, kFloatTypes[layout.blendFloats], D3DDECLUSAGE_BLENDWEIGHT, 0);
    if (layout.packedBeta != FvfLayout::kAbsent)
        add(layout.packedBeta, layout.packedAsColor ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
            D3DDECLUSAGE_BLENDINDICES, 0);
    if (layout.normal != FvfLayout::kAbsent)
        add(layout.normal, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (layout.pointSize != FvfLayout::kAbsent)
        add(layout.pointSize, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (layout.diffuse != FvfLayout::kAbsent)
        add(layout.diffuse, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (layout.specular != FvfLayout::kAbsent)
        add(layout.specular, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (UINT set = 0; set < layout.texCount; ++set)
        add(layout.texOffset[set], kFloatTypes[layout.texFloats[set]], D3DDECLUSAGE_TEXCOORD, BYTE(set));
    elements[count] = D3DDECL_END;
    return true;
}

bool SameElement(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b)
{
    return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
           a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}

// Floats of a FLOAT1..FLOAT4 type; 0 for any other.
UINT FloatCount(BYTE type)
{
    return type >= D3DDECLTYPE_FLOAT1 && type <= D3DDECLTYPE_FLOAT4 ? UINT(type - D3DDECLTYPE_FLOAT1 + 1) : 0;
}
} // namespace

// Callers rely on: `declaration` filled and ended by D3DDECL_END, or D3DERR_INVALIDCALL (nothing
// written) for a format no vertex can have or one with more than four float blend weights.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
    if (!Elements(fvf, elements))
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < MAX_FVF_DECL_SIZE; ++i)
    {
        declaration[i] = elements[i];
        if (elements[i].Stream == 0xFF)
            break;
    }
    return S_OK;
}

// Callers rely on: the FVF whose declaration is exactly `declaration` (one stream, the FVF order and
// offsets), or D3DERR_INVALIDCALL with *fvf untouched when no FVF describes it.
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf)
{
    if (!declaration || !fvf)
        return D3DERR_INVALIDCALL;
    DWORD made = 0;
    UINT weights = 0;
    bool indices = false;
    UINT texSets = 0;
    DWORD texSizes = 0;
    UINT count = 0;
    for (; count < MAX_FVF_DECL_SIZE && declaration[count].Stream != 0xFF; ++count)
    {
        const D3DVERTEXELEMENT9& e = declaration[count];
        switch (e.Usage)
        {
        case D3DDECLUSAGE_POSITION:
            made |= e.Type == D3DDECLTYPE_FLOAT4 ? D3DFVF_XYZW : D3DFVF_XYZ;
            break;
        case D3DDECLUSAGE_POSITIONT:
            made |= D3DFVF_XYZRHW;
            break;
        case D3DDECLUSAGE_BLENDWEIGHT:
            weights = FloatCount(e.Type);
            break;
        case D3DDECLUSAGE_BLENDINDICES:
            indices = true;
            made |= e.Type == D3DDECLTYPE_D3DCOLOR ? D3DFVF_LASTBETA_D3DCOLOR : D3DFVF_LASTBETA_UBYTE4;
            break;
        case D3DDECLUSAGE_NORMAL:
            made |= D3DFVF_NORMAL;
            break;
        case D3DDECLUSAGE_PSIZE:
            made |= D3DFVF_PSIZE;
            break;
        case D3DDECLUSAGE_COLOR:
            made |= e.UsageIndex == 0 ? D3DFVF_DIFFUSE : D3DFVF_SPECULAR;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (e.UsageIndex != texSets || texSets >= 8 || FloatCount(e.Type) == 0)
                return D3DERR_INVALIDCALL;
            switch (FloatCount(e.Type))
            {
            case 1:
                texSizes |= D3DFVF_TEXCOORDSIZE1(texSets);
                break;
            case 3:
                texSizes |= D3DFVF_TEXCOORDSIZE3(texSets);
                break;
            case 4:
                texSizes |= D3DFVF_TEXCOORDSIZE4(texSets);
                break;
            default:
                break;
            }
            ++texSets;
            break;
        default:
            return D3DERR_INVALIDCALL;
        }
    }
    const UINT betas = weights + (indices ? 1 : 0);
    if (betas > 0)
    {
        if ((made & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || betas > 5)
            return D3DERR_INVALIDCALL;
        made = (made & ~D3DFVF_POSITION_MASK) | (D3DFVF_XYZB1 + (betas - 1) * 2);
    }
    made |= texSizes | (texSets << D3DFVF_TEXCOUNT_SHIFT);

    // Accept it only when the format's own declaration is this one, element for element.
    D3DVERTEXELEMENT9 expected[MAX_FVF_DECL_SIZE];
    if (count == MAX_FVF_DECL_SIZE || !Elements(made, expected))
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i <= count; ++i)
        if (!SameElement(expected[i], declaration[i]))
            return D3DERR_INVALIDCALL;
    *fvf = made;
    return S_OK;
}
