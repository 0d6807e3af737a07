/*
 * Exercises menu radio marks, check and grey states, loading by resource number and attaching to a
 * window. The menus come from BuildMenu, called directly or registered as the maker for resource
 * 777, and each test destroys the ones it obtained.
 */
#include "TestWindow.h"

#include "platform/win/Menu.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

namespace
{
// File with Open; Render States with a Fill Mode popup of Solid and Wireframe.
HMENU BuildMenu()
{
    // The tests destroy only the returned bar, so the popups have to go with it, as submenus do in
    // Win32.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 40035, "&Open");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 40006, "E&xit");
    HMENU fill = CreatePopupMenu();
    AppendMenuA(fill, MF_STRING, 40013, "&Solid");
    AppendMenuA(fill, MF_STRING, 40014, "&Wireframe");
    HMENU states = CreatePopupMenu();
    // The fill popup lies two levels below the bar, so finding 40013 or 40014 by command needs a
    // search that descends through nested popups.
    AppendMenuA(states, MF_POPUP, reinterpret_cast<ULONG_PTR>(fill), "&Fill Mode");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<ULONG_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<ULONG_PTR>(states), "&Render States");
    return bar;
}

TEST(MenuTest, RadioMarksMoveWithinTheirGroup)
{
    HMENU menu = BuildMenu();
    ASSERT_TRUE(CheckMenuRadioItem(menu, 40013, 40014, 40014, MF_BYCOMMAND));
    EXPECT_TRUE(GetMenuState(menu, 40014, MF_BYCOMMAND) & MF_CHECKED);
    ASSERT_TRUE(CheckMenuRadioItem(menu, 40013, 40014, 40013, MF_BYCOMMAND));
    EXPECT_TRUE(GetMenuState(menu, 40013, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 40014, MF_BYCOMMAND) & MF_CHECKED);
    // 49999 lies outside the group 40013 to 40014, so the call must fail.
    EXPECT_FALSE(CheckMenuRadioItem(menu, 40013, 40014, 49999, MF_BYCOMMAND));
    DestroyMenu(menu);
}

TEST(MenuTest, ChecksAndGreyingReportThePreviousState)
{
    HMENU menu = BuildMenu();
    // Each call returns the state from before it: the first sees an unchecked item, the second the
    // check just set.
    EXPECT_EQ(CheckMenuItem(menu, 40035, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 40035, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu, 40006, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 40006, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 12345, MF_BYCOMMAND), kMenuItemNotFound);
    EXPECT_EQ(EnableMenuItem(nullptr, 40006, MF_BYCOMMAND), kMenuItemNotFound);
    // The separator counts as an item: Open, separator and Exit make 3.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 3);
    DestroyMenu(menu);
}

TEST(MenuTest, ResourcesLoadWhatIsRegistered)
{
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(777)), nullptr);
    RegisterMenuResource(777, &BuildMenu);
    HMENU first = LoadMenuA(nullptr, MAKEINTRESOURCEA(777));
    HMENU second = LoadMenuA(nullptr, MAKEINTRESOURCEA(777));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "every load makes its own menu";
    DestroyMenu(first);
    DestroyMenu(second);
    // A null maker takes the registration back, which also keeps 777 free for other tests.
    RegisterMenuResource(777, nullptr);
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(777)), nullptr);

    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(778)), nullptr);
    RegisterIconResource(778);
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(778)), nullptr);
}

TEST(MenuTest, AttachingDoesNotGiveTheWindowTheMenu)
{
    HWND window = TestWindows::Create();
    HMENU menu = BuildMenu();
    ASSERT_TRUE(SetMenu(window, menu));
    EXPECT_EQ(GetMenu(window), menu);
    // Detaching before DestroyWindow leaves the menu with the caller, so DestroyMenu below still
    // gets a live handle.
    SetMenu(window, nullptr);
    EXPECT_EQ(GetMenu(window), nullptr);
    DestroyWindow(window);
    DestroyMenu(menu);
    TestWindows::Reset();
}
} // namespace
