/*
 * Acts as a Direct3D device that renders nothing and keeps a log of the calls made on it. State
 * setters and getters run the DeviceBase version first and pass its result to Record, so refused
 * calls are logged as well. Accepted draws go through RecordDraw, which also copies the whole
 * device state; drawIndex ties the log entry to that copy, and DrawState and UserVertices look it
 * up. Turning recording off stops the log and the copies but changes neither results nor state.
 */
#include "platform/d3d9/RecordingDevice.h"

#include "platform/d3d9/DeviceBuffer.h"
#include "platform/d3d9/MemoryTexture.h"
#include "platform/d3d9/RecordingDirect3D.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
DWORD FloatBits(float value)
{
    // Copies the bit pattern, so 1.0f is logged as 0x3F800000; a numeric cast would drop
    // fractions.
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool HasDepthBuffer(const D3DPRESENT_PARAMETERS& parameters)
{
    return parameters.EnableAutoDepthStencil != FALSE;
}
} // namespace

// Key arguments recorded per call, in parameter order:
//   SetRenderState(state, value), SetSamplerState(sampler, type, value),
//   SetTextureStageState(stage, type, value), SetTransform(type), SetViewport(X, Y, Width, Height),
//   SetLight(index, type), LightEnable(index, enable), SetTexture(stage) with the texture as object,
//   SetFVF(fvf), SetStreamSource(stream, offset, stride) with the buffer as object, SetIndices() with
//   the buffer as object, SetSoftwareVertexProcessing(software), Clear(count, flags, color, z bits,
//   stencil), Reset(width, height, format, multisample, depth format, windowed),
//   CreateTexture(width, height, levels, usage, format, pool), CreateVertexBuffer(length, usage, fvf,
//   pool), CreateIndexBuffer(length, usage, format, pool), DrawPrimitive(type, start, count),
//   DrawIndexedPrimitive(type, base, min, vertices, start, count), DrawPrimitiveUP(type, count, stride),
//   DrawIndexedPrimitiveUP(type, min, vertices, count, index format, stride); getters their indices.

HRESULT RecordingDevice::TestCooperativeLevel()
{
    return Record("TestCooperativeLevel", CooperativeLevel());
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return Record("GetDeviceCaps", D3DERR_INVALIDCALL);
    // The caps the Direct3D object hands out for this device's adapter and type.
    const RecordingAdapter* entry = owner->Find(adapterOrdinal);
    const std::optional<D3DCAPS9>* adapterCaps = entry ? entry->CapsOf(deviceType) : nullptr;
    // Covers both an unknown adapter and one without caps for this device type, before the double
    // dereference below.
    if (!adapterCaps || !adapterCaps->has_value())
        return Record("GetDeviceCaps", D3DERR_NOTAVAILABLE);
    *caps = **adapterCaps;
    // Set after the copy, which overwrites the whole structure, so the caller gets this device's
    // identity whatever the stored caps contain.
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapterOrdinal;
    return Record("GetDeviceCaps", S_OK);
}

// Returns a reference and not a copy, so it is good only as long as the adapter's caps entry. On
// an empty entry value() throws std::bad_optional_access.
D3DCAPS9& RecordingDevice::Caps()
{
    // A device exists only for a type its adapter has caps for.
    return owner->Adapter(adapterOrdinal).CapsOf(deviceType)->value();
}

HRESULT RecordingDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode)
        return Record("GetDisplayMode", D3DERR_INVALIDCALL, {swapChain});
    *mode = D3DDISPLAYMODE{presentParameters.BackBufferWidth, presentParameters.BackBufferHeight,
                           presentParameters.FullScreen_RefreshRateInHz, presentParameters.BackBufferFormat};
    // A windowed device leaves the display mode alone, so the desktop's mode replaces the back
    // buffer values just written.
    if (presentParameters.Windowed)
        *mode = Desktop();
    return Record("GetDisplayMode", S_OK, {swapChain});
}

UINT RecordingDevice::GetAvailableTextureMem()
{
    Record("GetAvailableTextureMem", S_OK);
    // A fixed 268,435,456 bytes (256 MiB), however many resources have been created.
    return 256u << 20;
}

