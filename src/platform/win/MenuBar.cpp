#include "platform/win/MenuBar.h"

#include "platform/win/EventTranslation.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace
{
constexpr int kBarItemPadding = 7;
constexpr int kPopupMarkColumn = 22;
constexpr int kPopupArrowColumn = 24;
constexpr int kPopupMinimumWidth = 110;

enum class Mode
{
    Inactive, // only the mouse hovering over the bar highlights an item
    Selected, // a bar item is selected from the keyboard, no popup shows
    Open,     // the popups of `levels` show
};

// One open popup of the chain: levels[0] hangs from the bar, and each further entry from the
// highlighted item of the entry before it. `highlighted` is -1 for none.
struct Level
{
    HMENU menu;
    RECT rect;
    int highlighted;
};

// One bar is worked at a time, as only one window has the keyboard and the mouse.
struct Tracking
{
    HWND window = nullptr;
    Mode mode = Mode::Inactive;
    int hot = -1;
    std::vector<Level> levels;
    // Set by the first press of Alt and cleared by a later key press, so a release that finds it
    // still set means no other key came between.
    bool altAlone = false;
};

Tracking tracking;

bool Contains(const RECT& rect, int x, int y)
{
    // Right and bottom edges are exclusive, so neighbours that share an edge never both claim a
    // pixel: with items at 0..42 and 42..84, x = 42 hits only the second.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool IsSeparator(const MenuItem& item)
{
    return (item.flags & MF_SEPARATOR) != 0;
}

bool IsChoosable(const MenuItem& item)
{
    return !IsSeparator(item) && !(item.flags & (MF_GRAYED | MF_DISABLED));
}

int ItemHeight(const MenuItem& item)
{
    return IsSeparator(item) ? kMenuSeparatorHeight : kMenuItemHeight;
}

RECT PopupRect(HMENU menu, int left, int top)
{
    int width = 0;
    // The 2 pixels are the top and bottom border; MenuPopupItemRect starts its items one pixel
    // down to match. Two commands and a separator give 2 + 20 + 20 + 7 = 49.
    int height = 2;
    for (const MenuItem& item : menu->items)
    {
        width = std::max(width, MenuTextWidth(item.text));
        height += ItemHeight(item);
    }
    // Ten characters give 22 + 70 + 24 = 116; four give 74, which is raised to 110.
    width = std::max(kPopupMinimumWidth, kPopupMarkColumn + width + kPopupArrowColumn);
    return {left, top, left + width, top + height};
}

// Keeps a popup inside the window, as popups stay on screen: one that would pass the right edge
// opens to the left of `leftOf` instead (or flush with the edge), one that would pass the bottom
// moves up.
RECT FitInWindow(RECT rect, int leftOf)
{
    RECT window{};
    GetWindowRect(tracking.window, &window);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int windowWidth = window.right - window.left;
    const int windowHeight = window.bottom - window.top;
    if (rect.right > windowWidth)
    {
        // In a window 640 wide, a popup 110 wide at 600 with `leftOf` 620 moves to min(620, 640) -
        // 110 = 510. If there is too little room it starts at 0.
        rect.left = std::max(0, std::min(leftOf, windowWidth) - width);
        rect.right = rect.left + width;
    }
    if (rect.bottom > windowHeight)
    {
        rect.top = std::max(kMenuBarHeight, windowHeight - height);
        rect.bottom = rect.top + height;
    }
    return rect;
}

// Keeps `window` and `altAlone`, so a caller that goes on with the same window can set `hot` or
// `mode` afterwards.
void Reset()
{
    tracking.mode = Mode::Inactive;
    tracking.hot = -1;
    tracking.levels.clear();
}

HMENU BarOf(HWND window)
{
    return window ? GetMenu(window) : nullptr;
}

// Separators are passed over but greyed items are not: they can be highlighted, and Activate then
// refuses them.
int FirstItem(HMENU menu)
{
    for (std::size_t index = 0; index < menu->items.size(); ++index)
    {
        if (!IsSeparator(menu->items[index]))
            return static_cast<int>(index);
    }
    return -1;
}

// Opens the popup of bar item `index`; from the keyboard its first item is highlighted.
void OpenBarItem(HWND window, int index, bool highlightFirst)
{
    HMENU bar = BarOf(window);
    Reset();
    tracking.window = window;
    tracking.hot = index;
    HMENU popup = bar->items[static_cast<std::size_t>(index)].popup;
    if (!popup)
    {
        // An item without a popup is only selected, which keeps Open tied to a non-empty `levels`.
        tracking.mode = Mode::Selected;
        return;
    }
    const RECT item = MenuBarItemRect(bar, index);
    tracking.mode = Mode::Open;
    tracking.levels.push_back(
        {popup, FitInWindow(PopupRect(popup, item.left, kMenuBarHeight), item.right), -1});
    if (highlightFirst)
        tracking.levels.back().highlighted = FirstItem(popup);
}

void OpenSubmenu(std::size_t level, int index, bool highlightFirst)
{
    // Drops the popups deeper than `level`, so moving to a sibling item replaces the submenu.
    // `parent` refers into the vector and must not be used once push_back has run, as that may
    // move the elements.
    tracking.levels.resize(level + 1);
    Level& parent = tracking.levels[level];
    parent.highlighted = index;
    HMENU popup = parent.menu->items[static_cast<std::size_t>(index)].popup;
    const RECT row = MenuPopupItemRect({parent.menu, parent.rect, index}, index);
    // Overlaps the parent by 2 pixels and starts one pixel above the row, so that below its own
    // border the first item lines up with the row it opened from.
    const RECT rect = PopupRect(popup, parent.rect.right - 2, row.top - 1);
    tracking.levels.push_back({popup, FitInWindow(rect, parent.rect.left + 2), -1});
    if (highlightFirst)
        tracking.levels.back().highlighted = FirstItem(popup);
}

// Return, a mnemonic or a click on an item: a popup opens, an enabled command is posted.
void Activate(std::size_t level, int index, bool fromKeyboard)
{
    tracking.levels[level].highlighted = index;
    const MenuItem& item = tracking.levels[level].menu->items[static_cast<std::size_t>(index)];
    if (item.popup)
    {
        OpenSubmenu(level, index, fromKeyboard);
        return;
    }
    if (!IsChoosable(item))
        return;
    // The menu closes first, and the command is only queued, so its handler runs later from the
    // message loop and not inside this call. Id 101 arrives as wParam 101.
    HWND window = tracking.window;
    const UINT id = item.id;
    Reset();
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
}

// `letter` must not be 0: MenuMnemonic returns 0 for a text without a mnemonic, and such an item
// would match.
int BarItemWithMnemonic(HMENU bar, char letter)
{
    for (std::size_t index = 0; index < bar->items.size(); ++index)
    {
        if (MenuMnemonic(bar->items[index].text) == letter)
            return static_cast<int>(index);
    }
    return -1;
}

// Steps round the menu, passing over separators. With nothing highlighted, a step down starts at
// -1 and lands on item 0, a step up starts at `count` and lands on the last item. At most `count`
// tries are made, so an empty menu or one of separators alone gives `from` back.
int StepItem(HMENU menu, int from, int step)
{
    const int count = static_cast<int>(menu->items.size());
    int index = from >= 0 ? from : (step > 0 ? -1 : count);
    for (int tries = 0; tries < count; ++tries)
    {
        index = ((index + step) % count + count) % count;
        if (!IsSeparator(menu->items[static_cast<std::size_t>(index)]))
            return index;
    }
    return from;
}

// Virtual key codes of letters and digits equal their upper-case ASCII codes, the form
// MenuMnemonic returns, so the two compare directly. Other keys give 0.
char LetterOf(BYTE virtualKey)
{
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return static_cast<char>(virtualKey);
    return 0;
}

void MoveBarSelection(HWND window, int step, bool open)
{
    HMENU bar = BarOf(window);
    const int count = static_cast<int>(bar->items.size());
    // Needs a non-empty bar, which TakeKey checks. In a bar of 3, a step of -1 from item 0 gives
    // (0 - 1 + 3) % 3 = 2.
    const int next = (tracking.hot + step + count) % count;
    if (open)
        OpenBarItem(window, next, true);
    else
        tracking.hot = next;
}

// Takes every key press while the bar is selected, even one that does nothing here, so none
// reaches the window.
bool KeyInSelectedBar(HWND window, BYTE key)
{
    HMENU bar = BarOf(window);
    switch (key)
    {
    case VK_LEFT:
        MoveBarSelection(window, -1, false);
        break;
    case VK_RIGHT:
        MoveBarSelection(window, 1, false);
        break;
    case VK_DOWN:
    case VK_UP:
    case VK_RETURN:
        OpenBarItem(window, tracking.hot, true);
        break;
    case VK_ESCAPE:
        Reset();
        break;
    default:
        if (const char letter = LetterOf(key))
        {
            const int index = BarItemWithMnemonic(bar, letter);
            if (index >= 0)
                OpenBarItem(window, index, true);
        }
        break;
    }
    return true;
}

// Works the deepest popup only. TakeKey calls it in mode Open alone, so `levels` has an entry and
// size() - 1 cannot wrap.
bool KeyInOpenMenu(HWND window, BYTE key)
{
    const std::size_t level = tracking.levels.size() - 1;
    Level& deepest = tracking.levels[level];
    switch (key)
    {
    case VK_UP:
        deepest.highlighted = StepItem(deepest.menu, deepest.highlighted, -1);
        break;
    case VK_DOWN:
        deepest.highlighted = StepItem(deepest.menu, deepest.highlighted, 1);
        break;
    case VK_RIGHT:
        // Without a submenu to open, Right goes on to the next bar item even from a nested popup;
        // Left does so only from the first popup and otherwise closes one level.
        if (deepest.highlighted >= 0 && deepest.menu->items[std::size_t(deepest.highlighted)].popup)
            OpenSubmenu(level, deepest.highlighted, true);
        else
            MoveBarSelection(window, 1, true);
        break;
    case VK_LEFT:
        if (level > 0)
            tracking.levels.pop_back();
        else
            MoveBarSelection(window, -1, true);
        break;
    case VK_RETURN:
        if (deepest.highlighted >= 0)
            Activate(level, deepest.highlighted, true);
        break;
    case VK_ESCAPE:
        if (level > 0)
            tracking.levels.pop_back();
        else
        {
            // `hot` stays, so the bar remains selected and a second Escape leaves it.
            tracking.levels.clear();
            tracking.mode = Mode::Selected;
        }
        break;
    default:
        if (const char letter = LetterOf(key))
        {
            for (std::size_t index = 0; index < deepest.menu->items.size(); ++index)
            {
                if (MenuMnemonic(deepest.menu->items[index].text) == letter)
                {
                    // Activate may grow or clear `levels`, after which `deepest` may refer to
                    // nothing, so the loop has to end here without reading it again.
                    Activate(level, static_cast<int>(index), true);
                    break;
                }
            }
        }
        break;
    }
    return true;
}

void Toggle(HWND window)
{
    if (tracking.mode != Mode::Inactive && tracking.window == window)
    {
        Reset();
        return;
    }
    Reset();
    tracking.window = window;
    tracking.mode = Mode::Selected;
    tracking.hot = 0;
}

bool TakeKey(const SDL_KeyboardEvent& event)
{
    HWND window = FindWindowBySdlId(event.windowID);
    HMENU bar = BarOf(window);
    if (!bar || bar->items.empty() || GetCapture())
        return false;
    if (tracking.window != window)
        Reset();
    const BYTE key = SideNeutralKey(VirtualKeyFromSdlKey(event.keysym.sym));
    const bool down = event.type == SDL_KEYDOWN;
    if (key == VK_MENU)
    {
        if (down && !event.repeat)
            tracking.altAlone = true;
        else if (!down && tracking.altAlone)
        {
            tracking.altAlone = false;
            Toggle(window);
        }
        return false;
    }
    if (!down)
        return tracking.mode != Mode::Inactive;
    tracking.altAlone = false;
    if (key == VK_F10)
    {
        Toggle(window);
        return true;
    }
    if (GetAsyncKeyState(VK_MENU) < 0)
    {
        const char letter = LetterOf(key);
        const int index = letter ? BarItemWithMnemonic(bar, letter) : -1;
        if (index < 0)
            return tracking.mode != Mode::Inactive;
        OpenBarItem(window, index, true);
        return true;
    }
    if (tracking.mode == Mode::Selected)
        return KeyInSelectedBar(window, key);
    if (tracking.mode == Mode::Open)
        return KeyInOpenMenu(window, key);
    return false;
}

// The deepest open popup holding the point, and the item under it (-1 between items).
bool HitPopup(int x, int y, std::size_t* level, int* index)
{
    // Goes from the deepest popup outwards, because a submenu lies partly over its parent and must
    // win there. Testing before the decrement lets the unsigned counter end at 0, also with no
    // levels.
    for (std::size_t depth = tracking.levels.size(); depth-- > 0;)
    {
        const Level& popup = tracking.levels[depth];
        if (!Contains(popup.rect, x, y))
            continue;
        *level = depth;
        *index = -1;
        for (std::size_t item = 0; item < popup.menu->items.size(); ++item)
        {
            const int position = static_cast<int>(item);
            if (Contains(MenuPopupItemRect({popup.menu, popup.rect, position}, position), x, y))
                *index = IsSeparator(popup.menu->items[item]) ? -1 : position;
        }
        return true;
    }
    return false;
}

int HitBar(HMENU bar, int x, int y)
{
    if (y < 0 || y >= kMenuBarHeight)
        return -1;
    for (std::size_t index = 0; index < bar->items.size(); ++index)
    {
        if (Contains(MenuBarItemRect(bar, static_cast<int>(index)), x, y))
            return static_cast<int>(index);
    }
    return -1;
}

void Hover(HWND window, HMENU bar, int x, int y)
{
    std::size_t level = 0;
    int index = -1;
    if (HitPopup(x, y, &level, &index))
    {
        // Popups deeper than the one under the mouse close. Between items `index` is -1, which
        // clears the highlight.
        tracking.levels.resize(level + 1);
        tracking.levels[level].highlighted = index;
        if (index >= 0 && tracking.levels[level].menu->items[std::size_t(index)].popup)
            OpenSubmenu(level, index, false);
        return;
    }
    const int barItem = HitBar(bar, x, y);
    if (barItem >= 0 && barItem != tracking.hot)
        OpenBarItem(window, barItem, false);
}

// Motion comes with `down` and `up` both false. With no popup open, events outside the bar go on
// to the window; with one open, the menu takes them all.
bool TakeMouse(Uint32 windowId, Uint8 button, bool down, bool up, int x, int y)
{
    HWND window = FindWindowBySdlId(windowId);
    HMENU bar = BarOf(window);
    if (!bar || GetCapture())
        return false;
    if (tracking.window != window)
    {
        Reset();
        tracking.window = window;
    }
    const bool inBar = y >= 0 && y < kMenuBarHeight;
    if (tracking.mode != Mode::Open)
    {
        if (!inBar)
        {
            if (tracking.mode == Mode::Inactive)
                tracking.hot = -1;
            else if (down)
                Reset();
            return false;
        }
        const int item = HitBar(bar, x, y);
        if (down && button == SDL_BUTTON_LEFT && item >= 0)
            OpenBarItem(window, item, false);
        else if (tracking.mode == Mode::Inactive)
            tracking.hot = item;
        return true;
    }
    if (!down && !up)
    {
        Hover(window, bar, x, y);
        return true;
    }
    std::size_t level = 0;
    int index = -1;
    if (HitPopup(x, y, &level, &index))
    {
        // A command is chosen on release, so a user can press on the bar, drag to an item and let
        // go. Items with a popup are left to Hover, which opens them.
        if (up && index >= 0 && !tracking.levels[level].menu->items[std::size_t(index)].popup)
            Activate(level, index, false);
        return true;
    }
    const int item = HitBar(bar, x, y);
    // A press on the item whose popup is open closes it and leaves the item lit as hovered. A
    // release on the bar does nothing, or letting go after the opening click would close the popup
    // again.
    if (down && item == tracking.hot)
    {
        Reset();
        tracking.hot = item;
    }
    else if (down && item >= 0)
        OpenBarItem(window, item, false);
    else if (down)
        Reset();
    return true;
}
} // namespace

bool GetMenuBarView(HWND window, MenuBarView* view)
{
    HMENU bar = BarOf(window);
    if (!bar || !view)
        return false;
    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    // `tracking` describes one window, so the bar of any other is given as idle.
    const bool tracked = tracking.window == window;
    view->menu = bar;
    view->width = windowRect.right - windowRect.left;
    view->highlighted = tracked ? tracking.hot : -1;
    view->open = tracked && tracking.mode == Mode::Open;
    view->selected = tracked && tracking.mode != Mode::Inactive;
    view->popups.clear();
    if (view->open)
    {
        for (const Level& level : tracking.levels)
            view->popups.push_back({level.menu, level.rect, level.highlighted});
    }
    return true;
}

int MenuTextWidth(const std::string& text)
{
    int characters = 0;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        // A mark makes the next character count instead of itself: "&File" is 4 characters and 28
        // pixels, "A&&B" is 3 and 21. A lone "&" at the end counts as a character.
        if (text[index] == '&' && index + 1 < text.size())
            ++index;
        ++characters;
    }
    return characters * kMenuCharWidth;
}

