/*
 * Lets the user edit a DeviceSettings in a modal dialog whose lists show what the enumerator's
 * tree offers. A handler stores its list's selection in the current record, refills the lists that
 * depend on it and selects an entry there; the selection helpers post a change message, which
 * brings up the next handler. Control passes from adapter to device, window use and adapter
 * format, then on to resolution and refresh rate and to the back buffer with its dependent lists.
 * Some entries hold pointers into the tree, so it must stay unchanged while the dialog is open.
 */
#include "display/DeviceSettingsDialog.h"

#include "platform/ui/Dialog.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr WORD kDialogResource = 103;

// These values have to match the control ids in the dialog template. The two buttons also bound
// the range given to CheckRadioButton, which clears the other buttons with ids from 1006 to 1008.
enum Control : int
{
    AdapterList = 1001,
    DeviceList = 1002,
    AdapterFormatList = 1003,
    ResolutionList = 1004,
    RefreshRateList = 1005,
    WindowedButton = 1006,
    FullscreenButton = 1008,
    BackBufferFormatList = 1009,
    MultiSampleQualityList = 1010,
    DepthStencilFormatList = 1011,
    MultiSampleTypeList = 1012,
    VertexProcessingList = 1013,
    PresentIntervalList = 1014,
};

struct FormatName
{
    D3DFORMAT format;
    const char* name;
};

// Casts a raw number for the table entries written without an enumerator, including the
// four-character codes made by MAKEFOURCC.
constexpr D3DFORMAT Format(DWORD value)
{
    return static_cast<D3DFORMAT>(value);
}

