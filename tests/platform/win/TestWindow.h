/*
 * Gives tests a ready-made window whose traffic they can inspect. Create registers the class and
 * makes a window, Procedure records what arrives, and Messages and Find read the record back. The
 * state lives in function-local statics, so every test file that includes this header shares one
 * log, one creation answer and one creation parameter.
 */
#pragma once
// A window class whose procedure logs every message it receives, for tests of the window layer.

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <vector>

struct LoggedMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class TestWindows
{
public:
    static constexpr const char* kClassName = "VerdaloomTestWindow";

    static std::vector<LoggedMessage>& Log()
    {
        static std::vector<LoggedMessage> log;
        return log;
    }

    // The result WM_CREATE answers with; -1 makes creation fail.
    static LRESULT& CreateResult()
    {
        static LRESULT result = 0;
        return result;
    }

    // The creation parameter of the latest WM_CREATE.
    static LPVOID& CreateParam()
    {
        static LPVOID param = nullptr;
        return param;
    }

    // Logs before answering, so even a refused WM_CREATE leaves its entry. WM_USER returns twice
    // wParam, giving tests a result that proves the procedure ran; the rest falls through to the
    // default procedure.
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Log().push_back({window, message, wParam, lParam});
        if (message == WM_CREATE)
        {
            CreateParam() = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
            return CreateResult();
        }
        if (message == WM_USER)
            return static_cast<LRESULT>(wParam * 2);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    // The result is ignored on purpose: once the name is taken, registering again fails and the
    // existing class stays usable, so Create can call this every time.
    static void Register()
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = kClassName;
        RegisterClassExA(&windowClass);
    }

    static HWND Create(DWORD style = WS_OVERLAPPEDWINDOW, int x = 100, int y = 50, int width = 800,
                       int height = 620, LPVOID param = nullptr)
    {
        Register();
        return CreateWindowExA(0, kClassName, "Test", style, x, y, width, height, nullptr, nullptr,
                               GetModuleHandleA(nullptr), param);
    }

    // Empties the queue (a pending quit included) and the log.
    static void Reset()
    {
        // The null window and zero range let everything through. CreateResult and CreateParam are
        // left alone, so a test that changes the answer must restore it.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        Log().clear();
    }

    static std::vector<UINT> Messages(HWND window)
    {
        std::vector<UINT> messages;
        for (const LoggedMessage& logged : Log())
        {
            if (logged.window == window)
                messages.push_back(logged.message);
        }
        return messages;
    }

    // Returns the oldest entry for the message, whichever window got it, or null. The pointer
    // refers into the log and is invalid once the log grows or is cleared.
    static const LoggedMessage* Find(UINT message)
    {
        auto found =
            std::find_if(Log().begin(), Log().end(),
                         [message](const LoggedMessage& logged) { return logged.message == message; });
        return found == Log().end() ? nullptr : &*found;
    }
};
