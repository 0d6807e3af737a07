#include "platform/win/MessageQueue.h"

#include "platform/win/DragDrop.h"
#include "platform/win/EventTranslation.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

namespace
{
constexpr std::size_t kQueueCapacity = 1024;

// A queued message and the key change it carries (`key` 0: none). A change that came without a
// message waits as an entry of its own (`stateOnly`), which no read returns.
struct Entry
{
    MSG message;
    BYTE key;
    bool keyDown;
    bool stateOnly;
};

Entry queue[kQueueCapacity];
std::size_t queueHead = 0;
std::size_t queueCount = 0;
bool quitPosted = false;
int quitCode = 0;

Entry& QueueAt(std::size_t index)
{
    return queue[(queueHead + index) % kQueueCapacity];
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool WindowMatches(HWND messageWindow, HWND filter)
{
    if (filter == nullptr)
        return true;
    if (filter == kThreadMessagesOnly)
        return messageWindow == nullptr;
    return messageWindow == filter;
}

bool RangeMatches(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A message carries the time and the cursor position of the moment it entered the queue.
MSG StampedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG stamped{window, message, wParam, lParam, SDL_GetTicks(), {}};
    GetCursorPos(&stamped.pt);
    return stamped;
}

// Moves the later entries down by one, which keeps their order: removing entry 1 of 5 moves three.
void RemoveAt(std::size_t index)
{
    for (std::size_t i = index; i + 1 < queueCount; ++i)
        QueueAt(i) = QueueAt(i + 1);
    queueCount -= 1;
}

void ApplyKeyChange(const Entry& entry)
{
    if (entry.key != 0)
        ApplyQueuedKeyTransition(entry.key, entry.keyDown);
}

// The key changes at the head of the queue lie behind every message already removed.
void ApplyLeadingKeyChanges()
{
    while (queueCount > 0 && queue[queueHead].stateOnly)
    {
        ApplyKeyChange(queue[queueHead]);
        queueHead = (queueHead + 1) % kQueueCapacity;
        queueCount -= 1;
    }
}

bool Append(const Entry& entry)
{
    if (queueCount == kQueueCapacity)
        return false;
    QueueAt(queueCount) = entry;
    queueCount += 1;
    return true;
}

void TranslatePendingEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        TranslatePlatformEvent(event);
}

char CharacterForKey(WPARAM key)
{
    // Shift and Caps Lock cancel out, so Shift+A types 'a' while Caps Lock is on. A negative
    // GetKeyState means held, its low bit means toggled.
    const bool shifted = (GetKeyState(VK_SHIFT) < 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0);
    if (key >= 'A' && key <= 'Z')
        return static_cast<char>(shifted ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9' && GetKeyState(VK_SHIFT) >= 0)
        return static_cast<char>(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return static_cast<char>('0' + (key - VK_NUMPAD0));
    switch (key)
    {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}
} // namespace

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags)
{
    if (!message)
        return FALSE;
    TranslatePendingEvents();
    ApplyLeadingKeyChanges();
    for (std::size_t i = 0; i < queueCount; ++i)
    {
        const Entry& candidate = QueueAt(i);
        if (candidate.stateOnly || !WindowMatches(candidate.message.hwnd, window) ||
            !RangeMatches(candidate.message.message, first, last))
            continue;
        *message = candidate.message;
        if (removeFlags & PM_REMOVE)
        {
            ApplyKeyChange(candidate);
            RemoveAt(i);
        }
        return TRUE;
    }
    const bool quitWanted = window == nullptr || window == kThreadMessagesOnly;
    if (quitPosted && quitWanted && RangeMatches(WM_QUIT, first, last))
    {
        *message = StampedMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (removeFlags & PM_REMOVE)
            quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    if (!message)
        return -1;
    while (!PeekMessageA(message, window, first, last, PM_REMOVE))
    {
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
            return -1;
        // Given a null event, SDL leaves what arrived in its own queue, and the next PeekMessageA
        // translates it. The limit of 100 ms makes the loop look again even when SDL has nothing.
        SDL_WaitEventTimeout(nullptr, 100);
    }
    return message->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message)
        return FALSE;
    switch (message->message)
    {
    case WM_KEYDOWN:
        // WM_CHAR joins the end of the queue, behind messages already waiting.
        if (const char character = CharacterForKey(message->wParam))
            PostMessageA(message->hwnd, WM_CHAR, static_cast<BYTE>(character), message->lParam);
        return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message || !IsWindow(message->hwnd))
        return 0;
    return message->hwnd->windowProc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window))
        return FALSE;
    return Append({StampedMessage(window, message, wParam, lParam), 0, false, false});
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window) || !window->windowProc)
        return 0;
    return window->windowProc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    quitPosted = true;
    quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message)
    {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BYTE key, bool keyDown)
{
    if (message == WM_MOUSEMOVE && key == 0 && queueCount > 0)
    {
        Entry& newest = QueueAt(queueCount - 1);
        if (!newest.stateOnly && newest.message.message == WM_MOUSEMOVE && newest.message.hwnd == window)
        {
            newest.message = StampedMessage(window, message, wParam, lParam);
            return TRUE;
        }
    }
    if ((!window || IsWindow(window)) &&
        Append({StampedMessage(window, message, wParam, lParam), key, keyDown, false}))
        return TRUE;
    // The message is lost, its key change must not be: a key would stay down.
    QueueKeyTransition(key, keyDown);
    return FALSE;
}

void QueueKeyTransition(BYTE key, bool keyDown)
{
    if (key == 0)
        return;
    if (queueCount == 0 || !Append({MSG{}, key, keyDown, true}))
        ApplyQueuedKeyTransition(key, keyDown);
}

void DiscardMessagesFor(HWND window)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queueCount; ++i)
    {
        Entry& entry = QueueAt(i);
        if (entry.stateOnly || entry.message.hwnd != window)
        {
            QueueAt(kept++) = entry;
            continue;
        }
        if (entry.message.message == WM_DROPFILES)
            DragFinish(reinterpret_cast<HDROP>(entry.message.wParam)); // nobody will read it now
        if (entry.key != 0)
            QueueAt(kept++) = {MSG{}, entry.key, entry.keyDown, true}; // no key may stay down
    }
    queueCount = kept;
}
