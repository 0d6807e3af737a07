/*
 * Turns away modes, devices and vertex-processing types below the application's needs while the
 * base class builds its tree.
 */
#include "display/AppDeviceEnumerator.h"

AppDeviceEnumerator::AppDeviceEnumerator() = default;

AppDeviceEnumerator::~AppDeviceEnumerator() = default;

bool AppDeviceEnumerator::ValidateDisplayMode(const D3DDISPLAYMODE& mode)
{
    return mode.Width >= 640 && mode.Height >= 480 && mode.RefreshRate >= 60;
}

bool AppDeviceEnumerator::ValidateDeviceType(const D3DDEVTYPE&, const D3DCAPS9& caps)
{
    if (!(caps.RasterCaps & D3DPRASTERCAPS_DITHER) || !(caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) ||
        !(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW))
        return false;
    return (caps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL) != 0;
}

bool AppDeviceEnumerator::ValidateVertexProcessing(const DWORD& vertexProcessing)
{
    // Leaves MIXED_VP and SOFTWARE_VP, so mixed processing comes first on hardware-transforming
    // devices and software processing is the sole choice elsewhere.
    return vertexProcessing != HARDWARE_VP && vertexProcessing != PURE_HARDWARE_VP;
}
