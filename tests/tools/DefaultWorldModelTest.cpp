// The windmill the default world places: written by worldgen in text .x form, it loads as the
// scene loads mesh files, with its frames, textured meshes and a looping turn of its sails.

#include "defaultworld/DefaultWorld.h"

#include "mesh/MeshBuilder.h"
#include "model/HierarchyModel.h"
#include "support/CallResolver.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace
{
const std::filesystem::path kDataFolder = VERDALOOM_DATA_DIR;

class Windmill : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        ASSERT_TRUE(model.SetMaterialResolver(&resolver));
        const std::string path = (kDataFolder / kWindmillFileName).string();
        ASSERT_EQ(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, true), S_OK);
        root = model.GetRootFrame();
        ASSERT_NE(root, nullptr);
        hub = static_cast<ModelFrame*>(D3DXFrameFind(root, kWindmillHubFrame));
        ASSERT_NE(hub, nullptr);
    }

    void TearDown() override
    {
        model.Release();
        RecordingFixture::TearDown();
    }

    // The hub's turn about z, in degrees from 0 to 360, and where its centre is.
    float HubAngle() const
    {
        const float degrees = std::atan2(hub->combinedMatrix._12, hub->combinedMatrix._11) * 57.29578f;
        return degrees < -0.01f ? degrees + 360.0f : degrees;
    }

    std::set<std::string> textures;
    CallResolver<std::function<DWORD(const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*)>> resolver{
        [this](const char* texture, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) -> DWORD
        {
            textures.insert(texture ? texture : "");
            return 0;
        }};
    HierarchyModel model;
    ModelFrame* root = nullptr;
    ModelFrame* hub = nullptr;
};

TEST(WindmillFile, IsWhatTheGeneratorWrites)
{
    std::ifstream file(kDataFolder / kWindmillFileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(text == BuildWindmillModel()) << "regenerate Data with the release worldgen";
}

TEST_F(Windmill, HasATexturedTowerAndSailsOnAHubFrameOfTheirOwn)
{
    EXPECT_STREQ(root->Name, kWindmillRootFrame);
    EXPECT_EQ(hub->pFrameSibling, nullptr);
    EXPECT_EQ(root->pFrameFirstChild, hub);
    for (const ModelFrame* frame :
         {static_cast<const ModelFrame*>(root), static_cast<const ModelFrame*>(hub)})
    {
        SCOPED_TRACE(frame->Name);
        const auto* container = static_cast<const ModelMeshContainer*>(frame->pMeshContainer);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->pNextMeshContainer, nullptr);
        ASSERT_NE(container->builder, nullptr);
        EXPECT_EQ(container->builder->GetVertexFormat(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        EXPECT_GT(container->builder->GetFaceCount(), 30u);
        EXPECT_EQ(container->pSkinInfo, nullptr);
    }
    EXPECT_EQ(textures, std::set<std::string>{kWindmillTextureName});
    EXPECT_TRUE(std::filesystem::is_regular_file(kDataFolder / kWindmillTextureName));
}

TEST_F(Windmill, TurnsItsSailsOnceEveryEightSecondsAndKeepsTurning)
{
    RefPtr<ID3DXAnimationController> controller =
        RefPtr<ID3DXAnimationController>::Adopt(model.GetController());
    ASSERT_NE(controller.Get(), nullptr);
    ID3DXAnimationSet* set = nullptr;
    ASSERT_EQ(controller->GetAnimationSet(0, &set), S_OK);
    EXPECT_STREQ(set->GetName(), kWindmillAnimationSet);
    const double period = double(kWindmillTurnTicks) / kWindmillTicksPerSecond;
    EXPECT_DOUBLE_EQ(set->GetPeriod(), period);
    set->Release();

    // Steps of a sixteenth of a turn, past the end of the first turn: the angle grows steadily and
    // starts again from 0, and the hub stays where the tower holds it.
    model.ResetTime(true);
    for (int step = 1; step <= 20; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        model.AdvanceTime(period / 16, true, nullptr);
        EXPECT_NEAR(HubAngle(), float(step % 16) * 22.5f, 0.05f);
        EXPECT_NEAR(hub->combinedMatrix._42, kWindmillHubHeight, 1e-4f);
        EXPECT_NEAR(hub->combinedMatrix._33, 1.0f, 1e-5f) << "the sails turn in their own plane";
    }
}
} // namespace
