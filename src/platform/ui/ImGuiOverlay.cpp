/*
 * Separates three steps that happen at different times: taking events, building a frame and
 * painting it. TakeEvent judges each event by the areas and the keyboard wish that the last
 * EndFrame recorded, and queues what ImGui is to see. BeginFrame plays the queue into ImGui and
 * opens a frame, EndFrame closes it and records the new areas, and Paint draws the finished
 * result. Paint and ReleaseGraphics put the caller's ImGui context back before they return, while
 * BeginFrame leaves that to EndFrame.
 */
#include "platform/ui/ImGuiOverlay.h"

#include "platform/ui/ImGuiInput.h"
#include "platform/ui/ImGuiRenderer.h"

#include "platform/win/Input.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace
{
// Tells which events end a frame's share of the queue. Motion and wheel events can share a frame,
// because positions replace each other and wheel steps add up, but a press and its release
// together would leave only the released state.
bool IsTransition(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return true;
    default:
        return false;
    }
}
} // namespace

ImGuiOverlay::ImGuiOverlay()
{
    ImGuiContext* before = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    MapImGuiKeys(io);
    // The font atlas is made here, in memory; its texture waits for the first Paint.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::SetCurrentContext(before);
}

ImGuiOverlay::~ImGuiOverlay()
{
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    if (rendererReady)
        ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context);
    // The destroyed context must not become current again, so if it was current on entry, none is
    // current afterwards.
    ImGui::SetCurrentContext(before == context ? nullptr : before);
}

void ImGuiOverlay::BeginFrame(int width, int height, float seconds)
{
    // Kept for EndFrame to restore. The calls must come in pairs: a second BeginFrame before
    // EndFrame would store this overlay's own context here and lose the caller's.
    previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width > 0 ? width : 1), float(height > 0 ? height : 1));
    // ImGui needs a time step above zero, so two frames with the same time stamp count as a
    // sixtieth of a second apart.
    io.DeltaTime = seconds > 0.0f ? seconds : 1.0f / 60.0f;
    // Motion up to and with the first press or release; the rest waits for the next frame.
    while (!pending.empty())
    {
        // With motion, press, motion, release queued, this frame takes the first motion and the
        // press, and the next frame takes the rest.
        const SDL_Event event = pending.front();
        pending.pop_front();
        FeedImGuiEvent(event);
        if (IsTransition(event))
            break;
    }
    ImGui::NewFrame();
    inFrame = true;
}

void ImGuiOverlay::EndFrame()
{
    if (!inFrame)
        return;
    ImGui::Render();
    ImGuiContext& g = *GImGui;
    areas.clear();
    // ImGui's list also holds windows not submitted this frame, hence the Active test. Child
    // windows are skipped because their parent's rectangle stands for them. A window at (10, 20)
    // sized 100 by 50 gives the area 10, 20, 110, 70.
    for (ImGuiWindow* window : g.Windows)
        if (window->Active && !window->Hidden && !(window->Flags & ImGuiWindowFlags_ChildWindow))
            areas.push_back({window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x,
                             window->Pos.y + window->Size.y});
    wantsKeyboard = ImGui::GetIO().WantCaptureKeyboard || ImGui::GetIO().WantTextInput;
    shown = true;
    inFrame = false;
    ImGui::SetCurrentContext(previous);
}

void ImGuiOverlay::Hide()
{
    shown = false;
    areas.clear();
    wantsKeyboard = false;
}

bool ImGuiOverlay::OverAnArea(float x, float y) const
{
    // Right and bottom edges are outside: with an area from 10 to 110, x = 109 hits and x = 110
    // does not.
    for (const Area& area : areas)
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
            return true;
    return false;
}

bool ImGuiOverlay::TakeEvent(const SDL_Event& event)
{
    bool taken = false;
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
        mouseX = float(event.motion.x), mouseY = float(event.motion.y);
        // A button whose press was taken keeps motion here even outside the areas, so dragging an
        // ImGui window or slider does not leak to the program.
        taken = shown && !GetCapture() && (OverAnArea(mouseX, mouseY) || pressedButtons.any());
        break;
    case SDL_MOUSEBUTTONDOWN:
        mouseX = float(event.button.x), mouseY = float(event.button.y);
        taken = shown && !GetCapture() && OverAnArea(mouseX, mouseY);
        if (taken && event.button.button < pressedButtons.size())
            pressedButtons.set(event.button.button);
        break;
    case SDL_MOUSEBUTTONUP:
        // Depends only on the press having been taken, not on shown or the areas, so a release
        // still follows its press after Hide or after the pointer has left.
        taken = event.button.button < pressedButtons.size() && pressedButtons.test(event.button.button);
        if (taken)
            pressedButtons.reset(event.button.button);
        break;
    case SDL_MOUSEWHEEL:
        // Judged at the position of the last motion or button press.
        taken = shown && !GetCapture() && OverAnArea(mouseX, mouseY);
        break;
    case SDL_KEYDOWN:
        taken = shown && wantsKeyboard && event.key.keysym.scancode < SDL_NUM_SCANCODES;
        if (taken)
            pressedKeys.set(event.key.keysym.scancode);
        break;
    case SDL_KEYUP:
        // As with buttons, the release goes where the press went, even if the keyboard wish has
        // ended in between.
        taken = event.key.keysym.scancode < SDL_NUM_SCANCODES && pressedKeys.test(event.key.keysym.scancode);
        if (taken)
            pressedKeys.reset(event.key.keysym.scancode);
        break;
    case SDL_TEXTINPUT:
        taken = shown && wantsKeyboard;
        break;
    default:
        break;
    }
    // ImGui sees the pointer wherever it goes, so hovering stays true; presses only when taken.
    if (taken || event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_KEYUP)
        pending.push_back(event);
    return taken;
}

void ImGuiOverlay::Paint(int, int)
{
    if (!shown)
        return;
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    // Started here because the renderer needs a current GL context; a failed start is tried again
    // at the next Paint.
    if (!rendererReady)
        rendererReady = StartImGuiRenderer();
    ImDrawData* data = ImGui::GetDrawData();
    // NewFrame makes the old draw data invalid, so a Paint between BeginFrame and EndFrame draws
    // nothing.
    if (rendererReady && data && data->Valid)
    {
        // Creates the font texture when this context has none yet (the first paint, or the first in
        // a new device's context); a frame built before then names no texture for the font.
        ImGui_ImplOpenGL3_NewFrame();
        const ImTextureID font = ImGui::GetIO().Fonts->TexID;
        // The finished frame may hold no texture, or one from an earlier GL context, so each
        // command is pointed at the present font texture. Overlay windows can therefore show only
        // what the font atlas holds.
        for (int list = 0; list < data->CmdListsCount; ++list)
            for (ImDrawCmd& command : data->CmdLists[list]->CmdBuffer)
                if (!command.TextureId || command.TextureId != font)
                    command.TextureId = font;
        ImGui_ImplOpenGL3_RenderDrawData(data);
    }
    ImGui::SetCurrentContext(before);
}

// Drops only the GL side. The ImGui context, the areas and the last frame stay, so the next Paint
// can start the renderer anew and show the same frame.
void ImGuiOverlay::ReleaseGraphics()
{
    if (!rendererReady)
        return;
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGui_ImplOpenGL3_Shutdown();
    rendererReady = false;
    ImGui::SetCurrentContext(before);
}
