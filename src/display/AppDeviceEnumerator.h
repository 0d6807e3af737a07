#pragma once
// The enumerator with the application's minimum requirements: modes of at least 640 × 480 at
// 60 Hz; devices that dither, shade Gouraud, cull counter-clockwise and test depth less-or-equal
// (the fixed render states use exactly these); mixed or software vertex processing only, so the
// skinned draws may switch software processing on and off.

#include "display/DeviceEnumerator.h"

class AppDeviceEnumerator : public DeviceEnumerator
{
public:
    AppDeviceEnumerator();
    ~AppDeviceEnumerator() override;

protected:
    bool ValidateDisplayMode(const D3DDISPLAYMODE& mode) override;
    bool ValidateDeviceType(const D3DDEVTYPE& deviceType, const D3DCAPS9& caps) override;
    bool ValidateVertexProcessing(const DWORD& vertexProcessing) override;
};