// Every format the enumeration can produce and the other common Direct3D 9 ones.
constexpr FormatName kFormatNames[] = {
    {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2"},
    {D3DFMT_A8, "D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"},
    {D3DFMT_A8B8G8R8, "D3DFMT_A8B8G8R8"},
    {D3DFMT_X8B8G8R8, "D3DFMT_X8B8G8R8"},
    {Format(34), "D3DFMT_G16R16"},
    {D3DFMT_A2R10G10B10, "D3DFMT_A2R10G10B10"},
    {Format(36), "D3DFMT_A16B16G16R16"},
    {Format(40), "D3DFMT_A8P8"},
    {Format(41), "D3DFMT_P8"},
    {D3DFMT_L8, "D3DFMT_L8"},
    {Format(51), "D3DFMT_A8L8"},
    {Format(52), "D3DFMT_A4L4"},
    {Format(60), "D3DFMT_V8U8"},
    {Format(61), "D3DFMT_L6V5U5"},
    {Format(62), "D3DFMT_X8L8V8U8"},
    {Format(63), "D3DFMT_Q8W8V8U8"},
    {Format(64), "D3DFMT_V16U16"},
    {Format(67), "D3DFMT_A2W10V10U10"},
    {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, "D3DFMT_D32"},
    {D3DFMT_D15S1, "D3DFMT_D15S1"},
    {D3DFMT_D24S8, "D3DFMT_D24S8"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
    {D3DFMT_D16, "D3DFMT_D16"},
    {Format(82), "D3DFMT_D32F_LOCKABLE"},
    {Format(83), "D3DFMT_D24FS8"},
    {Format(81), "D3DFMT_L16"},
    {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"},
    {D3DFMT_INDEX16, "D3DFMT_INDEX16"},
    {D3DFMT_INDEX32, "D3DFMT_INDEX32"},
    {Format(110), "D3DFMT_Q16W16V16U16"},
    {Format(111), "D3DFMT_R16F"},
    {Format(112), "D3DFMT_G16R16F"},
    {Format(113), "D3DFMT_A16B16G16R16F"},
    {Format(114), "D3DFMT_R32F"},
    {Format(115), "D3DFMT_G32R32F"},
    {Format(116), "D3DFMT_A32B32G32R32F"},
    {Format(117), "D3DFMT_CxV8U8"},
    {D3DFMT_DXT1, "D3DFMT_DXT1"},
    {D3DFMT_DXT2, "D3DFMT_DXT2"},
    {D3DFMT_DXT3, "D3DFMT_DXT3"},
    {D3DFMT_DXT4, "D3DFMT_DXT4"},
    {D3DFMT_DXT5, "D3DFMT_DXT5"},
    {D3DFMT_YUY2, "D3DFMT_YUY2"},
    {D3DFMT_UYVY, "D3DFMT_UYVY"},
    {Format(MAKEFOURCC('R', 'G', 'B', 'G')), "D3DFMT_R8G8_B8G8"},
    {Format(MAKEFOURCC('G', 'R', 'G', 'B')), "D3DFMT_G8R8_G8B8"},
    {Format(MAKEFOURCC('M', 'E', 'T', '1')), "D3DFMT_MULTI2_ARGB8"},
};

// Indexed directly by the enumeration value, so the order matters and no entry may be left out: 0
// is NONE, 1 is NONMASKABLE, 4 is 4_SAMPLES and 16 is the last.
const char* const kMultiSampleNames[] = {
    "D3DMULTISAMPLE_NONE",       "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
    "D3DMULTISAMPLE_3_SAMPLES",  "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
    "D3DMULTISAMPLE_6_SAMPLES",  "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
    "D3DMULTISAMPLE_9_SAMPLES",  "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
    "D3DMULTISAMPLE_12_SAMPLES", "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
    "D3DMULTISAMPLE_15_SAMPLES", "D3DMULTISAMPLE_16_SAMPLES",
};

// Puts a resolution into the single integer a list entry can carry. 1024 × 768 becomes 768 · 65536
// + 1024 = 50332672, which OnResolutionChanged splits again by remainder and division. The width
// must stay below 65536 for that to work.
LPARAM Packed(UINT width, UINT height)
{
    return static_cast<LPARAM>(height) * 65536 + static_cast<LPARAM>(width);
}

// The entry only borrows the object; the enumerator's tree keeps owning it.
template <class Pointer> LPARAM AsValue(Pointer* pointer)
{
    return reinterpret_cast<LPARAM>(pointer);
}
} // namespace

// Returns the id given to EndDialog, IDOK or IDCANCEL, or -1 without an enumerator or when the
// dialog cannot be created. The handlers write into `settings` as the user goes along and
// cancelling does not undo that, so the caller has to check the result before using them.
LONG_PTR DeviceSettingsDialog::ShowModal(DeviceEnumerator* source, const DeviceSettings* startSettings,
                                         HWND owner)
{
    enumerator = source;
    if (startSettings)
        settings = *startSettings;
    else
    {
        // Without start settings the dialog opens windowed on adapter 0's desktop mode. The
        // remaining fields are 0; where no list entry has that value, EnsureSelection puts the
        // first entry in its place.
        settings = DeviceSettings{};
        settings.windowed = true;
        D3DDISPLAYMODE desktop{};
        if (IDirect3D9* direct3D = enumerator ? enumerator->GetDirect3D() : nullptr)
            direct3D->GetAdapterDisplayMode(0, &desktop);
        settings.windowedSettings.width = desktop.Width;
        settings.windowedSettings.height = desktop.Height;
        settings.windowedSettings.refreshRate = desktop.RefreshRate;
        settings.windowedSettings.adapterFormat = desktop.Format;
    }
    // Tested before the dialog opens because its handlers use `enumerator` without a check of
    // their own.
    if (!enumerator)
        return -1;
    // `this` travels as the creation parameter and arrives in StaticDialogProc as the lParam of
    // WM_INITDIALOG. The call returns only after the dialog has closed, so the pointer stays valid
    // for the dialog's whole life.
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogResource), owner,
                           &StaticDialogProc, reinterpret_cast<LPARAM>(this));
}

const char* DeviceSettingsDialog::DeviceTypeName(D3DDEVTYPE type)
{
    switch (type)
    {
    case D3DDEVTYPE_HAL:
        return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF:
        return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW:
        return "D3DDEVTYPE_SW";
    default:
        return "Unknown D3DDEVTYPE";
    }
}

// AddUnique compares texts, so two formats missing from the table would share the fallback text
// and appear as one entry. A format added to the enumeration therefore needs a name here too.
const char* DeviceSettingsDialog::FormatName(D3DFORMAT format)
{
    // Inside the class the plain name means this method; the leading :: reaches the table's
    // struct.
    for (const ::FormatName& entry : kFormatNames)
    {
        if (entry.format == format)
            return entry.name;
    }
    return "Unknown format";
}

