/*
 * Counts the vertices of the surfaces to be used, then stages them surface by surface in a
 * MeshBuilder and has it make and refine the mesh. The total comes first because it fixes the
 * index width and is the bound against which AddSurfaceFaces tests indices. Within a surface,
 * faces go in before vertices, since the builder's vertex count at that moment is the surface's
 * base.
 */
#include "scene/SurfaceMeshConverter.h"

#include "scene/SceneMaterials.h"
#include "scene/SceneVertex.h"
#include "worldfile/KscRecords.h"

#include <cstring>

namespace
{
// One more vertex than 16-bit indices address makes a mesh use 32-bit indices.
constexpr size_t kNarrowIndexLimit = 0x10000;
constexpr DWORD kProgressiveMinFaces = 50;

// Surface style bits.
constexpr uint32_t kStyleSkipped = 0x01;
constexpr uint32_t kStyleTwoSided = 0x08;

// Primitive kinds of index and vertex lists.
constexpr uint8_t kTriangleStrip = 0x04;
constexpr uint8_t kTriangleList = 0x08;
constexpr uint8_t kTriangleFan = 0x10;

// The narrow form drops the upper 16 bits, so value must be below 65,536 when indexSize is 2.
void WriteIndex(BYTE* indices, DWORD indexSize, size_t position, uint32_t value)
{
    if (indexSize == 4)
        std::memcpy(indices + position * 4, &value, 4);
    else
    {
        const auto narrow = static_cast<uint16_t>(value);
        std::memcpy(indices + position * 2, &narrow, 2);
    }
}
} // namespace

std::unique_ptr<MeshBuilder>
SurfaceMeshConverter::Convert(const std::vector<std::unique_ptr<KscSurface>>& surfaces,
                              IDirect3DDevice9* device) const
{
    size_t meshVertexCount = 0;
    for (const auto& surface : surfaces)
    {
        if (!(surface->style & kStyleSkipped))
            meshVertexCount += surface->vertices.size();
    }
    if (meshVertexCount > 0xFFFFFFFFu)
        return nullptr;

    auto builder = std::make_unique<MeshBuilder>();
    // 65,536 vertices are numbered 0 to 65,535 and still fit 2 bytes; one more needs 4.
    builder->SetVertexFormat(kSceneVertexFormat, meshVertexCount > kNarrowIndexLimit ? 4 : 2);
    for (const auto& surface : surfaces)
    {
        if (surface->style & kStyleSkipped)
            continue;
        int material = -1, texture = -1;
        if (surface->channelCount > 0)
        {
            if ((surface->components & KscSurfaceMaterialIndices) && !surface->materialIndices.empty())
                material = surface->materialIndices[0];
            if ((surface->components & KscSurfaceTextureIndices) && !surface->textureIndices.empty())
                texture = surface->textureIndices[0];
        }
        const DWORD attribute = materials.RegisterFileAttribute(texture, material);
        const DWORD total = DWORD(meshVertexCount);
        // Both passes of a two-sided surface use the same base and so share its vertices. Staging
        // the vertices earlier would shift the indices by the surface's vertex count.
        if (!AddSurfaceFaces(*builder, *surface, attribute, false, total) ||
            ((surface->style & kStyleTwoSided) &&
             !AddSurfaceFaces(*builder, *surface, attribute, true, total)) ||
            !AddSurfaceVertices(*builder, *surface))
            return nullptr;
    }

    if (FAILED(builder->CreateMesh(D3DXMESH_MANAGED, device, true)))
        return nullptr;
    builder->WeldVertices(0, nullptr);
    builder->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
    if (FAILED(builder->GenerateProgressiveMesh(nullptr, nullptr, kProgressiveMinFaces, D3DXMESHSIMP_FACE,
                                                true)))
        return nullptr;
    builder->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
    return builder;
}

