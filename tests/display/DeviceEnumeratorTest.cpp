// The enumeration tree and the application's rules, on machines the recording Direct3D object
// describes: several adapters, 16-bit displays, missing caps, slow modes, failing queries.

#include "EnumeratorFixture.h"

#include <gmock/gmock.h>

namespace
{
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

using DeviceEnumeratorTest = EnumeratorFixture;

// Rejects what a test names, and counts how often each hook was asked.
class PickyEnumerator : public DeviceEnumerator
{
public:
    bool rejectWindowed = false;
    // D3DFMT_UNKNOWN stands for rejecting no depth format, since it is not a format the
    // enumeration offers.
    D3DFORMAT rejectDepth = D3DFMT_UNKNOWN;
    bool rejectAllMultiSample = false;
    bool rejectAllProcessing = false;
    // All bits set is no present interval, so nothing is rejected by default. Zero would not do as
    // the neutral value because it is D3DPRESENT_INTERVAL_DEFAULT.
    UINT rejectInterval = ~0u;
    int intervalsAsked = 0;

protected:
    bool ValidateBackBufferFormat(const D3DFORMAT&, bool windowed) override
    {
        // Refuses only the windowed half of a combination; the same back-buffer format still
        // passes for full screen.
        return !(windowed && rejectWindowed);
    }
    bool ValidateDepthStencilFormat(const D3DFORMAT& format) override { return format != rejectDepth; }
    bool ValidateMultiSampleType(const D3DMULTISAMPLE_TYPE&) override { return !rejectAllMultiSample; }
    bool ValidateVertexProcessing(const DWORD&) override { return !rejectAllProcessing; }
    bool ValidatePresentInterval(const UINT& interval) override
    {
        // Counted before the decision, so a rejected interval counts as asked too.
        ++intervalsAsked;
        return interval != rejectInterval;
    }
};

TEST_F(DeviceEnumeratorTest, WithoutAnObjectFailsAndKeepsNothing)
{
    DeviceEnumerator enumerator;
    EXPECT_EQ(enumerator.Enumerate(nullptr), E_FAIL);
    EXPECT_THAT(enumerator.Adapters(), IsEmpty());
}

TEST_F(DeviceEnumeratorTest, BuildsTheTreeInWalkOrder)
{
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    SetModes(1, D3DFMT_R5G6B5, {{1024, 768, 60}});
    // The desktop has to match the adapter's 16-bit mode, because windowed options are built only
    // on the desktop format.
    Adapter(1).desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_R5G6B5};
    std::snprintf(Adapter(1).identifier.Description, sizeof Adapter(1).identifier.Description, "Second");
    DeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);

    ASSERT_EQ(enumerator.Adapters().size(), 2u);
    const AdapterInfo& first = *enumerator.Adapters()[0];
    const AdapterInfo& second = *enumerator.Adapters()[1];
    EXPECT_EQ(first.ordinal, 0u);
    EXPECT_EQ(second.ordinal, 1u);
    EXPECT_STREQ(first.identifier.Description, "Recording adapter");
    EXPECT_STREQ(second.identifier.Description, "Second");
    // X8R8G8B8 modes come before R5G6B5 modes whatever order the adapter keeps them in.
    ASSERT_EQ(first.displayModes.size(), 16u);
    EXPECT_EQ(first.displayModes.front().Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(first.displayModes.back().Format, D3DFMT_R5G6B5);

    // HAL before REF; SW has no caps here and is left out.
    ASSERT_EQ(first.devices.size(), 2u);
    EXPECT_EQ(first.devices[0]->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(first.devices[1]->deviceType, D3DDEVTYPE_REF);

    // Per adapter format, back-buffer formats in their order, full screen before windowed; a window
    // only on the desktop format.
    std::vector<std::tuple<D3DFORMAT, D3DFORMAT, bool>> combinations;
    // Flattens the options into tuples so that one comparison covers both the set of combinations
    // and their order.
    for (const DeviceOptions* options : OptionsOf(enumerator, 0, D3DDEVTYPE_HAL))
        combinations.emplace_back(options->adapterFormat, options->backBufferFormat, options->windowed);
    // The X8R8G8B8 desktop takes two back-buffer formats, each full screen and windowed, which
    // makes four. R5G6B5 is not this adapter's desktop format and adds only a full-screen entry,
    // five in all.
    EXPECT_THAT(combinations, ElementsAre(std::tuple{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false},
                                          std::tuple{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true},
                                          std::tuple{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false},
                                          std::tuple{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true},
                                          std::tuple{D3DFMT_R5G6B5, D3DFMT_R5G6B5, false}));

    const DeviceOptions& options = *OptionsOf(enumerator, 0, D3DDEVTYPE_HAL)[0];
    EXPECT_EQ(options.adapterOrdinal, 0u);
    EXPECT_EQ(options.caps.DeviceType, D3DDEVTYPE_HAL);
    // The order is the enumerator's own, with D24S8 after D16. Other tests rely on it when they
    // read front() to see which format remains.
    EXPECT_THAT(options.depthStencilFormats, ElementsAre(D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D24S8));
    EXPECT_THAT(options.multiSampleTypes,
                ElementsAre(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES));
    // The qualities run parallel to the multisample types: entry i is the number of quality levels
    // of type i, so the two lists must keep the same length and order.
    EXPECT_THAT(options.multiSampleQualities, ElementsAre(1u, 1u, 1u));

    // The 16-bit-only adapter offers full screen on R5G6B5 and a window on its R5G6B5 desktop.
    std::vector<std::pair<D3DFORMAT, bool>> secondCombinations;
    for (const DeviceOptions* entry : OptionsOf(enumerator, 1, D3DDEVTYPE_HAL))
        secondCombinations.emplace_back(entry->backBufferFormat, entry->windowed);
    EXPECT_THAT(secondCombinations,
                ElementsAre(std::pair{D3DFMT_R5G6B5, false}, std::pair{D3DFMT_R5G6B5, true}));
}

TEST_F(DeviceEnumeratorTest, MultisampleNoneComesFirstWithTheQualityCountsOfEachType)
{
    // Listed out of order on purpose. The result follows the enum values 0, 1 and 8, and the
    // counts must move along with their types: 2, 4, 1 becomes 1, 4, 2.
    Adapter().multiSampleTypes = {
        {D3DMULTISAMPLE_8_SAMPLES, 2}, {D3DMULTISAMPLE_NONMASKABLE, 4}, {D3DMULTISAMPLE_NONE, 1}};
    DeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    for (const DeviceOptions* options : OptionsOf(enumerator, 0, D3DDEVTYPE_HAL))
    {
        EXPECT_THAT(options->multiSampleTypes,
                    ElementsAre(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_8_SAMPLES));
        EXPECT_THAT(options->multiSampleQualities, ElementsAre(1u, 4u, 2u));
    }
}

TEST_F(DeviceEnumeratorTest, DepthFormatsNeedTheSurfaceCheckAndTheMatchWithTheBackBuffer)
{
    // D24S8 exists as a surface but does not go with an A8R8G8B8 back buffer; D32 does not exist.
    Adapter().depthFormats = {D3DFMT_D16, D3DFMT_D24S8};
    // The callback sees each query together with the result the configuration would give, and can
    // replace it. Returning configured leaves all other queries as they were.
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        {
            // All three conditions are needed: without the back-buffer test, X8R8G8B8 would lose
            // D24S8 as well and the two options below could not differ.
            const bool unmatched = query.kind == RecordingQuery::CheckDepthStencilMatch &&
                                   query.format == D3DFMT_A8R8G8B8 &&
                                   query.depthStencilFormat == D3DFMT_D24S8;
            return unmatched ? D3DERR_NOTAVAILABLE : configured;
        });
    DeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    // D32 and D24X8 fail the surface check and D24S8 fails the match with this back buffer, which
    // leaves D16 alone.
    EXPECT_THAT(FindOptions(enumerator, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, true)->depthStencilFormats,
                ElementsAre(D3DFMT_D16));
    EXPECT_THAT(FindOptions(enumerator, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true)->depthStencilFormats,
                ElementsAre(D3DFMT_D16, D3DFMT_D24S8));

    // With no depth format left for any back buffer, nothing is usable and the adapter goes.
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        { return query.kind == RecordingQuery::CheckDepthStencilMatch ? D3DERR_NOTAVAILABLE : configured; });
    DeviceEnumerator withoutDepth;
    // Finding nothing is still success. An option without depth formats is dropped, then the
    // device without options, then the adapter without devices.
    EXPECT_EQ(withoutDepth.Enumerate(direct3D), S_OK);
    EXPECT_THAT(withoutDepth.Adapters(), IsEmpty());
}

