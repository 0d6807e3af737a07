/*
 * Keeps the program's windows as WindowObjects, each top-level one paired with an SDL window, and
 * the classes they are made from in a fixed table. CreateWindowExA takes the procedure from the
 * class, enters the object in liveWindows and sends the creation messages; DestroyWindow undoes
 * this, children first. A handle is a plain pointer, so IsWindow's search of liveWindows is what
 * tells a live one from a stale one. Size and position are recorded in the window's rect, and the
 * Note functions send a message only when that record changes. Messages run the window procedure
 * at once, so it may alter or destroy windows in the middle of a call here.
 */
#include "platform/win/Window.h"

#include "platform/win/Input.h"
#include "platform/win/MenuBar.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Resources.h"
#include "platform/win/Video.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

// Only its address counts: it gives the module handle a non-null value to point at.
struct ModuleObject
{
    int unused;
};

struct BrushObject
{
    int stockId;
};

struct CursorObject
{
    int unused;
};

// One slot of the class table. Windows point straight at their slot, so a slot must not be cleared
// or reused while a window of the class lives.
struct WindowClass
{
    WNDCLASSEXA description{};
    // Room for 63 bytes and the terminator; a longer name is refused at registration, not cut.
    char name[64] = {};
    // 0 marks a free slot, both for lookups and for registration.
    ATOM atom = 0;
};