const char* DeviceSettingsDialog::MultiSampleTypeName(D3DMULTISAMPLE_TYPE type)
{
    // The unsigned cast turns a negative value into a very large one, so a single comparison
    // guards both ends of the table.
    return DWORD(type) < std::size(kMultiSampleNames) ? kMultiSampleNames[type]
                                                      : "Unknown D3DMULTISAMPLE_TYPE";
}

const char* DeviceSettingsDialog::VertexProcessingName(DWORD type)
{
    switch (type)
    {
    case SOFTWARE_VP:
        return "SOFTWARE_VP";
    case MIXED_VP:
        return "MIXED_VP";
    case HARDWARE_VP:
        return "HARDWARE_VP";
    case PURE_HARDWARE_VP:
        return "PURE_HARDWARE_VP";
    default:
        return "Unknown VERTEXPROCESSING_TYPE";
    }
}

const char* DeviceSettingsDialog::PresentIntervalName(UINT interval)
{
    // The intervals are separate bits and not a running count, with IMMEDIATE as the topmost bit,
    // so a table indexed by value as for the multisample types would not work.
    switch (interval)
    {
    case D3DPRESENT_INTERVAL_DEFAULT:
        return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE:
        return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO:
        return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE:
        return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR:
        return "D3DPRESENT_INTERVAL_FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default:
        return "Unknown Present-Interval";
    }
}

// Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG. The user data is still 0 then,
// and FALSE leaves them to the default handling.
LONG_PTR DeviceSettingsDialog::StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    auto* self = reinterpret_cast<DeviceSettingsDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->DialogProc(window, message, wParam, lParam) : FALSE;
}

