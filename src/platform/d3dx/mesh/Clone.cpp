// CloneMeshFVF: the faces, ids and table copied, each vertex rebuilt component by component (or
// the vertices copied whole when the format stays).

#include "platform/d3dx/mesh/MeshObjects.h"

#include <algorithm>
#include <cstring>

namespace
{
// A component missing on either side leaves the target bytes as they were, which is how the
// defaults set earlier in ConvertVertex survive.
void CopyComponent(const BYTE* from, UINT fromOffset, BYTE* to, UINT toOffset, UINT bytes)
{
    if (fromOffset != FvfLayout::kAbsent && toOffset != FvfLayout::kAbsent)
        std::memcpy(to + toOffset, from + fromOffset, bytes);
}

void FillColour(BYTE* to, UINT offset, DWORD colour)
{
    if (offset != FvfLayout::kAbsent)
        std::memcpy(to + offset, &colour, 4);
}

// Defaults go in first and the source's components overwrite them, so the order of the steps
// matters. `target` must have room for `to.size` bytes.
void ConvertVertex(const FvfLayout& from, const BYTE* source, const FvfLayout& to, BYTE* target)
{
    // Whatever the source lacks then reads as zero, such as a normal of (0, 0, 0).
    std::memset(target, 0, to.size);
    // Opaque white rather than zero, which would turn vertices without a colour of their own black
    // and transparent.
    FillColour(target, to.diffuse, 0xFFFFFFFF);
    // The position starts at byte 0 in both layouts. Going from 4 floats to 3 drops w; going from
    // 3 to 4 copies 12 bytes.
    std::memcpy(target, source, std::min(from.positionFloats, to.positionFloats) * 4);
    if (to.positionFloats == 4 && from.positionFloats == 3)
    {
        // Goes right after x, y and z; otherwise w would keep the zero from the memset.
        const float w = 1.0f;
        std::memcpy(target + 12, &w, 4);
    }
    // Only weights both layouts have are copied: from 1 to 3 floats, 4 bytes move and the other
    // two weights stay 0.
    CopyComponent(source, from.blendWeights, target, to.blendWeights,
                  std::min(from.blendFloats, to.blendFloats) * 4);
    CopyComponent(source, from.packedBeta, target, to.packedBeta, 4);
    // Index k is byte k of a UBYTE4 word but byte 2, 1, 0, 3 of a D3DCOLOR one: between the two kinds
    // the first and third bytes trade places, so every index keeps naming the same palette entry.
    if (from.packedBeta != FvfLayout::kAbsent && to.packedBeta != FvfLayout::kAbsent &&
        from.packedAsColor != to.packedAsColor)
        std::swap(target[to.packedBeta], target[to.packedBeta + 2]);
    CopyComponent(source, from.normal, target, to.normal, 12);
    CopyComponent(source, from.pointSize, target, to.pointSize, 4);
    CopyComponent(source, from.diffuse, target, to.diffuse, 4);
    CopyComponent(source, from.specular, target, to.specular, 4);
    // Sets are matched by number. A 2-float set copied into a 3-float one moves 8 bytes and leaves
    // the third coordinate 0.
    for (UINT set = 0; set < std::min(from.texCount, to.texCount); ++set)
        std::memcpy(target + to.texOffset[set], source + from.texOffset[set],
                    std::min(from.texFloats[set], to.texFloats[set]) * 4);
}
} // namespace

HRESULT CloneGeometry(const MeshGeometry& source, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                      ID3DXMesh** clone)
{
    if (!clone)
        return D3DERR_INVALIDCALL;
    return MakeMeshObject<MeshObject>(
        clone,
        [&](MeshObject& made)
        {
            MeshGeometry& target = made.Geometry();
            HRESULT result =
                target.Initialize(source.FaceCount(), source.VertexCount(), options, fvf, device);
            if (FAILED(result))
                return result;
            // The same layout and index width: the bytes are copied as they are, not vertex by vertex.
            if (fvf == source.Fvf() && target.Uses32BitIndices() == source.Uses32BitIndices())
                return target.CopyContents(source);
            BYTE* to = target.VertexBytes().data();
            for (DWORD vertex = 0; vertex < source.VertexCount(); ++vertex)
                ConvertVertex(source.Layout(), source.Vertex(vertex), target.Layout(),
                              to + std::size_t{vertex} * target.VertexSize());
            target.Attributes() = source.Attributes();
            target.Table() = source.Table();
            result = target.UploadVertices();
            if (SUCCEEDED(result))
                result = target.WriteIndices(source.ReadIndices());
            return result;
        });
}
