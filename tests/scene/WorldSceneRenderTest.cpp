// Drawing a loaded scene on the recording device: the order of sky box, lights, objects by
// attribute and lights off, and every state the sky box changes and puts back.

#include "SceneFixture.h"

#include "camera/FirstPersonCamera.h"

#include <gmock/gmock.h>

#include <cstring>

namespace
{
using namespace scene_worlds;
using testing::ElementsAreArray;

// Renders a small hand-made world through a device that records its calls, then checks two things:
// the names of the calls in sequence, and the state in force at each draw. `LoadWorld` builds the
// world and places the camera. The call record is cleared just before `Render`, so that loading
// and setup calls stay out of it. `SceneCalls` reduces the record to names for comparing order,
// while `Draws` picks the draw calls whose state snapshots are inspected. Other tests cover a
// world without a sky box and a scene that has been released.
constexpr DWORD kTrue = TRUE;

class WorldSceneRender : public SceneFixture
{
protected:
    // A sky box, two lights, and two meshes: the first with attributes 0 and 1, the second with 0.
    void LoadWorld()
    {
        folder.Write("sky.bmp", SolidBmp(0x4080FF));
        folder.Write("grass.bmp", SolidBmp(0x30A030));
        KscWriter writer;
        const KscMaterial materials[] = {Material(0.8f)};
        writer.WriteMaterials(materials);
        const KscTexture textures[] = {FileTexture("grass.bmp")};
        writer.WriteTextures(textures);
        // Texture 0 with material 0 gives attribute 0; the square without indices falls back to
        // the defaults and becomes attribute 1. The second mesh reuses the first pair, so three
        // squares yield only two attributes.
        std::vector<std::unique_ptr<KscSurface>> first;
        first.push_back(Square(0, 0, 1, 1, 5, 0, 0));
        first.push_back(Square(1, 0, 2, 1, 5));
        WriteMesh(writer, std::move(first));
        WriteMesh(writer, Surfaces(Square(0, 1, 1, 2, 5, 0, 0)));
        WriteEntity(writer, KscLightClass, LightData(2, 1.0f), "");
        WriteEntity(writer, KscLightClass, LightData(0, 0.5f), "");
        // Five faces share one picture. No file is written under the sixth name, so that face has
        // to be drawn without a texture.
        WriteEntity(writer, KscSkyBoxClass,
                    SkyBoxData({"sky.bmp", "sky.bmp", "sky.bmp", "sky.bmp", "sky.bmp", "b"}));
        ASSERT_TRUE(Load(writer));
        ASSERT_EQ(scene->GetAttributeCount(), 2u);
        camera.position = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    }

    // The scene's own calls: the mesh's binding of its buffers before each draw, and the buffers a
    // mesh makes for its first draw, left out.
    std::vector<std::string> SceneCalls() const
    {
        std::vector<std::string> names;
        const std::vector<RecordedCall>& calls = device->Calls();
        for (size_t i = 0; i < calls.size(); ++i)
        {
            const std::string name = calls[i].name;
            // `SetFVF` is issued both by the scene and by a mesh binding its buffers. Only the one
            // directly before a draw is the mesh's; the scene's is followed by `SetMaterial` and
            // is kept.
            const bool binding = name == "SetStreamSource" || name == "SetIndices" ||
                                 (name == "SetFVF" && i + 1 < calls.size() &&
                                  std::strcmp(calls[i + 1].name, "DrawIndexedPrimitive") == 0);
            const bool making = name == "CreateVertexBuffer" || name == "CreateIndexBuffer";
            // `rfind` from position 0 matches only at the start of the name, so state queries are
            // dropped as well.
            if (!binding && !making && name.rfind("Get", 0) != 0)
                names.push_back(name);
        }
        return names;
    }

    std::vector<const RecordedCall*> Draws() const
    {
        // The pointers refer to entries of the device's own call list, so use them before that
        // list is cleared or grows.
        std::vector<const RecordedCall*> draws;
        for (const RecordedCall& call : device->Calls())
        {
            if (call.drawIndex != RecordedCall::kNoDraw)
                draws.push_back(&call);
        }
        return draws;
    }