bool SurfaceMeshConverter::AddSurfaceFaces(MeshBuilder& builder, const KscSurface& surface, DWORD attribute,
                                           bool reversed, DWORD meshVertexCount)
{
    const DWORD base = builder.GetVertexCount();
    const bool indexed = !surface.indices.empty();
    // The low bits are masked off and the rest must equal one kind: index flags 0x0B give 0x08, a
    // list, while 0x0C has two kind bits, matches none and adds nothing.
    const uint8_t primitive = indexed ? surface.indexFlags & 0xFC : surface.primitive & 0xFE;
    const size_t count = indexed ? surface.indices.size() : surface.vertices.size();
    auto index = [&](size_t i) { return base + (indexed ? surface.indices[i] : uint32_t(i)); };

    // Corner lists of every triangle the primitive makes, as positions into the index list.
    size_t triangles = 0;
    // Seven list entries make 2 triangles with one entry left over; six strip or fan entries make
    // 4. Testing for at least 3 keeps count - 2 from wrapping below zero.
    if (primitive == kTriangleList)
        triangles = count / 3;
    else if ((primitive == kTriangleStrip || primitive == kTriangleFan) && count >= 3)
        triangles = count - 2;
    auto corners = [&](size_t j, size_t out[3])
    {
        if (primitive == kTriangleList)
        {
            out[0] = 3 * j, out[1] = 3 * j + 1, out[2] = 3 * j + 2;
        }
        else if (primitive == kTriangleStrip)
        {
            // Neighbouring strip triangles wind in opposite directions, so odd ones swap their
            // last two corners: j = 1 gives 1, 3, 2.
            out[0] = j;
            out[1] = j % 2 == 0 ? j + 1 : j + 2;
            out[2] = j % 2 == 0 ? j + 2 : j + 1;
        }
        else
        {
            out[0] = 0, out[1] = j + 1, out[2] = j + 2;
        }
    };

    // A triangle naming a vertex the mesh does not have is left out: no mesh could draw it.
    size_t kept = 0;
    // Counts first, because AddFaces is asked for the exact number of faces. The bound is the
    // whole mesh, so an index that reaches into another surface's vertices is kept.
    for (size_t j = 0; j < triangles; ++j)
    {
        size_t at[3];
        corners(j, at);
        kept += uint64_t(index(at[0])) < meshVertexCount && uint64_t(index(at[1])) < meshVertexCount &&
                uint64_t(index(at[2])) < meshVertexCount;
    }
    if (kept == 0)
        return true;

    const int first = builder.AddFaces(DWORD(kept), nullptr, attribute);
    if (first < 0)
        return false;
    BYTE* indices = builder.GetIndexArray();
    const DWORD indexSize = builder.GetIndexSize();
    size_t position = size_t(first) * 3;
    for (size_t j = 0; j < triangles; ++j)
    {
        size_t at[3];
        corners(j, at);
        uint32_t values[3] = {index(at[0]), index(at[1]), index(at[2])};
        // This must drop exactly the triangles the count above dropped, or position would run past
        // the faces that were added.
        if (values[0] >= meshVertexCount || values[1] >= meshVertexCount || values[2] >= meshVertexCount)
            continue;
        // Exchanging the outer corners turns the winding round: 4, 5, 6 becomes 6, 5, 4. The
        // vertex normals stay as they are.
        if (reversed)
            std::swap(values[0], values[2]);
        for (uint32_t value : values)
            WriteIndex(indices, indexSize, position++, value);
    }
    return true;
}

bool SurfaceMeshConverter::AddSurfaceVertices(MeshBuilder& builder, const KscSurface& surface)
{
    if (surface.vertices.empty())
        return true;
    const int first = builder.AddVertices(DWORD(surface.vertices.size()), nullptr);
    if (first < 0)
        return false;
    const bool hasCoordinates = !surface.textureSetSizes.empty() && surface.textureSetSizes[0] == 2;
    // The offset holds only for a builder set to kSceneVertexFormat, whose vertex is the 32 bytes
    // of SceneVertex.
    BYTE* out = builder.GetVertexArray() + size_t(first) * sizeof(SceneVertex);
    for (const KscVertex& vertex : surface.vertices)
    {
        SceneVertex written{};
        std::memcpy(written.position, vertex.position, sizeof written.position);
        std::memcpy(written.normal, vertex.normal, sizeof written.normal);
        if (hasCoordinates && vertex.textureSetCount > 0 && vertex.textureSets && vertex.textureSets[0])
        {
            written.u = vertex.textureSets[0][0];
            written.v = vertex.textureSets[0][1];
        }
        std::memcpy(out, &written, sizeof written);
        out += sizeof written;
    }
    return true;
}
