// The device-loss sequence through the test hook, and Reset: a new back buffer and default
// states, with textures and buffers kept and drawing as before.

#include "DeviceFixture.h"

#include "platform/d3d9/DeviceBase.h"
#include "platform/win/Window.h"

#include <cstring>

namespace
{
// The field order and the 20-byte size must match kTexturedFvf, since the draw uses this struct's
// size as its stride.
struct TexturedVertex
{
    float x, y, z;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// The texels of a 2 × 2 texture, top row first, and where each lands on a quad covering the
// back buffer: texel (column, row) fills that quarter.
constexpr D3DCOLOR kTexels[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFF00}};

// A full-screen quad in clip space, (u, v) = (0, 0) at the top left, as two triangles.
constexpr TexturedVertex kQuad[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1},
                                     {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
} // namespace

// The texture and vertex buffer belong to the test and outlive a Reset. MakeContent fills them
// once, after which DrawContent and ExpectTexelQuarters can run before and after a reset to
// compare the result.
class LossResetTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
    }

    void TearDown() override
    {
        // Unbinds before releasing, so the device holds no reference to the content when the test
        // gives up its own; the device may be null if SetUp failed.
        if (device)
        {
            device->SetTexture(0, nullptr);
            device->SetStreamSource(0, nullptr, 0, 0);
        }
        SafeRelease(texture);
        SafeRelease(vertexBuffer);
        DeviceFixture::TearDown();
    }

    void MakeContent(D3DPOOL bufferPool)
    {
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        // Copied row by row because the pitch may exceed the 8 bytes of two texels.
        for (int row = 0; row < 2; ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, kTexels[row],
                        sizeof kTexels[row]);
        ASSERT_EQ(texture->UnlockRect(0), S_OK);

        ASSERT_EQ(device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, kTexturedFvf, bufferPool,
                                             &vertexBuffer, nullptr),
                  S_OK);
        void* data = nullptr;
        // Offset and size of zero lock the whole buffer.
        ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, 0), S_OK);
        std::memcpy(data, kQuad, sizeof kQuad);
        ASSERT_EQ(vertexBuffer->Unlock(), S_OK);
    }

    // States are back to their defaults after a reset, so they are set before every draw.
    void DrawContent()
    {
        // Clearing depth to 1.0 lets the quad at 0.5 pass the default depth test on every draw.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(kTexturedFvf);
        device->SetTexture(0, texture);
        device->SetStreamSource(0, vertexBuffer, 0, sizeof(TexturedVertex));
        ASSERT_EQ(device->BeginScene(), S_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), S_OK);
        ASSERT_EQ(device->EndScene(), S_OK);
    }

    void ExpectTexelQuarters()
    {
        const Image image = ReadBack();
        for (UINT row = 0; row < 2; ++row)
            for (UINT column = 0; column < 2; ++column)
            {
                // Takes the middle of each quarter, away from the texel borders: columns 16 and 48
                // for a width of 64, or 10 and 30 for a width of 40.
                const UINT x = image.width * (2 * column + 1) / 4;
                const UINT y = image.height * (2 * row + 1) / 4;
                EXPECT_TRUE(PixelIs(image, x, y, kTexels[row][column]));
            }
    }

    HRESULT ResetWith(D3DPRESENT_PARAMETERS parameters)
    {
        // Reset writes the size it chose back into the member, which a test can then check. Unlike
        // CreateDevice, this keeps the same device and the objects made from it.
        presentParameters = parameters;
        return device->Reset(&presentParameters);
    }

    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};

TEST_F(LossResetTest, LossAnswersLostThenNotResetUntilReset)
{
    // The 3 counts TestCooperativeLevel answers. If presents used it up as well, the loop below
    // would reach D3DERR_DEVICENOTRESET before its third round.
    ASSERT_EQ(ScheduleDeviceLoss(device, 3), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK) << "the loss comes with the next present";
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST) << "answer " << i;
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    }
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Asked twice, since this answer must hold until a reset instead of clearing itself.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    ASSERT_EQ(ResetWith(WindowedParameters()), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0079D3FF, 1.0f, 0), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    // The clear colour has alpha 00, but an X8R8G8B8 back buffer stores no alpha and reads back as
    // FF.
    EXPECT_TRUE(PixelIs(ReadBack(), 3, 3, 0xFF79D3FF));
}

