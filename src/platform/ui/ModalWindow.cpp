#include "platform/ui/ModalWindow.h"

#include "platform/ui/DialogFont.h"
#include "platform/ui/ImGuiInput.h"
#include "platform/ui/ImGuiRenderer.h"

#include "platform/win/EventTranslation.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Video.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <deque>
#include <iterator>

namespace
{
ModalScript& Script()
{
    static ModalScript script;
    return script;
}

// Keeps the GL context and the ImGui context of whoever ran before, and puts them back.
class ContextKeeper
{
public:
    ContextKeeper()
        : glWindow(SDL_GL_GetCurrentWindow()), glContext(SDL_GL_GetCurrentContext()),
          imgui(ImGui::GetCurrentContext())
    {
    }
    ~ContextKeeper()
    {
        SDL_GL_MakeCurrent(glWindow, glContext);
        ImGui::SetCurrentContext(imgui);
    }
    ContextKeeper(const ContextKeeper&) = delete;
    ContextKeeper& operator=(const ContextKeeper&) = delete;

private:
    SDL_Window* glWindow;
    SDL_GLContext glContext;
    ImGuiContext* imgui;
};

bool IsInput(Uint32 type)
{
    switch (type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return true;
    default:
        return false;
    }
}

Uint32 WindowIdOf(const SDL_Event& event)
{
    return event.type == SDL_WINDOWEVENT ? event.window.windowID : InputEventWindowId(event);
}

// One GL context and one ImGui context serve every modal window of the process, made current on
// whichever window is showing: each window of its own would start the driver's threads and ImGui's
// renderer anew, and the leak checker's walk of thread state at exit has been seen to crash after a
// few such rounds.
struct SharedRenderer
{
    SDL_GLContext context = nullptr;
    ImGuiContext* imgui = nullptr;
    bool ready = false;
};

SharedRenderer& Renderer()
{
    static SharedRenderer renderer;
    return renderer;
}

// Events of the modal window wait here, so that each key, button or text event gets a frame of
// its own: ImGui reads input once per frame, and a press and release in the same frame would be
// no click.
std::deque<SDL_Event> pending;

} // namespace

void SetModalScript(ModalScript script)
{
    Script() = std::move(script);
}

ModalWindow::ModalWindow(const char* title, int width, int height)
{
    if (!StartVideo())
        return;
    window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ownsWindow = window != nullptr;
    ready = window && Prepare();
}

ModalWindow::ModalWindow(SDL_Window* existing) : window(existing)
{
    ready = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) && Prepare();
}

ModalWindow::~ModalWindow()
{
    {
        ContextKeeper keeper;
        if (SDL_GL_GetCurrentWindow() == window)
            SDL_GL_MakeCurrent(window, nullptr);
    }
    if (SDL_GL_GetCurrentWindow() == window)
        SDL_GL_MakeCurrent(nullptr, nullptr);
    if (ownsWindow)
        SDL_DestroyWindow(window);
    pending.clear();
}

unsigned int ModalWindow::SdlWindowId() const
{
    return window ? SDL_GetWindowID(window) : 0;
}

bool ModalWindow::Prepare()
{
    SharedRenderer& shared = Renderer();
    if (!shared.context)
    {
        ContextKeeper keeper;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        shared.context = SDL_GL_CreateContext(window);
        if (!shared.context)
            return false;
        SDL_GL_SetSwapInterval(0);
        shared.imgui = ImGui::CreateContext(DialogFontAtlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        MapImGuiKeys(io);
        ImGui::StyleColorsLight();
        ImGui::GetStyle().WindowRounding = 0.0f;
        shared.ready = StartImGuiRenderer();
    }
    context = shared.context;
    imgui = shared.imgui;
    return shared.ready;
}

bool ModalWindow::Run(const std::function<bool()>& frame, const std::function<void()>& cancel)
{
    if (!ready)
        return false;
    ContextKeeper keeper;
    if (SDL_GL_MakeCurrent(window, context) != 0)
        return false;
    ImGui::SetCurrentContext(imgui);
    // A fresh start for every window: no key, button or popup of the previous one carries over.
    ImGuiIO& io = ImGui::GetIO();
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
    io.KeyShift = io.KeyCtrl = io.KeyAlt = false;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui::ClearActiveID();
    ImGui::GetCurrentContext()->OpenPopupStack.resize(0);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    pending.clear();
    for (int count = 0;; ++count)
    {
        if (const ModalScript& script = Script(); script && !script(SdlWindowId(), count))
        {
            cancel();
            break;
        }
        if (!PumpEvents())
        {
            SDL_HideWindow(window);
            return false;
        }
        if (closed)
        {
            cancel();
            break;
        }
        bool goOn = true;
        DrawFrame(frame, &goOn);
        if (!goOn)
        {
            SDL_HideWindow(window);
            return true;
        }
        if (!Script() && pending.empty())
            SDL_WaitEventTimeout(nullptr, 30);
    }
    SDL_HideWindow(window);
    return false;
}

// Collects SDL events, feeds the modal window's to ImGui one input event per frame, hands window
// events of the other windows to the window layer and dispatches posted messages. False on quit.
bool ModalWindow::PumpEvents()
{
    SDL_PumpEvents();
    SDL_Event event;
    const Uint32 own = SdlWindowId();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    {
        if (event.type == SDL_QUIT)
            PostQuitMessage(0);
        else if (WindowIdOf(event) == own)
        {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
                closed = true;
            else if (IsInput(event.type))
            {
                TranslateInputState(event);
                pending.push_back(event);
            }
        }
        else if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
        else if (IsInput(event.type))
            TranslateInputState(event);
        else
            TranslatePlatformEvent(event);
    }
    while (!pending.empty())
    {
        const SDL_Event next = pending.front();
        pending.pop_front();
        FeedImGuiEvent(next);
        if (next.type != SDL_MOUSEMOTION && next.type != SDL_MOUSEWHEEL)
            break;
    }

    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void ModalWindow::DrawFrame(const std::function<bool()>& frame, bool* goOn)
{
    ImGuiIO& io = ImGui::GetIO();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("##modal", nullptr, flags))
        *goOn = frame();
    ImGui::End();
    ImGui::Render();
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
}
