// The initial windowed and full-screen choices taken from the enumeration tree, and the present
// parameters and behaviour flags made from a settings record.

#include "EnumeratorFixture.h"

#include <cstring>

namespace
{
using BestSettingsTest = EnumeratorFixture;

// Compares the bytes of the whole record, so a field added later is covered too. This relies on
// the record having no padding, whose bytes could differ between equal records.
bool SameRecord(const DeviceModeSettings& a, const DeviceModeSettings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(BestSettingsTest, WindowedTakesTheDesktopModeAndTheFirstEntryOfEachList)
{
    AppDeviceEnumerator enumerator;
    // The searches only walk the tree built here, so enumeration has to come first.
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    DeviceSettings settings{};
    ASSERT_TRUE(enumerator.FindBestWindowedSettings(settings, false, false));
    EXPECT_TRUE(settings.windowed);
    // HAL with a back buffer of the desktop format wins over the A8R8G8B8 options listed before it.
    const DeviceModeSettings expected{0,
                                      1280,
                                      1024,
                                      60,
                                      D3DFMT_X8R8G8B8,
                                      D3DDEVTYPE_HAL,
                                      D3DFMT_X8R8G8B8,
                                      D3DFMT_D32,
                                      D3DMULTISAMPLE_NONE,
                                      0,
                                      MIXED_VP,
                                      D3DPRESENT_INTERVAL_IMMEDIATE};
    EXPECT_TRUE(SameRecord(settings.windowedSettings, expected));
}

TEST_F(BestSettingsTest, WindowedPrefersHalAndHonoursTheDeviceTypeRequirements)
{
    // Adapter 0 offers REF alone; adapter 1 has HAL, but only with an A8R8G8B8 back buffer.
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    // Without HAL caps the first adapter is left with its reference device.
    Adapter(0).CapsOf(D3DDEVTYPE_HAL)->reset();
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        {
            // The device type is not part of the condition, so REF on the second adapter loses
            // this format as well. Every other query keeps the result configured for it.
            const bool plain = query.kind == RecordingQuery::CheckDeviceType && query.adapter == 1 &&
                               query.format == D3DFMT_X8R8G8B8;
            return plain ? D3DERR_NOTAVAILABLE : configured;
        });
    DeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);

    struct Case
    {
        bool requireHal;
        bool requireReference;
        UINT adapter;
        D3DDEVTYPE type;
        D3DFORMAT backBuffer;
    };
    // With no requirement HAL on the second adapter beats REF on the first, even though its back
    // buffer differs from the desktop format. When REF is required the first adapter wins with
    // A8R8G8B8, although X8R8G8B8 is not refused there: the preference for the desktop format does
    // not reach a reference device.
    const Case cases[] = {
        {false, false, 1, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8},
        {true, false, 1, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8},
        {false, true, 0, D3DDEVTYPE_REF, D3DFMT_A8R8G8B8},
    };
    for (const Case& test : cases)
    {
        DeviceSettings settings{};
        ASSERT_TRUE(enumerator.FindBestWindowedSettings(settings, test.requireHal, test.requireReference));
        EXPECT_EQ(settings.windowedSettings.adapterOrdinal, test.adapter);
        EXPECT_EQ(settings.windowedSettings.deviceType, test.type);
        EXPECT_EQ(settings.windowedSettings.backBufferFormat, test.backBuffer);
    }
}

TEST_F(BestSettingsTest, WithoutAWindowedConfigurationTheSettingsStayUntouched)
{
    // The desktop runs in a format no listed mode has, so no window can be made on it.
    Adapter().desktop.Format = D3DFMT_X1R5G5B5;
    AppDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    DeviceSettings settings{};
    // A marker value: a search that fails must not have written to the record.
    settings.windowedSettings.width = 12345;
    EXPECT_FALSE(enumerator.FindBestWindowedSettings(settings, false, false));
    // Still false from the initialization above, as the failed search did not set it.
    EXPECT_FALSE(settings.windowed);
    EXPECT_EQ(settings.windowedSettings.width, 12345u);
    // Searching again gives the same answer, so a failed search leaves nothing behind that a later
    // one could mistake for a result.
    EXPECT_FALSE(enumerator.FindBestWindowedSettings(settings, false, false));

    // Full screen still works, on a mode of a listed format.
    EXPECT_TRUE(enumerator.FindBestFullscreenSettings(settings, nullptr, false, false));
    EXPECT_FALSE(settings.windowed);
}

