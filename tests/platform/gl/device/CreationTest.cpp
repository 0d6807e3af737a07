// Device creation from present parameters: the window's size, depth-stencil formats,
// multisampling with read-back through a resolve, full screen, and the parameters refused.

#include "DeviceFixture.h"

#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

namespace
{
// One depth format with what the device should say about it. The stencil flag is read only for
// offered formats, because the test leaves the loop body early for the others.
struct DepthCase
{
    D3DFORMAT format;
    bool offered;
    bool stencil;
};

// D24S8 is the only offered format with stencil bits. D15S1 and D24X4S4 carry stencil too, but
// they are refused, so their false in the last column is never looked at.
const DepthCase kDepthCases[] = {{D3DFMT_D16, true, false},     {D3DFMT_D24X8, true, false},
                                 {D3DFMT_D24S8, true, true},    {D3DFMT_D32, true, false},
                                 {D3DFMT_D15S1, false, false},  {D3DFMT_D24X4S4, false, false},
                                 {D3DFMT_UNKNOWN, false, false}};

// Pixels on the diagonal a triangle edge runs along that are neither background nor fill.
int PartlyCoveredDiagonalPixels(const Image& image)
{
    // Counts along the pixels (0,0), (1,1) and so on, up to the shorter side. It suits only a
    // white shape on black whose edge runs along that diagonal: red is then 0 outside, 255 inside
    // and something between where samples were blended.
    int partial = 0;
    for (UINT i = 0; i < image.width && i < image.height; ++i)
    {
        // Red is the first byte of a read-back pixel. One channel is enough, since a blend of
        // black and white is grey.
        const BYTE red = image.Pixel(i, i)[0];
        partial += red != 0 && red != 255 ? 1 : 0;
    }
    return partial;
}
} // namespace

using CreationTest = DeviceFixture;

TEST_F(CreationTest, WindowedSizeZeroTakesTheClientArea)
{
    // The parameters asked for size 0. The size the device chose is written back into the
    // fixture's presentParameters, which is what the checks below read.
    ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(presentParameters.BackBufferWidth, UINT(client.right));
    EXPECT_EQ(presentParameters.BackBufferHeight, UINT(client.bottom));
    const Image image = ReadBack();
    EXPECT_EQ(image.width, UINT(kWindowWidth));
    EXPECT_EQ(image.height, UINT(kWindowHeight));

    // A new device starts with a viewport over the whole back buffer, without any call to
    // SetViewport.
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(viewport.Width, UINT(kWindowWidth));
    EXPECT_EQ(viewport.Height, UINT(kWindowHeight));
}

TEST_F(CreationTest, WindowedExplicitSizeAndUnknownFormat)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // A size unlike the window's shows that an explicit size wins over the client area.
    parameters.BackBufferWidth = 20;
    parameters.BackBufferHeight = 10;
    // In a window, UNKNOWN means the format of the display. The chosen format is written back in
    // place of UNKNOWN.
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    ASSERT_EQ(CreateDevice(parameters), S_OK);
    EXPECT_EQ(presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    const Image image = ReadBack();
    EXPECT_EQ(image.width, 20u);
    EXPECT_EQ(image.height, 10u);
}

TEST_F(CreationTest, DepthStencilFormatsMatchTheChecks)
{
    // Three answers have to agree for each format: the format check, the match with a render
    // target, and the creation itself. Queries say NOTAVAILABLE where creation says INVALIDCALL.
    for (const DepthCase& c : kDepthCases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        const HRESULT check = direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                          D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, c.format);
        EXPECT_EQ(check, c.offered ? S_OK : D3DERR_NOTAVAILABLE);
        EXPECT_EQ(
            direct3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, c.format),
            c.offered ? S_OK : D3DERR_NOTAVAILABLE);
        // Built with D16 first and then overwritten, so that an automatic depth buffer is
        // requested in every case. Passing D3DFMT_UNKNOWN to the helper directly would ask for no
        // depth buffer, which is a valid request and would succeed.
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(D3DFMT_D16);
        parameters.AutoDepthStencilFormat = c.format;
        ASSERT_EQ(CreateDevice(parameters), c.offered ? S_OK : D3DERR_INVALIDCALL);
        if (!c.offered)
            continue;
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        // Clearing stencil needs stencil bits in the buffer: D24S8 accepts it, while D16, D24X8
        // and D32 refuse it.
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
                  c.stencil ? S_OK : D3DERR_INVALIDCALL);
        // Starts at the opposite of the expected value, so a call that wrote nothing would be
        // noticed. A device created with a depth buffer begins with the depth test on.
        DWORD zEnable = 0;
        ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &zEnable), S_OK);
        EXPECT_EQ(zEnable, DWORD(D3DZB_TRUE));
    }
}