LONG_PTR DeviceSettingsDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        // Set before the first Add, because the list helpers reach the controls through this
        // handle.
        dialog = window;
        for (const std::unique_ptr<AdapterInfo>& adapter : enumerator->Adapters())
            Add(AdapterList, adapter->identifier.Description, AsValue(adapter.get()));
        // Only the adapter list is filled here. Selecting the record's adapter, or the first one
        // if its ordinal is not found, posts the change message that starts filling the others.
        SelectWhere(
            AdapterList, [this](LPARAM value)
            { return reinterpret_cast<const AdapterInfo*>(value)->ordinal == Record().adapterOrdinal; });
        EnsureSelection(AdapterList);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == IDOK || id == IDCANCEL)
    {
        EndDialog(window, id);
        return TRUE;
    }
    // Button clicks carry another notification code than CBN_SELCHANGE, so they have to be handled
    // ahead of that filter.
    if (id == WindowedButton || id == FullscreenButton)
    {
        OnWindowedChanged();
        return TRUE;
    }
    if (code != CBN_SELCHANGE)
        return FALSE;
    switch (id)
    {
    case AdapterList:
        OnAdapterChanged();
        break;
    case DeviceList:
        OnDeviceChanged();
        break;
    case AdapterFormatList:
        OnAdapterFormatChanged();
        break;
    case ResolutionList:
        OnResolutionChanged();
        break;
    case RefreshRateList:
        OnRefreshRateChanged();
        break;
    case BackBufferFormatList:
        OnBackBufferFormatChanged();
        break;
    case MultiSampleTypeList:
        OnMultiSampleTypeChanged();
        break;
    // Nothing depends on this list or on the three in the cases below, so their values go straight
    // into the record.
    case DepthStencilFormatList:
        Record().depthStencilFormat = static_cast<D3DFORMAT>(SelectedValue(id));
        break;
    case MultiSampleQualityList:
        Record().multiSampleQuality = static_cast<DWORD>(SelectedValue(id));
        break;
    case VertexProcessingList:
        Record().vertexProcessing = static_cast<DWORD>(SelectedValue(id));
        break;
    case PresentIntervalList:
        Record().presentInterval = static_cast<UINT>(SelectedValue(id));
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

// The record being edited follows `settings.windowed`: once that flag changes, the same call
// returns the other record. Each record keeps its own choices while the other is in use.
DeviceModeSettings& DeviceSettingsDialog::Record()
{
    return settings.windowed ? settings.windowedSettings : settings.fullscreenSettings;
}

// Without a selection SelectedValue gives 0, which becomes a null pointer here and in
// SelectedDevice, so callers have to test the result.
const AdapterInfo* DeviceSettingsDialog::SelectedAdapter() const
{
    return reinterpret_cast<const AdapterInfo*>(SelectedValue(AdapterList));
}

const DeviceInfo* DeviceSettingsDialog::SelectedDevice() const
{
    return reinterpret_cast<const DeviceInfo*>(SelectedValue(DeviceList));
}

// Window use and the two formats identify one entry, because the enumeration stores each
// combination at most once per device.
const DeviceOptions* DeviceSettingsDialog::FindOptions(D3DFORMAT adapterFormat,
                                                       D3DFORMAT backBufferFormat) const
{
    const DeviceInfo* device = SelectedDevice();
    if (!device)
        return nullptr;
    for (const std::unique_ptr<DeviceOptions>& options : device->deviceOptions)
    {
        if (options->windowed == settings.windowed && options->adapterFormat == adapterFormat &&
            options->backBufferFormat == backBufferFormat)
            return options.get();
    }
    return nullptr;
}

void DeviceSettingsDialog::OnAdapterChanged()
{
    const AdapterInfo* adapter = SelectedAdapter();
    if (!adapter)
        return;
    Record().adapterOrdinal = adapter->ordinal;
    // A windowed record follows the desktop of the new adapter. In full screen the former mode
    // stays and is matched against the new adapter's lists by the later handlers.
    if (settings.windowed)
    {
        D3DDISPLAYMODE desktop{};
        if (IDirect3D9* direct3D = enumerator->GetDirect3D())
            direct3D->GetAdapterDisplayMode(adapter->ordinal, &desktop);
        Record().width = desktop.Width;
        Record().height = desktop.Height;
        Record().refreshRate = desktop.RefreshRate;
        Record().adapterFormat = desktop.Format;
    }
    Reset(DeviceList);
    for (const std::unique_ptr<DeviceInfo>& device : adapter->devices)
        Add(DeviceList, DeviceTypeName(device->deviceType), AsValue(device.get()));
    // The device type is carried over where possible: a record on HAL selects the new adapter's
    // HAL device, and if there is none the first device is taken.
    const D3DDEVTYPE type = Record().deviceType;
    SelectWhere(DeviceList, [type](LPARAM value)
                { return reinterpret_cast<const DeviceInfo*>(value)->deviceType == type; });
    EnsureSelection(DeviceList);
}

void DeviceSettingsDialog::OnDeviceChanged()
{
    const DeviceInfo* device = SelectedDevice();
    if (!device)
        return;
    Record().deviceType = device->deviceType;
    const auto& all = device->deviceOptions;
    const bool windowedPossible = std::any_of(
        all.begin(), all.end(), [](const std::unique_ptr<DeviceOptions>& o) { return o->windowed; });
    const bool fullscreenPossible = std::any_of(
        all.begin(), all.end(), [](const std::unique_ptr<DeviceOptions>& o) { return !o->windowed; });
    // A use for which the device has no options cannot be clicked.
    EnableWindow(GetDlgItem(dialog, WindowedButton), windowedPossible);
    EnableWindow(GetDlgItem(dialog, FullscreenButton), fullscreenPossible);
    // A windowed choice gives way to full screen when the device has no windowed options.
    const bool windowed = settings.windowed && windowedPossible;
    // CheckRadioButton sends no click message, so OnWindowedChanged is called directly. It reads
    // the button's state, which is why the button has to be checked first.
    CheckRadioButton(dialog, WindowedButton, FullscreenButton, windowed ? WindowedButton : FullscreenButton);
    OnWindowedChanged();
}

void DeviceSettingsDialog::OnWindowedChanged()
{
    // From here on Record() may be the other record, which can still name an adapter and a device
    // type from its last use. Both are therefore copied again from the current selections.
    settings.windowed = IsDlgButtonChecked(dialog, WindowedButton) == BST_CHECKED;
    if (const AdapterInfo* adapter = SelectedAdapter())
        Record().adapterOrdinal = adapter->ordinal;
    if (const DeviceInfo* device = SelectedDevice())
        Record().deviceType = device->deviceType;
    const int modeLists[] = {AdapterFormatList, ResolutionList, RefreshRateList};
    if (settings.windowed)
    {
        // A windowed device runs in its adapter's desktop mode. The windowed record may still hold
        // another adapter's (one chosen while full screen), whose format no option of this adapter
        // has: the back-buffer list would stay empty and OK would hand back a record that creates
        // no device.
        if (const AdapterInfo* adapter = SelectedAdapter())
        {
            D3DDISPLAYMODE desktop{};
            IDirect3D9* direct3D = enumerator->GetDirect3D();
            if (direct3D && SUCCEEDED(direct3D->GetAdapterDisplayMode(adapter->ordinal, &desktop)))
            {
                Record().width = desktop.Width;
                Record().height = desktop.Height;
                Record().refreshRate = desktop.RefreshRate;
                Record().adapterFormat = desktop.Format;
            }
        }
        char text[64];
        // Each of the three lists gets a single entry for the desktop mode and is then disabled,
        // since a window cannot change that mode.
        Reset(AdapterFormatList);
        Add(AdapterFormatList, FormatName(Record().adapterFormat), Record().adapterFormat);
        Reset(ResolutionList);
        std::snprintf(text, sizeof text, "%d x %d", int(Record().width), int(Record().height));
        Add(ResolutionList, text, Packed(Record().width, Record().height));
        Reset(RefreshRateList);
        std::snprintf(text, sizeof text, "%d Hz", int(Record().refreshRate));
        Add(RefreshRateList, text, Record().refreshRate);
        for (int list : modeLists)
        {
            // The posted changes still matter for disabled lists: the one for the adapter format
            // goes on to fill the back-buffer list. Those for resolution and refresh rate have no
            // effect while windowed.
            SelectFirst(list);
            EnableWindow(GetDlgItem(dialog, list), FALSE);
        }
        return;
    }
    Reset(AdapterFormatList);
    if (const DeviceInfo* device = SelectedDevice())
    {
        for (const std::unique_ptr<DeviceOptions>& options : device->deviceOptions)
            AddUnique(AdapterFormatList, FormatName(options->adapterFormat), options->adapterFormat);
    }
    // The record's format is kept if the device offers it; otherwise the first one is selected.
    // Either way the posted change continues in OnAdapterFormatChanged.
    SelectByValue(AdapterFormatList, Record().adapterFormat);
    EnsureSelection(AdapterFormatList);
    for (int list : modeLists)
        EnableWindow(GetDlgItem(dialog, list), TRUE);
}

void DeviceSettingsDialog::OnAdapterFormatChanged()
{
    const auto format = static_cast<D3DFORMAT>(SelectedValue(AdapterFormatList));
    if (!settings.windowed)
    {
        // Stored before the back-buffer list is built, because that loop filters by the record's
        // format. When windowed, OnWindowedChanged has already set it.
        Record().adapterFormat = format;
        Reset(ResolutionList);
        if (const AdapterInfo* adapter = SelectedAdapter())
        {
            for (const D3DDISPLAYMODE& mode : adapter->displayModes)
            {
                if (mode.Format != format)
                    continue;
                char text[64];
                std::snprintf(text, sizeof text, "%d x %d", int(mode.Width), int(mode.Height));
                // A size is listed once however many rates it has: 1024 × 768 at 60, 75 and 85 Hz
                // gives one entry, and OnResolutionChanged lists the rates.
                AddUnique(ResolutionList, text, Packed(mode.Width, mode.Height));
            }
        }
        SelectByValue(ResolutionList, Packed(Record().width, Record().height));
        EnsureSelection(ResolutionList);
    }
    // Needed for both window uses, so it stands outside the full-screen branch. Its change message
    // leads to OnBackBufferFormatChanged, separately from the chain through resolution and refresh
    // rate.
    Reset(BackBufferFormatList);
    if (const DeviceInfo* device = SelectedDevice())
    {
        for (const std::unique_ptr<DeviceOptions>& options : device->deviceOptions)
        {
            if (options->windowed == settings.windowed && options->adapterFormat == Record().adapterFormat)
                AddUnique(BackBufferFormatList, FormatName(options->backBufferFormat),
                          options->backBufferFormat);
        }
    }
    SelectByValue(BackBufferFormatList, Record().backBufferFormat);
    EnsureSelection(BackBufferFormatList);
}

void DeviceSettingsDialog::OnResolutionChanged()
{
    // When windowed, OnWindowedChanged has already filled the record and the refresh-rate list;
    // going on would replace that list with full-screen rates.
    if (settings.windowed)
        return;
    const LPARAM packed = SelectedValue(ResolutionList);
    // Undoes Packed: 50332672 leaves the remainder 1024 as the width and the quotient 768 as the
    // height.
    Record().width = UINT(packed % 65536);
    Record().height = UINT(packed / 65536);
    Reset(RefreshRateList);
    if (const AdapterInfo* adapter = SelectedAdapter())
    {
        for (const D3DDISPLAYMODE& mode : adapter->displayModes)
        {
            if (mode.Format != Record().adapterFormat || mode.Width != Record().width ||
                mode.Height != Record().height)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, "%d Hz", int(mode.RefreshRate));
            AddUnique(RefreshRateList, text, mode.RefreshRate);
        }
    }
    // A rate of 75 Hz survives a change of resolution if the new size offers it; otherwise the
    // first listed rate is selected.
    SelectByValue(RefreshRateList, Record().refreshRate);
    EnsureSelection(RefreshRateList);
}

