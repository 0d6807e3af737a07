/*
 * Keeps the input state of an ImGui context in step with SDL events. MapImGuiKeys stores SDL
 * scancodes as the indices of ImGui's named keys, and FeedImGuiEvent sets KeysDown under the same
 * numbering, so the two must change together. Nothing is kept here between calls: FeedImGuiEvent
 * writes into whichever context is current, so the caller has to make its own current first.
 */
#include "platform/ui/ImGuiInput.h"

#include <SDL.h>
#include <imgui.h>

void MapImGuiKeys(ImGuiIO& io)
{
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

void FeedImGuiEvent(const SDL_Event& event)
{
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
        io.MousePos = ImVec2(float(event.motion.x), float(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // A button event carries its own position, so the click lands where it happened even if no
        // motion came before it.
        io.MousePos = ImVec2(float(event.button.x), float(event.button.y));
        // SDL counts left, middle, right as 1, 2, 3, but ImGui's MouseDown holds left, right,
        // middle at 0, 1, 2: a right press arrives as 3 and sets index 1. Other buttons give -1
        // and only move the pointer.
        const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                           : event.button.button == SDL_BUTTON_RIGHT  ? 1
                           : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                      : -1;
        if (button >= 0)
            io.MouseDown[button] = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    }
    case SDL_MOUSEWHEEL:
        // Added up, since several wheel events may arrive before one frame: two steps of 1 scroll
        // by 2.
        io.MouseWheel += float(event.wheel.y);
        break;
    case SDL_TEXTINPUT:
        io.AddInputCharactersUTF8(event.text.text);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const int code = event.key.keysym.scancode;
        if (code >= 0 && code < IM_ARRAYSIZE(io.KeysDown))
            io.KeysDown[code] = event.type == SDL_KEYDOWN;
        // Worked out after KeysDown is updated, from both keys of a pair: releasing left Shift
        // while right Shift is held keeps KeyShift set.
        io.KeyShift = io.KeysDown[SDL_SCANCODE_LSHIFT] || io.KeysDown[SDL_SCANCODE_RSHIFT];
        io.KeyCtrl = io.KeysDown[SDL_SCANCODE_LCTRL] || io.KeysDown[SDL_SCANCODE_RCTRL];
        io.KeyAlt = io.KeysDown[SDL_SCANCODE_LALT] || io.KeysDown[SDL_SCANCODE_RALT];
        break;
    }
    default:
        break;
    }
}
