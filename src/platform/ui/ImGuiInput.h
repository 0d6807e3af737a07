#pragma once
// SDL events into the current ImGui context, for every ImGui surface of the platform layer: taken
// from the events themselves, not from SDL's polled mouse and keyboard state, which synthetic
// events do not change.

struct ImGuiIO;
union SDL_Event;

// ImGui's navigation and editing keys as SDL scancodes, which FeedImGuiEvent indexes KeysDown by.
void MapImGuiKeys(ImGuiIO& io);
// One mouse, wheel, text or key event into the current ImGui context; others are ignored.
void FeedImGuiEvent(const SDL_Event& event);
