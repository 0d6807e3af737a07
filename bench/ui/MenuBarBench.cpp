// What the menu bar adds to a presented frame on the GL device: the same cleared 800 × 600 frame
// presented without a menu, with the closed bar, and with the bar and two popups open (Render
// States > Fill Mode), each waited for with glFinish so that ImGui's drawing by llvmpipe is
// included. Runs on SDL's offscreen driver when there is no display.

#include "platform/gl/render/GL.h"
#include "platform/win/Menu.h"
#include "platform/win/MenuBar.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "support/GLTestDevice.h"
#include "support/SyntheticInput.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Bar
{
    None,
    Closed,
    Open,
};

HMENU BuildMenu()
{
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 1, "&Open");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 2, "E&xit");
    HMENU fill = CreatePopupMenu();
    AppendMenuA(fill, MF_STRING, 3, "&Solid");
    AppendMenuA(fill, MF_STRING, 4, "&Wireframe");
    CheckMenuRadioItem(fill, 3, 4, 3, MF_BYCOMMAND);
    HMENU states = CreatePopupMenu();
    AppendMenuA(states, MF_POPUP, reinterpret_cast<ULONG_PTR>(fill), "&Fill Mode");
    AppendMenuA(states, MF_STRING | MF_GRAYED, 5, "&Greyed");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<ULONG_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<ULONG_PTR>(states), "&Render States");
    return bar;
}

struct Scene
{
    GLTestDevice gl{800, 620};
    HMENU menu = BuildMenu();
    bool ready = false;

    Scene() { ready = gl.Ready() && SUCCEEDED(gl.CreateDevice(WindowedParameters(800, 600))); }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void Prepare(Scene& scene, Bar bar)
{
    EndMenuTracking(scene.gl.Window());
    SetMenu(scene.gl.Window(), bar == Bar::None ? nullptr : scene.menu);
    if (bar != Bar::Open)
        return;
    const RECT states = MenuBarItemRect(scene.menu, 1);
    synthetic::PushClick(scene.gl.Window(), (states.left + states.right) / 2, kMenuBarHeight / 2);
    synthetic::PushMouseMove(scene.gl.Window(), states.left + 30, kMenuBarHeight + 10);
    synthetic::Pump();
}

void BM_PresentFinished(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.ready)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const auto bar = static_cast<Bar>(state.range(0));
    Prepare(scene, bar);
    MenuBarView view{};
    const bool shown = GetMenuBarView(scene.gl.Window(), &view);
    if ((bar == Bar::None) == shown || (bar == Bar::Open && view.popups.size() != 2))
    {
        state.SkipWithError("the menu is not in the state to be measured");
        return;
    }
    IDirect3DDevice9* device = scene.gl.Device();
    for (auto _ : state)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF79D3FF, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
    }
    EndMenuTracking(scene.gl.Window());
}
BENCHMARK(BM_PresentFinished)
    ->ArgName("bar")
    ->Arg(int(Bar::None))
    ->Arg(int(Bar::Closed))
    ->Arg(int(Bar::Open))
    ->Unit(benchmark::kMicrosecond);
} // namespace
