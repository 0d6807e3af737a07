// libFuzzer entry: any bytes through the texture loader onto a recording device. The first
// kOptionBytes bytes pick the request (format, mip levels, size, filters, colour key), so that
// scaling, mip filtering, format conversion and the DXT encoder all see what the files decode to;
// the rest is the image file, refused when it claims a side over kMaxFuzzSide. A load may fail with
// a code; it must never crash, leak or read bytes it was not given.

#include "TextureFuzzInput.h"

#include "platform/d3d9/RecordingDirect3D.h"
#include "platform/d3dx/texture/TextureFromMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// The recording device only checks that a window is named and never looks into it, so a stand-in
// address serves and the window library stays out of the target.
HWND StandInWindow()
{
    static char window;
    return reinterpret_cast<HWND>(&window);
}

IDirect3DDevice9* MakeDevice(IDirect3D9* direct3D)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, StandInWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &device)))
        std::abort();
    return device;
}

// What the loader made must be what it was asked for, level by level, and lockable.
void CheckTexture(IDirect3DTexture9* texture, const TextureRequest& request)
{
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc)))
        std::abort();
    if (request.format != D3DFMT_FROM_FILE && desc.Format != request.format)
        std::abort();
    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
    {
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits)
            std::abort();
        texture->UnlockRect(level);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextureRequest request;
    if (!ReadTextureRequest(data, size, request))
        return 0;
    const uint8_t* file = data + kOptionBytes;
    const size_t fileSize = size - kOptionBytes;

    RecordingDirect3D* direct3D = RecordingDirect3D::Create();
    IDirect3DDevice9* device = MakeDevice(direct3D);
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    const HRESULT result = CreateTextureFromFileBytes(
        device, file, fileSize, request.width, request.height, request.mipLevels, 0, request.format,
        D3DPOOL_MANAGED, request.filter, request.mipFilter, request.colorKey, &info, &texture, kMaxFuzzSide);
    if (SUCCEEDED(result) != (texture != nullptr))
        std::abort();
    if (texture)
    {
        CheckTexture(texture, request);
        texture->Release();
    }
    device->Release();
    direct3D->Release();
    return 0;
}
