// Application: the capability check and the render states applied after every device creation
// and reset.

#include "app/Application.h"

#include "app/MenuCommands.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"

namespace
{
// Ties one capability bit to the flag it sets and the menu item it greys, so that a single loop
// keeps the flags and the menu in agreement.
struct FilterCap
{
    DWORD capBit;
    bool* supported;
    UINT menuItem;
};

// The best supported of anisotropic, linear, point and none, unless the choice is supported.
DWORD FallBackFilter(DWORD choice, const bool supported[4])
{
    // The range test comes first because it guards the table read. The fallback starts at the top
    // rather than at the choice: 3 with entries 0 to 2 supported gives 2, but 1 with only 0 and 2
    // supported also gives 2, a better filter than was asked for.
    if (choice < 4 && supported[choice])
        return choice;
    for (DWORD filter = 3; filter > 0; --filter)
    {
        if (supported[filter])
            return filter;
    }
    return 0;
}

// Tries the candidates in the order written, so the list is an order of preference. D3DFMT_UNKNOWN
// means the adapter took none of them, and the caller has to test for it.
D3DFORMAT FirstAcceptedFormat(IDirect3D9* direct3D, const DeviceModeSettings& mode,
                              std::initializer_list<D3DFORMAT> candidates)
{
    for (D3DFORMAT format : candidates)
    {
        if (SUCCEEDED(direct3D->CheckDeviceFormat(mode.adapterOrdinal, mode.deviceType, mode.adapterFormat, 0,
                                                  D3DRTYPE_TEXTURE, format)))
            return format;
    }
    return D3DFMT_UNKNOWN;
}
} // namespace

// Besides answering yes or no, this rewrites the filter and anisotropy choices to what the device
// can do and picks the texture formats. SetupRenderStates relies on those results and quits the
// application on false.
bool Application::CheckDeviceCapabilities()
{
    const DeviceModeSettings& mode = deviceSettings.Current();
    D3DCAPS9 caps{};
    if (!direct3D || FAILED(direct3D->GetDeviceCaps(mode.adapterOrdinal, mode.deviceType, &caps)))
        return false;

    for (int filter = 0; filter < 4; ++filter)
        magFilterSupported[filter] = minFilterSupported[filter] = mipFilterSupported[filter] = false;
    maxSupportedAnisotropy = 0;
    // Entry 0 has no capability bit and so no row in the table below. It is set here, which keeps
    // the 0 that FallBackFilter ends on a supported choice.
    magFilterSupported[0] = minFilterSupported[0] = mipFilterSupported[0] = true;

    const FilterCap filterCaps[] = {
        {D3DPTFILTERCAPS_MINFANISOTROPIC, &minFilterSupported[3], CommandMinAnisotropic},
        {D3DPTFILTERCAPS_MINFLINEAR, &minFilterSupported[2], CommandMinLinear},
        {D3DPTFILTERCAPS_MINFPOINT, &minFilterSupported[1], CommandMinPoint},
        {D3DPTFILTERCAPS_MAGFANISOTROPIC, &magFilterSupported[3], CommandMagAnisotropic},
        {D3DPTFILTERCAPS_MAGFLINEAR, &magFilterSupported[2], CommandMagLinear},
        {D3DPTFILTERCAPS_MAGFPOINT, &magFilterSupported[1], CommandMagPoint},
        {D3DPTFILTERCAPS_MIPFLINEAR, &mipFilterSupported[2], CommandMipLinear},
        {D3DPTFILTERCAPS_MIPFPOINT, &mipFilterSupported[1], CommandMipPoint},
    };
    // The table has no row for mipFilterSupported[3], so that entry stays false and a mip choice
    // of 3 falls back to 2 or lower.
    for (const FilterCap& cap : filterCaps)
    {
        *cap.supported = (caps.TextureFilterCaps & cap.capBit) != 0;
        EnableMenuItem(menu, cap.menuItem, MF_BYCOMMAND | (*cap.supported ? MF_ENABLED : MF_GRAYED));
    }
    // The levels ascend, so the last one that passes is the largest. A device with MaxAnisotropy
    // 16 enables the first five items, greys 32 and 64, and leaves 16 here.
    for (UINT level = 0; level < std::size(kAnisotropyLevels); ++level)
    {
        const bool supported = caps.MaxAnisotropy >= kAnisotropyLevels[level];
        EnableMenuItem(menu, CommandAnisotropy1 + level, MF_BYCOMMAND | (supported ? MF_ENABLED : MF_GRAYED));
        if (supported)
            maxSupportedAnisotropy = kAnisotropyLevels[level];
    }

    // The stored choices themselves are replaced, so the marks UpdateMenuChecks sets later show
    // the filter in use rather than the one asked for.
    minFilter = FallBackFilter(minFilter, minFilterSupported);
    magFilter = FallBackFilter(magFilter, magFilterSupported);
    mipFilter = FallBackFilter(mipFilter, mipFilterSupported);
    if (maxAnisotropy > maxSupportedAnisotropy)
        maxAnisotropy = maxSupportedAnisotropy;

    textureFormat = D3DFMT_UNKNOWN;
    alphaTextureFormat = D3DFMT_UNKNOWN;
    textureFormat =
        FirstAcceptedFormat(direct3D, mode, {D3DFMT_DXT3, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5});
    if (textureFormat == D3DFMT_UNKNOWN)
    {
        MessageBoxA(nullptr, "No valid texture formats could be found.", "Error.", MB_ICONERROR);
        return false;
    }
    // Unlike the plain list, the formats here all carry alpha bits. DXT3 leads both lists, so a
    // device that accepts it uses it for both.
    alphaTextureFormat =
        FirstAcceptedFormat(direct3D, mode, {D3DFMT_DXT3, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4});
    if (alphaTextureFormat == D3DFMT_UNKNOWN)
    {
        MessageBoxA(nullptr, "No valid alpha texture formats could be found.", "Error.", MB_ICONERROR);
        return false;
    }
    return true;
}

void Application::SetupRenderStates()
{
    if (!device || !camera)
        return;
    // Has to come before the states below, because it corrects the filters and anisotropy they are
    // set from and finds the formats handed to the scene.
    if (!CheckDeviceCapabilities())
    {
        PostQuitMessage(0);
        return;
    }
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // Ambient light of 13 out of 255 in each colour channel, about 5 percent, so faces turned from
    // the lights are not quite black.
    device->SetRenderState(D3DRS_AMBIENT, 0x000D0D0D);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, maxAnisotropy);
    device->SetRenderState(D3DRS_FILLMODE, fillMode);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    camera->ApplyView(device);
    camera->ApplyProjection(device);
    scene.SetTextureFormat(textureFormat, alphaTextureFormat);
    UpdateMenuChecks();
}
