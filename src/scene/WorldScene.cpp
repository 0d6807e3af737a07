#include "scene/WorldScene.h"

WorldScene::WorldScene() = default;

WorldScene::~WorldScene()
{
    Release();
}

void WorldScene::Release()
{
    SafeRelease(device);
    textureFormat = D3DFMT_UNKNOWN;
}

void WorldScene::SetDevice(IDirect3DDevice9* newDevice)
{
    if (newDevice)
        AssignRef(device, newDevice);
}

void WorldScene::SetTextureFormat(D3DFORMAT format)
{
    textureFormat = format;
}

bool WorldScene::LoadWorldFile(const char*, DWORD, DWORD)
{
    return true;
}

bool WorldScene::LoadMeshFile(const char*)
{
    return false;
}

void WorldScene::Update(const FrameTimer&) {}

void WorldScene::Render(Camera*) {}