namespace
{
constexpr int kClassCapacity = 32;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

ModuleObject programModule{};
BrushObject stockBrushes[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
CursorObject arrowCursor{};
WindowClass classes[kClassCapacity];
// Counts on across registrations, so a class that takes over a freed slot still gets a new atom.
ATOM nextAtom = 0xC000;
// Owns the windows, in order of creation. A window procedure can add or remove entries during a
// send, so a loop that sends messages must not hold iterators into it.
std::vector<WindowObject*> liveWindows;

WindowClass* FindClass(LPCSTR name)
{
    if (!name)
        return nullptr;
    for (WindowClass& windowClass : classes)
    {
        if (windowClass.atom != 0 && strcasecmp(windowClass.name, name) == 0)
            return &windowClass;
    }
    return nullptr;
}

// Comparing addresses is enough, as the slots of the class table never move.
bool HasWindows(const WindowClass* windowClass)
{
    return std::any_of(liveWindows.begin(), liveWindows.end(),
                       [windowClass](const WindowObject* window)
                       { return window->windowClass == windowClass; });
}

// The window starts hidden whatever the style says, so that its procedure has handled the creation
// messages before anything is seen; CreateWindowExA shows it afterwards. WS_POPUP wins over
// WS_CAPTION: with both set the window is still borderless.
Uint32 SdlFlagsForStyle(DWORD style)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_POPUP) || !(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}
LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// The client area is the window less the menu bar across its top.
LONG ClientHeight(HWND window)
{
    // Clamped so that a window lower than its bar has an empty client area: 15 rows less a bar of
    // 20 give 0, not -5.
    return std::max<LONG>(Height(window->rect) - GetMenuBarHeight(window), 0);
}

// Width in the low word, client height in the high word: a 640 × 480 window with a menu yields 640
// and 460.
LPARAM ClientSizeParam(HWND window)
{
    return MAKELPARAM(WORD(Width(window->rect)), WORD(ClientHeight(window)));
}

// Sends WM_SHOWWINDOW only on a real change. The flag is set before the send, so a procedure that
// asks IsWindowVisible, or shows the window again, meets the new state.
void ShowHidden(HWND window)
{
    if (window->visible)
        return;
    SDL_ShowWindow(window->sdlWindow);
    window->visible = true;
    SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
}

void Hide(HWND window)
{
    if (!window->visible)
        return;
    SDL_HideWindow(window->sdlWindow);
    window->visible = false;
    SendMessageA(window, WM_SHOWWINDOW, FALSE, 0);
}

void ApplyStyle(HWND window, DWORD style)
{
    // Visibility and minimising are kept in fields of their own and merged back in by
    // GetWindowLongA; storing the bits here too would let them go stale.
    window->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    const bool bordered = !(style & WS_POPUP) && (style & WS_CAPTION);
    SDL_SetWindowBordered(window->sdlWindow, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdlWindow, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    // A new style without WS_VISIBLE hides the window, so a caller that changes one bit should
    // start from the value GetWindowLongA gives, which carries the current visibility.
    if (style & WS_VISIBLE)
        ShowHidden(window);
    else
        Hide(window);
}

void FreeWindow(HWND window)
{
    // The GL context must let go of the window before SDL destroys it. The second test is for
    // child windows: their null sdlWindow would equal the null SDL returns when no window is
    // current.
    if (SDL_GL_GetCurrentWindow() == window->sdlWindow && window->sdlWindow)
        SDL_GL_MakeCurrent(window->sdlWindow, nullptr);
    // Leaves the list before the memory goes, so IsWindow never finds a freed object.
    liveWindows.erase(std::remove(liveWindows.begin(), liveWindows.end(), window), liveWindows.end());
    if (window->sdlWindow)
        SDL_DestroyWindow(window->sdlWindow);
    delete window;
}

// Shows the class icon's picture as the SDL window's icon.
void ApplyClassIcon(HWND window)
{
    int width = 0;
    int height = 0;
    const BYTE* rgba = nullptr;
    if (!window->sdlWindow || !window->windowClass ||
        !GetIconImage(window->windowClass->description.hIcon, &width, &height, &rgba))
        return;
    // The surface borrows the pixels instead of copying them, with rows of width * 4 bytes: 128
    // for a picture 32 wide. The const_cast only satisfies SDL's signature.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<BYTE*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(window->sdlWindow, surface);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(surface);
}

SDL_Window* CreateSdlWindow(LPCSTR title, int x, int y, int width, int height, DWORD style)
{
    const int sdlX = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x;
    // As in Win32, x alone decides: with CW_USEDEFAULT in x the given y is ignored.
    const int sdlY = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : y;
    const Uint32 flags = SdlFlagsForStyle(style);
    // The GL device renders into the window, so ask for a GL-capable one first; a video driver
    // without GL still gets a window for its messages.
    if (SDL_Window* window = SDL_CreateWindow(title, sdlX, sdlY, width, height, flags | SDL_WINDOW_OPENGL))
        return window;
    return SDL_CreateWindow(title, sdlX, sdlY, width, height, flags);
}
} // namespace

HINSTANCE GetModuleHandleA(LPCSTR)
{
    return &programModule;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    // Accepts 1 to 63 bytes. A name already in the table, in whatever case, is refused rather than
    // replaced.
    const std::size_t length = std::strlen(windowClass->lpszClassName);
    if (length == 0 || length >= sizeof(WindowClass::name) || FindClass(windowClass->lpszClassName))
        return 0;
    for (WindowClass& slot : classes)
    {
        if (slot.atom != 0)
            continue;
        slot.description = *windowClass;
        std::memcpy(slot.name, windowClass->lpszClassName, length + 1);
        // Points at the table's own copy, so the caller's string need not outlive the call.
        slot.description.lpszClassName = slot.name;
        slot.description.lpszMenuName = nullptr;
        slot.atom = nextAtom++;
        return slot.atom;
    }
    // All kClassCapacity slots are taken.
    return 0;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    WindowClass* windowClass = FindClass(className);
    // Live windows hold pointers into the slot; clearing it under them would leave them with a
    // blank class or, later, a different one.
    if (!windowClass || HasWindows(windowClass))
        return FALSE;
    *windowClass = WindowClass{};
    return TRUE;
}

ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!IsWindow(window) || !window->windowClass)
        return 0;
    // The window sees its class as const, but the table's slots are not const objects, so writing
    // through the cast is allowed.
    WNDCLASSEXA& description = const_cast<WindowClass*>(window->windowClass)->description;
    ULONG_PTR previous = 0;
    // Generic because each handle field may have its own pointer type. For an unknown index it is
    // not called, and `previous` stays 0.
    auto swap = [&](auto& field)
    {
        previous = reinterpret_cast<ULONG_PTR>(field);
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(value);
    };
    switch (index)
    {
    case GCLP_HICON:
        swap(description.hIcon);
        // The icon belongs to the class, so every live window of it is updated, not just the one
        // passed in. If the new icon has no picture, ApplyClassIcon returns early and the windows
        // keep the one they show.
        for (WindowObject* live : liveWindows)
        {
            if (live->windowClass == window->windowClass)
                ApplyClassIcon(live);
        }
        break;
    case GCLP_HICONSM:
        swap(description.hIconSm);
        break;
    case GCLP_HCURSOR:
        swap(description.hCursor);
        break;
    case GCLP_HBRBACKGROUND:
        swap(description.hbrBackground);
        break;
    default:
        break;
    }
    return previous;
}