TEST_F(DeviceEnumeratorTest, PresentIntervalsFollowTheCapsAndSkipMultiFrameIntervalsInAWindow)
{
    struct Case
    {
        const char* name;
        // Goes into the PresentationIntervals field of the HAL caps, one bit for each interval the
        // device supports.
        DWORD caps;
        bool windowed;
        std::vector<UINT> expected;
    };
    // D3DPRESENT_INTERVAL_DEFAULT is 0 and cannot appear in a mask, so the enumeration has to list
    // it whatever the caps say. IMMEDIATE is a bit of its own.
    const DWORD all = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                      D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    // In the last row the caps offer only TWO, which a window skips. ONE and IMMEDIATE are not
    // supported, so DEFAULT is the single entry left.
    const Case cases[] = {
        {"all, full screen",
         all,
         false,
         {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
          D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR}},
        {"all, windowed",
         all,
         true,
         {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}},
        {"none: default alone", 0, false, {D3DPRESENT_INTERVAL_DEFAULT}},
        {"two only, windowed", D3DPRESENT_INTERVAL_TWO, true, {D3DPRESENT_INTERVAL_DEFAULT}},
    };
    for (const Case& test : cases)
    {
        // The caps are read during Enumerate, so they must be changed first, and each case needs a
        // new enumeration to see them.
        HalCaps().PresentationIntervals = test.caps;
        DeviceEnumerator enumerator;
        ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK) << test.name;
        const DeviceOptions* options =
            FindOptions(enumerator, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, test.windowed);
        // FindOptions gives null when the combination was not built; stopping here keeps the next
        // line from dereferencing it.
        ASSERT_NE(options, nullptr) << test.name;
        EXPECT_THAT(options->presentIntervals, ElementsAreArray(test.expected)) << test.name;
    }
}

