/*
 * Checks the state a device keeps for its caller: what the setters accept, what the getters hand
 * back, and how long bound objects live. Most tests walk a table of cases at and just past each
 * limit, and a refused call must give D3DERR_INVALIDCALL. The fixture supplies a fresh recording
 * device, and some tests also look into its State() to see slots and change serials directly. The
 * vertex processing test makes its own devices, because it varies the creation flags.
 */
#include "support/RecordingFixture.h"

#include <cstring>

namespace
{
using DeviceBaseTest = RecordingFixture;

// A state setter called with its arguments and read back; `expectOk` false means the call must be
// refused and the getter must refuse the same index.
struct DwordStateCase
{
    // Names the row in the trace of a failing expectation.
    const char* what;
    // The sampler or texture stage; render states have no such index and leave it 0.
    DWORD index;
    // Held as a plain number and cast to the enum at the call, so that rows can hold values
    // outside the enum.
    DWORD type;
    bool expectOk;
};

TEST_F(DeviceBaseTest, DwordStatesRoundTripAndRefuseBadIndices)
{
    // The values from 0 to the count less one are in range, so the last two rows start at the
    // first refused number and then go to the largest DWORD.
    const DwordStateCase renderStates[] = {
        {"first", 0, D3DRS_ZENABLE, true},
        {"last", 0, DeviceState::kRenderStateCount - 1, true},
        {"past end", 0, DeviceState::kRenderStateCount, false},
        {"huge", 0, 0xFFFFFFFF, false},
    };
    for (const auto& c : renderStates)
    {
        SCOPED_TRACE(c.what);
        const auto type = D3DRENDERSTATETYPE(c.type);
        EXPECT_EQ(device->SetRenderState(type, 0x1234), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        DWORD value = 0;
        EXPECT_EQ(device->GetRenderState(type, &value), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (c.expectOk)
        {
            // Read only on success; after a refusal the test makes no demand on the output.
            EXPECT_EQ(value, 0x1234u);
        }
    }

    // Sampler state types start at 1, so type 0 is refused although it lies below the count. The
    // sampler index and the type are each put out of range alone, so one check cannot hide the
    // lack of the other.
    const DwordStateCase samplerStates[] = {
        {"min filter of sampler 0", 0, D3DSAMP_MINFILTER, true},
        {"last sampler, last type", DeviceState::kSamplerCount - 1, DeviceState::kSamplerStateCount - 1,
         true},
        {"sampler past end", DeviceState::kSamplerCount, D3DSAMP_MINFILTER, false},
        {"type 0", 0, 0, false},
        {"type past end", 0, DeviceState::kSamplerStateCount, false},
    };
    for (const auto& c : samplerStates)
    {
        SCOPED_TRACE(c.what);
        const auto type = D3DSAMPLERSTATETYPE(c.type);
        EXPECT_EQ(device->SetSamplerState(c.index, type, 7), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        DWORD value = 0;
        EXPECT_EQ(device->GetSamplerState(c.index, type, &value), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (c.expectOk)
        {
            EXPECT_EQ(value, 7u);
        }
    }

    // As with samplers, types start at 1. D3DTSS_CONSTANT is the highest type Direct3D 9 defines,
    // which makes the second row the far corner of the valid range.
    const DwordStateCase stageStates[] = {
        {"colour op of stage 0", 0, D3DTSS_COLOROP, true},
        {"last stage, constant", DeviceState::kTextureStageCount - 1, D3DTSS_CONSTANT, true},
        {"stage past end", DeviceState::kTextureStageCount, D3DTSS_COLOROP, false},
        {"type 0", 0, 0, false},
        {"type past end", 0, DeviceState::kTextureStageStateCount, false},
    };
    for (const auto& c : stageStates)
    {
        SCOPED_TRACE(c.what);
        const auto type = D3DTEXTURESTAGESTATETYPE(c.type);
        EXPECT_EQ(device->SetTextureStageState(c.index, type, 9), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        DWORD value = 0;
        EXPECT_EQ(device->GetTextureStageState(c.index, type, &value),
                  c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (c.expectOk)
        {
            EXPECT_EQ(value, 9u);
        }
    }
}

TEST_F(DeviceBaseTest, GettersRefuseNullResults)
{
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetSamplerState(0, D3DSAMP_MINFILTER, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetViewport(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetMaterial(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetFVF(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetTexture(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetIndices(nullptr), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    // Two of the three outputs are given: one missing pointer is enough for the call to be
    // refused.
    EXPECT_EQ(device->GetStreamSource(0, &buffer, &offset, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetMaterial(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetViewport(nullptr), D3DERR_INVALIDCALL);
}

// One transform state number and whether the device has a slot for it; the number is a DWORD so
// that gaps in the enum can be tried.
struct TransformCase
{
    const char* what;
    DWORD type;
    bool expectOk;
};

TEST_F(DeviceBaseTest, TransformsRoundTripInTheirOwnSlots)
{
    // The valid numbers form separate groups: view and projection are 2 and 3, textures 16 to 23,
    // world matrices 256 to 511. The refused rows fall just below, between and just above these
    // groups, so a single upper bound would not pass.
    const TransformCase cases[] = {
        {"view", D3DTS_VIEW, true},
        {"projection", D3DTS_PROJECTION, true},
        {"texture 0", D3DTS_TEXTURE0, true},
        {"texture 7", D3DTS_TEXTURE7, true},
        {"world", D3DTS_WORLD, true},
        {"world matrix 1", D3DTS_WORLDMATRIX(1), true},
        {"world matrix 255", D3DTS_WORLDMATRIX(255), true},
        {"world matrix 256", D3DTS_WORLDMATRIX(256), false},
        {"below view", 1, false},
        {"between projection and texture 0", 4, false},
        {"past texture 7", D3DTS_TEXTURE7 + 1, false},
    };
    // Grows with every row, refused ones included, so each matrix is unique and a write to the
    // wrong slot shows up.
    float marker = 1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3DXMATRIX matrix;
        D3DXMatrixTranslation(&matrix, marker, 2.0f * marker, 0.0f);
        const auto type = D3DTRANSFORMSTATETYPE(c.type);
        const UINT64 serialBefore = device->State().transformSerial;
        EXPECT_EQ(device->SetTransform(type, &matrix), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        // Comes between the valid set and the read, so the comparison below also proves that a
        // refused null leaves the stored matrix alone.
        EXPECT_EQ(device->SetTransform(type, nullptr), D3DERR_INVALIDCALL);
        D3DMATRIX back{};
        EXPECT_EQ(device->GetTransform(type, &back), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (c.expectOk)
        {
            // Compared bit for bit: the matrix must come back as given, not recomputed.
            EXPECT_EQ(std::memcmp(&back, &matrix, sizeof back), 0);
            // The serial has to grow with an accepted change, so that a reader can tell by
            // comparing numbers that a transform was set.
            EXPECT_GT(device->State().transformSerial, serialBefore);
        }
        marker += 1.0f;
    }
    // Each slot kept its own matrix: world matrix 0 is D3DTS_WORLD, and the view was not overwritten.
    EXPECT_EQ(device->State().view._41, 1.0f);
    // World is the fifth row and world matrix 255 the seventh, so their x translations are 5 and
    // 7. The refused rows after them left no trace.
    EXPECT_EQ(device->State().world[0]._41, 5.0f);
    EXPECT_EQ(device->State().world[255]._41, 7.0f);
}

TEST_F(DeviceBaseTest, LightsAreBoundedAndDefinedBeforeUse)
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 50.0f;
    // The highest slot is set first, with no lower light defined, so slots need not be filled in
    // order.
    const DWORD last = DeviceState::kLightCount - 1;
    EXPECT_EQ(device->SetLight(last, &light), S_OK);
    D3DLIGHT9 back{};
    EXPECT_EQ(device->GetLight(last, &back), S_OK);
    EXPECT_EQ(back.Range, 50.0f);

    EXPECT_EQ(device->SetLight(DeviceState::kLightCount, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(0, nullptr), D3DERR_INVALIDCALL);
    // Light types start at 1. Apart from its type this light equals the one accepted above, so the
    // type alone causes the refusal.
    D3DLIGHT9 badType = light;
    badType.Type = D3DLIGHTTYPE(0);
    EXPECT_EQ(device->SetLight(0, &badType), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetLight(1, &back), D3DERR_INVALIDCALL) << "light 1 was never set";
    BOOL enabled = TRUE;
    EXPECT_EQ(device->GetLightEnable(1, &enabled), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->LightEnable(DeviceState::kLightCount, TRUE), D3DERR_INVALIDCALL);

    // Enabling a light never set gives the default white directional light.
    EXPECT_EQ(device->LightEnable(2, TRUE), S_OK);
    EXPECT_EQ(device->GetLight(2, &back), S_OK);
    EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(back.Diffuse.r, 1.0f);
    EXPECT_EQ(back.Direction.z, 1.0f);
    EXPECT_EQ(device->GetLightEnable(2, &enabled), S_OK);
    EXPECT_EQ(enabled, TRUE);
    // Disabling does not undefine the light: the query still succeeds and reports FALSE, whereas
    // for light 1, never set, it is refused.
    EXPECT_EQ(device->LightEnable(2, FALSE), S_OK);
    EXPECT_EQ(device->GetLightEnable(2, &enabled), S_OK);
    EXPECT_EQ(enabled, FALSE);
}

// A viewport and whether it fits; its values stand in the order x, y, width, height, near depth,
// far depth.
struct ViewportCase
{
    const char* what;
    D3DVIEWPORT9 viewport;
    bool expectOk;
};

TEST_F(DeviceBaseTest, ViewportMustLieInsideTheBackBuffer)
{
    const UINT w = device->BackBufferWidth();
    const UINT h = device->BackBufferHeight();
    // The wrapping row guards the bounds check against overflow: 16 + 0xFFFFFFF0 is 0 in 32 bits,
    // so comparing that sum with the buffer width would let it through.
    const ViewportCase cases[] = {
        {"whole", {0, 0, w, h, 0.0f, 1.0f}, true},
        {"inner", {10, 20, w / 2, h / 2, 0.25f, 0.75f}, true},
        {"one too wide", {1, 0, w, h, 0.0f, 1.0f}, false},
        {"one too high", {0, 1, w, h, 0.0f, 1.0f}, false},
        {"wrapping width", {16, 0, 0xFFFFFFF0u, h, 0.0f, 1.0f}, false},
        {"depth reversed", {0, 0, w, h, 0.8f, 0.2f}, false},
        {"depth past 1", {0, 0, w, h, 0.0f, 1.5f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy, not a reference, because the call below may change the state. A refused viewport
        // must leave the earlier one in force, here the "inner" row for all the refused rows.
        const D3DVIEWPORT9 before = device->State().viewport;
        EXPECT_EQ(device->SetViewport(&c.viewport), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        D3DVIEWPORT9 back{};
        ASSERT_EQ(device->GetViewport(&back), S_OK);
        const D3DVIEWPORT9& expected = c.expectOk ? c.viewport : before;
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
    }
}

TEST_F(DeviceBaseTest, MaterialFvfAndDefaultsRoundTrip)
{
    DWORD fvf = 0;
    EXPECT_EQ(device->GetFVF(&fvf), S_OK);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), S_OK);
    EXPECT_EQ(device->GetFVF(&fvf), S_OK);
    // 0x002 for the position, 0x010 for the normal and 0x100 for one texture coordinate set.
    EXPECT_EQ(fvf, 0x112u);

    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    material.Power = 12.0f;
    // Taken before the call, since material changes are signalled by the lighting serial, not by
    // the transform serial.
    const UINT64 serial = device->State().lightingSerial;
    EXPECT_EQ(device->SetMaterial(&material), S_OK);
    EXPECT_GT(device->State().lightingSerial, serial);
    D3DMATERIAL9 back{};
    EXPECT_EQ(device->GetMaterial(&back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &material, sizeof back), 0);

    DWORD zenable = 0;
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, &zenable), S_OK);
    EXPECT_EQ(zenable, DWORD(D3DZB_TRUE)) << "the device was made with a depth buffer";
}

// Follows reference counts through binding, reading back and unbinding. The order matters: each
// expected count builds on the steps before it, and every reference a getter adds is given back
// before the next count.
TEST_F(DeviceBaseTest, BoundObjectsAreHeldUntilUnboundOrDeviceRelease)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x112, D3DPOOL_MANAGED, &vertices, nullptr), S_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);

    EXPECT_EQ(device->SetTexture(DeviceState::kTextureStageCount, texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(1, vertices, 0, 32), D3DERR_INVALIDCALL) << "one stream only";
    // Counts are still 1 after the two refused calls: a bind that fails must not keep a reference.
    EXPECT_EQ(RefCount(texture), 1u);
    EXPECT_EQ(RefCount(vertices), 1u);

    EXPECT_EQ(device->SetTexture(0, texture), S_OK);
    EXPECT_EQ(device->SetTexture(0, texture), S_OK) << "binding twice holds one reference";
    // The offset skips one 32-byte vertex (12 for position, 12 for normal, 8 for texture
    // coordinates) of the three that the 96 bytes hold.
    EXPECT_EQ(device->SetStreamSource(0, vertices, 32, 32), S_OK);
    EXPECT_EQ(device->SetIndices(indices), S_OK);
    EXPECT_EQ(RefCount(texture), 2u);
    EXPECT_EQ(RefCount(vertices), 2u);
    EXPECT_EQ(RefCount(indices), 2u);

    IDirect3DBaseTexture9* boundTexture = nullptr;
    EXPECT_EQ(device->GetTexture(0, &boundTexture), S_OK);
    EXPECT_EQ(boundTexture, texture);
    EXPECT_EQ(RefCount(texture), 3u) << "the getter adds a reference for the caller";
    boundTexture->Release();
    IDirect3DVertexBuffer9* boundVertices = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    EXPECT_EQ(device->GetStreamSource(0, &boundVertices, &offset, &stride), S_OK);
    EXPECT_EQ(boundVertices, vertices);
    EXPECT_EQ(offset, 32u);
    EXPECT_EQ(stride, 32u);
    boundVertices->Release();

    // Unbinding drops the device's references; then the objects live on only through the caller's.
    EXPECT_EQ(device->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(RefCount(texture), 1u);
    // The texture is already unbound, so this frees it. The two buffers survive their releases,
    // because the device still has them bound.
    texture->Release();
    vertices->Release();
    indices->Release();
    // One reference is the fixture's and two come from the bound buffers. Device and buffers hold
    // each other at this point, and the unbinding below breaks that circle.
    EXPECT_EQ(RefCount(device), 3u) << "each bound buffer holds its device";
    EXPECT_EQ(device->SetStreamSource(0, nullptr, 0, 0), S_OK);
    EXPECT_EQ(device->SetIndices(nullptr), S_OK);
    EXPECT_EQ(RefCount(device), 1u) << "unbinding freed the buffers";
}

// The flags a device is made with, the mode it starts in, and the results of asking for software
// and then for hardware processing.
struct ProcessingCase
{
    const char* what;
    DWORD behavior;
    BOOL initial;
    HRESULT toSoftware;
    HRESULT toHardware;
};

// Only a mixed device may switch both ways. The others accept a request for the mode they already
// have and refuse the opposite one, so a redundant call is no error.
TEST(DeviceBaseProcessing, SoftwareVertexProcessingFollowsTheBehaviourFlags)
{
    const ProcessingCase cases[] = {
        {"mixed", D3DCREATE_MIXED_VERTEXPROCESSING, FALSE, S_OK, S_OK},
        {"software", D3DCREATE_SOFTWARE_VERTEXPROCESSING, TRUE, S_OK, D3DERR_INVALIDCALL},
        {"hardware", D3DCREATE_HARDWARE_VERTEXPROCESSING, FALSE, D3DERR_INVALIDCALL, S_OK},
    };
    WindowObject window;
    RecordingDirect3D* direct3D = RecordingDirect3D::Create();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, c.behavior, &parameters, &device), S_OK);
        EXPECT_EQ(device->GetSoftwareVertexProcessing(), c.initial);
        EXPECT_EQ(device->SetSoftwareVertexProcessing(TRUE), c.toSoftware);
        EXPECT_EQ(device->SetSoftwareVertexProcessing(FALSE), c.toHardware);
        // Each device is released before the next is made, and all of them before the factory and
        // the window they were made with.
        device->Release();
    }
    direct3D->Release();
}
} // namespace
