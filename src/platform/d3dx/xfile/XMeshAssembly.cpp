/*
 * Turns a mesh's polygons into a triangle list in which each vertex has a single normal.
 * AssembleXMesh walks the corners in file order and asks NormalSplitter for the vertex of each
 * position and normal pair. File positions keep their indices and copies are appended after them,
 * with sourceVertex leading from any vertex back to its position. Corner, normal and material
 * indices must already be in range.
 */
#include "platform/d3dx/xfile/XMeshAssembly.h"

#include <unordered_map>

namespace
{

constexpr std::uint32_t kUnassigned = 0xFFFFFFFFu;

// The vertex that carries position `p` with normal `n`, made when missing.
class NormalSplitter
{
public:
    NormalSplitter(const XMeshData& mesh, XAssembledMesh& out) : mesh(mesh), out(out)
    {
        const std::size_t count = mesh.positions.size();
        out.sourceVertex.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            out.sourceVertex[i] = std::uint32_t(i);
        if (mesh.hasNormals)
        {
            out.normals.resize(count);
            normalOf.assign(count, kUnassigned);
        }
    }

    std::uint32_t Vertex(std::uint32_t position, std::uint32_t normal)
    {
        if (!mesh.hasNormals)
            return position;
        // The first normal claims the position itself. With 8 positions, position 5 met with
        // normals 2, 7, 2 gives vertices 5, 8, 5. Normals are compared by index, so equal vectors
        // under two indices still split.
        if (normalOf[position] == kUnassigned)
        {
            normalOf[position] = normal;
            out.normals[position] = mesh.normals[normal];
            return position;
        }
        if (normalOf[position] == normal)
            return position;
        const std::uint64_t key = std::uint64_t(position) << 32 | normal;
        const auto [entry, added] = copies.emplace(key, std::uint32_t(out.sourceVertex.size()));
        if (added)
        {
            // Both arrays grow together, keeping one entry per vertex.
            out.sourceVertex.push_back(position);
            out.normals.push_back(mesh.normals[normal]);
        }
        return entry->second;
    }

private:
    const XMeshData& mesh;
    XAssembledMesh& out;
    std::vector<std::uint32_t> normalOf; // the normal index each file position took first
    std::unordered_map<std::uint64_t, std::uint32_t> copies;
};

} // namespace

XAssembledMesh AssembleXMesh(const XMeshData& mesh)
{
    XAssembledMesh out;
    NormalSplitter splitter(mesh, out);
    std::size_t triangles = 0;
    // The guard keeps the unsigned subtraction from wrapping for sizes 0 and 1.
    for (const std::uint32_t size : mesh.polygonSizes)
        triangles += size >= 3 ? size - 2 : 0;
    out.indices.reserve(triangles * 3);
    out.attributes.reserve(triangles);

    std::size_t corner = 0;
    for (std::size_t polygon = 0; polygon < mesh.polygonSizes.size(); ++polygon)
    {
        const std::uint32_t size = mesh.polygonSizes[polygon];
        auto vertexAt = [&](std::size_t c) {
            return splitter.Vertex(mesh.corners[corner + c],
                                   mesh.hasNormals ? mesh.normalCorners[corner + c] : 0);
        };
        if (size >= 3)
        {
            const std::uint32_t attribute = mesh.hasMaterialList ? mesh.polygonMaterials[polygon] : 0;
            const std::uint32_t first = vertexAt(0);
            std::uint32_t previous = vertexAt(1);
            // Fans around the first corner: a quad 0 1 2 3 gives 0 1 2 and 0 2 3, both with the
            // polygon's attribute.
            for (std::uint32_t c = 2; c < size; ++c)
            {
                const std::uint32_t next = vertexAt(c);
                out.indices.insert(out.indices.end(), {first, previous, next});
                out.attributes.push_back(attribute);
                previous = next;
            }
        }
        // Skipped polygons advance too, or later ones would read the wrong corners.
        corner += size;
    }
    return out;
}