TEST_F(DeviceEnumeratorTest, VertexProcessingFollowsTheCapsAndTheApplicationKeepsMixedAndSoftware)
{
    struct Case
    {
        const char* name;
        DWORD devCaps;
        // What the base enumerator lists for these caps, in order from pure hardware down to
        // software.
        std::vector<DWORD> all;
        // What is left of that list once the application's rule has removed both hardware kinds.
        std::vector<DWORD> application;
    };
    // The last row sets the pure-device bit without hardware transform and lighting. The bit has
    // no effect alone, and only software processing remains.
    const Case cases[] = {
        {"pure hardware",
         D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
         {PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP},
         {MIXED_VP, SOFTWARE_VP}},
        {"hardware",
         D3DDEVCAPS_HWTRANSFORMANDLIGHT,
         {HARDWARE_VP, MIXED_VP, SOFTWARE_VP},
         {MIXED_VP, SOFTWARE_VP}},
        {"no transform and lighting", D3DDEVCAPS_PUREDEVICE, {SOFTWARE_VP}, {SOFTWARE_VP}},
    };
    for (const Case& test : cases)
    {
        HalCaps().DevCaps = test.devCaps;
        DeviceEnumerator base;
        AppDeviceEnumerator application;
        ASSERT_EQ(base.Enumerate(direct3D), S_OK);
        ASSERT_EQ(application.Enumerate(direct3D), S_OK);
        // The processing types come from the device's caps and not from the formats, so looking at
        // the first option is enough.
        EXPECT_THAT(OptionsOf(base, 0, D3DDEVTYPE_HAL)[0]->vertexProcessingTypes, ElementsAreArray(test.all))
            << test.name;
        EXPECT_THAT(OptionsOf(application, 0, D3DDEVTYPE_HAL)[0]->vertexProcessingTypes,
                    ElementsAreArray(test.application))
            << test.name;
    }
}

