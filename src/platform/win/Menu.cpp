/*
 * Keeps menus as trees, in which a popup item owns the menu below it. Functions that check, enable
 * or query an item locate it through Find and then read or change its flag bits in place.
 * Destroying a menu or attaching a different one first ends any tracking by the menu bar, so that
 * it does not hold on to the old menu.
 */
#include "platform/win/Menu.h"

#include "platform/win/MenuBar.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

namespace
{
HMENU NewMenu(bool popup)
{
    auto* menu = new MenuObject;
    menu->popup = popup;
    return menu;
}

// `menu` is the menu that directly holds the item, perhaps a nested popup. `item` points into its
// vector, so appending to that menu can invalidate it.
struct FoundItem
{
    HMENU menu;
    MenuItem* item;
};

FoundItem FindByCommand(HMENU menu, UINT id)
{
    for (MenuItem& item : menu->items)
    {
        // The search is depth first and the first match wins when ids repeat. An item with a popup
        // is searched through but never matched itself, so it can be reached only by position.
        if (item.popup)
        {
            if (FoundItem found = FindByCommand(item.popup, id); found.item)
                return found;
        }
        else if (item.id == id && !(item.flags & MF_SEPARATOR))
            return {menu, &item};
    }
    return {nullptr, nullptr};
}

FoundItem Find(HMENU menu, UINT item, UINT flags)
{
    if (!menu)
        return {nullptr, nullptr};
    if (flags & MF_BYPOSITION)
    {
        if (item >= menu->items.size())
            return {nullptr, nullptr};
        return {menu, &menu->items[item]};
    }
    return FindByCommand(menu, item);
}
} // namespace

HMENU CreateMenu()
{
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL AppendMenuA(HMENU menu, UINT flags, ULONG_PTR idOrPopup, LPCSTR text)
{
    if (!menu)
        return FALSE;
    MenuItem item{0, flags, text ? text : "", nullptr};
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL DestroyMenu(HMENU menu)
{
    if (!menu)
        return FALSE;
    // Must happen while the menu still exists; the popups get the same call through the recursion.
    ForgetMenuTracking(menu);
    // Items without a popup pass null, which returns at once and ends the recursion.
    for (MenuItem& item : menu->items)
        DestroyMenu(item.popup);
    delete menu;
    return TRUE;
}

BOOL SetMenu(HWND window, HMENU menu)
{
    if (!IsWindow(window))
        return FALSE;
    const HMENU previous = window->menu;
    // Tracking ends while the old menu is still attached; setting the same menu again leaves it
    // running.
    if (previous != menu)
        EndMenuTracking(window);
    window->menu = menu;
    NoteMenuChanged(window, previous);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    return IsWindow(window) ? window->menu : nullptr;
}

BOOL DrawMenuBar(HWND window)
{
    return IsWindow(window);
}

int GetMenuItemCount(HMENU menu)
{
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!menu || position < 0 || static_cast<std::size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<std::size_t>(position)].popup;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    const FoundItem found = Find(menu, item, flags);
    if (!found.item)
        return kMenuItemNotFound;
    const DWORD previous = found.item->flags & MF_CHECKED;
    found.item->flags = (found.item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    const FoundItem found = Find(menu, item, flags);
    if (!found.item)
        return kMenuItemNotFound;
    // MF_ENABLED is 0, so passing it clears both bits. The mask also keeps MF_BYPOSITION in
    // `flags` from being stored in the item.
    constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED;
    const UINT previous = found.item->flags & kStateBits;
    found.item->flags = (found.item->flags & ~kStateBits) | (flags & kStateBits);
    return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    // Looked up before any mark is cleared, so a failed call changes nothing.
    const FoundItem target = Find(menu, check, flags);
    if (!target.item)
        return FALSE;
    for (std::size_t position = 0; position < target.menu->items.size(); ++position)
    {
        MenuItem& item = target.menu->items[position];
        // The range is read in the same terms as `check`. By command with 10, 12 and 11, items 10
        // to 12 of the menu holding 11 lose their marks, and then 11 gets its own back.
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(position) : item.id;
        if (item.popup || key < first || key > last)
            continue;
        item.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
    }
    target.item->flags |= MF_CHECKED | MFT_RADIOCHECK;
    return TRUE;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const FoundItem found = Find(menu, item, flags);
    return found.item ? found.item->flags : kMenuItemNotFound;
}
