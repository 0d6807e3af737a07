/*
 * Pins down how the recording Direct3D 9 object and device answer: what the call log holds, which
 * calls are refused, how device loss and Reset proceed, and what adapter queries report. The
 * fixture tests get a new device and parent object from SetUp, while the plain TEST cases on the
 * Direct3D object create their own and release it at the end. Calls go through the ordinary
 * Direct3D methods, and the outcome is read back through extra accessors such as Calls, State and
 * DrawState. Tests that look at positions in the log either clear it first or count back from its
 * end.
 */
#include "support/RecordingFixture.h"

#include "platform/d3d9/Direct3DFactory.h"

#include <string>
#include <vector>

namespace
{
using RecordingDeviceTest = RecordingFixture;
using Names = std::vector<std::string>;

TEST_F(RecordingDeviceTest, RecordsEveryCallInOrderWithItsArguments)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x112, D3DPOOL_MANAGED, &vertices, nullptr), S_OK);
    // Empties the log so that index 0 below is the Clear call, whatever setup may have logged
    // before it.
    device->ClearCalls();

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // 999 is no known render state, so the device refuses the call. It still takes a place in the
    // log as entry 3.
    device->SetRenderState(D3DRENDERSTATETYPE(999), 1);
    device->SetStreamSource(0, vertices, 0, 32);
    // One triangle at a stride of 32 bytes reads 3 * 32 = 96 bytes, which is exactly the size of
    // the buffer.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(device->CallNames(), (Names{"Clear", "BeginScene", "SetRenderState", "SetRenderState",
                                          "SetStreamSource", "DrawPrimitive", "EndScene", "Present"}));
    const auto& calls = device->Calls();
    // The text carries four of the six arguments. The flags are target 1 | z-buffer 2 = 0x3, and
    // the depth 1.0f appears as its bit pattern 0x3F800000, because arguments are printed as
    // integers.
    EXPECT_EQ(RecordingDevice::Describe(calls[0]), "Clear(0x0, 0x3, 0x79D3FF, 0x3F800000)");
    EXPECT_EQ(calls[2].args[0], DWORD(D3DRS_LIGHTING));
    EXPECT_EQ(calls[3].result, D3DERR_INVALIDCALL) << "refused calls are recorded too";
    // Interface pointers are kept in `object`, apart from the numeric arguments.
    EXPECT_EQ(calls[4].object, vertices);
    // The text narrows the names to the calls it matches and keeps their order: three of the eight
    // are left. The count on the next line includes the refused SetRenderState.
    EXPECT_EQ(device->CallNames("Set"), (Names{"SetRenderState", "SetRenderState", "SetStreamSource"}));
    EXPECT_EQ(device->CountCalls("SetRenderState"), 2u);
    // Unbinds the buffer before the test gives up its own reference, so that no binding is left on
    // it.
    device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST_F(RecordingDeviceTest, UserMemoryDrawsKeepACopyOfTheVerticesTheyUse)
{
    // Room for four vertices of 16 bytes (12 for the position, 4 for the colour), one more than
    // the draw uses, so a copy of the whole array would show up as a wrong size. With 64 bytes,
    // each value equals its index and a shifted copy is noticed.
    BYTE vertices[4 * 16];
    for (int i = 0; i < 4 * 16; ++i)
        vertices[i] = BYTE(i);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, vertices, 16), S_OK);
    vertices[0] = 0xEE; // changing the caller's memory afterwards does not reach the copy
    const RecordedCall& draw = device->Calls().back();
    // The copy is looked up through the call record, so the record has to come from this device's
    // log.
    const std::vector<BYTE>& copy = device->UserVertices(draw);
    // A line strip needs one vertex more than it has lines: 2 + 1 = 3, so 48 of the 64 bytes are
    // kept.
    ASSERT_EQ(copy.size(), 3u * 16) << "a strip of 2 lines uses 3 vertices";
    // Byte 0 must still be 0 here, not the 0xEE written after the draw.
    for (size_t i = 0; i < copy.size(); ++i)
        EXPECT_EQ(copy[i], BYTE(i)) << i;
}

// Switching recording off affects only what is stored. States are still applied and arguments are
// still checked, so code that depends on the answers behaves the same.
TEST_F(RecordingDeviceTest, WithRecordingOffStatesAndAnswersStayButNothingIsKept)
{
    const BYTE vertices[3 * 16] = {};
    device->ClearCalls();
    device->SetRecording(false);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), S_OK);
    // Zero primitives are refused here just as they are while recording.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertices, 16), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_EQ(device->DrawStateCount(), 0u);
    // Starts as the opposite of the expected value, so FALSE can only have come from the device.
    DWORD lighting = TRUE;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(FALSE));
    device->SetRecording(true);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16);
    // Exactly one state is kept: the draw made while recording was off is not added later.
    EXPECT_EQ(device->DrawStateCount(), 1u);
}

