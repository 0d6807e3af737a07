/*
 * Creates a recording Direct3D object and, on it, a windowed device with a 64 × 64 back buffer,
 * keeping both as members beside the window record the device is given.
 */
#include "ExportDevice.h"

HRESULT ExportDevice::Create()
{
    direct3D_ = RefPtr<RecordingDirect3D>::Adopt(RecordingDirect3D::Create());
    if (!direct3D_)
        return E_OUTOFMEMORY;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    return direct3D_->CreateDevice(0, D3DDEVTYPE_HAL, &window_, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters,
                                   device_.Receive());
}