TEST_F(CreationTest, WithoutDepthBufferDepthClearsAreRefused)
{
    ASSERT_EQ(CreateDevice(WindowedParameters(D3DFMT_UNKNOWN)), S_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), S_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Set to 1 so that the expected 0 must come from the device. Without a depth buffer the depth
    // test starts off.
    DWORD zEnable = 1;
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &zEnable), S_OK);
    EXPECT_EQ(zEnable, DWORD(D3DZB_FALSE));
}

TEST_F(CreationTest, MultisampleTypesMatchTheChecks)
{
    bool anyMultisampled = false;
    // Runs from 0 (none) and 1 (non-maskable) through the explicit sample counts 2 to 16,
    // including the types no device here is expected to offer.
    for (DWORD type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type)
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // 99 would count as a positive number of levels, so a refusal that left it untouched fails
        // the next check: refused types must report 0 levels.
        DWORD levels = 99;
        const HRESULT check = direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                                   D3DMULTISAMPLE_TYPE(type), &levels);
        EXPECT_EQ(check == S_OK, levels > 0);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        parameters.MultiSampleType = D3DMULTISAMPLE_TYPE(type);
        EXPECT_EQ(CreateDevice(parameters), check == S_OK ? S_OK : D3DERR_INVALIDCALL);
        // The first two types name no sample count, so only those from 2 samples upwards are held
        // to the limit below.
        if (check == S_OK && type > D3DMULTISAMPLE_NONMASKABLE)
        {
            anyMultisampled = true;
            EXPECT_LE(type, DWORD(D3DMULTISAMPLE_4_SAMPLES)) << "more samples than GL offers here";
            // Quality levels count from 0, so the valid ones end at levels - 1. With one level,
            // quality 0 is accepted and quality 1 is the first to be refused.
            parameters.MultiSampleQuality = levels;
            EXPECT_EQ(CreateDevice(parameters), D3DERR_INVALIDCALL) << "quality past the levels";
        }
    }
    // Without this the loop would also pass on a device that refused every multisample type
    // consistently.
    EXPECT_TRUE(anyMultisampled);
}

