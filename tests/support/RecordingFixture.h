#pragma once
// A recording device on its Direct3D object, made fresh for each test.

#include "support/RecordingSetup.h"
#include "support/RefCount.h"

#include <gtest/gtest.h>

// Windowed present parameters with a D24S8 depth buffer; the size comes from the client area.
inline D3DPRESENT_PARAMETERS WindowedParameters()
{
    return RecordingParameters(D3DFMT_D24S8);
}

// `direct3D` and `device` borrow from `setup`; TearDown releases both, so fixtures built on this
// one release what they made on the device first.
class RecordingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(setup.result, S_OK);
        direct3D = setup.direct3D.Get();
        device = setup.device.Get();
    }

    void TearDown() override
    {
        device = nullptr;
        direct3D = nullptr;
        setup.device.Reset();
        setup.direct3D.Reset();
    }

    RecordingSetup setup{D3DCREATE_MIXED_VERTEXPROCESSING, D3DFMT_D24S8};
    WindowObject& window = setup.window;
    RecordingDirect3D* direct3D = nullptr;
    RecordingDevice* device = nullptr;
};
