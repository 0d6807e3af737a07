// Process entry on the one static Application: every way start-up can fail says so, in its box or
// on standard error, and ends with exit code 1; a quit ends a running program with 0.

#include "ApplicationFixture.h"
#include "app/WinMain.h"
#include "platform/win/Window.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace
{
using testing::IsEmpty;

// The recording Direct3D object with one fault: every display-mode query fails, so enumerating
// it fails.
class ModeQueryFailingDirect3D final : public RefCounted<IDirect3D9>
{
public:
    // Takes a reference of its own on the wrapped object and gives it back in the destructor, so
    // the recording object's count is one higher for as long as this wrapper lives.
    explicit ModeQueryFailingDirect3D(IDirect3D9* inner) : inner(inner) { inner->AddRef(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryAmong(riid, object, {&IID_IDirect3D9});
    }
    UINT GetAdapterCount() override { return inner->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        return inner->GetAdapterIdentifier(adapter, flags, identifier);
    }
    // The count still comes from the recording object while every EnumAdapterModes call fails, so
    // the fault shown is a mode that cannot be read, not an adapter that reports no modes.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return inner->GetAdapterModeCount(adapter, format);
    }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        return inner->GetAdapterDisplayMode(adapter, mode);
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override
    {
        return inner->CheckDeviceType(adapter, type, adapterFormat, backBufferFormat, windowed);
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override
    {
        return inner->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, format);
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* levels) override
    {
        return inner->CheckDeviceMultiSampleType(adapter, type, format, windowed, multiSample, levels);
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                   D3DFORMAT depth) override
    {
        return inner->CheckDepthStencilMatch(adapter, type, adapterFormat, target, depth);
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        return inner->GetDeviceCaps(adapter, type, caps);
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override { return inner->GetAdapterMonitor(adapter); }
    // Forwarded like the other calls, so a device created in spite of the failed enumeration would
    // come from the recording object, whose LastDevice the test checks.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** created) override
    {
        return inner->CreateDevice(adapter, type, focus, flags, parameters, created);
    }

private:
    // Private, so a test can neither put the object on the stack nor delete it directly; its life
    // ends through its reference count.
    ~ModeQueryFailingDirect3D() override { inner->Release(); }
    IDirect3D9* inner;
};

using ProcessEntryTest = RecordingApplicationTest;

// All three cases run WinMain on the same static Application in one process, so the checks that
// its members are null again also establish the clean state the next case starts from.
TEST_F(ProcessEntryTest, EachFailedStartShowsItsFatalBoxAndReturnsOne)
{
    // Each fault lets the steps before it succeed: no object at all, then an object whose modes
    // cannot be read, then a working object that refuses to create a device.
    enum class Fault
    {
        NoDirect3D,
        EnumerationFails,
        DeviceCreationFails,
    };
    struct Case
    {
        Fault fault;
        const char* text;
    };
    const Case cases[] = {
        {Fault::NoDirect3D, "No compatible Direct3D object could be created."},
        {Fault::EnumerationFails, "Device enumeration failed. The application will now exit."},
        {Fault::DeviceCreationFails, "Device creation failed. The application will now exit."},
    };
    for (const Case& test : cases)
    {
        ClearRecordedMessageBoxes();
        // Set on every pass, not just the failing one, so that the result does not depend on the
        // order of the cases.
        direct3D->SetCreateDeviceResult(test.fault == Fault::DeviceCreationFails ? E_FAIL : S_OK);
        // Stays null except in the enumeration case, and so also tells the reference check below
        // which count to expect.
        IDirect3D9* failing = nullptr;
        if (test.fault == Fault::NoDirect3D)
            factoryResult = nullptr;
        else if (test.fault == Fault::EnumerationFails)
            factoryResult = failing = new ModeQueryFailingDirect3D(direct3D);
        else
            factoryResult = direct3D;

        // A writable array, because WinMain takes a plain char pointer, to which a string literal
        // does not convert.
        char commandLine[] = "ignored arguments";
        EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT), 1) << test.text;

        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        // An assertion rather than an expectation, since the lines below index the first box; a
        // failure here ends the whole test, including the cases still to come.
        ASSERT_EQ(boxes.size(), 1u) << test.text;
        EXPECT_EQ(boxes[0].text, test.text);
        EXPECT_EQ(boxes[0].caption, "Fatal Error!");
        EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(boxes[0].owner, nullptr);

        // Whatever start-up made is gone again, the window of a failed device creation too.
        const Application& app = GetApplication();
        EXPECT_EQ(app.window, nullptr);
        EXPECT_EQ(app.device, nullptr);
        EXPECT_EQ(app.direct3D, nullptr);
        EXPECT_TRUE(app.fileName.empty());
        EXPECT_EQ(direct3D->LastDevice(), nullptr);
        // Read while the wrapper is still alive: the test's reference and the wrapper's make 2 in
        // the enumeration case, and the other cases have only the test's 1. A higher number means
        // start-up kept a reference.
        EXPECT_EQ(RefCount(direct3D), failing ? 2u : 1u) << test.text;
        // Dropping the test's reference destroys the wrapper, which returns the recording object's
        // count from 2 to the 1 the next case expects.
        SafeRelease(failing);
        DrainMessages();
    }
}

