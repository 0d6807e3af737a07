#pragma once
// A built tree as binary glTF 2.0: one node per frame, one skinned mesh per branch with the frames
// of its chain as joints, the bark material, and the model's sway set, if it has one, as a looping
// animation of its frames' rotations and translations.

#include "tree/TreeModel.h"

#include <string>

// Writes `tree` (built, with or without its sway) to `path`, replacing what is there only once the
// whole file is written; false with `error` set when the file cannot be written or a branch cannot
// be staged again.
bool WriteTreeGltf(TreeModel& tree, const char* path, std::string* error);
