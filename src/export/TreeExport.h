#pragma once
// A tree written for other programs: binary glTF 2.0 with its skin and sway, or OBJ with its .mtl.
// The viewer's tree lab, treegen and the world export write trees through these, so a tree looks
// the same in every file.

#include "export/GltfImage.h"
#include "tree/TreeModel.h"

#include <string>

// Writes `tree` (built, with or without its sway) to `path` as binary glTF: one node per frame,
// one skinned mesh per branch with the frames of its chain as joints, the bark material, and the
// sway set, if it has one, as a looping animation of the frames' rotations and translations; the
// bark image `bark` is carried in the file (null: the material has no texture). The
// target is replaced only once the whole file is written; false with `error` naming the file and
// the reason when it cannot be written or a branch cannot be staged again. A tree built with leaves
// adds them as skinned meshes on its branches' frames, cut out by the alpha of the leaf image
// `leaves` (carried in the file; null: no texture) and seen from both sides.
bool WriteTreeGltf(TreeModel& tree, const std::string& path, const GltfImage* bark, std::string* error,
                   const GltfImage* leaves = nullptr);

// The .mtl that WriteTreeObj writes beside `objPath`: its name with the extension replaced.
std::string TreeObjMaterialPath(const std::string& objPath);

// Writes the branch geometry of `tree` (grown; built or not) in tree space to `objPath` as OBJ, one
// group per branch, its bark material to TreeObjMaterialPath(objPath) and the bark image `bark`
// (null: a material without a texture, and a comment naming the tree's own texture file, which is
// then expected beside them) beside them under its own name, which the material names.
// The files replace their targets only once all are whole; false with `error` naming the file and
// the reason, and none changed, when one cannot be written or a branch cannot be staged. A tree with
// leaves adds them as the group "leaves" of one quad per card, drawn with the material "leaves",
// which names the leaf image `leaves` (null: none), written beside the others, for colour and alpha.
bool WriteTreeObj(TreeModel& tree, const std::string& objPath, const GltfImage* bark, std::string* error,
                  const GltfImage* leaves = nullptr);

// Where WriteTreeObj puts the image `bark` for `objPath`: beside it, under the image's name.
std::string TreeObjTexturePath(const std::string& objPath, const GltfImage& bark);
