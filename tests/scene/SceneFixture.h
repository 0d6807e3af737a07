#pragma once
// A scene on the recording device with a folder of its own for the world file and its pictures.

#include "SceneWorlds.h"

#include "scene/WorldScene.h"
#include "support/RecordingFixture.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

class SceneFixture : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        scene = std::make_unique<WorldScene>();
    }
    void TearDown() override
    {
        // What the last draw left bound holds the device, as the device holds it.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetTexture(0, nullptr);
        scene.reset();
        RecordingFixture::TearDown();
    }

    // Writes the file into the folder and loads it with a light limit of `lightLimit`.
    bool Load(KscWriter& writer, DWORD lightLimit = 8)
    {
        const std::string path = folder.Write("world.ksc", writer.Finish());
        scene->SetDevice(device);
        scene->SetTextureFormat(D3DFMT_A8R8G8B8);
        return scene->LoadWorldFile(path.c_str(), lightLimit, 0);
    }

    std::vector<float> LightReds() const
    {
        std::vector<float> reds;
        for (DWORD i = 0; i < scene->GetLightCount(); ++i)
            reds.push_back(scene->GetLight(i).Diffuse.r);
        return reds;
    }

    TempFolder folder;
    std::unique_ptr<WorldScene> scene;
};
