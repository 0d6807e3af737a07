#pragma once
// A device that draws nothing and records, in order, every call that reaches it, with the states
// in force at each draw, so tests can check what the application asks of Direct3D. Made by
// RecordingDirect3D::CreateDevice.

#include "platform/d3d9/DeviceBase.h"

#include <memory>
#include <string>
#include <vector>

class RecordingDirect3D;

// One call as the device saw it. `args` hold the key arguments in the order of the method's
// parameters (see RecordingDevice.cpp for which); floats are stored as their bits.
struct RecordedCall
{
    static constexpr int kNoDraw = -1;

    const char* name = "";        // the method name, a string literal
    DWORD args[6] = {};           // key arguments, unused ones 0
    const void* object = nullptr; // the object or memory passed, for identity only (never used)
    HRESULT result = S_OK;
    int drawIndex =
        kNoDraw; // which recorded draw state (RecordingDevice::DrawState) a draw that went ahead has
};

class RecordingDevice final : public DeviceBase
{
public:
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    // Refused with D3DERR_DEVICELOST while a loss has not reached D3DERR_DEVICENOTRESET.
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;

    // Textures and buffers live in memory (MemoryTexture, MemoryVertexBuffer, MemoryIndexBuffer).
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    // Scenes must not nest; EndScene needs a BeginScene.
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexBuffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexBuffer) override;

    // Draws check their arguments (a known type, at least one primitive, a bound stream or user
    // memory) and record a copy of the device state.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

    // ---- What tests set and read ----
    // The caps of this device's adapter and type, which GetDeviceCaps reads at every call: a test
    // changes the blend matrices, palette size or lights a device offers through them.
    D3DCAPS9& Caps();
    const std::vector<RecordedCall>& Calls() const { return calls; }
    // How many draws went ahead since the calls were last cleared.
    size_t DrawStateCount() const { return drawStateCount; }
    // The state in force at the call `call` (which must be a draw that went ahead).
    const DeviceState& DrawState(const RecordedCall& call) const;
    // The vertex bytes a draw from user memory that went ahead was given (every vertex its
    // primitives use, at its stride); empty for draws from buffers.
    const std::vector<BYTE>& UserVertices(const RecordedCall& call) const;
    // The calls' names in order, optionally only those whose name starts with `prefix`.
    std::vector<std::string> CallNames(const char* prefix = "") const;
    size_t CountCalls(const char* name) const;
    // "Name(a, b, …)" with the key arguments in hexadecimal, for failure messages.
    static std::string Describe(const RecordedCall& call);
    void ClearCalls();
    // With recording off the device keeps its state and answers as before but remembers no call,
    // state copy or vertex, so a benchmark times and counts the caller's work alone.
    void SetRecording(bool on) { recording = on; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return presentParameters; }
    bool InScene() const { return inScene; }

private:
    friend class RecordingDirect3D;
    RecordingDevice(RecordingDirect3D* owner, UINT adapterOrdinal, D3DDEVTYPE deviceType, DWORD behaviorFlags,
                    const D3DPRESENT_PARAMETERS& parameters);
    ~RecordingDevice() override;

    HRESULT Record(const char* name, HRESULT result, std::initializer_list<DWORD> args = {},
                   const void* object = nullptr);
    HRESULT RecordDraw(const char* name, bool valid, std::initializer_list<DWORD> args, const void* object,
                       std::vector<BYTE> vertices = {});
    void ApplyPresentParameters(const D3DPRESENT_PARAMETERS& parameters);
    // The desktop mode of this device's adapter as the Direct3D object describes it now.
    D3DDISPLAYMODE Desktop() const;

    RecordingDirect3D* owner;
    UINT adapterOrdinal;
    D3DDEVTYPE deviceType;
    D3DPRESENT_PARAMETERS presentParameters{};
    std::vector<RecordedCall> calls;
    // The state of each draw, held apart so a reference stays good while more are recorded. Clearing
    // keeps the storage for the next draws, so recording a frame like the last allocates nothing.
    std::vector<std::unique_ptr<DeviceState>> drawStates;
    size_t drawStateCount = 0;
    std::vector<std::vector<BYTE>> userVertices; // by draw, as drawStates
    bool inScene = false;
    bool recording = true;
};
