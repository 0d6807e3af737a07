#pragma once
// A device that models are built on to be written out, where no display may exist: the
// recording device keeps every mesh in memory and draws nothing, and its focus window is a bare
// record, never shown.

#include "platform/core/RefPtr.h"
#include "platform/d3d9/RecordingDirect3D.h"
#include "platform/win/WindowObject.h"

class ExportDevice
{
public:
    // Makes the device; its result when that fails (E_OUTOFMEMORY without a Direct3D object).
    HRESULT Create();
    // The device, null until Create succeeded.
    IDirect3DDevice9* Get() const { return device_.Get(); }

private:
    WindowObject window_;
    RefPtr<RecordingDirect3D> direct3D_;
    RefPtr<IDirect3DDevice9> device_;
};