HRESULT RecordingDevice::EvictManagedResources()
{
    return Record("EvictManagedResources", S_OK);
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return Record("Reset", D3DERR_INVALIDCALL);
    // Gathered before ApplyPresentParameters, so the log keeps what the caller asked for: a width
    // of 0 is logged as 0, not as the client width. The named list keeps its array alive until the
    // function returns.
    const std::initializer_list<DWORD> args = {
        parameters->BackBufferWidth, parameters->BackBufferHeight,       parameters->BackBufferFormat,
        parameters->MultiSampleType, parameters->AutoDepthStencilFormat, DWORD(parameters->Windowed)};
    const HRESULT allowed = CheckResetAllowed();
    // A refused reset returns before the parameters, the loss state or the scene flag are changed
    // below.
    if (FAILED(allowed))
        return Record("Reset", allowed, args);
    // The resolved values are copied back, so a caller that passed zeros for a windowed size
    // learns what was chosen.
    ApplyPresentParameters(*parameters);
    *parameters = presentParameters;
    ClearLoss();
    // A reset abandons an open scene; otherwise the next BeginScene would be refused.
    inScene = false;
    return Record("Reset", S_OK, args);
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const void* dirtyRegion)
{
    // Only a full present to the device's own window is accepted. An invalid call returns here
    // without consulting PresentMustFail.
    if (sourceRect || destRect || destWindowOverride || dirtyRegion)
        return Record("Present", D3DERR_INVALIDCALL);
    if (PresentMustFail())
        return Record("Present", D3DERR_DEVICELOST);
    return Record("Present", S_OK);
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* /*sharedHandle*/)
{
    // The texture adds a reference on this device, so the device outlives it. Create's result is
    // logged as it is, failures included.
    return Record("CreateTexture",
                  MemoryTexture::Create(this, width, height, levels, usage, format, pool, texture),
                  {width, height, levels, usage, format, pool});
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, HANDLE* /*sharedHandle*/)
{
    return Record("CreateVertexBuffer",
                  MemoryVertexBuffer::Create(this, length, usage, fvf, pool, vertexBuffer),
                  {length, usage, fvf, pool});
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, HANDLE* /*sharedHandle*/)
{
    return Record("CreateIndexBuffer",
                  MemoryIndexBuffer::Create(this, length, usage, format, pool, indexBuffer),
                  {length, usage, format, pool});
}

HRESULT RecordingDevice::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails and leaves the first one open.
    if (inScene)
        return Record("BeginScene", D3DERR_INVALIDCALL);
    inScene = true;
    return Record("BeginScene", S_OK);
}

