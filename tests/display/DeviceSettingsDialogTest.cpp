// The "Direct3D Settings" dialog on the configurable recording Direct3D object, run modally on the
// offscreen driver and answered by a script: the cascade of lists, the windowed and full-screen
// buttons, the item texts, Cancel and OK, and every text fitting the control that shows it.

#include "display/DeviceSettingsDialog.h"
#include "EnumeratorFixture.h"
#include "ResourceScript.h"
#include "platform/ui/Dialog.h"
#include "platform/win/Resources.h"
#include "platform/win/Window.h"
#include "support/ModalScript.h"
#include "support/PlacedTexts.h"
#include "support/SyntheticInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// These ids must match the controls of the dialog in the registered resource script. The tests
// reach every control by id, and the lists without a constant here are addressed by their bare
// number, such as 1002, 1011 and 1013.
constexpr int kAdapter = 1001;
constexpr int kAdapterFormat = 1003;
constexpr int kResolution = 1004;
constexpr int kRefreshRate = 1005;
constexpr int kWindowed = 1006;
constexpr int kFullscreen = 1008;
constexpr int kBackBuffer = 1009;
constexpr int kMultiSampleQuality = 1010;
constexpr int kMultiSampleType = 1012;
constexpr int kPresentInterval = 1014;

// Each test prepares the recording adapters, calls Start to enumerate them, builds its ModalSteps
// and then calls ShowModal. That call returns only when the dialog closes, so all checks on the
// open dialog sit inside the steps, and the result is read afterwards from Settings().
class DeviceSettingsDialogTest : public EnumeratorFixture
{
protected:
    void SetUp() override
    {
        EnumeratorFixture::SetUp();
        // The dialog template comes from this script, so it has to be registered before a test
        // calls ShowModal. A failed ASSERT here keeps the test body from running without it.
        ASSERT_TRUE(RegisterResourceScript(VerdaloomResourceScript()));
    }

    void TearDown() override
    {
        // The script is cleared before the base fixture goes, so that no step of this test is left
        // to run in a later dialog.
        SetModalScript(nullptr);
        EnumeratorFixture::TearDown();
    }

    // Enumerates and starts from the best windowed settings (full screen when asked).
    DeviceSettings Start(bool windowed)
    {
        // Both searches below choose among what Enumerate has listed, so it has to come first, and
        // a test must change its adapters before it calls Start.
        EXPECT_EQ(enumerator.Enumerate(direct3D), S_OK);
        DeviceSettings settings{};
        const D3DDISPLAYMODE requested{640, 480, 0, D3DFMT_UNKNOWN};
        // The full-screen record is filled even for a windowed start, because several tests then
        // click over to full screen. The windowed search runs second, so that its choice is the
        // current one. With `windowed` false the windowed search is not run at all.
        EXPECT_TRUE(enumerator.FindBestFullscreenSettings(settings, &requested, false, false));
        if (windowed)
        {
            EXPECT_TRUE(enumerator.FindBestWindowedSettings(settings, false, false));
        }
        return settings;
    }

    // The steps are handed SDL window ids, while the dialog functions take window handles.
    static HWND Dialog(Uint32 window) { return FindWindowBySdlId(window); }