void DeviceSettingsDialog::OnRefreshRateChanged()
{
    if (!settings.windowed)
        Record().refreshRate = UINT(SelectedValue(RefreshRateList));
}

void DeviceSettingsDialog::OnBackBufferFormatChanged()
{
    const auto backBuffer = static_cast<D3DFORMAT>(SelectedValue(BackBufferFormatList));
    const DeviceOptions* options =
        FindOptions(static_cast<D3DFORMAT>(SelectedValue(AdapterFormatList)), backBuffer);
    // Without matching options the record keeps its back-buffer format and the dependent lists
    // keep their contents.
    if (!options)
        return;
    // The reference is good for this whole handler because nothing in it changes
    // `settings.windowed`.
    DeviceModeSettings& record = Record();
    record.backBufferFormat = backBuffer;

    Reset(DepthStencilFormatList);
    for (D3DFORMAT format : options->depthStencilFormats)
        Add(DepthStencilFormatList, FormatName(format), format);
    // Here and for the three lists below, the record's former value is kept where the new options
    // allow it. A replacement by the first entry enters the record only when its posted change is
    // handled.
    SelectByValue(DepthStencilFormatList, record.depthStencilFormat);
    EnsureSelection(DepthStencilFormatList);

    Reset(MultiSampleTypeList);
    for (D3DMULTISAMPLE_TYPE type : options->multiSampleTypes)
        Add(MultiSampleTypeList, MultiSampleTypeName(type), type);
    // The quality list depends on this selection and is not filled here; the posted change does
    // that in OnMultiSampleTypeChanged.
    SelectByValue(MultiSampleTypeList, record.multiSampleType);
    EnsureSelection(MultiSampleTypeList);

    Reset(VertexProcessingList);
    for (DWORD type : options->vertexProcessingTypes)
        Add(VertexProcessingList, VertexProcessingName(type), LPARAM(type));
    SelectByValue(VertexProcessingList, LPARAM(record.vertexProcessing));
    EnsureSelection(VertexProcessingList);

    Reset(PresentIntervalList);
    for (UINT interval : options->presentIntervals)
        Add(PresentIntervalList, PresentIntervalName(interval), LPARAM(interval));
    // The value goes through the same conversion here as when the entry was added, so the
    // comparison also holds for IMMEDIATE, whose top bit makes it negative in a 32-bit LPARAM.
    SelectByValue(PresentIntervalList, LPARAM(record.presentInterval));
    EnsureSelection(PresentIntervalList);
}

