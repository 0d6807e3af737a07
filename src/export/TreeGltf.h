#pragma once
// A built tree's part of a glTF document, for the tree file and for the world file alike.

#include "GltfDocument.h"
#include "tree/TreeModel.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ModelMeshContainer;

struct TreeGltfParts
{
    std::vector<int> roots;                // the nodes of the tree's root frames
    std::vector<int> skinnedNodes;         // one node per branch mesh, for the scene's root
    std::string animation;                 // the sway as a JSON animation, "" without one
    std::map<std::string, int> frameNodes; // each frame's node, by the frame's name
    // Per frame: what turns the frame's rest matrix in the file (rotation and translation only)
    // into the frame's own accumulated matrix, which a mesh skinned to the frame was bound to.
    std::map<std::string, D3DXMATRIX> bindCorrections;
};

// Adds the frames of `tree` as nodes, its branches as skinned meshes of `material`, and its sway
// set (named `animationName`) as an animation; node and mesh names start with `namePrefix`, which
// tells the trees of one file apart. False with `error` set when a branch cannot be staged again.
bool AddTreeToGltf(GltfDocument& gltf, TreeModel& tree, int material, const std::string& animationName,
                   const std::string& namePrefix, TreeGltfParts* parts, std::string* error);

// The glTF material of a D3D material: its diffuse colour as the base colour, not metallic, fully
// rough, with the texture of index `texture` when it is not negative.
std::string GltfMaterial(const std::string& name, const D3DMATERIAL9& material, int texture);

// GltfMaterial for leaves: cut out where the texture's alpha is below the reference the viewer
// tests leaves against, and seen from both sides.
std::string GltfLeafMaterial(const std::string& name, const D3DMATERIAL9& material, int texture);

// Adds the leaf meshes of `tree` (built with its foliage; after AddTreeToGltf filled `parts`), each
// skinned to the nodes of its branch's frames and drawn with material(container, attribute id), and
// appends their nodes to `nodes`; names start with `namePrefix`. Each leaf's tint goes with it as
// the vertex colour COLOR_0. A leaf mesh that cannot be read is left out.
void AddTreeLeavesToGltf(GltfDocument& gltf, TreeModel& tree, const TreeGltfParts& parts,
                         const std::string& namePrefix,
                         const std::function<int(const ModelMeshContainer&, DWORD)>& material,
                         std::vector<int>* nodes);
