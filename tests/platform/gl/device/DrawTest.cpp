// Draws from the device's buffers: the ranges they may read, and states stored as set.

#include "DeviceFixture.h"

#include <cstring>

// Every test starts from a black 64 × 48 target with both buffers filled and bound: four vertices,
// and twelve index slots whose first six draw the whole rectangle in green.
class DrawTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        UseClipSpace();
        // One rectangle over the whole back buffer: four corners, two triangles by index.
        ColorVertex rectangle[6];
        RectangleVertices(rectangle, 0, 0, 64, 48, 64, 48, 0.5f, 0xFF00FF00);
        // The six vertices repeat corners in the order 0, 1, 2, 0, 2, 3, so entries 0, 1, 2 and 5
        // are the four distinct ones, clockwise from the top left.
        const ColorVertex corners[4] = {rectangle[0], rectangle[1], rectangle[2], rectangle[5]};
        ASSERT_EQ(device->CreateVertexBuffer(sizeof corners, 0, kColorVertexFvf, D3DPOOL_MANAGED, &vertices,
                                             nullptr),
                  S_OK);
        Fill(vertices, corners, sizeof corners);
        // Twice what the rectangle needs: slots 6..11 are left for a test to write its own indices
        // without disturbing the first six.
        ASSERT_EQ(device->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                                            nullptr),
                  S_OK);
        SetIndexValues({0, 1, 2, 0, 2, 3});
        ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(ColorVertex)), S_OK);
        ASSERT_EQ(device->SetIndices(indices), S_OK);
    }

    void TearDown() override
    {
        // SetUp may have failed before there was a device. Unbinding comes first so that the
        // device no longer refers to the buffers when they are released.
        if (device)
        {
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
        }
        SafeRelease(vertices);
        SafeRelease(indices);
        DeviceFixture::TearDown();
    }

    // Offset and size are in bytes. A failed assertion leaves this helper but not its caller, so
    // the test is marked as failed and carries on.
    template <class Buffer> static void Fill(Buffer* buffer, const void* bytes, UINT size, UINT offset = 0)
    {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(offset, size, &data, 0), S_OK);
        std::memcpy(data, bytes, size);
        ASSERT_EQ(buffer->Unlock(), S_OK);
    }

    // `first` counts indices, not bytes: 6 becomes byte offset 12, and slots outside the written
    // range keep their values.
    void SetIndexValues(std::initializer_list<WORD> values, UINT first = 0)
    {
        Fill(indices, values.begin(), UINT(values.size() * sizeof(WORD)), first * UINT(sizeof(WORD)));
    }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
};

TEST_F(DrawTest, IndexedDrawFillsTheRectangle)
{
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    const Image image = ReadBack();
    EXPECT_TRUE(PixelIs(image, 0, 0, 0xFF00FF00));
    EXPECT_TRUE(PixelIs(image, 63, 47, 0xFF00FF00));
}

