#pragma once
// An Application started on the recording device, with a scripted clock at 64 ticks per second and
// message boxes recorded instead of shown. Direct3DCreate9 hands out `direct3D` (or whatever
// `factoryResult` says) while a test runs.

#include "app/Application.h"
#include "platform/d3d9/Direct3DFactory.h"
#include "platform/d3d9/RecordingDirect3D.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "support/RefCount.h"
#include "timer/ScriptedCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class RecordingApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageBoxRecording(true);
        ClearRecordedMessageBoxes();
        direct3D = RecordingDirect3D::Create();
        // The client area of the 800 × 620 window below its menu bar, which the windowed device
        // takes as its size.
        direct3D->SetClientSize(800, 620 - kMenuBarHeight);
        factoryResult = direct3D;
        SetDirect3DCreateOverride(&HandOutDirect3D);
        application = std::make_unique<Application>(counter);
    }

    void TearDown() override
    {
        application.reset();
        DrainMessages();
        SetDirect3DCreateOverride(nullptr);
        factoryResult = nullptr;
        SafeRelease(direct3D);
        ClearRecordedMessageBoxes();
        SetMessageBoxRecording(false);
    }

    // Starts the application; a test that expects start-up to fail calls Initialize itself.
    void Start()
    {
        ASSERT_TRUE(application->Initialize());
        ASSERT_NE(application->device, nullptr);
        device = direct3D->LastDevice();
        ASSERT_NE(device, nullptr);
    }

    // One frame `ticks` clock ticks after the previous one; returns the device calls it made.
    std::vector<std::string> Frame(LONGLONG ticks = 1)
    {
        device->ClearCalls();
        counter.now += ticks;
        application->AdvanceFrame();
        return device->CallNames();
    }

    void Frames(int count, LONGLONG ticks = 1)
    {
        for (int frame = 0; frame < count; ++frame)
            Frame(ticks);
    }

    std::string Title() const
    {
        char text[256] = {};
        GetWindowTextA(application->window, text, sizeof text);
        return text;
    }

    // Destroying the window posts WM_QUIT; it must not reach the next test.
    static void DrainMessages()
    {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    static IDirect3D9* HandOutDirect3D(UINT)
    {
        if (factoryResult)
            factoryResult->AddRef();
        return factoryResult;
    }

    static inline IDirect3D9* factoryResult = nullptr;
    ScriptedCounter counter;
    RecordingDirect3D* direct3D = nullptr;
    RecordingDevice* device = nullptr; // owned by the application
    std::unique_ptr<Application> application;
};