ULONG_PTR GetClassLongPtrA(HWND window, int index)
{
    if (!IsWindow(window) || !window->windowClass)
        return 0;
    const WNDCLASSEXA& description = window->windowClass->description;
    switch (index)
    {
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(description.hIcon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(description.hIconSm);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(description.hCursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(description.hbrBackground);
    default:
        return 0;
    }
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowClass* windowClass = FindClass(className);
    // The class is looked up first, so an unknown name fails without starting video.
    if (!windowClass || !StartVideo())
        return nullptr;
    // A default width sets the height as well, whatever height was passed.
    if (width == CW_USEDEFAULT)
    {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A child is a part of its parent's client area, not a window of the desktop: it has no SDL
    // window of its own.
    const bool child = (style & WS_CHILD) && IsWindow(parent);
    SDL_Window* sdlWindow =
        child ? nullptr : CreateSdlWindow(windowName ? windowName : "", x, y, width, height, style);
    if (!sdlWindow && !child)
        return nullptr;

    auto* window = new WindowObject;
    window->sdlWindow = sdlWindow;
    window->sdlWindowId = SDL_GetWindowID(sdlWindow);
    window->windowClass = windowClass;
    // Copied per window, so replacing it through GWLP_WNDPROC affects this window alone.
    window->windowProc = windowClass->description.lpfnWndProc;
    window->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    window->exStyle = exStyle;
    window->menu = child ? nullptr : menu;
    window->parent = child ? parent : nullptr;
    // For a child the menu argument is not a menu but its control id, which GWL_ID returns.
    window->id = child ? static_cast<int>(reinterpret_cast<LONG_PTR>(menu)) : 0;
    int left = child ? x : 0, top = child ? y : 0;
    // Asks SDL where the window really went, as the system may have chosen the place.
    if (sdlWindow)
        SDL_GetWindowPosition(sdlWindow, &left, &top);
    window->rect = {left, top, left + width, top + height};
    // Must come before the calls below: SetWindowTextA and SendMessageA turn away a handle that is
    // not in the list.
    liveWindows.push_back(window);
    SetWindowTextA(window, windowName);
    ApplyClassIcon(window);

    // Lives on this stack frame, so a procedure may use the pointer only while it handles the two
    // creation messages. Note the order of the fields: height before width, y before x.
    CREATESTRUCTA create{
        param,      instance,          menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, windowClass->name, exStyle};
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // Zero refuses the window, which is then freed without WM_DESTROY or WM_NCDESTROY. A -1 from
    // WM_CREATE below takes the full DestroyWindow path and does send them.
    if (!SendMessageA(window, WM_NCCREATE, 0, createParam))
    {
        FreeWindow(window);
        return nullptr;
    }
    if (SendMessageA(window, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(window);
        return nullptr;
    }
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(WORD(left), WORD(top)));
    // The procedure may have destroyed the window while handling the messages above, so the handle
    // is tested again here and once more before it is returned.
    if (IsWindow(window) && (style & WS_VISIBLE))
        ShowWindow(window, SW_SHOW);
    return IsWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    if (!IsWindow(window))
        return FALSE;
    // A procedure that calls DestroyWindow again from its WM_DESTROY ends here; without this the
    // window would be freed twice.
    if (window->destroying)
        return TRUE;
    window->destroying = true;
    EndMenuTracking(window);
    // Children go first, as their parent's last messages may still reach them.
    for (std::size_t index = liveWindows.size(); index-- > 0;)
    {
        // Destroying a child can remove further entries, hence the second bounds test. With the
        // parent at 0 and children at 1, 2 and 3, if the procedure of 3 also destroys 1 and 2, one
        // entry is left and indexes 2 and 1 are skipped.
        if (index < liveWindows.size() && liveWindows[index]->parent == window)
            DestroyWindow(liveWindows[index]);
    }
    if (GetCapture() == window)
        ReleaseCapture();
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    // Comes after the last two sends, so that messages the procedure posted while handling them
    // are dropped too.
    DiscardMessagesFor(window);
    FreeWindow(window);
    return TRUE;
}

HWND GetParent(HWND window)
{
    return IsWindow(window) ? window->parent : nullptr;
}

// Compares the pointer without following it, so a handle to a freed window can be tested.
BOOL IsWindow(HWND window)
{
    return window && std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end();
}

BOOL IsWindowVisible(HWND window)
{
    return IsWindow(window) && window->visible;
}

BOOL IsIconic(HWND window)
{
    return IsWindow(window) && window->minimized;
}

BOOL ShowWindow(HWND window, int command)
{
    if (!IsWindow(window))
        return FALSE;
    const BOOL wasVisible = window->visible;
    switch (command)
    {
    case SW_HIDE:
        Hide(window);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // A minimised window still counts as visible, so a hidden one is shown first.
        ShowHidden(window);
        SDL_MinimizeWindow(window->sdlWindow);
        // Records the state and sends WM_SIZE now; SDL's own event later finds nothing changed.
        NoteWindowMinimized(window, true);
        break;
    case SW_SHOWMAXIMIZED:
        ShowHidden(window);
        SDL_MaximizeWindow(window->sdlWindow);
        NoteWindowMinimized(window, false);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        ShowHidden(window);
        // SDL_RestoreWindow would also undo maximising, so it is called only for a minimised
        // window.
        if (window->minimized)
            SDL_RestoreWindow(window->sdlWindow);
        NoteWindowMinimized(window, false);
        break;
    // SW_SHOW lands here: the window becomes visible and its minimised state is left alone.
    default:
        ShowHidden(window);
        break;
    }
    return wasVisible;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    if (!IsWindow(window))
        return FALSE;
    // Leaves room for the terminator: 300 bytes of text are cut to 255. Null text clears the
    // title.
    const std::size_t length = text ? std::min(std::strlen(text), sizeof(window->title) - 1) : 0;
    // memcpy must not be given a null pointer, even for zero bytes.
    if (length > 0)
        std::memcpy(window->title, text, length);
    window->title[length] = '\0';
    SDL_SetWindowTitle(window->sdlWindow, window->title);
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    if (!IsWindow(window) || !text || maxCount <= 0)
        return 0;
    // With maxCount 5 the title "Window" comes back as "Wind" and the result is 4.
    const int length = std::min(static_cast<int>(std::strlen(window->title)), maxCount - 1);
    std::memcpy(text, window->title, static_cast<std::size_t>(length));
    text[length] = '\0';
    return length;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return FALSE;
    *rect = {0, 0, Width(window->rect), ClientHeight(window)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (!IsWindow(window))
        return FALSE;
    // Only the two topmost values have an effect; with another insertAfter the stacking order
    // stays as it is.
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
        SDL_SetWindowAlwaysOnTop(window->sdlWindow, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    // Moving comes before sizing, so WM_MOVE reaches the procedure before WM_SIZE. Each Note call
    // records the new value at once, which keeps SDL's later event for it from sending the message
    // again.
    if (!(flags & SWP_NOMOVE))
    {
        SDL_SetWindowPosition(window->sdlWindow, x, y);
        NoteWindowMoved(window, x, y);
    }
    if (!(flags & SWP_NOSIZE))
    {
        width = std::max(width, 1);
        height = std::max(height, 1);
        SDL_SetWindowSize(window->sdlWindow, width, height);
        NoteWindowResized(window, width, height);
    }
    if (flags & SWP_SHOWWINDOW)
        ShowHidden(window);
    if (flags & SWP_HIDEWINDOW)
        Hide(window);
    return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    if (!IsWindow(window))
        return 0;
    // Read before the switch, as ApplyStyle overwrites the style.
    const LONG previous = GetWindowLongA(window, index);
    switch (index)
    {
    case GWL_STYLE:
        ApplyStyle(window, static_cast<DWORD>(value));
        break;
    case GWL_EXSTYLE:
        window->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        window->userData = value;
        break;
    default:
        return 0;
    }
    return previous;
}

LONG GetWindowLongA(HWND window, int index)
{
    if (!IsWindow(window))
        return 0;
    switch (index)
    {
    // Puts back the two bits that the stored style leaves out.
    case GWL_STYLE:
        return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0) |
                                 (window->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWL_ID:
        return window->id;
    case GWLP_USERDATA:
        return static_cast<LONG>(window->userData);
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!IsWindow(window))
        return 0;
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = value;
        return previous;
    case GWLP_WNDPROC:
        // Refusing null here, as RegisterClassExA does for a class, leaves the old procedure in
        // place.
        if (!value)
            return 0;
        previous = reinterpret_cast<LONG_PTR>(window->windowProc);
        window->windowProc = reinterpret_cast<WNDPROC>(value);
        return previous;
    default:
        return SetWindowLongA(window, index, static_cast<LONG>(value));
    }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (!IsWindow(window))
        return 0;
    switch (index)
    {
    case GWLP_USERDATA:
        return window->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->windowProc);
    default:
        return GetWindowLongA(window, index);
    }
}

// For a top-level window at (100, 50) with a menu, client (0, 0) becomes (100, 70): the bar's 20
// rows are added to y only.
BOOL ClientToScreen(HWND window, POINT* point)
{
    if (!IsWindow(window) || !point)
        return FALSE;
    point->x += window->rect.left;
    point->y += window->rect.top + GetMenuBarHeight(window);
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    if (!IsWindow(window) || !point)
        return FALSE;
    point->x -= window->rect.left;
    point->y -= window->rect.top + GetMenuBarHeight(window);
    return TRUE;
}

int GetSystemMetrics(int index)
{
    return index == SM_CYMENU ? kMenuBarHeight : 0;
}

int GetMenuBarHeight(HWND window)
{
    return IsWindow(window) && window->menu ? kMenuBarHeight : 0;
}

// Expects window->menu to hold the new menu already. Swapping one menu for another keeps the bar's
// height, so only a change between none and some counts. A minimised window is skipped, as
// restoring it sends the size that then holds.
void NoteMenuChanged(HWND window, HMENU previous)
{
    if (!IsWindow(window) || (previous != nullptr) == (window->menu != nullptr) || window->minimized)
        return;
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
}

HWND FindWindowBySdlId(unsigned int sdlWindowId)
{
    for (WindowObject* window : liveWindows)
    {
        // Children have no SDL window and an id of 0, which SDL also gives events of no window.
        if (window->sdlWindow && window->sdlWindowId == sdlWindowId && !window->destroying)
            return window;
    }
    return nullptr;
}

void NoteWindowMinimized(HWND window, bool minimized)
{
    if (!IsWindow(window) || window->minimized == minimized)
        return;
    // Set before the send, so IsIconic already answers correctly inside the WM_SIZE handler.
    window->minimized = minimized;
    if (minimized)
        SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, 0);
    else
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
}

void NoteWindowResized(HWND window, int width, int height)
{
    if (!IsWindow(window) || (Width(window->rect) == width && Height(window->rect) == height))
        return;
    window->rect.right = window->rect.left + width;
    window->rect.bottom = window->rect.top + height;
    // While minimised, the new size is only recorded; NoteWindowMinimized reports it in its
    // WM_SIZE when the window is restored.
    if (!window->minimized)
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
}

void NoteWindowMoved(HWND window, int x, int y)
{
    if (!IsWindow(window) || (window->rect.left == x && window->rect.top == y))
        return;
    // Both are taken before the rect is overwritten, since a move must keep the size.
    const LONG width = Width(window->rect);
    const LONG height = Height(window->rect);
    window->rect = {x, y, x + width, y + height};
    // Each coordinate is cut to 16 bits: x = -5 travels as 0xFFFB, so a receiver has to read the
    // words as signed.
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(WORD(x), WORD(y)));
}

LPVOID GetStockObject(int object)
{
    // Valid numbers run from 0 to 7, the indexes of stockBrushes; the entries are static, so their
    // handles last as long as the program.
    if (object < 0 || object >= static_cast<int>(std::size(stockBrushes)))
        return nullptr;
    return &stockBrushes[object];
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    // Compares the pointer value itself, not the text of a name.
    return name == IDC_ARROW ? &arrowCursor : nullptr;
}
