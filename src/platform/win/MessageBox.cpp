/*
 * Shows modal message boxes through SDL, or only stores them while recording is on. MessageBoxA
 * turns the MB_ type into buttons and an icon, then either appends to the shared list or blocks
 * until SDL has an answer. The list grows until ClearRecordedMessageBoxes is called; turning
 * recording off keeps it.
 */
#include "platform/win/MessageBox.h"

#include "platform/win/WindowObject.h"

#include <SDL.h>

#include <cstdio>

namespace
{
bool recording = false;
std::vector<RecordedMessageBox> recordedBoxes;

// Only the first `count` buttons are real; the rest of the array is zero-filled.
struct ButtonSet
{
    int count;
    SDL_MessageBoxButtonData buttons[3];
};

ButtonSet ButtonsFor(UINT type)
{
    constexpr Uint32 kReturn = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {2, {{kReturn, IDOK, "OK"}, {kEscape, IDCANCEL, "Cancel"}, {}}};
    case MB_YESNO:
        return {2, {{kReturn, IDYES, "Yes"}, {kEscape, IDNO, "No"}, {}}};
    case MB_YESNOCANCEL:
        return {3, {{kReturn, IDYES, "Yes"}, {0, IDNO, "No"}, {kEscape, IDCANCEL, "Cancel"}}};
    default:
        // The lone button answers both Return and Escape. Types not listed above end up here too.
        return {1, {{kReturn | kEscape, IDOK, "OK"}, {}, {}}};
    }
}

Uint32 IconFlags(UINT type)
{
    switch (type & MB_ICONMASK)
    {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}
} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Has to come before the recording, as a std::string cannot be made from a null pointer.
    text = text ? text : "";
    caption = caption ? caption : "Error";
    const ButtonSet buttons = ButtonsFor(type);
    if (recording)
    {
        recordedBoxes.push_back({owner, text, caption, type});
        return buttons.buttons[0].buttonid;
    }
    const SDL_MessageBoxData data{
        IconFlags(type), owner ? owner->sdlWindow : nullptr, caption, text, buttons.count, buttons.buttons,
        nullptr};
    int answer = IDOK;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return IDOK;
    }
    // SDL reports -1 when the box is closed without a button.
    return answer < 0 ? IDCANCEL : answer;
}

void SetMessageBoxRecording(bool record)
{
    recording = record;
}

bool IsMessageBoxRecording()
{
    return recording;
}

const std::vector<RecordedMessageBox>& GetRecordedMessageBoxes()
{
    return recordedBoxes;
}

void ClearRecordedMessageBoxes()
{
    recordedBoxes.clear();
}
