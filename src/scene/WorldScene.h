#pragma once
// Everything that is drawn: static meshes, models, trees, materials, textures, lights and the sky
// box. For now an empty scene that accepts every call; loading a world file succeeds with nothing
// in it.

#include "platform/d3d9/D3D9.h"

class Camera;
class FrameTimer;

class WorldScene
{
public:
    WorldScene();
    virtual ~WorldScene();
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

    // Back to the empty state; safe to repeat.
    void Release();
    // Holds the device with a reference added; null changes nothing.
    void SetDevice(IDirect3DDevice9* newDevice);
    void SetTextureFormat(D3DFORMAT format);
    bool LoadWorldFile(const char* path, DWORD lightLimit, DWORD reserved);
    bool LoadMeshFile(const char* path);
    void Update(const FrameTimer& timer);
    void Render(Camera* camera);

private:
    IDirect3DDevice9* device = nullptr;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
};
