#pragma once
// A modal window drawn with Dear ImGui: its own SDL window (or that of a dialog's HWND), its own GL
// context and ImGui context, and the loop that runs it. While it runs no frames of the program
// run: its events go to ImGui; the other windows keep their window events (size, close) but not
// their keys and clicks, as an owner is disabled under a modal window (the key state still takes
// every key and button, so that nothing let go meanwhile stays held); posted messages are
// dispatched; a WM_QUIT ends the loop and is posted again for the program's own loop.
//
// Nobody answers a window in a test, so tests script modal windows with SetModalScript.

#include "platform/win/User.h"

#include <functional>

struct SDL_Window;
struct ImGuiContext;
using SDL_GLContext = void*;

// Runs at the start of every frame of a modal window with its SDL window id and the frame number
// (0 for the first frame, before anything is drawn). False closes the window as Cancel would.
using ModalScript = std::function<bool(unsigned int sdlWindowId, int frame)>;
// Null removes the script.
void SetModalScript(ModalScript script);

class ModalWindow
{
public:
    // A new window of `width` × `height` pixels, centred on the screen.
    ModalWindow(const char* title, int width, int height);
    // Draws into the SDL window of an existing window (a dialog box's), which it does not own.
    explicit ModalWindow(SDL_Window* window);
    ~ModalWindow();
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

    // False when the window, its GL context or ImGui's renderer could not be made; Run then
    // returns at once.
    bool IsReady() const { return ready; }
    unsigned int SdlWindowId() const;

    // Shows the window and runs frames: each frame `frame` builds the ImGui interface of one full
    // window-sized ImGui window and returns whether to go on. Ends when `frame` returns false, when
    // the window is closed or the script says so (both call `cancel` first), or on WM_QUIT (false
    // is returned; the quit is posted again). True when `frame` ended it.
    bool Run(const std::function<bool()>& frame, const std::function<void()>& cancel);

private:
    bool Prepare();
    bool PumpEvents();
    void DrawFrame(const std::function<bool()>& frame, bool* goOn);

    SDL_Window* window = nullptr;
    bool ownsWindow = false;
    SDL_GLContext context = nullptr;
    ImGuiContext* imgui = nullptr;
    bool ready = false;
    bool closed = false;
};