char MenuMnemonic(const std::string& text)
{
    // "Save &As" gives 'A'; "R&&D" gives 0, as both halves of "&&" are passed over. Comparing
    // index + 1 with the size avoids unsigned wrap-around on an empty text.
    for (std::size_t index = 0; index + 1 < text.size(); ++index)
    {
        if (text[index] != '&')
            continue;
        if (text[index + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(text[index + 1])));
        ++index;
    }
    return 0;
}

// Adds up the widths before `index`: "&File" is 28 + 2 * 7 = 42 wide and lies at 0..42, "&Edit"
// after it at 42..84. A null menu or an index outside it gives an empty rectangle, which no point
// hits.
RECT MenuBarItemRect(HMENU menu, int index)
{
    int left = 0;
    for (int position = 0; menu && position < static_cast<int>(menu->items.size()); ++position)
    {
        const int width = MenuTextWidth(menu->items[std::size_t(position)].text) + 2 * kBarItemPadding;
        if (position == index)
            return {left, 0, left + width, kMenuBarHeight};
        left += width;
    }
    return {left, 0, left, kMenuBarHeight};
}

// With `popup.rect.top` at 100, a command, a separator and a command lie at 101..121, 121..128 and
// 128..148.
RECT MenuPopupItemRect(const MenuPopupView& popup, int index)
{
    int top = popup.rect.top + 1;
    for (int position = 0; position < static_cast<int>(popup.menu->items.size()); ++position)
    {
        const int height = ItemHeight(popup.menu->items[std::size_t(position)]);
        if (position == index)
            return {popup.rect.left + 1, top, popup.rect.right - 1, top + height};
        top += height;
    }
    return {popup.rect.left + 1, top, popup.rect.right - 1, top};
}