void DeviceSettingsDialog::OnMultiSampleTypeChanged()
{
    DeviceModeSettings& record = Record();
    // The type is stored first because the loop below looks it up among the options' types to find
    // its index.
    record.multiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(SelectedValue(MultiSampleTypeList));
    const DeviceOptions* options = FindOptions(record.adapterFormat, record.backBufferFormat);
    Reset(MultiSampleQualityList);
    if (options)
    {
        for (std::size_t index = 0; index < options->multiSampleTypes.size(); ++index)
        {
            if (options->multiSampleTypes[index] != record.multiSampleType)
                continue;
            // The stored number is a count of levels and the valid qualities lie below it: 3
            // levels give the entries 0, 1 and 2.
            for (DWORD quality = 0; quality < options->multiSampleQualities[index]; ++quality)
            {
                char text[16];
                std::snprintf(text, sizeof text, "%d", int(quality));
                Add(MultiSampleQualityList, text, LPARAM(quality));
            }
            break;
        }
    }
    SelectByValue(MultiSampleQualityList, LPARAM(record.multiSampleQuality));
    EnsureSelection(MultiSampleQualityList);
}

// Clearing the content also clears the selection, so CB_GETCURSEL gives CB_ERR until an entry is
// selected again. EnsureSelection depends on that.
void DeviceSettingsDialog::Reset(int list)
{
    SendDlgItemMessageA(dialog, list, CB_RESETCONTENT, 0, 0);
}

