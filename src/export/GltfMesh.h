#pragma once
// Any mesh of ours as a glTF mesh, for the files that carry meshes other than a tree's branches.

#include "GltfDocument.h"
#include "platform/d3dx/skin/D3DXSkin.h"

#include <functional>
#include <map>
#include <string>

// Adds `mesh` with one primitive per attribute id, each drawn with material(id); with `skin`, its
// joints (the skin's bones in order), each vertex's four strongest weights, and the inverse bind
// matrices, whose accessor goes to `inverseBinds`. `bindCorrections` (by bone name) follow each
// bone's offset matrix, for bones whose node rests other than the frame the mesh was bound to.
// With `colours`, a mesh whose vertices have a diffuse colour carries it as COLOR_0 (RGBA bytes),
// which glTF multiplies into the base colour as the viewer's vertex colour is.
// The mesh's index; -1 when it cannot be read or has no faces.
int AddGltfMesh(GltfDocument& gltf, ID3DXMesh* mesh, const std::string& name,
                const std::function<int(DWORD)>& material, ID3DXSkinInfo* skin,
                const std::map<std::string, D3DXMATRIX>* bindCorrections, int* inverseBinds,
                bool colours = false);
