#pragma once
// The modal "Direct3D Settings" dialog (dialog 103): adapter, device type, windowed or full
// screen, adapter format, resolution, refresh rate, back-buffer and depth-stencil formats,
// multisampling, vertex processing and present interval, each list offering only what the
// enumeration found. Every choice refills the lists that depend on it through selection-change
// notifications posted to the dialog, so the cascade runs through the message queue. The dialog
// edits a copy of the settings; the caller takes it only when the dialog ends with IDOK.
//
// A selected item whose value is zero (no multisampling, quality 0, the default present interval)
// counts as a selection: a refill keeps it rather than moving to the first item.

#include "display/DeviceEnumerator.h"
#include "display/DeviceSettings.h"
#include "platform/win/User.h"

#include <functional>

class DeviceSettingsDialog
{
public:
    DeviceSettingsDialog() = default;
    virtual ~DeviceSettingsDialog() = default;
    DeviceSettingsDialog(const DeviceSettingsDialog&) = delete;
    DeviceSettingsDialog& operator=(const DeviceSettingsDialog&) = delete;

    // Runs the dialog on a filled enumerator, starting from `startSettings` (or, without, from
    // windowed settings of adapter 0 at its desktop mode). IDOK or IDCANCEL; -1 when the dialog
    // cannot be shown.
    LONG_PTR ShowModal(DeviceEnumerator* enumerator, const DeviceSettings* startSettings, HWND owner);
    const DeviceSettings& Settings() const { return settings; }

    // The texts the lists show.
    static const char* DeviceTypeName(D3DDEVTYPE type);
    static const char* FormatName(D3DFORMAT format);
    static const char* MultiSampleTypeName(D3DMULTISAMPLE_TYPE type);
    static const char* VertexProcessingName(DWORD type);
    static const char* PresentIntervalName(UINT interval);

private:
    static LONG_PTR StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LONG_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DeviceModeSettings& Record();
    const AdapterInfo* SelectedAdapter() const;
    const DeviceInfo* SelectedDevice() const;
    const DeviceOptions* FindOptions(D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) const;

    void OnAdapterChanged();
    void OnDeviceChanged();
    void OnWindowedChanged();
    void OnAdapterFormatChanged();
    void OnResolutionChanged();
    void OnRefreshRateChanged();
    void OnBackBufferFormatChanged();
    void OnMultiSampleTypeChanged();

    // The list helpers: items carry a value beside their text.
    void Reset(int list);
    void Add(int list, const char* text, LPARAM value);
    void AddUnique(int list, const char* text, LPARAM value);
    LPARAM SelectedValue(int list) const;
    void SelectWhere(int list, const std::function<bool(LPARAM)>& matches);
    void SelectByValue(int list, LPARAM value);
    void SelectFirst(int list);
    void EnsureSelection(int list);
    void PostSelectionChange(int list);

    DeviceEnumerator* enumerator = nullptr;
    HWND dialog = nullptr;
    DeviceSettings settings{};
};
