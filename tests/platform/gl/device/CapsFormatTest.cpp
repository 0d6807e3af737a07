// What the Direct3D object and the device report, against what the GL context and SDL say:
// caps, texture and depth formats, device types, display modes.

#include "DeviceFixture.h"

#include "platform/gl/render/GL.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;
#endif

// Walks the indexed extension list, since a core profile no longer offers all the names in one
// GL_EXTENSIONS string. It needs a current context, so it may be called only after the fixture has
// made a device. The whole name is compared, so a longer name that merely begins with the wanted
// one does not count.
bool GLHasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0)
            return true;
    return false;
}

// Holds only if every wanted bit is set, not just one of them. With bits 0101 and wanted 0110 the
// mask gives 0100, which differs from 0110, so the answer is false. For a single bit, a false
// answer therefore means exactly that the bit is missing.
bool Has(DWORD bits, DWORD wanted)
{
    return (bits & wanted) == wanted;
}
} // namespace

// Gives each test a windowed device and a copy of its caps. The tests put questions to both
// direct3D and device, because the two must tell the same story.
class CapsFormatTest : public DeviceFixture
{
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use device and
    // caps without checking them again.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // The device's context is current from here on, so GL can be asked directly.
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
        ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
    }

    // Zeroed first and then filled by SetUp. The byte comparison with the adapter's caps relies on
    // both copies starting from zero, so that a field left unwritten by both calls still compares
    // equal.
    D3DCAPS9 caps{};
};

TEST_F(CapsFormatTest, CapsMatchTheGLContext)
{
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_EQ(caps.MaxTextureWidth, DWORD(maxTextureSize));
    EXPECT_EQ(caps.MaxTextureHeight, DWORD(maxTextureSize));

    // Stays at 1.0 when neither extension is there, which stands for no anisotropic filtering. The
    // expected maximum is then min(16, 1) = 1, and the filter and raster bits below are expected
    // to be off. A GL limit of 8 gives 8, and one of 32 is cut to 16.
    float glAnisotropy = 1.0f;
    if (GLHasExtension("GL_EXT_texture_filter_anisotropic") ||
        GLHasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &glAnisotropy);
    // The pipeline filters with up to 16 samples; GL may offer fewer.
    EXPECT_EQ(caps.MaxAnisotropy, std::min<DWORD>(16, DWORD(glAnisotropy)));
    // Both bits go into one mask, so minifying and magnifying have to be reported together for the
    // caps to count as anisotropic.
    const DWORD anisotropic = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    EXPECT_EQ(Has(caps.TextureFilterCaps, anisotropic), glAnisotropy > 1.0f);
    EXPECT_EQ(Has(caps.RasterCaps, D3DPRASTERCAPS_ANISOTROPY), glAnisotropy > 1.0f);

    // GetDirect3D hands out a counted reference, which is given back as soon as the adapter's caps
    // have been read.
    IDirect3D9* owner = nullptr;
    ASSERT_EQ(device->GetDirect3D(&owner), S_OK);
    D3DCAPS9 adapterCaps{};
    ASSERT_EQ(owner->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapterCaps), S_OK);
    owner->Release();
    // The structure consists of four-byte members without padding and both copies began zeroed, so
    // comparing raw bytes compares every field.
    EXPECT_EQ(std::memcmp(&adapterCaps, &caps, sizeof caps), 0) << "device and adapter caps differ";
}

TEST_F(CapsFormatTest, CapsCoverWhatThePipelineDraws)
{
    // Eight lights is a lower bound, so a larger number passes. The blending limits that follow
    // are exact.
    EXPECT_GE(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
    // This is the highest usable index, not a count: 255 means matrices 0 to 255, which makes 256
    // of them.
    EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, 255u);
    EXPECT_TRUE(Has(caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT));
    EXPECT_TRUE(Has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                                                D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR));
    EXPECT_TRUE(Has(caps.RasterCaps, D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST));
    EXPECT_FALSE(Has(caps.RasterCaps, D3DPRASTERCAPS_SCISSORTEST)) << "no scissor state is drawn";
    EXPECT_TRUE(Has(caps.ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB));
    EXPECT_TRUE(Has(caps.PrimitiveMiscCaps,
                    D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_MASKZ));
    EXPECT_EQ(caps.ZCmpCaps, 0xFFu) << "all eight depth comparisons";
    EXPECT_EQ(caps.AlphaCmpCaps, 0u) << "no alpha test is drawn";
    EXPECT_TRUE(Has(caps.TextureAddressCaps, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP));
    // Every interval: the device paces presents itself where the driver does not wait.
    EXPECT_TRUE(Has(caps.PresentationIntervals, D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                                    D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                                    D3DPRESENT_INTERVAL_FOUR));
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(caps.NumberOfAdaptersInGroup, 1u);
}