TEST_F(CreationTest, MultisampledBackBufferReadsBackResolved)
{
    DWORD levels = 0;
    if (direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                             D3DMULTISAMPLE_4_SAMPLES, &levels) != S_OK)
        GTEST_SKIP() << "no 4x multisampling";
    // A triangle whose hypotenuse runs through the pixel diagonal: single-sampled, each pixel
    // is in or out; with four samples the pixels the edge cuts are blends.
    const ColorVertex triangle[3] = {
        {-1.0f, 1.0f, 0.5f, 0xFFFFFFFF}, {1.0f, -1.0f, 0.5f, 0xFFFFFFFF}, {-1.0f, -1.0f, 0.5f, 0xFFFFFFFF}};
    // Indexed by the loop variable: 0 holds the count of blended pixels without multisampling, 1
    // the count with four samples.
    int partial[2] = {};
    for (int multisampled = 0; multisampled < 2; ++multisampled)
    {
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        // The back buffer must be square. The hypotenuse goes from the top left to the bottom
        // right corner, and only with equal sides does it run through the pixels (i, i) that the
        // helper counts.
        parameters.BackBufferWidth = parameters.BackBufferHeight = 32;
        parameters.MultiSampleType = multisampled ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
        ASSERT_EQ(CreateDevice(parameters), S_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        // Repeated in each round because each round draws with a newly created device.
        UseClipSpace();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), S_OK);
        const Image image = ReadBack();
        ASSERT_EQ(image.width, 32u);
        // Pixel centres sit on whole screen coordinates, so the pixels of the left column are cut
        // by the triangle's left edge; look inside.
        EXPECT_TRUE(PixelIs(image, 1, 30, 0xFFFFFFFF));
        // Pixel (30, 1) lies to the upper right of the hypotenuse and keeps the clear colour,
        // whereas (1, 30) lies to the lower left and is filled.
        EXPECT_TRUE(PixelIs(image, 30, 1, 0xFF000000));
        partial[multisampled] = PartlyCoveredDiagonalPixels(image);
    }
    // Single sampling leaves no greys at all. With four samples more than half of the 32 diagonal
    // pixels must be blends, which leaves room for differences in sample positions.
    EXPECT_EQ(partial[0], 0);
    EXPECT_GT(partial[1], 16);
}

TEST_F(CreationTest, FullScreenTakesAListedMode)
{
    D3DDISPLAYMODE mode{};
    // The mode comes from the adapter's own list, so its size and rate are a combination that full
    // screen has to accept.
    ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), S_OK);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.Windowed = FALSE;
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.FullScreen_RefreshRateInHz = mode.RefreshRate;
    ASSERT_EQ(CreateDevice(parameters), S_OK);
    D3DDISPLAYMODE current{};
    ASSERT_EQ(device->GetDisplayMode(0, &current), S_OK);
    EXPECT_EQ(current.Width, mode.Width);
    EXPECT_EQ(current.Height, mode.Height);
    EXPECT_EQ(current.RefreshRate, mode.RefreshRate);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0), S_OK);
    const Image image = ReadBack();
    EXPECT_EQ(image.width, mode.Width);
    EXPECT_EQ(image.height, mode.Height);
    // The last pixel is the far corner, so this shows that the clear covered the full mode size.
    // The alpha reads 0xFF because the back buffer has no alpha channel.
    EXPECT_TRUE(PixelIs(image, mode.Width - 1, mode.Height - 1, 0xFF123456));
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // Rate 0 asks for the mode's own, which the device then reports.
    parameters.FullScreen_RefreshRateInHz = 0;
    // Reset writes the values it settled on back into the structure, which is why the rate is read
    // from parameters afterwards.
    ASSERT_EQ(device->Reset(&parameters), S_OK);
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, mode.RefreshRate);
    ASSERT_EQ(device->GetDisplayMode(0, &current), S_OK);
    EXPECT_EQ(current.RefreshRate, mode.RefreshRate);

    // Full screen takes every interval; a window only those up to ONE.
    for (UINT interval : {D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_TWO,
                          D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR, D3DPRESENT_INTERVAL_IMMEDIATE})
    {
        parameters.PresentationInterval = interval;
        EXPECT_EQ(device->Reset(&parameters), S_OK) << "interval " << interval;
    }
    // Intervals are single bits: ONE is 1, TWO is 2, THREE is 4 and FOUR is 8. The number 3 is
    // therefore ONE and TWO combined, not D3DPRESENT_INTERVAL_THREE.
    parameters.PresentationInterval = 3;
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL) << "no interval";
    // A refused reset must not leave the device stuck: the next one with valid parameters has to
    // succeed.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(device->Reset(&parameters), S_OK);

    // Back to a window, whose client area the back buffer takes again.
    D3DPRESENT_PARAMETERS windowed = WindowedParameters();
    ASSERT_EQ(device->Reset(&windowed), S_OK);
    EXPECT_EQ(windowed.BackBufferWidth, UINT(kWindowWidth));
    EXPECT_EQ(windowed.BackBufferHeight, UINT(kWindowHeight));
}