TEST_F(DeviceEnumeratorTest, HooksThatRejectEverythingAtALevelDropTheEntryBeingBuilt)
{
    PickyEnumerator noWindows;
    noWindows.rejectWindowed = true;
    ASSERT_EQ(noWindows.Enumerate(direct3D), S_OK);
    for (const DeviceOptions* options : OptionsOf(noWindows, 0, D3DDEVTYPE_HAL))
        EXPECT_FALSE(options->windowed);

    PickyEnumerator noD32;
    noD32.rejectDepth = D3DFMT_D32;
    ASSERT_EQ(noD32.Enumerate(direct3D), S_OK);
    // With D32 refused, the next format in the enumerator's order moves to the front.
    EXPECT_EQ(OptionsOf(noD32, 0, D3DDEVTYPE_HAL)[0]->depthStencilFormats.front(), D3DFMT_D24X8);

    // DEFAULT is never put to the hook; ONE and IMMEDIATE are.
    PickyEnumerator noOne;
    noOne.rejectInterval = D3DPRESENT_INTERVAL_ONE;
    ASSERT_EQ(noOne.Enumerate(direct3D), S_OK);
    // ONE is removed by the hook, while DEFAULT stays because the hook has no say over it.
    EXPECT_THAT(OptionsOf(noOne, 0, D3DDEVTYPE_HAL)[0]->presentIntervals,
                ElementsAre(D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT));
    EXPECT_GT(noOne.intervalsAsked, 0);

    // The first pass empties the multisample list and the second the vertex-processing list.
    // Either one alone makes every option unusable, so no adapter survives.
    for (bool multisample : {true, false})
    {
        PickyEnumerator nothing;
        nothing.rejectAllMultiSample = multisample;
        nothing.rejectAllProcessing = !multisample;
        EXPECT_EQ(nothing.Enumerate(direct3D), S_OK);
        EXPECT_THAT(nothing.Adapters(), IsEmpty()) << (multisample ? "multisample" : "vertex processing");
    }
}

TEST_F(DeviceEnumeratorTest, AHardFailureEndsTheWalkWithItsCode)
{
    // A second, healthy adapter makes it visible whether the walk goes on after the failure.
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        {
            // Fails the R5G6B5 query of the first adapter. X8R8G8B8 modes are listed before these,
            // so the failure comes when part of the adapter has already been read.
            const bool failing = query.kind == RecordingQuery::EnumAdapterModes && query.adapter == 0 &&
                                 query.adapterFormat == D3DFMT_R5G6B5;
            return failing ? D3DERR_DRIVERINTERNALERROR : configured;
        });
    DeviceEnumerator enumerator;
    EXPECT_EQ(enumerator.Enumerate(direct3D), D3DERR_DRIVERINTERNALERROR);
    // What was gathered before the failure is thrown away, so a caller never sees half a tree.
    EXPECT_THAT(enumerator.Adapters(), IsEmpty());
    // The walk stopped at the first adapter: the second was never looked at.
    const std::vector<std::string>& calls = direct3D->CallNames();
    // Going on to the second adapter would have made this 2.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetAdapterIdentifier"), 1);
    // An adapter's modes are read before its devices, so the failure came before any caps query.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetDeviceCaps"), 0);
}

TEST_F(DeviceEnumeratorTest, QueriesThatOnlyFindNothingDropTheirEntry)
{
    // A failing identifier or caps query is no hard failure.
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        {
            if (query.kind == RecordingQuery::AdapterIdentifier)
                return D3DERR_INVALIDCALL;
            // Only HAL fails. REF still answers, which keeps the adapter in the list and shows
            // that the walk went on to the next device type.
            if (query.kind == RecordingQuery::GetDeviceCaps && query.deviceType == D3DDEVTYPE_HAL)
                return D3DERR_DRIVERINTERNALERROR;
            return configured;
        });
    DeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    // The failed identifier query alone does not remove the adapter.
    ASSERT_EQ(enumerator.Adapters().size(), 1u);
    ASSERT_EQ(enumerator.Adapters()[0]->devices.size(), 1u);
    EXPECT_EQ(enumerator.Adapters()[0]->devices[0]->deviceType, D3DDEVTYPE_REF);
}