TEST_F(BestSettingsTest, FullScreenChoosesTheRequestedModeOrTheNearestListedOne)
{
    // 640 x 400 is listed first so that the row with an unlisted width shows it being passed over.
    // 800 x 600 exists only at 75, which leaves no exact match for it at the desktop's 60.
    SetModes(
        0, D3DFMT_X8R8G8B8,
        {{640, 400, 60}, {640, 480, 60}, {640, 480, 75}, {800, 600, 75}, {800, 500, 60}, {1280, 1024, 60}});
    // One mode in a second format, which only a request naming that format should reach.
    Adapter().modes.push_back(D3DDISPLAYMODE{1024, 768, 60, D3DFMT_R5G6B5});
    AppDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);

    struct Case
    {
        const char* name;
        // A rate of 0 and D3DFMT_UNKNOWN leave those fields open, and the desktop's values stand
        // in for them.
        D3DDISPLAYMODE requested;
        bool useRequest;
        D3DDISPLAYMODE expected;
    };
    // An exact match of size and rate comes first. Failing that, the last mode with the requested
    // width is taken, even with another height: for 800 x 600 at 60 the candidates are 800 x 600
    // at 75 and then 800 x 500 at 60, and the later one wins. Failing that too, it is the first
    // usable mode of the format.
    const Case cases[] = {
        {"no request: the desktop", {}, false, {1280, 1024, 60, D3DFMT_X8R8G8B8}},
        {"640 x 480, rate open: the desktop's rate",
         {640, 480, 0, D3DFMT_UNKNOWN},
         true,
         {640, 480, 60, D3DFMT_X8R8G8B8}},
        {"640 x 480 at 75", {640, 480, 75, D3DFMT_UNKNOWN}, true, {640, 480, 75, D3DFMT_X8R8G8B8}},
        {"800 x 600 at the desktop's 60: the last mode of that width",
         {800, 600, 0, D3DFMT_UNKNOWN},
         true,
         {800, 500, 60, D3DFMT_X8R8G8B8}},
        {"a width not listed: the first mode of the format that passes the rules",
         {700, 0, 0, D3DFMT_UNKNOWN},
         true,
         {640, 480, 60, D3DFMT_X8R8G8B8}},
        {"a 16-bit format", {0, 0, 0, D3DFMT_R5G6B5}, true, {1024, 768, 60, D3DFMT_R5G6B5}},
    };
    for (const Case& test : cases)
    {
        DeviceSettings settings{};
        // Starts as true, so the check below proves that the search switched it off.
        settings.windowed = true;
        ASSERT_TRUE(enumerator.FindBestFullscreenSettings(
            settings, test.useRequest ? &test.requested : nullptr, false, false))
            << test.name;
        const DeviceModeSettings& chosen = settings.fullscreenSettings;
        EXPECT_FALSE(settings.windowed) << test.name;
        EXPECT_EQ(chosen.width, test.expected.Width) << test.name;
        EXPECT_EQ(chosen.height, test.expected.Height) << test.name;
        EXPECT_EQ(chosen.refreshRate, test.expected.RefreshRate) << test.name;
        EXPECT_EQ(chosen.adapterFormat, test.expected.Format) << test.name;
        // In full screen the back buffer takes the format of the display mode.
        EXPECT_EQ(chosen.backBufferFormat, test.expected.Format) << test.name;
        EXPECT_EQ(chosen.deviceType, D3DDEVTYPE_HAL) << test.name;
        EXPECT_EQ(chosen.multiSampleQuality, 0u) << test.name;
    }
}

