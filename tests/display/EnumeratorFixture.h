#pragma once
// Enumerators on a configurable recording Direct3D object, made fresh for each test, and small
// helpers that describe machines and read the tree back.

#include "display/AppDeviceEnumerator.h"
#include "platform/d3d9/RecordingDirect3D.h"

#include <gtest/gtest.h>

#include <vector>

// A display mode's size and rate; the format is given beside it.
struct ModeSize
{
    UINT width;
    UINT height;
    UINT refreshRate;
};

class EnumeratorFixture : public testing::Test
{
protected:
    void SetUp() override { direct3D = RecordingDirect3D::Create(); }
    void TearDown() override { SafeRelease(direct3D); }

    RecordingAdapter& Adapter(UINT index = 0) { return direct3D->Adapter(index); }
    D3DCAPS9& HalCaps(UINT index = 0) { return **Adapter(index).CapsOf(D3DDEVTYPE_HAL); }

    // Replaces the modes of adapter `index` by `sizes` in `format`.
    void SetModes(UINT index, D3DFORMAT format, std::initializer_list<ModeSize> sizes)
    {
        Adapter(index).modes.clear();
        for (const ModeSize& size : sizes)
            Adapter(index).modes.push_back(D3DDISPLAYMODE{size.width, size.height, size.refreshRate, format});
    }

    RecordingDirect3D* direct3D = nullptr;
};

// The options of a device type in tree order.
inline std::vector<const DeviceOptions*> OptionsOf(const DeviceEnumerator& enumerator, UINT adapter,
                                                   D3DDEVTYPE type)
{
    std::vector<const DeviceOptions*> found;
    for (const auto& info : enumerator.Adapters())
        for (const auto& device : info->devices)
            if (info->ordinal == adapter && device->deviceType == type)
                for (const auto& options : device->deviceOptions)
                    found.push_back(options.get());
    return found;
}

inline const DeviceOptions* FindOptions(const DeviceEnumerator& enumerator, UINT adapter, D3DDEVTYPE type,
                                        D3DFORMAT backBufferFormat, bool windowed)
{
    for (const DeviceOptions* options : OptionsOf(enumerator, adapter, type))
        if (options->backBufferFormat == backBufferFormat && options->windowed == windowed)
            return options;
    return nullptr;
}