HRESULT RecordingDevice::EndScene()
{
    if (!inScene)
        return Record("EndScene", D3DERR_INVALIDCALL);
    inScene = false;
    return Record("EndScene", S_OK);
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil)
{
    // The count and the pointer must agree, both absent or both present. The flags need at least
    // one of target, depth and stencil and nothing else, so 0 and 8 both fail.
    const bool valid = (count == 0) == (rects == nullptr) && flags != 0 &&
                       (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0;
    return Record("Clear", valid ? S_OK : D3DERR_INVALIDCALL, {count, flags, color, FloatBits(z), stencil});
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    // The log keeps the matrix's address, not its values, so the pointer may be stale by the time
    // the log is read.
    return Record("SetTransform", DeviceBase::SetTransform(type, matrix), {type}, matrix);
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    return Record("GetTransform", DeviceBase::GetTransform(type, matrix), {type});
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    // DeviceBase judges the null case as well; the check below only guards the field reads.
    const HRESULT result = DeviceBase::SetViewport(viewport);
    if (!viewport)
        return Record("SetViewport", result);
    return Record("SetViewport", result, {viewport->X, viewport->Y, viewport->Width, viewport->Height});
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    return Record("GetViewport", DeviceBase::GetViewport(viewport));
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material)
{
    return Record("SetMaterial", DeviceBase::SetMaterial(material), {}, material);
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material)
{
    return Record("GetMaterial", DeviceBase::GetMaterial(material));
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // A null light is logged with type 0, which no real light type uses.
    return Record("SetLight", DeviceBase::SetLight(index, light), {index, light ? DWORD(light->Type) : 0u},
                  light);
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    return Record("GetLight", DeviceBase::GetLight(index, light), {index});
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    // The cast is required: a signed BOOL does not convert to DWORD inside a braced list without
    // being a narrowing error.
    return Record("LightEnable", DeviceBase::LightEnable(index, enable), {index, DWORD(enable)});
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    return Record("GetLightEnable", DeviceBase::GetLightEnable(index, enable), {index});
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    return Record("SetRenderState", DeviceBase::SetRenderState(type, value), {type, value});
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value)
{
    return Record("GetRenderState", DeviceBase::GetRenderState(type, value), {type});
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // The texture's address is logged without a reference, so use it to compare identity and not
    // to call through later.
    return Record("SetTexture", DeviceBase::SetTexture(stage, texture), {stage}, texture);
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    return Record("GetTexture", DeviceBase::GetTexture(stage, texture), {stage});
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return Record("SetTextureStageState", DeviceBase::SetTextureStageState(stage, type, value),
                  {stage, type, value});
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    return Record("GetTextureStageState", DeviceBase::GetTextureStageState(stage, type, value),
                  {stage, type});
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return Record("SetSamplerState", DeviceBase::SetSamplerState(sampler, type, value),
                  {sampler, type, value});
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    return Record("GetSamplerState", DeviceBase::GetSamplerState(sampler, type, value), {sampler, type});
}

HRESULT RecordingDevice::SetSoftwareVertexProcessing(BOOL software)
{
    return Record("SetSoftwareVertexProcessing", DeviceBase::SetSoftwareVertexProcessing(software),
                  {DWORD(software)});
}

BOOL RecordingDevice::GetSoftwareVertexProcessing()
{
    // This getter returns the value and not an HRESULT, so the value itself is logged as the
    // argument, with S_OK.
    const BOOL software = DeviceBase::GetSoftwareVertexProcessing();
    Record("GetSoftwareVertexProcessing", S_OK, {DWORD(software)});
    return software;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf)
{
    return Record("SetFVF", DeviceBase::SetFVF(fvf), {fvf});
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf)
{
    return Record("GetFVF", DeviceBase::GetFVF(fvf));
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset,
                                         UINT stride)
{
    return Record("SetStreamSource", DeviceBase::SetStreamSource(stream, vertexBuffer, offset, stride),
                  {stream, offset, stride}, vertexBuffer);
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer, UINT* offset,
                                         UINT* stride)
{
    return Record("GetStreamSource", DeviceBase::GetStreamSource(stream, vertexBuffer, offset, stride),
                  {stream});
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    return Record("SetIndices", DeviceBase::SetIndices(indexBuffer), {}, indexBuffer);
}

HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer9** indexBuffer)
{
    return Record("GetIndices", DeviceBase::GetIndices(indexBuffer));
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    // Without a bound vertex buffer there is nothing to draw from, so the call is logged as
    // invalid and no state is copied.
    const bool valid = IsDrawValid(type, primitiveCount) && state.streamSource;
    return RecordDraw("DrawPrimitive", valid, {type, startVertex, primitiveCount}, state.streamSource);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    const bool valid = IsDrawValid(type, primitiveCount) && state.streamSource && state.indices;
    // The base index may be negative; -1 is logged as 0xFFFFFFFF. The entry's object is the index
    // buffer, whereas DrawPrimitive logs the vertex buffer.
    return RecordDraw("DrawIndexedPrimitive", valid,
                      {type, DWORD(baseVertexIndex), minVertexIndex, numVertices, startIndex, primitiveCount},
                      state.indices);
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                         UINT vertexStride)
{
    const bool valid = IsDrawValid(type, primitiveCount) && vertexData && vertexStride > 0;
    std::vector<BYTE> vertices;
    // The caller may reuse its memory after this call, so the bytes are copied for UserVertices,
    // but only when the draw will be recorded. Two triangles of a list at a stride of 20 take 6 ×
    // 20 = 120 bytes.
    if (valid && recording)
    {
        const BYTE* bytes = static_cast<const BYTE*>(vertexData);
        vertices.assign(bytes, bytes + VertexCountForPrimitives(type, primitiveCount) * vertexStride);
    }
    const HRESULT result = RecordDraw("DrawPrimitiveUP", valid, {type, primitiveCount, vertexStride},
                                      vertexData, std::move(vertices));
    // Direct3D 9 leaves stream 0 unset after a draw from user memory. It happens after RecordDraw
    // so the copied state is the one the draw saw, and through DeviceBase so no SetStreamSource
    // the program never made appears in the log. A refused draw keeps the binding.
    if (valid)
        DeviceBase::SetStreamSource(0, nullptr, 0, 0);
    return result;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indexData,
                                                D3DFORMAT indexFormat, const void* vertexData,
                                                UINT vertexStride)
{
    const bool valid = IsDrawValid(type, primitiveCount) && indexData && vertexData && vertexStride > 0 &&
                       IsIndexFormatValid(indexFormat);
    // Unlike DrawPrimitiveUP, this passes no vertex copy; the entry has only the address of the
    // vertex data.
    const HRESULT result = RecordDraw(
        "DrawIndexedPrimitiveUP", valid,
        {type, minVertexIndex, numVertices, primitiveCount, indexFormat, vertexStride}, vertexData);
    if (valid)
    {
        // An indexed draw from user memory clears the index buffer as well as stream 0, again
        // after the state was copied.
        DeviceBase::SetStreamSource(0, nullptr, 0, 0);
        DeviceBase::SetIndices(nullptr);
    }
    return result;
}

