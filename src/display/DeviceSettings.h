#pragma once
// The adapter, mode and device options for windowed and for full-screen use; `windowed` says
// which record is current. Twelve 32-bit fields per record, in this order.

#include "platform/d3d9/D3D9Types.h"

enum VertexProcessingType : DWORD
{
    SOFTWARE_VP = 1,
    MIXED_VP = 2,
    HARDWARE_VP = 3,
    PURE_HARDWARE_VP = 4,
};

struct DeviceModeSettings
{
    UINT adapterOrdinal;
    UINT width;
    UINT height;
    UINT refreshRate;
    D3DFORMAT adapterFormat;
    D3DDEVTYPE deviceType;
    D3DFORMAT backBufferFormat;
    D3DFORMAT depthStencilFormat;
    D3DMULTISAMPLE_TYPE multiSampleType;
    DWORD multiSampleQuality;
    DWORD vertexProcessing;
    UINT presentInterval;
};

struct DeviceSettings
{
    bool windowed;
    DeviceModeSettings windowedSettings;
    DeviceModeSettings fullscreenSettings;

    const DeviceModeSettings& Current() const { return windowed ? windowedSettings : fullscreenSettings; }
};

static_assert(sizeof(DeviceModeSettings) == 12 * 4);