    static std::vector<std::string> Texts(HWND dialog, int list)
    {
        std::vector<std::string> texts;
        const LRESULT count = SendDlgItemMessageA(dialog, list, CB_GETCOUNT, 0, 0);
        for (LRESULT index = 0; index < count; ++index)
        {
            // CB_GETLBTEXT is given no buffer size, so an item may have at most 127 characters
            // before its terminator.
            char text[128] = {};
            SendDlgItemMessageA(dialog, list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }

    static std::string Selected(HWND dialog, int list)
    {
        const LRESULT index = SendDlgItemMessageA(dialog, list, CB_GETCURSEL, 0, 0);
        const std::vector<std::string> texts = Texts(dialog, list);
        // CB_GETCURSEL gives a negative index when nothing is selected. The empty string then
        // makes a comparison with an item text fail, where indexing would read outside the vector.
        return index >= 0 && index < LRESULT(texts.size()) ? texts[std::size_t(index)] : "";
    }

    // Chooses item `index` of a list as the user would: the selection and its notification.
    static void Choose(HWND dialog, int list, LRESULT index)
    {
        // CB_SETCURSEL changes the selection without telling the dialog, so the CBN_SELCHANGE a
        // user's choice would cause is added by hand. It is posted, not sent, so the dialog
        // handles it after the step returns, and the lists it refills have to be read in a later
        // step.
        SendDlgItemMessageA(dialog, list, CB_SETCURSEL, WPARAM(index), 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(list), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
    }

    static void Click(Uint32 window, int control)
    {
        const RECT rect = DialogControlRect(GetDlgItem(Dialog(window), control));
        // The point lies five pixels inside the left edge and halfway down, which suits a radio
        // button as well as a push button. A control with left 10, top 20 and bottom 34 is clicked
        // at (15, 27).
        synthetic::PushClick(window, rect.left + 5, (rect.top + rect.bottom) / 2);
    }

    // The dialog works with a pointer to this enumerator. Members are destroyed in reverse order,
    // so declaring it first lets it outlive the dialog.
    AppDeviceEnumerator enumerator;
    DeviceSettingsDialog dialog;
};

TEST_F(DeviceSettingsDialogTest, WindowedShowsTheDesktopModeOnceInEachDisabledModeList)
{
    const DeviceSettings start = Start(true);
    // A failed ASSERT inside a step leaves only that lambda, not the test. The flag is set at the
    // end of the step, so it proves that the checks were reached and not cut short.
    bool checked = false;
    synthetic::ModalSteps steps({
        [&checked](Uint32 w)
        {
            const HWND box = Dialog(w);
            ASSERT_NE(box, nullptr);
            // In a window the mode is the desktop's, so each of the three lists holds that single
            // entry and cannot be changed.
            for (int list : {kAdapterFormat, kResolution, kRefreshRate})
            {
                EXPECT_EQ(SendDlgItemMessageA(box, list, CB_GETCOUNT, 0, 0), 1) << list;
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, list))) << list;
            }
            EXPECT_EQ(Selected(box, kAdapterFormat), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(Selected(box, kResolution), "1280 x 1024");
            EXPECT_EQ(Selected(box, kRefreshRate), "60 Hz");
            EXPECT_EQ(IsDlgButtonChecked(box, kWindowed), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(box, kFullscreen), BST_UNCHECKED);
            EXPECT_EQ(Selected(box, 1001), "Recording adapter");
            EXPECT_EQ(Texts(box, 1002), (std::vector<std::string>{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
            EXPECT_EQ(Selected(box, 1013), "MIXED_VP");
            EXPECT_EQ(Selected(box, 1012), "D3DMULTISAMPLE_NONE");
            EXPECT_EQ(Selected(box, 1010), "0");
            checked = true;
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDCANCEL);
    EXPECT_TRUE(checked);
    // A message box or a second dialog opened along the way would raise this count.
    EXPECT_EQ(steps.WindowsOpened(), 1);
}

TEST_F(DeviceSettingsDialogTest, ADeviceTypeWithOnlyFullScreenOptionsGreysWindowedAndChecksFullscreen)
{
    // No format is usable in a window on this machine.
    direct3D->SetAnswer(
        [](const RecordingQuery& query, HRESULT configured)
        {
            // Only device type queries for windowed use are refused; every other query keeps its
            // configured answer, so the full-screen options stay. The hook has to be set before
            // Start, because the enumeration asks these questions.
            return query.kind == RecordingQuery::CheckDeviceType && query.windowed ? D3DERR_NOTAVAILABLE
                                                                                   : configured;
        });
    // Start(true) would fail its own check here, as there is no windowed option to find. The flag
    // is therefore set by hand afterwards, so that the dialog is opened with a wish the device
    // type cannot meet.
    DeviceSettings start = Start(false);
    start.windowed = true;
    bool checked = false;
    synthetic::ModalSteps steps({
        [&checked](Uint32 w)
        {
            const HWND box = Dialog(w);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, kWindowed)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(box, kFullscreen)));
            EXPECT_EQ(IsDlgButtonChecked(box, kFullscreen), BST_CHECKED);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(box, kResolution)));
            checked = true;
            synthetic::PushTap(w, SDLK_RETURN);
        },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDOK);
    EXPECT_TRUE(checked);
    // The caller asked for windowed, yet OK hands back full screen, in agreement with the button
    // that was checked.
    EXPECT_FALSE(dialog.Settings().windowed);
}

TEST_F(DeviceSettingsDialogTest, AResolutionAtSeveralRatesAppearsOnceAndOkHandsBackTheChoice)
{
    const DeviceSettings start = Start(true);
    std::vector<std::string> resolutions;
    std::vector<std::string> rates;
    // Each step changes one thing and the next reads its effect: full screen enables the
    // resolution list, and choosing 800 x 600 fills the rate list for that size.
    synthetic::ModalSteps steps({
        [](Uint32 w) { Click(w, kFullscreen); },
        [&resolutions](Uint32 w)
        {
            const HWND box = Dialog(w);
            EXPECT_EQ(IsDlgButtonChecked(box, kFullscreen), BST_CHECKED);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(box, kResolution)));
            resolutions = Texts(box, kResolution);
            const auto found = std::find(resolutions.begin(), resolutions.end(), "800 x 600");
            ASSERT_NE(found, resolutions.end());
            Choose(box, kResolution, found - resolutions.begin());
        },
        [&rates](Uint32 w)
        {
            const HWND box = Dialog(w);
            rates = Texts(box, kRefreshRate);
            // Item 1 is "75 Hz", the second of the two rates. Choosing something other than the
            // first item shows that OK returns the choice and not a default.
            Choose(box, kRefreshRate, 1);
        },
        [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDOK);
    EXPECT_EQ(steps.StepsRun(), 4u);

    // std::unique drops only equal neighbours, so a sorted copy is needed. A list of 800 x 600,
    // 640 x 480, 800 x 600 would shrink from three to two and fail the size comparison.
    std::vector<std::string> unique = resolutions;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique.size(), resolutions.size()) << "each size once, though listed at 60 and 75 Hz";
    EXPECT_EQ(rates, (std::vector<std::string>{"60 Hz", "75 Hz"}));

    const DeviceSettings& chosen = dialog.Settings();
    EXPECT_FALSE(chosen.windowed);
    EXPECT_EQ(chosen.fullscreenSettings.width, 800u);
    EXPECT_EQ(chosen.fullscreenSettings.height, 600u);
    EXPECT_EQ(chosen.fullscreenSettings.refreshRate, 75u);
    EXPECT_EQ(chosen.fullscreenSettings.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(chosen.windowedSettings.width, start.windowedSettings.width) << "the windowed record stays";
}

// Each multisample type brings its own quality levels: choosing another type empties the quality
// list and fills it with that type's levels, 0 to count - 1, and OK hands back the pair chosen.
TEST_F(DeviceSettingsDialogTest, AnotherMultiSampleTypeRefillsTheQualityListWithItsOwnLevels)
{
    // Each pair is a type and its number of quality levels. Counts of 1, 3 and 2 make the three
    // quality lists differ, so a list that was not refilled is noticed.
    Adapter().multiSampleTypes = {
        {D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
    const DeviceSettings start = Start(true);
    std::vector<std::vector<std::string>> qualities;
    std::vector<std::string> selected;
    // ASSERT needs a function returning void and leaves only this lambda, so after a missing name
    // nothing is chosen and the step that called it goes on.
    auto chooseType = [](HWND box, const char* name)
    {
        const std::vector<std::string> types = Texts(box, kMultiSampleType);
        const auto found = std::find(types.begin(), types.end(), name);
        ASSERT_NE(found, types.end()) << name;
        Choose(box, kMultiSampleType, found - types.begin());
    };
    auto record = [&](HWND box)
    {
        qualities.push_back(Texts(box, kMultiSampleQuality));
        selected.push_back(Selected(box, kMultiSampleQuality));
    };
    synthetic::ModalSteps steps({
        [&](Uint32 w)
        {
            record(Dialog(w));
            chooseType(Dialog(w), "D3DMULTISAMPLE_2_SAMPLES");
        },
        [&](Uint32 w)
        {
            record(Dialog(w));
            // Level 2 exists for the 2-sample type only. The 4-sample type chosen in the next step
            // has levels 0 and 1, so the selection cannot be carried over.
            Choose(Dialog(w), kMultiSampleQuality, 2);
        },
        [&](Uint32 w) { chooseType(Dialog(w), "D3DMULTISAMPLE_4_SAMPLES"); },
        [&](Uint32 w)
        {
            record(Dialog(w));
            Choose(Dialog(w), kMultiSampleQuality, 1);
        },
        [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDOK);
    EXPECT_EQ(steps.StepsRun(), 5u);
    using Texts = std::vector<std::string>;
    // The records were taken at the start, after choosing 2 samples and after choosing 4 samples.
    // The alias above hides the fixture's Texts function from there to the end of the test.
    EXPECT_EQ(qualities, (std::vector<Texts>{{"0"}, {"0", "1", "2"}, {"0", "1"}}));
    EXPECT_EQ(selected, (Texts{"0", "0", "0"})) << "a level the new type lacks gives way to its first";
    const DeviceModeSettings& chosen = dialog.Settings().windowedSettings;
    EXPECT_EQ(chosen.multiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(chosen.multiSampleQuality, 1u);
}

TEST_F(DeviceSettingsDialogTest, ZeroValuedChoicesStaySelectedAndCancelLeavesTheCallersSettings)
{
    DeviceSettings start = Start(true);
    // D3DPRESENT_INTERVAL_DEFAULT is 0, so code that took zero for "nothing chosen" would lose it.
    // It is not the first item of its list either, so falling back to item 0 would show IMMEDIATE
    // and be caught.
    start.windowedSettings.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    const DeviceSettings copy = start;
    std::string interval;
    std::string firstInterval;
    synthetic::ModalSteps steps({
        [&](Uint32 w)
        {
            const HWND box = Dialog(w);
            interval = Selected(box, kPresentInterval);
            firstInterval = Texts(box, kPresentInterval).at(0);
            // These changes give the dialog something to discard: Cancel, control 2, is clicked in
            // the next step, and the caller's settings must come out byte for byte as they went
            // in.
            Choose(box, kBackBuffer, 0);
            Click(w, kFullscreen);
        },
        [](Uint32 w) { Click(w, 2); },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDCANCEL);
    EXPECT_EQ(firstInterval, "D3DPRESENT_INTERVAL_IMMEDIATE");
    EXPECT_EQ(interval, "D3DPRESENT_INTERVAL_DEFAULT") << "a zero value is a selection";
    EXPECT_EQ(std::memcmp(&start, &copy, sizeof start), 0);
}

// An adapter chosen while full screen brings its own desktop when the user goes back to windowed:
// the windowed record still held the first adapter's format, which the second has no option for.
TEST_F(DeviceSettingsDialogTest, WindowedOnAnAdapterChosenInFullScreenTakesItsDesktopMode)
{
    // The second adapter begins as a copy of the default one. It must be added before Adapter(1)
    // is used, and its modes and desktop are then both moved to R5G6B5 so that they agree.
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    std::snprintf(Adapter(1).identifier.Description, sizeof Adapter(1).identifier.Description, "Second");
    SetModes(1, D3DFMT_R5G6B5, {{1024, 768, 60}});
    Adapter(1).desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_R5G6B5};
    const DeviceSettings start = Start(true);
    // The start has to be on the first adapter's format, or finding R5G6B5 at the end would not
    // show that the dialog switched the windowed record.
    ASSERT_EQ(start.windowedSettings.adapterFormat, D3DFMT_X8R8G8B8);
    std::vector<std::string> backBuffers;
    // The adapter is changed while full screen is active, so the windowed record is not the one
    // being edited. Only the click back to windowed in the third step makes the dialog bring it
    // into line with the new adapter.
    synthetic::ModalSteps steps({
        [](Uint32 w) { Click(w, kFullscreen); },
        [](Uint32 w) { Choose(Dialog(w), kAdapter, 1); },
        [](Uint32 w) { Click(w, kWindowed); },
        [&backBuffers](Uint32 w)
        {
            const HWND box = Dialog(w);
            EXPECT_EQ(IsDlgButtonChecked(box, kWindowed), BST_CHECKED);
            EXPECT_EQ(Selected(box, kAdapterFormat), "D3DFMT_R5G6B5");
            EXPECT_EQ(Selected(box, kResolution), "1024 x 768");
            backBuffers = Texts(box, kBackBuffer);
            synthetic::PushTap(w, SDLK_RETURN);
        },
    });
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDOK);
    EXPECT_EQ(steps.StepsRun(), 4u);
    EXPECT_EQ(backBuffers, (std::vector<std::string>{"D3DFMT_R5G6B5"}));
    const DeviceSettings& chosen = dialog.Settings();
    EXPECT_TRUE(chosen.windowed);
    EXPECT_EQ(chosen.windowedSettings.adapterOrdinal, 1u);
    EXPECT_EQ(chosen.windowedSettings.adapterFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(chosen.windowedSettings.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(chosen.windowedSettings.width, 1024u);
}

// A machine whose enumeration gives each list its longest texts: every multisample type, depth
// format and present interval, large modes at a high rate, and a second adapter with a driver's
// long name. In full screen every list can be opened: each is opened in turn, then every list
// shows each of its items in its closed box; in every frame each text fits the room its control
// gives it. The driver's long name is cut short in the closed box and shown whole when open.
TEST_F(DeviceSettingsDialogTest, EveryTextFitsItsControlWithTheLongestItemsTheEnumerationGives)
{
    const char* const longName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    direct3D->Adapters().push_back(RecordingDirect3D::DefaultAdapter());
    std::snprintf(Adapter(1).identifier.Description, sizeof Adapter(1).identifier.Description, "%s",
                  longName);
    // Both adapters get the same long lists, because the script switches to the second one and the
    // texts must be at their longest there too.
    for (UINT index = 0; index < 2; ++index)
    {
        RecordingAdapter& adapter = Adapter(index);
        adapter.modes.push_back(D3DDISPLAYMODE{7680, 4320, 60, D3DFMT_X8R8G8B8});
        adapter.modes.push_back(D3DDISPLAYMODE{7680, 4320, 240, D3DFMT_X8R8G8B8});
        adapter.depthFormats = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
        adapter.multiSampleTypes.clear();
        // The loop counts in a DWORD because the enumeration type cannot be incremented. It gives
        // 17 types, 0 to 16, each with 12 quality levels, so the quality texts run from "0" to
        // "11".
        for (DWORD type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type)
            adapter.multiSampleTypes.push_back({D3DMULTISAMPLE_TYPE(type), 12});
        for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF})
            (*adapter.CapsOf(type))->PresentationIntervals =
                D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    }
    // Full screen is needed because the mode lists are disabled in a window, and a disabled list
    // could not be opened by the script.
    const DeviceSettings start = Start(false);
    ASSERT_FALSE(start.windowed);

    // The lists with the letter of the label before each.
    const std::pair<int, SDL_Keycode> lists[] = {{kAdapter, SDLK_a},
                                                 {1002, SDLK_d},
                                                 {kAdapterFormat, SDLK_o},
                                                 {kResolution, SDLK_r},
                                                 {kRefreshRate, SDLK_e},
                                                 {kBackBuffer, SDLK_b},
                                                 {1011, SDLK_p},
                                                 {1012, SDLK_m},
                                                 {1010, SDLK_q},
                                                 {1013, SDLK_v},
                                                 {kPresentInterval, SDLK_i}};
    // Misfits are collected as text and compared with an empty list at the end, so one run reports
    // all of them by name instead of stopping at the first.
    std::vector<std::string> outgrowing;
    std::vector<std::string> notWhole;
    int framesChecked = 0;
    // This looks at the last frame drawn, so a step checks the state the step before it brought
    // about. It therefore has to be called before the step makes its own change.
    auto check = [&](const char* when)
    {
        for (const std::string& text : placed::Outgrowing(LastFramePlacedTexts()))
            outgrowing.push_back(std::string(when) + ": " + text);
        ++framesChecked;
    };
    std::vector<synthetic::ModalSteps::Step> script;
    // The first frame shows the adapter's own name whole; the long one comes with the second
    // adapter, chosen as the user would.
    script.push_back(
        [&](Uint32 w)
        {
            check("start");
            Choose(Dialog(w), kAdapter, 1);
        });
    for (const auto& [list, letter] : lists)
    {
        // The steps run inside ShowModal, long after this loop has ended, so `letter` is copied
        // into the lambda. What is captured by reference lives in the test body and is still
        // there.
        script.push_back(
            [&, letter = letter](Uint32 w)
            {
                check("closed");
                synthetic::PushChord(w, {SDLK_LALT, letter});
            });
        script.push_back(
            [&, list = list](Uint32 w)
            {
                check("open");
                // The open list shows every item whole.
                for (const std::string& item : Texts(Dialog(w), list))
                {
                    if (!placed::Find(LastFramePlacedTexts(), item))
                        notWhole.push_back(std::to_string(list) + ": " + item);
                }
                // Escape closes only the open list here. If it ended the dialog, the remaining
                // steps would not run and the count of steps at the end would not match.
                synthetic::PushTap(w, SDLK_ESCAPE);
            });
    }
    // Each item in turn in every closed box: as many rounds as the longest list, the multisample
    // types', has items.
    const int rounds = D3DMULTISAMPLE_16_SAMPLES + 1;
    int longest = 0;
    for (int round = 0; round < rounds; ++round)
    {
        // `round` is captured by value, since the loop variable will have gone when the step runs.
        script.push_back(
            [&, round](Uint32 w)
            {
                check("items");
                for (const auto& [list, letter] : lists)
                {
                    // The closed box shows its item whole (but for the driver's name).
                    const std::string shown = Selected(Dialog(w), list);
                    // The item read here was selected in the previous round and has been drawn
                    // since. The new one, set below, is looked at in the round after.
                    if (list != kAdapter && !placed::Find(LastFramePlacedTexts(), shown))
                        notWhole.push_back(std::to_string(list) + " closed: " + shown);
                    const LRESULT count = SendDlgItemMessageA(Dialog(w), list, CB_GETCOUNT, 0, 0);
                    longest = std::max(longest, int(count));
                    // The selection is set without its notification, so the dialog does not refill
                    // the other lists in the middle of the sweep. A list with two items changes in
                    // rounds 0 and 1 and then keeps its second item.
                    if (round < count)
                        SendDlgItemMessageA(Dialog(w), list, CB_SETCURSEL, WPARAM(round), 0);
                }
            });
    }
    std::string closedAdapter;
    script.push_back(
        [&](Uint32 w)
        {
            // The items set in the last round are drawn only after it, so this extra check covers
            // their fit.
            check("end");
            Choose(Dialog(w), kAdapter, 1);
        });
    script.push_back(
        [&](Uint32 w)
        {
            const PlacedText* shown = nullptr;
            // The closed box may hold a shortened name, so the text is found by its beginning. It
            // is copied into a string of the test, to be compared once the dialog has closed.
            for (const PlacedText& text : LastFramePlacedTexts())
                if (text.text.rfind("llvmpipe", 0) == 0)
                    shown = &text;
            closedAdapter = shown ? shown->text : "";
            synthetic::PushTap(w, SDLK_ESCAPE);
        });
    synthetic::ModalSteps steps(script);
    EXPECT_EQ(dialog.ShowModal(&enumerator, &start, nullptr), IDCANCEL);
    EXPECT_EQ(steps.StepsRun(), script.size());
    // Every step but the last calls check. With 11 lists and 17 rounds the script has 1 + 22 + 17
    // + 2 = 42 steps, so 41 frames are checked.
    EXPECT_EQ(framesChecked, int(script.size()) - 1);
    // Should a list grow beyond the 17 rounds, its last items would never be selected; this
    // comparison then fails instead of letting them pass unseen.
    EXPECT_EQ(longest, rounds) << "every item of every list was shown";
    EXPECT_EQ(outgrowing, std::vector<std::string>{});
    EXPECT_EQ(notWhole, std::vector<std::string>{});
    // Cut short, and ended by an ellipsis, in the closed box.
    EXPECT_NE(closedAdapter, longName);
    EXPECT_EQ(closedAdapter.rfind("llvmpipe (LLVM", 0), 0u) << closedAdapter;
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes of the
    // text.
    EXPECT_EQ(closedAdapter.substr(closedAdapter.size() - 3), "\xE2\x80\xA6") << closedAdapter;
}

// The name functions are called without a dialog or a device, so no fixture is needed. Each is
// tried with a known value, and a value outside its table must give a readable "Unknown" text, not
// a null pointer.
TEST(DeviceSettingsTextTest, ItemTextsNameTheDirect3DValues)
{
    EXPECT_STREQ(DeviceSettingsDialog::DeviceTypeName(D3DDEVTYPE_SW), "D3DDEVTYPE_SW");
    EXPECT_STREQ(DeviceSettingsDialog::DeviceTypeName(D3DDEVTYPE(9)), "Unknown D3DDEVTYPE");
    EXPECT_STREQ(DeviceSettingsDialog::FormatName(D3DFMT_A2B10G10R10), "D3DFMT_A2B10G10R10");
    EXPECT_STREQ(DeviceSettingsDialog::FormatName(D3DFMT_DXT3), "D3DFMT_DXT3");
    EXPECT_STREQ(DeviceSettingsDialog::FormatName(D3DFMT_UYVY), "D3DFMT_UYVY");
    EXPECT_STREQ(DeviceSettingsDialog::FormatName(D3DFMT_D24X4S4), "D3DFMT_D24X4S4");
    EXPECT_STREQ(DeviceSettingsDialog::FormatName(D3DFORMAT(12345)), "Unknown format");
    EXPECT_STREQ(DeviceSettingsDialog::MultiSampleTypeName(D3DMULTISAMPLE_16_SAMPLES),
                 "D3DMULTISAMPLE_16_SAMPLES");
    // 17 is one past the highest sample count, the nearest value that has no name.
    EXPECT_STREQ(DeviceSettingsDialog::MultiSampleTypeName(D3DMULTISAMPLE_TYPE(17)),
                 "Unknown D3DMULTISAMPLE_TYPE");
    EXPECT_STREQ(DeviceSettingsDialog::VertexProcessingName(PURE_HARDWARE_VP), "PURE_HARDWARE_VP");
    EXPECT_STREQ(DeviceSettingsDialog::VertexProcessingName(0), "Unknown VERTEXPROCESSING_TYPE");
    EXPECT_STREQ(DeviceSettingsDialog::PresentIntervalName(D3DPRESENT_INTERVAL_IMMEDIATE),
                 "D3DPRESENT_INTERVAL_IMMEDIATE");
    // The intervals are single bits, ONE being 1 and TWO being 2, so 3 is a combination of two and
    // not an interval with a name of its own.
    EXPECT_STREQ(DeviceSettingsDialog::PresentIntervalName(3), "Unknown Present-Interval");
}
} // namespace