void DeviceSettingsDialog::Add(int list, const char* text, LPARAM value)
{
    // The value is attached at the index the control returns, which stays right even in a list
    // that sorts its entries.
    const LRESULT index = SendDlgItemMessageA(dialog, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageA(dialog, list, CB_SETITEMDATA, WPARAM(index), value);
}

void DeviceSettingsDialog::AddUnique(int list, const char* text, LPARAM value)
{
    // The start index -1 searches the whole list. Entries count as equal by their text, and the
    // value of the first one added stays.
    if (SendDlgItemMessageA(dialog, list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)) ==
        CB_ERR)
        Add(list, text, value);
}

// The 0 returned without a selection reads as a null pointer, as D3DFMT_UNKNOWN or as quality 0,
// depending on the list.
LPARAM DeviceSettingsDialog::SelectedValue(int list) const
{
    const LRESULT selected = SendDlgItemMessageA(dialog, list, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return 0;
    return SendDlgItemMessageA(dialog, list, CB_GETITEMDATA, WPARAM(selected), 0);
}

// Selects the first match and stops. Without a match the selection is left alone, so callers that
// need one follow with EnsureSelection.
void DeviceSettingsDialog::SelectWhere(int list, const std::function<bool(LPARAM)>& matches)
{
    const LRESULT count = SendDlgItemMessageA(dialog, list, CB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index)
    {
        if (matches(SendDlgItemMessageA(dialog, list, CB_GETITEMDATA, WPARAM(index), 0)))
        {
            SendDlgItemMessageA(dialog, list, CB_SETCURSEL, WPARAM(index), 0);
            // CB_SETCURSEL sends no notification of its own, so without this post the handler for
            // the list would not run and the lists depending on it would stay stale.
            PostSelectionChange(list);
            return;
        }
    }
}

void DeviceSettingsDialog::SelectByValue(int list, LPARAM value)
{
    SelectWhere(list, [value](LPARAM item) { return item == value; });
}

void DeviceSettingsDialog::SelectFirst(int list)
{
    SendDlgItemMessageA(dialog, list, CB_SETCURSEL, 0, 0);
    PostSelectionChange(list);
}

// Completes a preceding SelectWhere and does nothing if that found a match, so the change is not
// posted twice. An empty list gets no selection and posts nothing, which ends the chain there.
void DeviceSettingsDialog::EnsureSelection(int list)
{
    const bool empty = SendDlgItemMessageA(dialog, list, CB_GETCOUNT, 0, 0) <= 0;
    if (!empty && SendDlgItemMessageA(dialog, list, CB_GETCURSEL, 0, 0) == CB_ERR)
        SelectFirst(list);
}

// Imitates the notification of a user's choice, so both go through the same switch in DialogProc:
// list 1001 with code 1 gives a wParam of 65536 + 1001 = 66537. The message is posted, not sent,
// so the current handler finishes filling its lists before the next one runs, and handlers do not
// nest.
void DeviceSettingsDialog::PostSelectionChange(int list)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
}