TEST_F(CapsFormatTest, OnlyTheHalDeviceTypeHasCaps)
{
    // The two error codes are kept apart: a device type that exists in Direct3D but is not offered
    // is NOTAVAILABLE, while an adapter out of range or a null output pointer is INVALIDCALL.
    D3DCAPS9 other{};
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &other), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_SW, &other), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->GetDeviceCaps(1, D3DDEVTYPE_HAL, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(CapsFormatTest, TextureFormatsTheCapabilityCheckTriesAreOffered)
{
    // DXT3 is the one entry whose answer depends on the GL context, so its expectation is taken
    // from the extension list instead of being fixed.
    const bool s3tc = GLHasExtension("GL_EXT_texture_compression_s3tc");
    // Each row states whether a format is offered for a plain texture, and the same flag then
    // judges both the check and the actual creation. A format added to the device needs its row
    // changed here.
    const struct
    {
        D3DFORMAT format;
        bool offered;
    } cases[] = {
        {D3DFMT_DXT3, s3tc},      {D3DFMT_X8R8G8B8, true},     {D3DFMT_R5G6B5, true},
        {D3DFMT_X1R5G5B5, true},  {D3DFMT_A8R8G8B8, true},     {D3DFMT_A1R5G5B5, true},
        {D3DFMT_A4R4G4B4, true},  {D3DFMT_R3G3B2, false},      {D3DFMT_A8R3G3B2, false},
        {D3DFMT_X4R4G4B4, false}, {D3DFMT_A2B10G10R10, false}, {D3DFMT_L8, false},
        {D3DFMT_D24S8, false},    {D3DFMT_UNKNOWN, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        EXPECT_EQ(
            direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.format),
            c.offered ? S_OK : D3DERR_NOTAVAILABLE);
        // The answer holds: an offered format makes a texture that locks, others make none.
        IDirect3DTexture9* texture = nullptr;
        const HRESULT created =
            device->CreateTexture(8, 8, 0, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr);
        EXPECT_EQ(SUCCEEDED(created), c.offered);
        // The pointer is null for each refused format, so there is nothing to lock or release.
        if (!texture)
            continue;
        // Asking for 0 levels requests the full mipmap chain. From 8 x 8 it runs 8, 4, 2, 1, which
        // makes four levels.
        EXPECT_EQ(texture->GetLevelCount(), 4u);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        EXPECT_EQ(texture->UnlockRect(0), S_OK);
        texture->Release();
    }
}

TEST_F(CapsFormatTest, FormatChecksRefuseWhatCannotBeMade)
{
    // Usage 0 asks for an ordinary texture. With it, A8R8G8B8 on the HAL device of adapter 0 is
    // accepted in the format table above, so the queries that use that format here are refused for
    // the one argument they change.
    const DWORD none = 0;
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                          D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // D24S8 is a depth format the device does offer, but for surfaces. What is refused here is
    // depth in a texture.
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_TEXTURE, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, none, D3DRTYPE_VERTEXBUFFER,
                                          D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, none, D3DRTYPE_TEXTURE,
                                          D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, none, D3DRTYPE_TEXTURE,
                                          D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
    // Starts null so that the check below can tell that a refused creation handed nothing back.
    // Creation reports INVALIDCALL where the format query for the same usage says NOTAVAILABLE.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(CapsFormatTest, DeviceTypeAndDepthMatchChecks)
{
    // Only the two 32-bit back buffer formats pass, windowed or full screen. The last two rows
    // repeat an accepted combination with another device type, so the type alone causes the
    // refusal.
    const struct
    {
        D3DDEVTYPE type;
        D3DFORMAT backBuffer;
        BOOL windowed;
        HRESULT expected;
    } cases[] = {
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, S_OK},
        {D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, FALSE, S_OK},
        {D3DDEVTYPE_HAL, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_HAL, D3DFMT_R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(direct3D->CheckDeviceType(0, c.type, D3DFMT_X8R8G8B8, c.backBuffer, c.windowed), c.expected)
            << "type " << c.type << ", back buffer " << c.backBuffer << ", windowed " << c.windowed;
    // A 16-bit back buffer is refused even when the display format matches it, so matching formats
    // are not enough.
    EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3DERR_INVALIDCALL);
    // D16 goes with an X8R8G8B8 target, so it is the 16-bit render target that fails this match.
    EXPECT_EQ(direct3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    // 7 is neither of the expected answers, which shows that the call writes the level count on
    // both paths: 0 when it refuses the format and 1 when it accepts it.
    DWORD levels = 7;
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D15S1, TRUE, D3DMULTISAMPLE_NONE,
                                                   &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(levels, 0u);
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, D3DMULTISAMPLE_NONE,
                                                   &levels),
              S_OK);
    EXPECT_EQ(levels, 1u);
}

TEST_F(CapsFormatTest, DisplayModesComeFromSdl)
{
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_EQ(mode.Width, UINT(desktop.w));
    EXPECT_EQ(mode.Height, UINT(desktop.h));
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // SDL says 0 when it does not know the rate; an adapter names one, 60 Hz.
    EXPECT_EQ(mode.RefreshRate, desktop.refresh_rate > 0 ? UINT(desktop.refresh_rate) : 60u);
    D3DDISPLAYMODE current{};
    ASSERT_EQ(device->GetDisplayMode(0, &current), S_OK);
    // Both structures start zeroed and hold four four-byte members, so equal bytes mean equal
    // size, rate and format.
    EXPECT_EQ(std::memcmp(&current, &mode, sizeof mode), 0) << "a windowed device shows the desktop";

    // Modes SDL lists with a size and at least 24 bits; a driver that lists none of those (the
    // offscreen one lists a single empty mode) leaves the desktop alone.
    std::vector<SDL_DisplayMode> usable;
    for (int j = 0; j < SDL_GetNumDisplayModes(0); ++j)
    {
        SDL_DisplayMode sdlMode{};
        if (SDL_GetDisplayMode(0, j, &sdlMode) == 0 && sdlMode.w > 0 && sdlMode.h > 0 &&
            SDL_BITSPERPIXEL(sdlMode.format) >= 24)
            usable.push_back(sdlMode);
    }
    // Mirrors the fallback expected of the adapter: the list is never empty, and the upper bound
    // on the count below is then 1.
    if (usable.empty())
        usable.push_back(desktop);
    const UINT count = direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GE(count, 1u);
    // Only an upper bound: the adapter may list fewer modes than SDL does, but may not invent any.
    ASSERT_LE(count, usable.size());
    bool desktopListed = false;
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE listed{};
        ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &listed), S_OK);
        desktopListed |= listed.Width == mode.Width && listed.Height == mode.Height;
        // Matches on size alone. The refresh rate of a listed mode is not compared with SDL's
        // here.
        const bool fromSdl = std::any_of(usable.begin(), usable.end(),
                                         [&](const SDL_DisplayMode& m)
                                         { return UINT(m.w) == listed.Width && UINT(m.h) == listed.Height; });
        EXPECT_TRUE(fromSdl) << listed.Width << " x " << listed.Height << " is no SDL mode";
    }
    EXPECT_TRUE(desktopListed);
    // Valid indices run from 0 to count - 1, so count is the first one past the end. From here on
    // mode is only a scratch output and no longer holds the desktop mode to compare with.
    EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    // This call returns a count and not an HRESULT, so an unsupported format or an unknown adapter
    // shows up as 0 modes.
    EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    EXPECT_EQ(direct3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    EXPECT_EQ(direct3D->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetDisplayMode(1, &mode), D3DERR_INVALIDCALL);
}

TEST_F(CapsFormatTest, OneAdapterPerDisplayNamedAfterTheGLRenderer)
{
    // SDL returns a negative number on failure, and at least one adapter is expected even then: -1
    // becomes 1.
    EXPECT_EQ(direct3D->GetAdapterCount(), UINT(std::max(SDL_GetNumVideoDisplays(), 1)));
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(direct3D->GetAdapterIdentifier(0, 0, &identifier), S_OK);
    EXPECT_STREQ(identifier.Description, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Uses the adapter count as the index, which is the first invalid one however many displays
    // are attached.
    EXPECT_EQ(direct3D->GetAdapterIdentifier(direct3D->GetAdapterCount(), 0, &identifier),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3D->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);
    // An SDK version other than the expected one yields no object at all, so there is nothing to
    // release.
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
}