// ---- The application's rules ----

TEST_F(DeviceEnumeratorTest, ApplicationKeepsModesOfAtLeast640By480At60Hertz)
{
    struct Case
    {
        ModeSize mode;
        bool kept;
    };
    // The limits are inclusive. Each rejected row misses just one of them, and a rate of 0,
    // Direct3D's value for the adapter default, counts as below 60.
    const Case cases[] = {
        {{640, 480, 60}, true},  {{639, 480, 60}, false}, {{640, 479, 60}, false},
        {{640, 480, 59}, false}, {{640, 480, 0}, false},  {{2560, 1440, 144}, true},
    };
    for (const Case& test : cases)
    {
        // The 1280 × 1024 mode passes the rules in each case and keeps the adapter listed, so the
        // number of modes, 2 or 1, tells whether the tested one was kept.
        SetModes(0, D3DFMT_X8R8G8B8, {{1280, 1024, 60}, test.mode});
        AppDeviceEnumerator enumerator;
        ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
        ASSERT_EQ(enumerator.Adapters().size(), 1u);
        EXPECT_EQ(enumerator.Adapters()[0]->displayModes.size(), test.kept ? 2u : 1u)
            << test.mode.width << " x " << test.mode.height << " at " << test.mode.refreshRate;
    }
}

TEST_F(DeviceEnumeratorTest, AnAdapterWhoseModesAllRunBelow60HertzIsDroppedWithItsDevices)
{
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    SetModes(0, D3DFMT_X8R8G8B8, {{1024, 768, 0}, {1280, 1024, 59}});
    AppDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    ASSERT_EQ(enumerator.Adapters().size(), 1u);
    // The surviving adapter sits at index 0 of the list but keeps its Direct3D ordinal 1. Index
    // and ordinal differ once an adapter is dropped, so one must not be used for the other.
    EXPECT_EQ(enumerator.Adapters()[0]->ordinal, 1u);
}

TEST_F(DeviceEnumeratorTest, ApplicationDropsADeviceTypeLackingOneOfItsFourCaps)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets each row name the caps field that its bit belongs to.
        DWORD D3DCAPS9::*field;
        DWORD bit;
    };
    const Case cases[] = {
        {"dithering", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DITHER},
        {"Gouraud shading", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB},
        {"counter-clockwise culling", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_CULLCCW},
        {"less-or-equal depth test", &D3DCAPS9::ZCmpCaps, D3DPCMPCAPS_LESSEQUAL},
    };
    for (const Case& test : cases)
    {
        // Starts again from the full caps; otherwise the bits cleared by earlier rows would stay
        // cleared and a case would no longer test its own bit.
        HalCaps() = RecordingDirect3D::DefaultCaps();
        HalCaps().*test.field &= ~test.bit;
        AppDeviceEnumerator enumerator;
        ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
        ASSERT_EQ(enumerator.Adapters().size(), 1u);
        const auto& devices = enumerator.Adapters()[0]->devices;
        ASSERT_EQ(devices.size(), 1u) << test.name;
        // Only the HAL caps were changed, so REF still meets the rules and stays.
        EXPECT_EQ(devices[0]->deviceType, D3DDEVTYPE_REF) << test.name;
    }
}

TEST_F(DeviceEnumeratorTest, AMachineWhoseAdaptersAllFailTheRulesGivesAnEmptyListAndSuccess)
{
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    // The first adapter fails by its modes: one is too small, the other too slow at 50 Hz.
    SetModes(0, D3DFMT_X8R8G8B8, {{320, 240, 60}, {1024, 768, 50}});
    // The second adapter fails by its devices instead. An empty entry is a device type without
    // caps, and there is nothing to clear in it.
    for (std::optional<D3DCAPS9>& caps : Adapter(1).deviceCaps)
        if (caps)
            caps->PrimitiveMiscCaps &= ~D3DPMISCCAPS_CULLCCW;
    AppDeviceEnumerator enumerator;
    // Success does not promise an adapter; a caller has to check the list for being empty as well.
    EXPECT_EQ(enumerator.Enumerate(direct3D), S_OK);
    EXPECT_THAT(enumerator.Adapters(), IsEmpty());
}
} // namespace