TEST_F(DrawTest, DrawsReadingPastTheVertexBufferAreRefused)
{
    // Indices 6..11 name vertex 4, one past the four the buffer holds.
    SetIndexValues({0, 1, 2, 0, 2, 4}, 6);
    // The draw adds the base vertex to each index and needs a result in 0..3. Base 1 turns index 3
    // into 4, and base -1 turns index 0 into -1. Three triangles from slot 6 need slots up to 14,
    // but the buffer ends at 11.
    const struct
    {
        const char* what;
        INT baseVertex;
        UINT startIndex;
        UINT primitives;
        HRESULT expected;
    } cases[] = {
        {"in range", 0, 0, 2, S_OK},
        {"an index past the buffer", 0, 6, 2, D3DERR_INVALIDCALL},
        {"the first triangle of that range", 0, 6, 1, S_OK},
        {"a base vertex pushing indices past it", 1, 0, 2, D3DERR_INVALIDCALL},
        {"a negative base vertex", -1, 0, 1, D3DERR_INVALIDCALL},
        {"more indices than the buffer has", 0, 6, 3, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The vertex count passed is 3 even for the first case, which reads index 3 and must
        // succeed, so the check has to go by the index values themselves and not by the declared
        // range.
        EXPECT_EQ(
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0, 3, c.startIndex, c.primitives),
            c.expected);
    }
    // A range rewritten back into bounds draws again.
    SetIndexValues({0, 1, 2, 0, 2, 3}, 6);
    // The same start and triangle count were refused above, so an answer remembered from the old
    // index values must not be reused after the buffer is rewritten.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6, 2), S_OK);
    // An offset stream holds fewer vertices.
    ASSERT_EQ(device->SetStreamSource(0, vertices, sizeof(ColorVertex), sizeof(ColorVertex)), S_OK);
    // Skipping one vertex leaves three, numbered 0..2 from the offset. The first triangle fits;
    // the second names index 3 and does not.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), S_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, NonIndexedDrawsStayInsideTheStream)
{
    // A strip of two triangles reads four vertices, exactly what the buffer holds; starting at 1
    // would read vertex 4. A list of two needs six. Zero primitives and an unknown primitive type
    // are refused as well.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPRIMITIVETYPE(99), 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), S_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetIndices(nullptr), S_OK);
    // The stream is still unbound at this point, so the indexed draw has neither vertices nor
    // indices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, UserMemoryDrawsUnbindTheStream)
{
    ColorVertex rectangle[6];
    RectangleVertices(rectangle, 0, 0, 8, 8, 64, 48, 0.5f, 0xFFFF0000);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rectangle, sizeof(ColorVertex)), S_OK);
    // The rectangle covers [0, 8) in both directions, so (7, 7) is its last pixel; red there shows
    // it was drawn over the target.
    EXPECT_TRUE(PixelIs(ReadBack(), 7, 7, 0xFFFF0000));
    // These start with values the device would not report after the draw, so the null and the zero
    // stride checked below must have been written by GetStreamSource.
    IDirect3DVertexBuffer9* bound = vertices;
    UINT offset = 1;
    UINT stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), S_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(stride, 0u);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, nullptr, sizeof(ColorVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rectangle, 0), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, SettersStoreWhatGettersReturn)
{
    DWORD value = 0;
    ASSERT_EQ(device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME), S_OK);
    ASSERT_EQ(device->GetRenderState(D3DRS_FILLMODE, &value), S_OK);
    EXPECT_EQ(value, DWORD(D3DFILL_WIREFRAME));
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8), S_OK);
    ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &value), S_OK);
    EXPECT_EQ(value, 8u);
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &view), S_OK);
    D3DMATRIX stored{};
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &stored), S_OK);
    // D3DX keeps a translation in the fourth row, so _42 holds the y offset of 2.
    EXPECT_EQ(stored._42, 2.0f);
    D3DMATERIAL9 material{};
    material.Power = 12.0f;
    ASSERT_EQ(device->SetMaterial(&material), S_OK);
    D3DMATERIAL9 storedMaterial{};
    ASSERT_EQ(device->GetMaterial(&storedMaterial), S_OK);
    EXPECT_EQ(storedMaterial.Power, 12.0f);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), S_OK);
    ASSERT_EQ(device->GetFVF(&value), S_OK);
    // 0x002 for XYZ, 0x010 for NORMAL and 0x100 for TEX1.
    EXPECT_EQ(value, 0x112u);
    IDirect3DIndexBuffer9* boundIndices = nullptr;
    ASSERT_EQ(device->GetIndices(&boundIndices), S_OK);
    EXPECT_EQ(boundIndices, indices);
    // GetIndices adds a reference for the caller, which has to be given back.
    SafeRelease(boundIndices);

    // Each call below is just outside what the device accepts: an unknown render state, a second
    // stream, a viewport one pixel wider than the 64-pixel target, and a transform number between
    // projection (3) and the first texture matrix (16).
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(256), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(1, vertices, 0, sizeof(ColorVertex)), D3DERR_INVALIDCALL);
    const D3DVIEWPORT9 tooWide{0, 0, 65, 48, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(4), &view), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, BufferRequestsAreChecked)
{
    // Starts non-null to show that a refused creation clears the output pointer. It is a borrowed
    // copy of `vertices`, so losing it leaks nothing.
    IDirect3DVertexBuffer9* buffer = vertices;
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_SCRATCH, &buffer, nullptr), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indexBuffer, nullptr),
              D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vertices->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Size, 4 * sizeof(ColorVertex));
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.FVF, kColorVertexFvf);
    void* data = nullptr;
    // The buffer is 4 × 16 = 64 bytes long. The refused lock leaves it unlocked, so the Unlock
    // that follows has nothing to end and is refused too.
    EXPECT_EQ(vertices->Lock(0, 1000, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
}