std::vector<std::string> RecordingDevice::CallNames(const char* prefix) const
{
    // Names come back in call order with repeats kept, so a sequence of calls can be compared
    // directly.
    std::vector<std::string> names;
    const size_t prefixLength = std::strlen(prefix);
    for (const RecordedCall& call : calls)
        if (std::strncmp(call.name, prefix, prefixLength) == 0)
            names.emplace_back(call.name);
    return names;
}

size_t RecordingDevice::CountCalls(const char* name) const
{
    size_t count = 0;
    // The whole name must match: "DrawPrimitive" does not count DrawPrimitiveUP, though as a
    // prefix in CallNames it would match both.
    for (const RecordedCall& call : calls)
        count += std::strcmp(call.name, name) == 0 ? 1 : 0;
    return count;
}

std::string RecordingDevice::Describe(const RecordedCall& call)
{
    std::string text = call.name;
    text += '(';
    int used = 0;
    // Finds the last nonzero argument, since an entry does not say how many were given. Trailing
    // zeros vanish while inner ones stay: arguments 4, 0, 2 print as (0x4, 0x0, 0x2), but 7, 0
    // prints as (0x7).
    for (int i = 0; i < 6; ++i)
        if (call.args[i] != 0)
            used = i + 1;
    for (int i = 0; i < used; ++i)
    {
        // The longest piece, a comma, a space and 0xFFFFFFFF, is 12 characters plus the
        // terminator.
        char number[16];
        std::snprintf(number, sizeof number, "%s0x%X", i > 0 ? ", " : "", call.args[i]);
        text += number;
    }
    text += ')';
    // Only failures show their code, so an entry without an arrow succeeded.
    if (FAILED(call.result))
    {
        char code[24];
        std::snprintf(code, sizeof code, " -> 0x%08X", DWORD(call.result));
        text += code;
    }
    return text;
}

void RecordingDevice::ClearCalls()
{
    calls.clear();
    // The copied states stay allocated and RecordDraw refills them from slot 0; each is over 40
    // KB, so this saves allocations. References from DrawState, and call entries kept from before,
    // will then show newer draws.
    drawStateCount = 0;
}

const DeviceState& RecordingDevice::DrawState(const RecordedCall& call) const
{
    // The limit is drawStateCount and not the vector's size, because slots left from before
    // ClearCalls still exist but no longer belong to a call.
    if (call.drawIndex < 0 || size_t(call.drawIndex) >= drawStateCount)
        throw std::out_of_range("RecordingDevice::DrawState: the call is not a recorded draw");
    return *drawStates[call.drawIndex];
}

