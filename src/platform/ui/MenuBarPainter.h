#pragma once
// Paints a window's menu bar and its open popups with Dear ImGui into the GL framebuffer that is
// bound for drawing, at the layout MenuBar.h computes. One painter belongs to one GL context (its
// ImGui context, font texture and shaders live there) and must be made and destroyed while that
// context is current.
//
// ImGui's GL backend restores the bindings and switches it changes (program, texture, buffers,
// vertex array, blending, culling, depth and scissor tests, viewport, polygon mode), but not all
// state (pixel-store settings, write masks, framebuffer bindings); whoever keeps a cache of GL state
// must forget it after Paint.

#include "platform/win/MenuBar.h"
#include "platform/win/User.h"

struct ImGuiContext;

class MenuBarPainter
{
public:
    MenuBarPainter();
    ~MenuBarPainter();
    MenuBarPainter(const MenuBarPainter&) = delete;
    MenuBarPainter& operator=(const MenuBarPainter&) = delete;

    // Draws the bar of `window` across the top of a `width` × `height` framebuffer; nothing when
    // the window has no menu. The ImGui context current before the call is current after it.
    void Paint(HWND window, int width, int height);

private:
    ImGuiContext* context = nullptr;
    bool rendererReady = false;
    MenuBarView view{}; // kept, so that a frame with open popups reuses the list's storage
};
