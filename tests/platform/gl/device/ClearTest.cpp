// Clear of colour, depth and stencil over the viewport and rectangles, counted from the top left,
// and the pairing of BeginScene and EndScene.

#include "DeviceFixture.h"

#include "platform/gl/render/GL.h"

namespace
{
constexpr D3DCOLOR kBlack = 0xFF000000;

// Every pixel inside [x1, x2) × [y1, y2) is `inside`, every other one `outside`.
::testing::AssertionResult RectangleIs(const Image& image, UINT x1, UINT y1, UINT x2, UINT y2,
                                       D3DCOLOR inside, D3DCOLOR outside)
{
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
        {
            const bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
            const ::testing::AssertionResult result = PixelIs(image, x, y, in ? inside : outside);
            if (!result)
                return result;
        }
    return ::testing::AssertionSuccess();
}
} // namespace

class ClearTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
        ASSERT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f, 0),
            S_OK);
    }
};

TEST_F(ClearTest, TargetTakesTheColourWithOpaqueAlpha)
{
    // The frame's clear colour: R 0x79, G 0xD3, B 0xFF; an X8R8G8B8 buffer reads alpha 0xFF.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0079D3FF, 1.0f, 0), S_OK);
    const Image image = ReadBack();
    const BYTE* pixel = image.Pixel(0, 0);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel[0], 0x79);
    EXPECT_EQ(pixel[1], 0xD3);
    EXPECT_EQ(pixel[2], 0xFF);
    EXPECT_EQ(pixel[3], 0xFF);
    EXPECT_TRUE(RectangleIs(image, 0, 0, image.width, image.height, 0xFF79D3FF, 0));
}

TEST_F(ClearTest, AlphaBackBufferKeepsTheAlpha)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    ASSERT_EQ(CreateDevice(parameters), S_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010, 1.0f, 0), S_OK);
    EXPECT_TRUE(PixelIs(ReadBack(), 5, 5, 0x80402010));
}

TEST_F(ClearTest, RectanglesCountFromTheTopLeft)
{
    const D3DRECT rects[2] = {{2, 3, 10, 7}, {60, 40, 64, 48}};
    ASSERT_EQ(device->Clear(1, rects, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0), S_OK);
    EXPECT_TRUE(RectangleIs(ReadBack(), 2, 3, 10, 7, 0xFF00FF00, kBlack));

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), S_OK);
    const Image image = ReadBack();
    EXPECT_TRUE(PixelIs(image, 2, 3, 0xFF0000FF));
    EXPECT_TRUE(PixelIs(image, 63, 47, 0xFF0000FF));
    EXPECT_TRUE(PixelIs(image, 59, 47, kBlack));
    EXPECT_TRUE(PixelIs(image, 63, 39, kBlack));
}

TEST_F(ClearTest, ViewportBoundsTheClear)
{
    const D3DVIEWPORT9 viewport{16, 8, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), S_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), S_OK);
    EXPECT_TRUE(RectangleIs(ReadBack(), 16, 8, 32, 16, 0xFFFF0000, kBlack));

    // A rectangle reaching out of the viewport clears only the part inside it; one wholly
    // outside, or inverted, clears nothing.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), S_OK);
    const D3DRECT rects[3] = {{0, 0, 20, 10}, {40, 30, 50, 40}, {30, 15, 20, 10}};
    ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, 0x00FFFF00, 1.0f, 0), S_OK);
    EXPECT_TRUE(RectangleIs(ReadBack(), 16, 8, 20, 10, 0xFFFFFF00, kBlack));
}

TEST_F(ClearTest, DepthValueDecidesWhatLaterDrawsPass)
{
    // With the default less-or-equal test, a rectangle at depth 0.5 passes a depth of 0.75 and
    // fails one of 0.25.
    UseClipSpace();
    const struct
    {
        float clearDepth;
        float drawDepth;
        D3DCOLOR expected;
    } cases[] = {{0.75f, 0.5f, 0xFFFFFFFF},
                 {0.25f, 0.5f, kBlack},
                 {0.5f, 0.5f, 0xFFFFFFFF},
                 {0.25f, 0.2f, 0xFFFFFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clear " << c.clearDepth << ", draw " << c.drawDepth);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, c.clearDepth, 0),
                  S_OK);
        ASSERT_EQ(DrawRectangle(0, 0, 64, 48, c.drawDepth, 0xFFFFFFFF), S_OK);
        EXPECT_TRUE(PixelIs(ReadBack(), 32, 24, c.expected));
    }
}

TEST_F(ClearTest, ClearWorksAfterDrawsChangedTheMasks)
{
    // A draw with colour and depth writes off leaves the GL masks closed; Clear opens them.
    UseClipSpace();
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(DrawRectangle(0, 0, 64, 48, 0.5f, 0xFFFFFFFF), S_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00336699, 0.25f, 0), S_OK);
    EXPECT_TRUE(PixelIs(ReadBack(), 1, 1, 0xFF336699));
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    ASSERT_EQ(DrawRectangle(0, 0, 64, 48, 0.5f, 0xFFFFFFFF), S_OK);
    EXPECT_TRUE(PixelIs(ReadBack(), 1, 1, 0xFF336699)) << "the depth clear did not reach the buffer";
}

TEST_F(ClearTest, RefusesBadFlagsAndRectangles)
{
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, 0x8, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    const Image image = ReadBack();
    EXPECT_TRUE(RectangleIs(image, 0, 0, 0, 0, 0, kBlack)) << "a refused clear changed the picture";
}

TEST_F(ClearTest, ScenesPairAndDoNotNest)
{
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), S_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), S_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);

    // A reset ends an open scene.
    EXPECT_EQ(device->BeginScene(), S_OK);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    ASSERT_EQ(device->Reset(&parameters), S_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), S_OK);
}

TEST_F(ClearTest, PresentShowsTheWholeBackBufferOnly)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0079D3FF, 1.0f, 0), S_OK);
    const RECT rect{0, 0, 8, 8};
    EXPECT_EQ(device->Present(&rect, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, &rect, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, window, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    // Presenting does not disturb the back buffer or the draw target.
    EXPECT_TRUE(PixelIs(ReadBack(), 10, 10, 0xFF79D3FF));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030, 1.0f, 0), S_OK);
    EXPECT_TRUE(PixelIs(ReadBack(), 10, 10, 0xFF102030));
}

TEST_F(ClearTest, PresentPutsTheBackBufferUprightOnTheWindow)
{
    // Top rows red, bottom rows blue; GL counts window rows from the bottom.
    const D3DRECT top{0, 0, 64, 24};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // The offscreen driver's window surface keeps what was presented.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    BYTE bottom[4] = {};
    BYTE upper[4] = {};
    glReadPixels(10, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    glReadPixels(10, 45, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, upper);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(bottom[0], 0x00);
    EXPECT_EQ(bottom[2], 0xFF) << "the bottom of the window shows the bottom of the back buffer";
    EXPECT_EQ(upper[0], 0xFF);
    EXPECT_EQ(upper[2], 0x00);
}