const std::vector<BYTE>& RecordingDevice::UserVertices(const RecordedCall& call) const
{
    // Called for its range check alone, which throws before the index is used below.
    DrawState(call);
    return userVertices[call.drawIndex];
}

RecordingDevice::RecordingDevice(RecordingDirect3D* owner, UINT adapterOrdinal, D3DDEVTYPE deviceType,
                                 DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& parameters)
    : DeviceBase(owner, behaviorFlags), owner(owner), adapterOrdinal(adapterOrdinal), deviceType(deviceType)
{
    // Construction and Reset share this step, so a new device and a reset one begin with the same
    // defaults. It reads owner and adapterOrdinal, which the initialiser list has set by now.
    ApplyPresentParameters(parameters);
}

RecordingDevice::~RecordingDevice()
{
    // Runs before DeviceBase's destructor, and owner must still be alive here.
    owner->Forget(this);
}

HRESULT RecordingDevice::Record(const char* name, HRESULT result, std::initializer_list<DWORD> args,
                                const void* object)
{
    // The result passes through unchanged, recording or not, so callers can return Record's value
    // directly.
    if (!recording)
        return result;
    RecordedCall call;
    // Only the pointer is stored, so the name must outlive the log; the callers here pass string
    // literals.
    call.name = name;
    int i = 0;
    for (DWORD arg : args)
        if (i < 6)
            call.args[i++] = arg;
    call.object = object;
    call.result = result;
    calls.push_back(call);
    return result;
}

HRESULT RecordingDevice::RecordDraw(const char* name, bool valid, std::initializer_list<DWORD> args,
                                    const void* object, std::vector<BYTE> vertices)
{
    // The entry is added first, so calls.back() below is this draw.
    const HRESULT result = Record(name, valid ? S_OK : D3DERR_INVALIDCALL, args, object);
    if (valid && recording)
    {
        // The vectors hold the slots ever made and drawStateCount those in use. After three draws
        // and a ClearCalls, the next three draws overwrite slots 0 to 2 and a fourth adds one.
        // Both vectors grow together, so one index serves both.
        if (drawStateCount == drawStates.size())
        {
            // Held by pointer, so a state returned by DrawState does not move when the vector
            // grows. The copy includes the bound object pointers but adds no references to them.
            drawStates.push_back(std::make_unique<DeviceState>(state));
            userVertices.push_back(std::move(vertices));
        }
        else
        {
            *drawStates[drawStateCount] = state;
            userVertices[drawStateCount] = std::move(vertices);
        }
        calls.back().drawIndex = int(drawStateCount++);
    }
    return result;
}

void RecordingDevice::ApplyPresentParameters(const D3DPRESENT_PARAMETERS& parameters)
{
    presentParameters = parameters;
    // Zero sizes and an unknown format are filled in only for a windowed device: 0×0 over an
    // 800×600 client area becomes 800×600. Full-screen values are kept as given.
    if (presentParameters.Windowed)
    {
        const D3DDISPLAYMODE desktop = Desktop();
        if (presentParameters.BackBufferWidth == 0)
            presentParameters.BackBufferWidth = owner->clientWidth;
        if (presentParameters.BackBufferHeight == 0)
            presentParameters.BackBufferHeight = owner->clientHeight;
        if (presentParameters.BackBufferFormat == D3DFMT_UNKNOWN)
            presentParameters.BackBufferFormat = desktop.Format;
    }
    if (presentParameters.BackBufferCount == 0)
        presentParameters.BackBufferCount = 1;
    // Comes last because it needs the resolved size, not the zeros the caller may have passed.
    ResetState(presentParameters.BackBufferWidth, presentParameters.BackBufferHeight,
               HasDepthBuffer(presentParameters));
}

D3DDISPLAYMODE RecordingDevice::Desktop() const
{
    const RecordingAdapter* entry = owner->Find(adapterOrdinal);
    // An unknown adapter yields a zeroed mode, so callers need no null check.
    return entry ? entry->desktop : D3DDISPLAYMODE{};
}