TEST_F(RecordingDeviceTest, CapsSetThroughTheDeviceAreWhatItAndItsAdapterReport)
{
    // Skinning and lighting choices are read from the device; tests steer them per case.
    device->Caps().MaxVertexBlendMatrices = 2;
    // Caps() hands out the stored caps themselves, so an assignment here changes what later
    // GetDeviceCaps calls return.
    device->Caps().MaxVertexBlendMatrixIndex = 7;
    device->Caps().MaxActiveLights = 3;
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 2u);
    EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, 7u);
    EXPECT_EQ(caps.MaxActiveLights, 3u);
    // The parent object is asked as well, because code may choose its skinning path before it has
    // a device. Both have to give the same 7.
    D3DCAPS9 adapterCaps{};
    ASSERT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapterCaps), S_OK);
    EXPECT_EQ(adapterCaps.MaxVertexBlendMatrixIndex, 7u);
}

// Each accepted draw stores the device state as it was at that moment, so a later state change
// must not alter what an earlier draw shows.
TEST_F(RecordingDeviceTest, DrawsKeepTheStatesInForce)
{
    const BYTE vertices[3 * 16] = {};
    D3DXMATRIX world;
    // The translation lands in row 4 of the matrix, so _41 is the 3.0 checked below.
    D3DXMatrixTranslation(&world, 3.0f, 0.0f, 0.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, vertices, 16);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16);
    // Refused for its zero primitives. It is logged as a call but adds no draw state, so the count
    // below stays at 2.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertices, 16);

    ASSERT_EQ(device->DrawStateCount(), 2u) << "a refused draw keeps no state";
    const auto& calls = device->Calls();
    // Counted from the end, the log reads: refused draw (-1), second draw (-2), SetRenderState
    // (-3), first draw (-4).
    const RecordedCall& first = calls[calls.size() - 4];
    const RecordedCall& second = calls[calls.size() - 2];
    EXPECT_EQ(device->DrawState(first).renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_WIREFRAME));
    EXPECT_EQ(device->DrawState(second).renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_SOLID));
    // The transform was set once, before the first draw, and is still in force for the second.
    EXPECT_EQ(device->DrawState(second).world[0]._41, 3.0f);
    EXPECT_EQ(device->DrawState(second).fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(calls.back().result, D3DERR_INVALIDCALL);
    // kNoDraw marks a call without a stored state, so check drawIndex before passing a record to
    // DrawState.
    EXPECT_EQ(calls.back().drawIndex, RecordedCall::kNoDraw);
}

// One row of the table below: what is bound, which draw call is made and the answer it must get.
struct DrawCase
{
    const char* what;
    D3DPRIMITIVETYPE type;
    UINT count;
    bool bindStream;
    bool bindIndices;
    // Chooses DrawIndexedPrimitive. It is separate from bindIndices so that a row can make an
    // indexed call with no index buffer bound.
    bool indexed;
    HRESULT expected;
};

