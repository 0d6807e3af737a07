#pragma once
// The menu bar of a window as the user works it: its layout in window pixels, which popups are
// open and which item is highlighted, and the keys and clicks that drive it. A chosen item posts
// WM_COMMAND (command id in the low word, 0 in the high word, lParam 0) to the window through the
// message queue. Painting belongs to the layer that draws the window (it reads GetMenuBarView).
//
// Keys, as on the native bar: Alt pressed and released alone, or F10, selects the bar (first item
// highlighted) or leaves it; Alt+letter opens the popup whose `&` letter it is; inside, arrows move,
// Return chooses, Escape backs out one level, a letter chooses the first item with that mnemonic (a
// popup item opens its popup with the first item highlighted). Mouse: a click on a bar item opens
// its popup, releasing the button over an item chooses it, a click elsewhere closes the menu.
// Greyed and disabled items post nothing. Events the menu takes never reach the window or the key
// state, so a key used in the menu is not also seen held by whoever polls the keyboard.
//
// Layout is in pixels of ImGui's built-in 13-pixel font, whose every glyph advances 7 pixels.

#include "platform/win/Menu.h"

#include <vector>

union SDL_Event;

inline constexpr int kMenuCharWidth = 7;
inline constexpr int kMenuItemHeight = 20;
inline constexpr int kMenuSeparatorHeight = 7;

struct MenuPopupView
{
    HMENU menu;
    RECT rect;       // window pixels
    int highlighted; // item index, -1 for none
};

struct MenuBarView
{
    HMENU menu;
    int width;       // the bar spans (0, 0) .. (width, kMenuBarHeight)
    int highlighted; // bar item, -1 for none
    bool open;       // the highlighted bar item's popup is showing (popups holds the chain)
    bool selected;   // keyboard or open: the highlight is a selection, not only the mouse hovering
    std::vector<MenuPopupView> popups;
};

// What the bar of `window` shows; false when the window has no menu bar.
bool GetMenuBarView(HWND window, MenuBarView* view);
// The width of a menu text without its `&` marks ("&&" is one literal `&`).
int MenuTextWidth(const std::string& text);
// The character a menu text underlines, upper-cased; 0 without one.
char MenuMnemonic(const std::string& text);
// The bar item `index` of `menu`, in window pixels.
RECT MenuBarItemRect(HMENU menu, int index);
// Item `index` of a popup laid out at `popup`.
RECT MenuPopupItemRect(const MenuPopupView& popup, int index);

// Feeds an SDL event to the menu bar of the window it belongs to. True when the menu took it:
// the event then must not become a message.
bool MenuBarTakesEvent(const SDL_Event& event);
// Whether a popup of any window's bar is open or the bar is selected from the keyboard.
bool IsMenuActive();
// Closes the menu of `window` if it is the one being worked.
void EndMenuTracking(HWND window);
// Called when a menu is destroyed: tracking of it, or of a bar holding it, ends.
void ForgetMenuTracking(HMENU menu);
