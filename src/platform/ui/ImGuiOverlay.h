#pragma once
// A window overlay drawn with Dear ImGui: the program builds its ImGui windows between BeginFrame
// and EndFrame on its frame (the frame thread, outside Present), and the window's device paints
// the result at present time (WindowOverlay). It has an ImGui context of its own, fed from the
// window's SDL events. It takes a button press over one of its ImGui windows (and that button's
// release), the wheel over them, and keys and text while an ImGui widget wants the keyboard (a
// field being typed into); it takes nothing while the window has the mouse captured (a drag that
// began outside it goes on to its end). Events reach ImGui one press or release per frame, so a
// press and release between two frames still make a click.
//
// Destroy it after the device that painted it (whose destruction calls ReleaseGraphics), or
// remove it from the window first.

#include "platform/win/WindowOverlay.h"

#include <SDL.h>

#include <bitset>
#include <deque>
#include <vector>

struct ImGuiContext;

class ImGuiOverlay final : public WindowOverlay
{
public:
    ImGuiOverlay();
    ~ImGuiOverlay();
    ImGuiOverlay(const ImGuiOverlay&) = delete;
    ImGuiOverlay& operator=(const ImGuiOverlay&) = delete;

    // Starts an ImGui frame over a window of `width` × `height` pixels, `seconds` after the last;
    // this overlay's ImGui context is current until EndFrame.
    void BeginFrame(int width, int height, float seconds);
    // Ends the frame; what it built is painted at the next present and takes input until the next
    // EndFrame. The ImGui context current before BeginFrame is current again.
    void EndFrame();
    // Paints nothing and takes nothing until the next EndFrame.
    void Hide();
    bool IsShown() const { return shown; }

    bool TakeEvent(const SDL_Event& event) override;
    void Paint(int width, int height) override;
    void ReleaseGraphics() override;

private:
    struct Area
    {
        float left, top, right, bottom;
    };
    bool OverAnArea(float x, float y) const;

    ImGuiContext* context = nullptr;
    ImGuiContext* previous = nullptr;
    bool rendererReady = false;
    bool shown = false;
    bool inFrame = false;
    std::vector<Area> areas; // the ImGui windows of the last frame, window pixels
    std::deque<SDL_Event> pending;
    std::bitset<8> pressedButtons; // presses taken, whose releases are taken too
    std::bitset<SDL_NUM_SCANCODES> pressedKeys;
    float mouseX = -1.0f, mouseY = -1.0f;
    bool wantsKeyboard = false;
};
