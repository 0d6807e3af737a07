#pragma once
// The sky box: a 20-unit cube of six textured faces seen from inside, drawn first around the eye
// (lifted a little above it, not turned with it) without lighting or depth writes, so that
// everything drawn after it covers it. Its faces draw through its own attribute table.

#include "mesh/MeshBuilder.h"

#include <array>
#include <string>

class Camera;
class SceneMaterials;

class SkyBox
{
public:
    // Builds the cube with the faces' textures (+z, −z, −x, +x, +y, −y) looked up in `materials`;
    // a texture that does not load leaves its face untextured, and a mesh that cannot be made
    // draws nothing.
    void Build(const std::array<std::string, 6>& faceTextures, SceneMaterials& materials,
               IDirect3DDevice9* device);
    // Draws the cube around the camera's eye (the origin without one) and puts back lighting,
    // depth writes, wrapped addressing and an identity world; nothing at all while it is empty.
    void Draw(IDirect3DDevice9* device, const Camera* camera);
    // Back to empty.
    void Reset() { mesh.Reset(); }
    MeshBuilder& GetMesh() { return mesh; }

private:
    MeshBuilder mesh;
};