    FirstPersonCamera camera{nullptr};
};

TEST_F(WorldSceneRender, DrawsSkyBoxThenLightsOnThenEveryObjectByAttributeThenLightsOff)
{
    LoadWorld();
    device->ClearCalls();
    scene->Render(&camera);

    // The first call stands apart from the sky box: it is made in a world without one too. The
    // other five are the sky box's transform, two render states and two sampler states.
    std::vector<std::string> expected = {"SetRenderState", "SetTransform",    "SetRenderState",
                                         "SetRenderState", "SetSamplerState", "SetSamplerState"};
    for (int face = 0; face < 6; ++face)
        expected.insert(expected.end(), {"SetMaterial", "SetTexture", "DrawIndexedPrimitive"});
    // The sky box undoes its five changes, samplers first and transform last, before the two
    // lights are set and enabled.
    expected.insert(expected.end(), {"SetSamplerState", "SetSamplerState", "SetRenderState", "SetRenderState",
                                     "SetTransform", "SetLight", "LightEnable", "SetLight", "LightEnable"});
    // The first mesh has faces of both attributes; the second only of attribute 0, yet both set both.
    expected.insert(expected.end(),
                    {"SetTransform", "SetFVF", "SetMaterial", "SetTexture", "DrawIndexedPrimitive",
                     "SetMaterial", "SetTexture", "DrawIndexedPrimitive"});
    // The second mesh has no faces of attribute 1, so its last material and texture are set with
    // no draw after them.
    expected.insert(expected.end(), {"SetTransform", "SetFVF", "SetMaterial", "SetTexture",
                                     "DrawIndexedPrimitive", "SetMaterial", "SetTexture"});
    expected.insert(expected.end(), {"LightEnable", "LightEnable"});
    EXPECT_THAT(SceneCalls(), ElementsAreArray(expected));

    const std::vector<const RecordedCall*> draws = Draws();
    // Six sky box faces, two draws for the first mesh and one for the second: 6 + 2 + 1 = 9.
    ASSERT_EQ(draws.size(), 9u);
    for (size_t i = 0; i < 6; ++i)
    {
        // `DrawState` gives the state as it was at that draw, which is how values put back later
        // in the frame can still be checked.
        const DeviceState& state = device->DrawState(*draws[i]);
        EXPECT_EQ(state.renderStates[D3DRS_NORMALIZENORMALS], kTrue) << i;
        EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], FALSE) << i;
        EXPECT_EQ(state.renderStates[D3DRS_ZWRITEENABLE], FALSE) << i;
        EXPECT_EQ(state.samplerStates[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP)) << i;
        EXPECT_EQ(state.samplerStates[0][D3DSAMP_ADDRESSV], DWORD(D3DTADDRESS_CLAMP)) << i;
        // The cube is centred 1.3 above the eye and does not turn.
        const D3DMATRIX& world = state.world[0];
        EXPECT_EQ(world.m[3][0], 1.0f);
        // The eye is at height 2, so 2 + 1.3 = 3.3; the sum is rounded in float, hence the
        // tolerant comparison.
        EXPECT_FLOAT_EQ(world.m[3][1], 3.3f);
        EXPECT_EQ(world.m[3][2], 3.0f);
        EXPECT_EQ(world.m[0][0], 1.0f);
        EXPECT_FALSE(state.lightEnabled[0]) << i;
        // Full ambient tells the sky box's material from the default one of attribute 1, whose
        // ambient is 0.
        EXPECT_EQ(state.material.Ambient.r, 1.0f) << i;
    }
    // Face 5 names a missing file: untextured.
    EXPECT_EQ(device->DrawState(*draws[5]).textures[0], nullptr);
    EXPECT_NE(device->DrawState(*draws[0]).textures[0], nullptr);

    IDirect3DTexture9* grass = scene->GetTextureEntry(scene->GetAttribute(0).textureIndex)->texture.Get();
    for (size_t i = 6; i < 9; ++i)
    {
        const DeviceState& state = device->DrawState(*draws[i]);
        EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], kTrue) << i;
        EXPECT_EQ(state.renderStates[D3DRS_ZWRITEENABLE], kTrue) << i;
        EXPECT_EQ(state.samplerStates[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_WRAP)) << i;
        EXPECT_EQ(state.samplerStates[0][D3DSAMP_ADDRESSV], DWORD(D3DTADDRESS_WRAP)) << i;
        EXPECT_TRUE(state.lightEnabled[0] && state.lightEnabled[1]) << i;
        EXPECT_EQ(state.lights[0].Type, D3DLIGHT_DIRECTIONAL);
        // Lights keep the file's order: the one written second, with 0.5, is at index 1.
        EXPECT_EQ(state.lights[1].Diffuse.r, 0.5f);
        // A leftover sky box transform would show here as 3.3.
        EXPECT_EQ(state.world[0].m[3][1], 0.0f) << "static meshes are drawn with their identity matrix";
    }
    // Attribute 0: the file's material and the grass; attribute 1: the white default, no texture.
    EXPECT_EQ(device->DrawState(*draws[6]).material.Diffuse.r, 0.8f);
    EXPECT_EQ(device->DrawState(*draws[6]).textures[0], grass);
    EXPECT_EQ(device->DrawState(*draws[7]).material.Diffuse.r, 1.0f);
    EXPECT_EQ(device->DrawState(*draws[7]).material.Ambient.r, 0.0f);
    EXPECT_EQ(device->DrawState(*draws[7]).textures[0], nullptr);

    // Afterwards: lights off, lighting and depth writes on, wrapping, normalisation stays.
    for (DWORD i = 0; i < 2; ++i)
    {
        // Starts as `TRUE` so that the check fails unless the device really reports the light as
        // off.
        BOOL enabled = TRUE;
        device->GetLightEnable(i, &enabled);
        EXPECT_FALSE(enabled) << i;
    }
    DWORD value = 0;
    device->GetRenderState(D3DRS_NORMALIZENORMALS, &value);
    EXPECT_EQ(value, kTrue);
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
}

TEST_F(WorldSceneRender, SceneWithoutSkyBoxLeavesItsStatesAsTheyWere)
{
    KscWriter writer;
    WriteMesh(writer, Surfaces(Square(0, 0, 1, 1, 5)));
    ASSERT_TRUE(Load(writer));
    // Depth writes off and mirrored addressing differ from what the sky box leaves behind, namely
    // writes on and wrapping. Both are set before the record is cleared, so that `calls[0]` is the
    // scene's own first call.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->ClearCalls();
    scene->Render(&camera);

    const std::vector<std::string> calls = SceneCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SetRenderState");
    // The world has no light entities either, so the lights set here are the scene's defaults.
    EXPECT_EQ(calls[1], "SetLight") << "no sky box: straight on to the lights";
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_MIRROR));
}

TEST_F(WorldSceneRender, NothingIsDrawnWithoutADevice)
{
    LoadWorld();
    scene->Release();
    // Cleared after `Release`, so that calls made while releasing do not count.
    device->ClearCalls();
    scene->Render(&camera);
    // The unfiltered record is checked, so even a state query or a buffer binding would fail the
    // test.
    EXPECT_TRUE(device->Calls().empty());
}
} // namespace