// Started in a folder without Data, or with a start file that does not load: no box, one line on
// standard error naming the file as tried, the folder it was taken from and why, and exit code 1.
TEST_F(ProcessEntryTest, AStartFileThatDoesNotLoadIsNamedOnStandardErrorWithItsFolderAndReason)
{
    const std::filesystem::path home = std::filesystem::current_path();
    // Shared by both cases, so their order matters: the first needs the folder still empty, and
    // the file written for the second stays there until the test ends.
    const TempFolder folder;
    // The working directory is reported with symbolic links resolved, so the expected text needs
    // the resolved path too; a temporary folder reached through a link would otherwise not match.
    const std::string where = std::filesystem::canonical(folder.Path()).string();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes; // Data/Trees.ksc, none when empty
        const char* reason;
    };
    const Case cases[] = {
        {"no Data folder", {}, "No such file or directory"},
        {"a start file of text",
         {'t', 'e', 'x', 't', '\n'},
         "not a world file, or one cut short; as a mesh file: not an .x file, or a damaged one"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        if (!test.bytes.empty())
            folder.Write("Data/Trees.ksc", test.bytes);
        ClearRecordedMessageBoxes();
        std::filesystem::current_path(where);
        testing::internal::CaptureStderr();
        char commandLine[] = "";
        const int result = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
        // Ends the capture before any check runs, so failure messages are not swallowed;
        // GoogleTest also allows just one capture of standard error at a time, so each pass must
        // close its own.
        const std::string errors = testing::internal::GetCapturedStderr();
        // The working directory belongs to the whole process, so it is set back before the checks
        // and before the temporary folder goes away.
        std::filesystem::current_path(home);
        EXPECT_EQ(result, 1);
        // Compares the complete output, so one extra line on standard error fails the test. The
        // path is expected with a backslash, as the program tried it, although the file was
        // written with a forward slash.
        EXPECT_EQ(errors, "verdaloom: cannot load Data\\Trees.ksc relative to the folder " + where + ": " +
                              test.reason + "\n");
        EXPECT_THAT(GetRecordedMessageBoxes(), IsEmpty());
        EXPECT_EQ(GetApplication().window, nullptr);
        EXPECT_EQ(RefCount(direct3D), 1u);
        DrainMessages();
    }
}

// The quit is queued before the call because WinMain does not return to the test until its message
// loop ends.
TEST_F(ProcessEntryTest, RunningProgramReturnsZeroWhenItQuits)
{
    // The quit waits until start-up's own messages are handled, then ends the loop.
    PostQuitMessage(0);
    char commandLine[] = "";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT), 0);
    // Tells a device that was created and released from one never created, since LastDevice is
    // expected to be null after failed starts as well.
    EXPECT_EQ(direct3D->CreatedDeviceCount(), 1u);
    EXPECT_EQ(direct3D->LastDevice(), nullptr);
    EXPECT_EQ(RefCount(direct3D), 1u);
    EXPECT_EQ(GetApplication().window, nullptr);
    EXPECT_THAT(GetRecordedMessageBoxes(), IsEmpty());
}
} // namespace