TEST_F(RecordingDeviceTest, DrawsRefuseBadArgumentsAndMissingBuffers)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x112, D3DPOOL_MANAGED, &vertices, nullptr), S_OK);
    // 6 bytes hold three 16-bit indices, enough for the single triangle each accepted row draws.
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
    const DrawCase cases[] = {
        {"plain", D3DPT_TRIANGLELIST, 1, true, false, false, S_OK},
        {"no stream", D3DPT_TRIANGLELIST, 1, false, false, false, D3DERR_INVALIDCALL},
        {"zero primitives", D3DPT_TRIANGLELIST, 0, true, false, false, D3DERR_INVALIDCALL},
        {"unknown type", D3DPRIMITIVETYPE(0), 1, true, false, false, D3DERR_INVALIDCALL},
        {"indexed", D3DPT_TRIANGLESTRIP, 1, true, true, true, S_OK},
        {"indexed without indices", D3DPT_TRIANGLELIST, 1, true, false, true, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both bindings are set for every row, to null where the row wants none. Bindings last
        // from one draw to the next, so without this the "no stream" row would still find the
        // buffer of the row before.
        device->SetStreamSource(0, c.bindStream ? vertices : nullptr, 0, 32);
        device->SetIndices(c.bindIndices ? indices : nullptr);
        const HRESULT result = c.indexed ? device->DrawIndexedPrimitive(c.type, 0, 0, 3, 0, c.count)
                                         : device->DrawPrimitive(c.type, 0, c.count);
        EXPECT_EQ(result, c.expected);
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

TEST_F(RecordingDeviceTest, LossRunsFromFailedPresentThroughResetAndBack)
{
    // The number of TestCooperativeLevel calls that answer "lost" before the device can be reset.
    const UINT lostAnswers = 3;
    // Goes through the free function, which takes the device as an argument; the next test calls
    // the member directly.
    EXPECT_EQ(ScheduleDeviceLoss(device, lostAnswers), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK) << "the loss starts at the next present";
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // Only TestCooperativeLevel uses up the scheduled answers. If Present counted too, three
    // answers would be gone before the third pass and the device would already ask for a reset.
    for (UINT i = 0; i < lostAnswers; ++i)
    {
        EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST) << i;
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    }
    // The fourth query moves on to "not reset" and stays there however often it is asked. Only a
    // successful Reset brings S_OK back.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "until reset";
    EXPECT_EQ(device->Reset(&parameters), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(RecordingDeviceTest, ResetWhileStillLostIsRefused)
{
    device->ScheduleDeviceLoss(1);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // The refused Reset does not use up the one scheduled answer, so the next query still says
    // lost and the one after it says not reset.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Null parameters are refused without leaving the not-reset state, so the valid Reset that
    // follows still succeeds.
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(&parameters), S_OK);
}

// Reset returns render states to their defaults and fits the viewport to the new back buffer, but
// the bound stream stays. A caller must therefore set its render states again.
TEST_F(RecordingDeviceTest, ResetRestoresDefaultsForTheNewSizeAndKeepsBindings)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x112, D3DPOOL_MANAGED, &vertices, nullptr), S_OK);
    device->SetStreamSource(0, vertices, 0, 32);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // Differs from the 800 by 600 the fixture starts with, so an unchanged viewport would fail the
    // checks.
    parameters.BackBufferWidth = 320;
    parameters.BackBufferHeight = 200;
    ASSERT_EQ(device->Reset(&parameters), S_OK);
    EXPECT_EQ(device->State().renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(device->State().viewport.Width, 320u);
    EXPECT_EQ(device->State().viewport.Height, 200u);
    EXPECT_EQ(device->State().streamSource, vertices);
    device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST_F(RecordingDeviceTest, WindowedCreationFillsInTheClientArea)
{
    // WindowedParameters leaves the size at zero, which for a windowed device means the client
    // area of the window. The parameters read back hold the size filled in.
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(device->PresentParameters().BackBufferHeight, 600u);
    EXPECT_EQ(direct3D->LastDevice(), device);
    EXPECT_EQ(direct3D->CreatedDeviceCount(), 1u);
    IDirect3D9* owner = nullptr;
    ASSERT_EQ(device->GetDirect3D(&owner), S_OK);
    EXPECT_EQ(owner, direct3D);
    // GetDirect3D adds a reference for the caller. Without this release the parent object would
    // outlive the fixture.
    owner->Release();
}

TEST(RecordingDirect3DTest, CreateDeviceFailsOnRequestAndRefusesBadArguments)
{
    WindowObject window;
    RecordingDirect3D* direct3D = RecordingDirect3D::Create();
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // A non-null pointer that is not a device and is not called through. It shows that a failed
    // CreateDevice writes null instead of leaving the old value.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(&window);

    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3DERR_INVALIDCALL)
        << "no window at all";
    EXPECT_EQ(device, nullptr);
    // The default machine has one adapter, number 0, so adapter 1 is out of range.
    EXPECT_EQ(direct3D->CreateDevice(1, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0, &parameters, &device), D3DERR_INVALIDCALL)
        << "no vertex processing chosen";

    // From here even a well-formed request fails with the chosen code, which lets a test drive the
    // caller's failure path.
    direct3D->SetCreateDeviceResult(D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // Failed attempts are not counted as created devices.
    EXPECT_EQ(direct3D->CreatedDeviceCount(), 0u);
    direct3D->Release();
}

TEST(RecordingDirect3DTest, AnswersAFixedPlausibleAdapter)
{
    RecordingDirect3D* direct3D = RecordingDirect3D::Create();
    EXPECT_EQ(direct3D->GetAdapterCount(), 1u);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &desktop), S_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    const UINT modeCount = direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(modeCount, 0u);
    D3DDISPLAYMODE mode{};
    EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), S_OK);
    EXPECT_EQ(mode.Width, 640u);
    // Valid mode indices run from 0 to modeCount - 1, so modeCount is the first one refused.
    EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, modeCount, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), S_OK);
    EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE),
              D3DERR_NOTAVAILABLE)
        << "windowed needs the desktop format";
    EXPECT_EQ(
        direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
        S_OK);
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, D3DFMT_D24S8),
              S_OK);
    // The adapter description can be edited in place. The same DXT3 query that succeeded above now
    // fails, so answers are worked out from the description at each call.
    direct3D->Adapter(0).textureFormats.clear();
    EXPECT_EQ(
        direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
        D3DERR_NOTAVAILABLE);
    DWORD quality = 0;
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_4_SAMPLES, &quality),
              S_OK);
    EXPECT_EQ(quality, 1u);
    D3DCAPS9 caps{};
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), S_OK);
    EXPECT_GE(caps.MaxActiveLights, 8u);
    direct3D->Release();
}

