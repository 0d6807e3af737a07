#pragma once
// Turns a mesh as the file holds it into triangles over vertices that each carry one normal.

#include "platform/d3dx/xfile/XScene.h"

#include <cstdint>
#include <vector>

struct XAssembledMesh
{
    // Per vertex: the file's positions first, in file order, then the copies made for corners
    // that give a position a second normal, in the order those corners come.
    std::vector<std::uint32_t> sourceVertex; // the file position each vertex stands for
    std::vector<D3DXVECTOR3> normals;        // empty when the file has no normals
    std::vector<std::uint32_t> indices;      // three per triangle
    std::vector<std::uint32_t> attributes;   // one per triangle: the material id of its polygon
};

// Fans every polygon from its first corner, (c0, ci, ci+1), keeping polygon order, and gives each
// corner the vertex of its position unless the position already carries another normal index:
// then a copy of the position with that normal, one copy per (position, normal index) pair.
// A vertex no corner uses keeps a zero normal. Polygons of fewer than three corners give no
// triangles. Throws std::bad_alloc only.
XAssembledMesh AssembleXMesh(const XMeshData& mesh);
