#pragma once
// A whole world (or one .x file) as one binary glTF 2.0 file that needs nothing beside it: the
// static meshes with their materials and textures, every tree with its skin and sway, each placed
// model with its frames, skin and animation, the lights (KHR_lights_punctual) and the sky box as
// a textured box. Each placement is a node whose transform is the entity's matrix converted into
// glTF's convention; meshes and images that several placements use are written once.

#include <string>
#include <vector>

class WorldScene;

struct WorldExportOptions
{
    bool skyBox = true; // the sky box as a textured box around the origin
};

// What an export went without, each named once: "PATH: reason" for a mesh file that does not
// load, "NAME: reason" for a texture that does not load or cannot be carried.
using WorldExportMissing = std::vector<std::string>;

// Writes `scene` (loaded on any device, not advanced since: the frames are at their rest pose) to
// `path`, replacing what is there only once the whole file is written. What the scene went
// without, and textures that cannot be carried, are left out and appended to `missing`. False
// with `error` naming the file and the reason when it cannot be written.
bool WriteWorldGltf(WorldScene& scene, const std::string& path, const WorldExportOptions& options,
                    WorldExportMissing* missing, std::string* error);

// Loads `worldPath` (a world file, else a .x file) on a device of its own, going on without the
// mesh files it places that do not load, and writes it as WriteWorldGltf does. False with `error`
// naming the file and the reason when it does not load or the file cannot be written.
bool ExportWorldFile(const std::string& worldPath, const std::string& path, const WorldExportOptions& options,
                     WorldExportMissing* missing, std::string* error);