TEST_F(BestSettingsTest, FullScreenPrefersAHalAdapterOverAnEarlierReferenceOne)
{
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    // The first adapter keeps only its reference device, so a search that stopped at the first
    // usable adapter would return 0.
    Adapter(0).CapsOf(D3DDEVTYPE_HAL)->reset();
    SetModes(1, D3DFMT_X8R8G8B8, {{1024, 768, 60}, {1600, 1200, 85}});
    // With no request the mode comes from the desktop of the adapter that is chosen. This one
    // differs from the first adapter's, so using the wrong desktop would show in the size and the
    // rate.
    Adapter(1).desktop = D3DDISPLAYMODE{1600, 1200, 85, D3DFMT_X8R8G8B8};
    AppDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    DeviceSettings settings{};
    ASSERT_TRUE(enumerator.FindBestFullscreenSettings(settings, nullptr, false, false));
    EXPECT_EQ(settings.fullscreenSettings.adapterOrdinal, 1u);
    EXPECT_EQ(settings.fullscreenSettings.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(settings.fullscreenSettings.width, 1600u);
    EXPECT_EQ(settings.fullscreenSettings.refreshRate, 85u);
    // Full-screen options list every interval the caps offer, IMMEDIATE first.
    EXPECT_EQ(settings.fullscreenSettings.presentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST_F(BestSettingsTest, NothingFoundWithoutAnEnumeration)
{
    // Enumerate is never called, so there is no tree to search and both searches have to report
    // failure.
    DeviceEnumerator enumerator;
    DeviceSettings settings{};
    EXPECT_FALSE(enumerator.FindBestWindowedSettings(settings, false, false));
    EXPECT_FALSE(enumerator.FindBestFullscreenSettings(settings, nullptr, false, false));
}

TEST(PresentParametersTest, WindowedCarryNoSizeOrRateAndFullScreenTheRecordsMode)
{
    DeviceSettings settings{};
    // Size, rate and sample quality are all non-zero, so a zero in the result means the value was
    // left out on purpose.
    const DeviceModeSettings record{0,
                                    1024,
                                    768,
                                    75,
                                    D3DFMT_X8R8G8B8,
                                    D3DDEVTYPE_HAL,
                                    D3DFMT_A8R8G8B8,
                                    D3DFMT_D24S8,
                                    D3DMULTISAMPLE_4_SAMPLES,
                                    2,
                                    MIXED_VP,
                                    D3DPRESENT_INTERVAL_ONE};
    // Both slots hold the same record, so a difference between the two passes can come only from
    // the windowed flag.
    settings.windowedSettings = settings.fullscreenSettings = record;
    for (bool windowed : {true, false})
    {
        settings.windowed = windowed;
        const D3DPRESENT_PARAMETERS parameters = DeviceEnumerator::BuildPresentParameters(settings);
        // In windowed mode zero makes Direct3D take the size from the window's client area, and
        // the refresh rate has to be zero there.
        EXPECT_EQ(parameters.BackBufferWidth, windowed ? 0u : 1024u);
        EXPECT_EQ(parameters.BackBufferHeight, windowed ? 0u : 768u);
        EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, windowed ? 0u : 75u);
        EXPECT_EQ(parameters.Windowed, windowed ? TRUE : FALSE);
        // This is the record's back buffer format, not its display format X8R8G8B8.
        EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
        EXPECT_EQ(parameters.BackBufferCount, 1u);
        EXPECT_EQ(parameters.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
        EXPECT_EQ(parameters.MultiSampleQuality, 2u);
        // Direct3D 9 allows multisampling with this swap effect only, and the record asks for four
        // samples.
        EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(parameters.hDeviceWindow, nullptr);
        EXPECT_EQ(parameters.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(parameters.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
        EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    }
}

TEST(BehaviorFlagsTest, FollowTheVertexProcessingType)
{
    // A pure device is an addition to hardware vertex processing and not a choice of its own, so
    // both flags are needed. The other three types map to a single flag each.
    EXPECT_EQ(DeviceEnumerator::BehaviorFlags(PURE_HARDWARE_VP),
              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
    EXPECT_EQ(DeviceEnumerator::BehaviorFlags(HARDWARE_VP), D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(DeviceEnumerator::BehaviorFlags(MIXED_VP), D3DCREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(DeviceEnumerator::BehaviorFlags(SOFTWARE_VP), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
}
} // namespace