TEST(RecordingDirect3DTest, AnswersForTheMachineATestDescribes)
{
    RecordingDirect3D* direct3D = RecordingDirect3D::Create();
    // Begins as a copy of the default adapter and changes only what the test needs; adapter 0
    // keeps its defaults.
    RecordingAdapter second = RecordingDirect3D::DefaultAdapter();
    second.modes = {D3DDISPLAYMODE{1024, 768, 60, D3DFMT_R5G6B5}};
    // Kept equal to the only mode, since windowed checks compare against the desktop format.
    second.desktop = second.modes[0];
    // Emptying the caps of a device type removes that type from the adapter: caps and device-type
    // queries for it then answer "not available".
    second.CapsOf(D3DDEVTYPE_REF)->reset();
    second.CapsOf(D3DDEVTYPE_HAL)->value().MaxActiveLights = 3;
    direct3D->Adapters().push_back(second);

    EXPECT_EQ(direct3D->GetAdapterCount(), 2u);
    // A format without modes gives a count of zero, not an error.
    EXPECT_EQ(direct3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    EXPECT_EQ(direct3D->GetAdapterModeCount(1, D3DFMT_R5G6B5), 1u);
    D3DCAPS9 caps{};
    ASSERT_EQ(direct3D->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), S_OK);
    EXPECT_EQ(caps.MaxActiveLights, 3u);
    // The ordinal follows the adapter's place in the list; the test did not set it on the copy.
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(direct3D->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), S_OK);
    EXPECT_EQ(direct3D->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3DERR_NOTAVAILABLE)
        << "no X8R8G8B8 mode on this adapter";
    EXPECT_EQ(direct3D->CheckDeviceType(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE),
              D3DERR_NOTAVAILABLE);

    // The answer hook sees each query with its arguments and the configured answer.
    std::vector<RecordingQuery> seen;
    // What the hook returns is what the caller gets. This one fails multisample queries and passes
    // the configured answer through for the others. It holds `seen` by reference, so it must not
    // run after this test ends.
    direct3D->SetAnswer(
        [&](const RecordingQuery& query, HRESULT configured)
        {
            seen.push_back(query);
            return query.kind == RecordingQuery::CheckDeviceMultiSampleType ? E_FAIL : configured;
        });
    DWORD quality = 7;
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_2_SAMPLES, &quality),
              E_FAIL);
    EXPECT_EQ(direct3D->CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16),
              S_OK);
    // Queries made before the hook was set are not in the list, so only the last two appear.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].multiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(seen[0].windowed, TRUE);
    EXPECT_EQ(seen[1].kind, RecordingQuery::CheckDepthStencilMatch);
    EXPECT_EQ(seen[1].adapter, 1u);
    EXPECT_EQ(seen[1].depthStencilFormat, D3DFMT_D16);
    // Null removes the hook, and the query that just failed gets its configured answer again.
    direct3D->SetAnswer(nullptr);
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_2_SAMPLES, &quality),
              S_OK);
    direct3D->Release();
}

// Has the signature the factory override expects. Like Direct3DCreate9, it returns null for an SDK
// version it does not know.
IDirect3D9* CreateRecording(UINT sdkVersion)
{
    return sdkVersion == D3D_SDK_VERSION ? RecordingDirect3D::Create() : nullptr;
}

// The override outlasts a single call, so whoever sets it must clear it. The first check relies on
// earlier tests having done so, and the last call does it for later ones.
TEST(Direct3DFactoryTest, OverrideIsKeptUntilCleared)
{
    EXPECT_EQ(GetDirect3DCreateOverride(), nullptr);
    SetDirect3DCreateOverride(CreateRecording);
    EXPECT_EQ(GetDirect3DCreateOverride(), &CreateRecording);
    SetDirect3DCreateOverride(nullptr);
    EXPECT_EQ(GetDirect3DCreateOverride(), nullptr);
}
} // namespace