TEST_F(LossResetTest, ResetIsRefusedWhileTheDeviceIsStillLost)
{
    ASSERT_EQ(ScheduleDeviceLoss(device, 1), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(ResetWith(WindowedParameters()), D3DERR_DEVICELOST);
    // The refused reset has not used up the single lost answer: it is still given here, and the
    // next query reports that a reset is possible.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(ResetWith(WindowedParameters()), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
}

TEST_F(LossResetTest, LossWithNoLostAnswersCanBeResetAtOnce)
{
    ASSERT_EQ(ScheduleDeviceLoss(device, 0), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // With a count of zero the present still reports the loss, but the first query after it
    // already allows a reset.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(ResetWith(WindowedParameters()), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(LossResetTest, FailedResetLeavesTheDeviceWaitingForAGoodOne)
{
    D3DPRESENT_PARAMETERS bad = WindowedParameters();
    bad.BackBufferFormat = D3DFMT_R5G6B5;
    // The device was not lost before this call; the failed reset alone puts it in the state where
    // presents fail and a good reset is awaited.
    EXPECT_EQ(ResetWith(bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Null parameters are refused too, and do not stop the valid reset that follows from working.
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(ResetWith(WindowedParameters()), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
}

TEST_F(LossResetTest, ManagedTextureAndBufferDrawTheSameAfterReset)
{
    MakeContent(D3DPOOL_MANAGED);
    DrawContent();
    ExpectTexelQuarters();

    // A loss and a reset to another size, with multisampling where the adapter offers it.
    ASSERT_EQ(ScheduleDeviceLoss(device, 0), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Size and depth format both differ from the first device, so a viewport or image left over
    // from 64 × 48 would show up in the checks below.
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(D3DFMT_D16);
    parameters.BackBufferWidth = 40;
    parameters.BackBufferHeight = 24;
    if (direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                             D3DMULTISAMPLE_4_SAMPLES, nullptr) == S_OK)
        parameters.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(ResetWith(parameters), S_OK);

    // DrawContent had switched lighting off, and this variable starts as FALSE, so reading TRUE
    // proves that the reset restored the default.
    DWORD lighting = FALSE;
    ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, &lighting), S_OK);
    EXPECT_EQ(lighting, DWORD(TRUE)) << "a reset brings the default states back";
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(viewport.Width, 40u);
    EXPECT_EQ(viewport.Height, 24u);

    // Nothing is uploaded again: the same texture and vertex buffer objects must still hold what
    // MakeContent wrote.
    DrawContent();
    const Image image = ReadBack();
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(image.height, 24u);
    ExpectTexelQuarters();

    // Written after the reset, the buffer still takes new contents.
    void* data = nullptr;
    ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, 0), S_OK);
    auto* vertices = static_cast<TexturedVertex*>(data);
    for (int i = 0; i < 6; ++i)
        vertices[i].u = vertices[i].v = 0.25f; // every pixel samples the top-left texel
    ASSERT_EQ(vertexBuffer->Unlock(), S_OK);
    DrawContent();
    // (35, 20) lies in the bottom right quarter of 40 × 24, which was yellow in the previous draw,
    // so red there can come only from the rewritten coordinates.
    EXPECT_TRUE(PixelIs(ReadBack(), 35, 20, kTexels[0][0]));
}

// Direct3D 9 normally refuses a reset while default-pool resources exist. Here it must succeed and
// keep the contents, even though the buffer was not drawn from beforehand.
TEST_F(LossResetTest, DefaultPoolBufferSurvivesResetToo)
{
    MakeContent(D3DPOOL_DEFAULT);
    ASSERT_EQ(ResetWith(WindowedParameters()), S_OK);
    DrawContent();
    ExpectTexelQuarters();
}

TEST_F(LossResetTest, ResetWithSizeZeroFollowsTheResizedWindow)
{
    ASSERT_TRUE(MoveWindow(window, 10, 10, 80, 60, FALSE));
    // The parameters leave the size at zero, so the reset has to measure the window again and
    // report 80 × 60 in place of the 64 × 48 it had at creation.
    ASSERT_EQ(ResetWith(WindowedParameters()), S_OK);
    EXPECT_EQ(presentParameters.BackBufferWidth, 80u);
    EXPECT_EQ(presentParameters.BackBufferHeight, 60u);
    const Image image = ReadBack();
    EXPECT_EQ(image.width, 80u);
    EXPECT_EQ(image.height, 60u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF00FF, 1.0f, 0), S_OK);
    // The last pixel of the enlarged buffer, outside the old size, shows that the clear reaches
    // the new area.
    EXPECT_TRUE(PixelIs(ReadBack(), 79, 59, 0xFFFF00FF));
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(LossResetTest, HookIsRefusedForOtherObjects)
{
    // A null device gives an error code, so a caller can pass one without a check of its own.
    EXPECT_EQ(ScheduleDeviceLoss(nullptr, 1), D3DERR_INVALIDCALL);
}