TEST_F(CreationTest, RefusesParametersDirect3DRefuses)
{
    // The full-screen cases start from a listed mode and step just off it, so they need a real one
    // to change.
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), S_OK);
    struct Case
    {
        const char* what;
        // A plain function pointer, which only lambdas without captures convert to. The listed
        // mode is therefore passed as an argument instead of being captured.
        void (*change)(D3DPRESENT_PARAMETERS&, const D3DDISPLAYMODE&);
    };
    // Each case starts from windowed parameters that would make a device and spoils them in one
    // respect. Full screen of size 0 only clears Windowed, because those parameters already leave
    // the size at 0, which means the client area in a window but nothing in full screen.
    const Case cases[] = {
        {"16-bit back buffer",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.BackBufferFormat = D3DFMT_R5G6B5; }},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.BackBufferCount = 4; }},
        {"no swap effect",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.SwapEffect = D3DSWAPEFFECT(0); }},
        {"multisampling without discard",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&)
         {
             // Multisampling goes only with the discard swap effect, so the two settings are
             // changed together to make the forbidden pair.
             p.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
             p.SwapEffect = D3DSWAPEFFECT_COPY;
         }},
        {"no multisampling with a quality",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.MultiSampleQuality = 1; }},
        {"windowed with a refresh rate",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.FullScreen_RefreshRateInHz = 60; }},
        {"interval two", [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&)
         { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; }},
        {"too wide", [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.BackBufferWidth = 1u << 20; }},
        {"full screen of size 0",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE&) { p.Windowed = FALSE; }},
        {"full screen in an unlisted size",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE& m)
         {
             p.Windowed = FALSE;
             p.BackBufferWidth = m.Width + 1;
             p.BackBufferHeight = m.Height;
         }},
        {"full screen at an unlisted rate",
         [](D3DPRESENT_PARAMETERS& p, const D3DDISPLAYMODE& m)
         {
             p.Windowed = FALSE;
             p.BackBufferWidth = m.Width;
             p.BackBufferHeight = m.Height;
             // The size is a listed one, so the rate is what has to be refused.
             p.FullScreen_RefreshRateInHz = m.RefreshRate + 1;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so that one case's change does not carry over into the next.
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        c.change(parameters, mode);
        EXPECT_EQ(CreateDevice(parameters), D3DERR_INVALIDCALL);
        EXPECT_EQ(device, nullptr);
    }
}

TEST_F(CreationTest, RefusesBadArguments)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // A non-null marker that is never followed. Finding null after the first refusal shows that
    // the call itself cleared the output.
    IDirect3DDevice9* created = reinterpret_cast<IDirect3DDevice9*>(this);
    const DWORD software = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    EXPECT_EQ(direct3D->CreateDevice(1, D3DDEVTYPE_HAL, window, software, &parameters, &created),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_REF, window, software, &parameters, &created),
              D3DERR_NOTAVAILABLE);
    // Exactly one kind of vertex processing must be named: flags of 0 name none, and the next call
    // names two.
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &created),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, software | D3DCREATE_MIXED_VERTEXPROCESSING,
                                     &parameters, &created),
              D3DERR_INVALIDCALL);
    // A pure device goes only with hardware vertex processing. The same flag is accepted in that
    // pairing at the end of this test.
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, software | D3DCREATE_PUREDEVICE, &parameters,
                                     &created),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, software, nullptr, &created),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, software, &parameters, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, software, &parameters, &created),
              D3DERR_INVALIDCALL);
    // A handle that is no window of ours is refused, not followed.
    WindowObject stranger{};
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &stranger, software, &parameters, &created),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(created, nullptr);

    // The vertex-processing kinds Direct3D knows all make a device.
    const DWORD kinds[] = {software, D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                           D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE};
    // Each round creates another device on the same window, so this also relies on the fixture's
    // CreateDevice coping with a device left from the round before.
    for (DWORD kind : kinds)
        EXPECT_EQ(CreateDevice(WindowedParameters(), kind), S_OK) << "flags " << kind;
}
