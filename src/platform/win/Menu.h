#pragma once
// Menus as data: items with command ids, texts, check and grey states, and popups. Drawing them
// and turning a click into WM_COMMAND belongs to the user-interface layer that renders the menu
// bar of a window (GetMenu); these functions keep the state it shows.

#include "platform/win/User.h"

#include <string>
#include <vector>

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT kMenuItemNotFound = 0xFFFFFFFFu;

struct MenuItem
{
    UINT id;    // command id; 0 for separators and popups
    UINT flags; // MF_ state and type bits
    std::string text;
    HMENU popup; // owned
};

struct MenuObject
{
    bool popup = false;
    std::vector<MenuItem> items;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// With MF_POPUP, `idOrPopup` is the popup menu, which the new item then owns.
BOOL AppendMenuA(HMENU menu, UINT flags, ULONG_PTR idOrPopup, LPCSTR text);
// Also destroys the popups it owns.
BOOL DestroyMenu(HMENU menu);
// Attaches a menu bar to a window (null detaches it); the window does not own it.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
// By command (searching popups) or by position: the previous check state, or kMenuItemNotFound.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous MF_GRAYED/MF_DISABLED state, or kMenuItemNotFound.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Marks `check` with a radio mark and clears the marks of the other items of `first`..`last`
// in the same menu; FALSE when `check` is not found.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The item's MF_ flags, or kMenuItemNotFound.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
