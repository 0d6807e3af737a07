#pragma once
// Window classes and windows over SDL2. One thread owns every window; window procedures are
// called directly by the functions that send messages (SendMessageA, DestroyWindow, ShowWindow,
// SetWindowPos) and by DispatchMessageA.

#include "platform/win/User.h"

// The module handle of the program; the same non-null value for every name.
HINSTANCE GetModuleHandleA(LPCSTR moduleName);

// Registers a class by name (compared without regard to case). Returns a non-zero atom, or 0 when
// the name is taken, missing, or has no window procedure.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Fails while a window of the class exists.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Replaces one slot of a registered class (GCLP_HICON, GCLP_HICONSM, GCLP_HCURSOR,
// GCLP_HBRBACKGROUND); returns the previous value, 0 for an unknown slot.
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);
ULONG_PTR GetClassLongPtrA(HWND window, int index);

// Creates a window of a registered class (with WS_CHILD and a live parent: a child window in the
// parent's client area at (x, y), with `menu` as its control id and no SDL window of its own): WM_NCCREATE,
// then WM_CREATE (lParam points at the CREATESTRUCTA; -1 from either destroys the window and returns null),
// then WM_SIZE (SIZE_RESTORED) and WM_MOVE. CW_USEDEFAULT places it where the system likes and, as a width,
// gives 640 × 480. WS_POPUP windows have no border; WS_THICKFRAME makes the window resizable;
// WS_VISIBLE shows it at once. Null when the class is unknown or the video system fails.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the window's children first, then sends WM_DESTROY and WM_NCDESTROY, drops the window's queued
// messages, releases the capture it holds and frees the handle. FALSE for a handle that is not a live window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// The parent of a child window (created with WS_CHILD and a parent); null for top-level windows.
HWND GetParent(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);

// Returns whether the window was visible before. Minimising and restoring send WM_SIZE with
// SIZE_MINIMIZED or SIZE_RESTORED at once; the matching SDL events later add nothing.
BOOL ShowWindow(HWND window, int command);
// Texts longer than 255 bytes are cut.
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Copies at most `maxCount` − 1 bytes and a terminator; returns the bytes copied.
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
// (0, 0, width, height) of the client area: the window less its menu bar, if it has one.
BOOL GetClientRect(HWND window, RECT* rect);
// Screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
// Moves and sizes, sending WM_MOVE and WM_SIZE for what changed.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// As MoveWindow, with the SWP_ flags; HWND_TOPMOST and HWND_NOTOPMOST set or clear always-on-top.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// GWL_STYLE restyles the window at once (border, resizing, visibility); GWL_EXSTYLE is stored.
// Returns the previous value, 0 for an unknown slot.
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG GetWindowLongA(HWND window, int index);
// GWLP_USERDATA and GWLP_WNDPROC in full width, the other slots as SetWindowLongA.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

// Client points lie below the menu bar: client (0, 0) is the first pixel under it.
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

inline constexpr int SM_CYMENU = 15;
// The height of one menu bar row for SM_CYMENU (the bar's text is ImGui's 13-pixel font), 0 for
// every other metric.
int GetSystemMetrics(int index);
inline constexpr int kMenuBarHeight = 20;
// The rows at the top of the window that its menu bar takes: kMenuBarHeight while a menu is
// attached, else 0.
int GetMenuBarHeight(HWND window);
// SetMenu reports here: a bar that appears or goes changes the client area (WM_SIZE).
void NoteMenuChanged(HWND window, HMENU previous);

// The window that SDL reports events for, or null when it is not one of ours. Child windows have
// no SDL window and are never found.
HWND FindWindowBySdlId(unsigned int sdlWindowId);

// Stock objects are distinct non-null handles that need no freeing.
LPVOID GetStockObject(int object);
// The arrow cursor for IDC_ARROW, null otherwise.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// What the event translation reports about a window; each sends WM_SIZE or WM_MOVE only when the
// state differs from the one recorded, so a change the program made itself is not reported twice.
void NoteWindowMinimized(HWND window, bool minimized);
void NoteWindowResized(HWND window, int width, int height);
void NoteWindowMoved(HWND window, int x, int y);
