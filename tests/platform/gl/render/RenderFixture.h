#pragma once
// A renderer drawing into an offscreen 64 × 64 target with the Direct3D default states, identity
// transforms (so positions are clip coordinates) and helpers that place vertices by screen pixel.

#include "GLTestContext.h"

#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/gl/render/GLTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

class RenderFixture : public ::testing::Test
{
public:
    static constexpr int kSize = 64;

    // Clip-space x and y of the Direct3D screen position (sx, sy): pixel centres sit on integers.
    static float ClipX(float sx) { return sx / kSize * 2.0f - 1.0f; }
    static float ClipY(float sy) { return 1.0f - sy / kSize * 2.0f; }

protected:
    RenderFixture() : context(kSize, kSize) {}

    void SetUp() override
    {
        ASSERT_TRUE(context.Ready());
        ASSERT_TRUE(renderer.Initialize());
        state.SetDefaults(kSize, kSize, true);
        state.renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        state.renderStates[D3DRS_LIGHTING] = FALSE;
        ClearTarget(0xFF000000);
    }

    void TearDown() override
    {
        for (IDirect3DTexture9* texture : textures)
            texture->Release();
        state.textures[0] = nullptr;
        renderer.Shutdown();
    }

    void ClearTarget(std::uint32_t argb, float z = 1.0f)
    {
        context.Clear(argb, z);
        renderer.InvalidateState();
    }

    void Changed()
    {
        ++state.transformSerial;
        ++state.lightingSerial;
    }

    // Draws `vertices` (of the state's FVF) with optional 16-bit indices from GL buffers.
    template <class Vertex>
    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, UINT primitiveCount,
                 const std::vector<WORD>& indices = {})
    {
        GLDrawCall call = {};
        call.primitiveType = type;
        call.vertexBuffer = context.MakeBuffer(vertices.data(), vertices.size() * sizeof(Vertex));
        call.stride = sizeof(Vertex);
        if (!indices.empty())
        {
            call.indexBuffer = context.MakeBuffer(indices.data(), indices.size() * sizeof(WORD));
            call.indexSize = 2;
        }
        call.primitiveCount = primitiveCount;
        const HRESULT result = renderer.Draw(state, call);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return result;
    }

    // Draws raw vertex bytes of `stride` bytes each (of the state's FVF).
    HRESULT DrawBytes(D3DPRIMITIVETYPE type, const std::vector<BYTE>& bytes, UINT stride, UINT primitiveCount)
    {
        GLDrawCall call = {};
        call.primitiveType = type;
        call.vertexBuffer = context.MakeBuffer(bytes.data(), bytes.size());
        call.stride = stride;
        call.primitiveCount = primitiveCount;
        const HRESULT result = renderer.Draw(state, call);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return result;
    }

    // The pixels whose red, green or blue exceeds `threshold`, as (x, y) pairs.
    std::vector<std::pair<int, int>> LitPixels(int threshold = 0) const
    {
        const std::vector<std::uint8_t> pixels = context.ReadAll();
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const std::uint8_t* p = &pixels[(std::size_t(y) * kSize + x) * 4];
                if (p[0] > threshold || p[1] > threshold || p[2] > threshold)
                    lit.emplace_back(x, y);
            }
        return lit;
    }

    // Binds a texture made with CreateGLTexture to stage 0; the fixture releases it.
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, UINT levels, D3DFORMAT format)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(CreateGLTexture(nullptr, width, height, levels, 0, format, D3DPOOL_MANAGED, &texture),
                  S_OK);
        if (texture)
            textures.push_back(texture);
        state.textures[0] = texture;
        return texture;
    }

    // Colour and alpha in 8-bit units with a tolerance per channel.
    static ::testing::AssertionResult NearBytes(Rgba actual, Rgba expected, int tolerance = 2)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                             << ", " << actual.a << "), expected (" << expected.r << ", "
                                             << expected.g << ", " << expected.b << ", " << expected.a << ")";
    }

    // Colour with an 8-bit tolerance per channel.
    static ::testing::AssertionResult Near(Rgba actual, double r, double g, double b, int tolerance = 2)
    {
        const int er = int(r * 255.0 + 0.5), eg = int(g * 255.0 + 0.5), eb = int(b * 255.0 + 0.5);
        if (std::abs(actual.r - er) <= tolerance && std::abs(actual.g - eg) <= tolerance &&
            std::abs(actual.b - eb) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                             << "), expected (" << er << ", " << eg << ", " << eb << ")";
    }

    GLTestContext context;
    FixedFunctionRenderer renderer;
    DeviceState state = {};
    std::vector<IDirect3DTexture9*> textures;
};