bool MenuBarTakesEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return TakeKey(event.key);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return TakeMouse(event.button.windowID, event.button.button, event.type == SDL_MOUSEBUTTONDOWN,
                         event.type == SDL_MOUSEBUTTONUP, event.button.x, event.button.y);
    case SDL_MOUSEMOTION:
        return TakeMouse(event.motion.windowID, 0, false, false, event.motion.x, event.motion.y);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_LEAVE)
        {
            // Leaving the window ends only a hover highlight and keeps an open popup; losing the
            // focus ends the tracking altogether.
            if (FindWindowBySdlId(event.window.windowID) == tracking.window &&
                tracking.mode == Mode::Inactive)
                tracking.hot = -1;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                EndMenuTracking(FindWindowBySdlId(event.window.windowID));
        }
        return false;
    default:
        return false;
    }
}

bool IsMenuActive()
{
    return tracking.mode != Mode::Inactive;
}

void EndMenuTracking(HWND window)
{
    if (tracking.window == window)
    {
        Reset();
        tracking.window = nullptr;
        tracking.altAlone = false;
    }
}

void ForgetMenuTracking(HMENU menu)
{
    if (!tracking.window)
        return;
    // Open submenus count too, as `levels` holds their handles and drawing would still follow them
    // after the menu is gone.
    const bool held = BarOf(tracking.window) == menu ||
                      std::any_of(tracking.levels.begin(), tracking.levels.end(),
                                  [menu](const Level& level) { return level.menu == menu; });
    if (held)
        Reset();
}
