#pragma once
// Turns the surfaces of a world file's mesh into one static mesh: each surface's triangles (list,
// strip or fan, from its index list or its vertices in order; twice, the second time reversed, for
// a two-sided surface) under the scene attribute of its texture and material, its vertices as
// position, normal and (u, v); then welded, put in vertex-cache order and made a progressive mesh.

#include "mesh/MeshBuilder.h"

#include <memory>
#include <vector>

class KscSurface;
class SceneMaterials;

class SurfaceMeshConverter
{
public:
    // Surfaces' texture and material numbers are resolved in `materials`, which must outlive this.
    explicit SurfaceMeshConverter(SceneMaterials& sceneMaterials) : materials(sceneMaterials) {}

    // The mesh of the surfaces that are not marked skipped, on `device`; null when staging fails,
    // no triangle is left or making the mesh fails.
    std::unique_ptr<MeshBuilder> Convert(const std::vector<std::unique_ptr<KscSurface>>& surfaces,
                                         IDirect3DDevice9* device) const;

    // Stages the surface's triangles (its index list, else its vertices in order, as a list, strip
    // or fan) behind what the builder holds, numbered from the vertices staged before the surface,
    // with the corners' order reversed when asked. A triangle that names a vertex at or beyond
    // `meshVertexCount` is left out; other primitive kinds add nothing. False when the builder
    // cannot grow.
    static bool AddSurfaceFaces(MeshBuilder& builder, const KscSurface& surface, DWORD attribute,
                                bool reversed, DWORD meshVertexCount);
    // Stages the surface's vertices as position, normal and the first texture set's (u, v), which is
    // (0, 0) for vertices without a two-float first set. False when the builder cannot grow.
    static bool AddSurfaceVertices(MeshBuilder& builder, const KscSurface& surface);

private:
    SceneMaterials& materials;
};
