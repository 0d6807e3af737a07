#pragma once
// A recording device on its Direct3D object, made fresh for each test.

#include "platform/d3d9/RecordingDirect3D.h"
#include "platform/win/WindowObject.h"
#include "support/RefCount.h"

#include <gtest/gtest.h>

// Windowed present parameters with a D24S8 depth buffer; the size comes from the client area.
inline D3DPRESENT_PARAMETERS WindowedParameters()
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return parameters;
}

class RecordingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        direct3D = RecordingDirect3D::Create();
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        IDirect3DDevice9* created = nullptr;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_MIXED_VERTEXPROCESSING,
                                         &parameters, &created),
                  S_OK);
        device = static_cast<RecordingDevice*>(created);
    }

    void TearDown() override
    {
        SafeRelease(device);
        SafeRelease(direct3D);
    }

    WindowObject window;
    RecordingDirect3D* direct3D = nullptr;
    RecordingDevice* device = nullptr;
};
