// The menu bar worked by synthetic SDL keys and clicks on the viewer's own menu 101: what each
// sequence posts, that greyed items post nothing, and that what the menu takes reaches neither
// the window nor the key state.

#include "platform/win/MenuBar.h"
#include "ResourceScript.h"
#include "TestWindow.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// These are the command ids the menu items carry. The tests compare them with the low word of
// WM_COMMAND, so they must match the ids in the registered script.
constexpr UINT kOpen = 40035;
constexpr UINT kExit = 40006;
constexpr UINT kWireframe = 40014;
constexpr UINT kMinAnisotropic = 40021;
constexpr UINT kOrbit = 40037;
constexpr UINT kDebugInfo = 40038;

// Each test gets a fresh window with its own copy of menu 101. Tests queue input with the
// synthetic Push helpers, run Pump to have it handled, and then read the window log, the live menu
// view or the key state. Reading before Pump would show the state from before the input.
class MenuBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // LoadMenuA with a null module finds menu 101 through the registered script, so
        // registration has to come first.
        ASSERT_TRUE(RegisterResourceScript(VerdaloomResourceScript()));
        window = TestWindows::Create();
        ASSERT_NE(window, nullptr);
        menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(101));
        ASSERT_NE(menu, nullptr);
        SetMenu(window, menu);
        // Messages from creating the window and attaching the bar are dropped here.
        // TheBarTakesTheTopRowsOfTheWindow later looks for a WM_SIZE that must come from removing
        // the bar, not from adding it.
        TestWindows::Reset();
    }

    void TearDown() override
    {
        DestroyWindow(window);
        DestroyMenu(menu);
        TestWindows::Reset();
        // The key state does not belong to the window, so a key or button left down by one test
        // would otherwise still be held in the next.
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
    }

    // The commands the window received, in order.
    std::vector<UINT> Commands() const
    {
        std::vector<UINT> commands;
        for (const LoggedMessage& logged : TestWindows::Log())
        {
            if (logged.window == window && logged.message == WM_COMMAND)
            {
                // The ASSERT macros return without a value and so cannot be used in a function
                // that returns one. A wrong high word is recorded as a failure and the command is
                // still collected.
                EXPECT_EQ(HIWORD(logged.wParam), 0u) << "a menu command carries 0 in the high word";
                commands.push_back(LOWORD(logged.wParam));
            }
        }
        return commands;
    }

    // The centre of bar item `index` and of item `index` of the deepest open popup.
    POINT BarItem(int index) const
    {
        const RECT rect = MenuBarItemRect(menu, index);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // Reads the live view, so the input that opens the popup must have been pumped before this is
    // called.
    POINT PopupItem(int index) const
    {
        MenuBarView view{};
        EXPECT_TRUE(GetMenuBarView(window, &view));
        if (view.popups.empty())
            return {-1, -1};
        // The view lists popups from the outermost inwards, so the last one is the deepest. With
        // Render States, Filter and Minification open, `index` counts within Minification.
        const RECT rect = MenuPopupItemRect(view.popups.back(), index);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    HWND window = nullptr;
    HMENU menu = nullptr;
};

TEST_F(MenuBarTest, KeySequencesPostTheChosenCommand)
{
    struct Case
    {
        const char* name;
        std::function<void(HWND)> keys;
        std::vector<UINT> commands;
    };
    using namespace synthetic;
    const Case cases[] = {
        {"Alt+R, F, W",
         [](HWND w)
         {
             // The chord opens Render States by its mnemonic, F then opens Fill Mode and W picks
             // Wireframe. Filter does not compete for F, because its mnemonic is I.
             PushChord(w, {SDLK_LALT, SDLK_r});
             PushTap(w, SDLK_f);
             PushTap(w, SDLK_w);
         },
         {kWireframe}},
        {"mnemonics ignore case: Alt+c, Shift+o",
         [](HWND w)
         {
             PushChord(w, {SDLK_RALT, SDLK_c});
             PushChord(w, {SDLK_LSHIFT, SDLK_o});
         },
         {kOrbit}},
        {"Alt alone selects the bar, a letter opens, Return chooses the highlighted first item",
         [](HWND w)
         {
             PushTap(w, SDLK_LALT);
             PushTap(w, SDLK_f);
             PushTap(w, SDLK_RETURN);
         },
         {kOpen}},
        {"F10, Right, Right, Down opens Options; Return chooses its only item",
         [](HWND w)
         {
             // F10 selects File (bar item 0), and two Rights pass Camera (1) to reach Options (2).
             // Options has no ampersand and so no mnemonic, which leaves the arrows as the way to
             // reach it by keyboard.
             PushTap(w, SDLK_F10);
             PushTap(w, SDLK_RIGHT);
             PushTap(w, SDLK_RIGHT);
             PushTap(w, SDLK_DOWN);
             PushTap(w, SDLK_RETURN);
         },
         {kDebugInfo}},
        {"Up from the first item wraps to Exit, skipping the separators",
         [](HWND w)
         {
             // File has nine entries and opens with entry 0 highlighted, so Up wraps to entry 8,
             // which is Exit.
             PushChord(w, {SDLK_LALT, SDLK_f});
             PushTap(w, SDLK_UP);
             PushTap(w, SDLK_RETURN);
         },
         {kExit}},
        {"Right on a popup item opens it, Left backs out, Right moves across the bar",
         [](HWND w)
         {
             PushChord(w, {SDLK_LALT, SDLK_r});
             // Left must put the highlight back on Fill Mode for the second Right to open it
             // again. The popup opens on its first item, and Down moves on to Wireframe.
             PushTap(w, SDLK_RIGHT); // Fill Mode opens
             PushTap(w, SDLK_LEFT);  // back to Render States
             PushTap(w, SDLK_RIGHT); // Fill Mode again
             PushTap(w, SDLK_DOWN);  // Wireframe
             PushTap(w, SDLK_RETURN);
         },
         {kWireframe}},
        {"Escape backs out level by level until the bar is left",
         [](HWND w)
         {
             PushChord(w, {SDLK_LALT, SDLK_r});
             PushTap(w, SDLK_f);
             PushTap(w, SDLK_ESCAPE);
             PushTap(w, SDLK_ESCAPE);
             PushTap(w, SDLK_ESCAPE);
             // The three Escapes close Fill Mode, then Render States, then leave the bar. W would
             // choose Wireframe if the Fill Mode popup were still open, so an empty command list
             // shows that the menu has let go of the keys.
             PushTap(w, SDLK_w);
         },
         {}},
        {"a letter no item has does nothing",
         [](HWND w)
         {
             PushChord(w, {SDLK_LALT, SDLK_f});
             PushTap(w, SDLK_q);
         },
         {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // All cases share one window, and a case that chooses nothing may leave its menu open.
        // Tracking ends before the log is emptied, so that nothing logged while closing counts
        // towards the next case.
        EndMenuTracking(window);
        TestWindows::Reset();
        test.keys(window);
        synthetic::Pump();
        EXPECT_EQ(Commands(), test.commands);
        // Closing is checked just for the cases that expect a command; the unmatched letter, for
        // one, may leave File open.
        EXPECT_FALSE(IsMenuActive() && !test.commands.empty()) << "choosing closes the menu";
    }
}

TEST_F(MenuBarTest, GreyedItemsPostNothingAndKeepTheMenuOpen)
{
    // MF_BYCOMMAND searches the submenus too, so the id is enough to grey an item three popups
    // deep.
    EnableMenuItem(menu, kMinAnisotropic, MF_BYCOMMAND | MF_GRAYED);
    synthetic::PushChord(window, {SDLK_LALT, SDLK_r});
    synthetic::PushTap(window, SDLK_i);
    synthetic::PushTap(window, SDLK_n);
    synthetic::PushTap(window, SDLK_a); // Anisotropic, greyed
    synthetic::Pump();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(IsMenuActive());

    MenuBarView view{};
    ASSERT_TRUE(GetMenuBarView(window, &view));
    ASSERT_EQ(view.popups.size(), 3u) << "Render States, Filter, Minification";
    // The same greyed item is tried again with the mouse, as entry 3 of Minification, since keys
    // and clicks must both refuse it.
    const POINT anisotropic = PopupItem(3);
    synthetic::PushClick(window, anisotropic.x, anisotropic.y);
    synthetic::Pump();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBarTest, ClickingAnItemPostsItAndTheClicksNeverReachTheWindow)
{
    const POINT file = BarItem(0);
    synthetic::PushClick(window, file.x, file.y);
    synthetic::Pump();
    MenuBarView view{};
    ASSERT_TRUE(GetMenuBarView(window, &view));
    ASSERT_TRUE(view.open);
    EXPECT_EQ(view.highlighted, 0);
    ASSERT_EQ(view.popups.size(), 1u);
    EXPECT_EQ(view.popups[0].highlighted, -1) << "a popup opened by the mouse highlights nothing";

    const POINT open = PopupItem(0);
    // The move comes before the click so that the highlight can be seen to follow the pointer
    // without anything being chosen.
    synthetic::PushMouseMove(window, open.x, open.y);
    synthetic::Pump();
    ASSERT_TRUE(GetMenuBarView(window, &view));
    EXPECT_EQ(view.popups[0].highlighted, 0);
    synthetic::PushClick(window, open.x, open.y);
    synthetic::Pump();
    EXPECT_EQ(Commands(), std::vector<UINT>{kOpen});
    EXPECT_FALSE(IsMenuActive());

    // The log has not been reset since SetUp, so this covers the click on the bar as well as the
    // move and click in the popup.
    const std::vector<UINT> messages = TestWindows::Messages(window);
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE})
        EXPECT_EQ(std::count(messages.begin(), messages.end(), mouse), 0) << std::hex << mouse;
    // GetKeyState sets the high bit of its result while a key is down, which makes it negative;
    // zero or more means the button is up.
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0) << "the button the menu took is not down in the key state";
}

TEST_F(MenuBarTest, AClickOutsideClosesTheMenuAndAClickInTheClientAreaArrivesBelowTheBar)
{
    const POINT camera = BarItem(1);
    // Both clicks are queued before a single Pump: the first opens Camera, and the second lands
    // outside the menu and closes it.
    synthetic::PushClick(window, camera.x, camera.y);
    synthetic::PushClick(window, 700, 400);
    synthetic::Pump();
    EXPECT_FALSE(IsMenuActive());
    EXPECT_EQ(TestWindows::Find(WM_LBUTTONDOWN), nullptr) << "the click that closes the menu is its own";

    synthetic::PushClick(window, 700, 400);
    synthetic::Pump();
    const LoggedMessage* down = TestWindows::Find(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    // Synthetic clicks are given in whole-window coordinates, while the message carries client
    // coordinates. The client area starts below the bar, so x is unchanged and y loses
    // kMenuBarHeight.
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 700);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 400 - kMenuBarHeight);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBarTest, KeysTheMenuTakesAreNeitherMessagesNorHeldKeys)
{
    synthetic::PushChord(window, {SDLK_LALT, SDLK_f});
    // Down is pressed without its release, so that the key state is read while the key is
    // physically held.
    synthetic::PushKey(window, SDLK_DOWN, true);
    synthetic::Pump();
    EXPECT_GE(GetKeyState(VK_DOWN), 0) << "the camera polls the key state; it must not see Down held";
    synthetic::PushKey(window, SDLK_DOWN, false);
    // One Escape closes the File popup and the second leaves the bar.
    synthetic::PushTap(window, SDLK_ESCAPE);
    synthetic::PushTap(window, SDLK_ESCAPE);
    synthetic::Pump();
    EXPECT_FALSE(IsMenuActive());
    for (const LoggedMessage& logged : TestWindows::Log())
    {
        // Keys pressed while Alt is held arrive as WM_SYSKEYDOWN, so the F of the opening chord
        // could show up under either message.
        const bool key = logged.message == WM_KEYDOWN || logged.message == WM_SYSKEYDOWN;
        EXPECT_FALSE(key && (logged.wParam == 'F' || logged.wParam == VK_DOWN || logged.wParam == VK_ESCAPE))
            << "key 0x" << std::hex << logged.wParam << " reached the window";
    }

    // With the menu closed, Escape is the window's again.
    TestWindows::Reset();
    synthetic::PushTap(window, SDLK_ESCAPE);
    synthetic::Pump();
    const LoggedMessage* escape = TestWindows::Find(WM_KEYDOWN);
    ASSERT_NE(escape, nullptr);
    EXPECT_EQ(escape->wParam, WPARAM(VK_ESCAPE));
}

TEST_F(MenuBarTest, TheBarTakesTheTopRowsOfTheWindow)
{
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.bottom, 620 - kMenuBarHeight);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(origin.y, outer.top + kMenuBarHeight);
    const LoggedMessage* size = nullptr;
    // No Pump follows, because WM_SIZE has to be logged during SetMenu itself. Its high word is
    // the new client height, here the full 620 rows of the window.
    SetMenu(window, nullptr);
    size = TestWindows::Find(WM_SIZE);
    ASSERT_NE(size, nullptr) << "the client area grew when the bar went";
    EXPECT_EQ(HIWORD(size->lParam), 620u);
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 620);
}

TEST(MenuTextTest, MnemonicsAndWidthsFollowTheAmpersands)
{
    struct Case
    {
        const char* text;
        char mnemonic;
        int characters;
    };
    // A single ampersand marks the next character, reported in upper case, and takes no width. A
    // doubled one draws one ampersand: "Fish && &Chips" shows as "Fish & Chips", 12 characters
    // with mnemonic C. An ampersand at the very end is drawn too, so "trailing&" counts 9.
    const Case cases[] = {
        {"&File", 'F', 4},           {"F&ilter", 'I', 6}, {"Options", 0, 7},
        {"Fish && &Chips", 'C', 12}, {"&&", 0, 1},        {"trailing&", 0, 9},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(MenuMnemonic(test.text), test.mnemonic) << test.text;
        EXPECT_EQ(MenuTextWidth(test.text), test.characters * kMenuCharWidth) << test.text;
    }
}

TEST(ResourceScriptTest, TheViewersMenuHasItsPopupsInOrder)
{
    ASSERT_TRUE(RegisterResourceScript(VerdaloomResourceScript()));
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(101));
    ASSERT_NE(menu, nullptr);
    const char* const popups[] = {"&File", "&Camera", "Options", "&Render States"};
    // The count is asserted before the loop indexes `items`, as a shorter menu would be read past
    // its end.
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(menu->items[std::size_t(index)].text, popups[index]);
    HMENU file = GetSubMenu(menu, 0);
    // Open, then the tree lab's Save, Save As and New Tree, Export, a separator, Change Device, a
    // separator and Exit.
    ASSERT_EQ(GetMenuItemCount(file), 9);
    EXPECT_EQ(file->items[1].id, 40051u);
    EXPECT_EQ(file->items[2].id, 40052u);
    EXPECT_EQ(file->items[3].id, 40053u);
    EXPECT_EQ(file->items[4].text, "&Export...");
    EXPECT_EQ(file->items[4].id, 40060u);
    EXPECT_TRUE(file->items[5].flags & MF_SEPARATOR);
    EXPECT_EQ(file->items[8].id, kExit);
    HMENU options = GetSubMenu(menu, 2);
    ASSERT_EQ(GetMenuItemCount(options), 4);
    EXPECT_EQ(options->items[2].text, "Tree &Detail by Distance");
    EXPECT_EQ(options->items[2].id, 40040u);
    EXPECT_EQ(options->items[3].text, "&Tree Lab");
    EXPECT_EQ(options->items[3].id, 40050u);
    // Render States > Filter > Set Max Anisotropy > 64.
    HMENU anisotropy = GetSubMenu(GetSubMenu(GetSubMenu(menu, 3), 2), 3);
    ASSERT_NE(anisotropy, nullptr);
    EXPECT_EQ(anisotropy->items.back().text, "&64");
    EXPECT_EQ(anisotropy->items.back().id, 40032u);
    // This menu was never attached to a window, so the test has to destroy it itself.
    DestroyMenu(menu);

    const DialogTemplate* dialog = FindDialogTemplate(MAKEINTRESOURCEA(103));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Direct3D Settings");
    EXPECT_EQ(dialog->font, "Tahoma");
    EXPECT_EQ(dialog->width, 477);
    EXPECT_EQ(dialog->controls.size(), 29u);
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(102)), nullptr);
}

TEST(ResourceScriptTest, BrokenScriptsRegisterNothingAndNameTheLine)
{
    struct Case
    {
        const char* script;
        int line;
    };
    const Case cases[] = {
        {"900 MENU\nBEGIN\n  MENUITEM \"&A\" 1\n  MENUITEM \"unterminated, 2\nEND\n", 4},
        {"900 MENU\nBEGIN\n  POPUP \"&A\"\n  BEGIN\n", 5},
        {"900 DIALOG 0, 0, 10\nBEGIN\nEND\n", 2},
        {"900 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER \"x\", 1, 0, 0, 1, 1\nEND\n", 3},
        {"MENU 900\n", 1},
    };
    for (const Case& test : cases)
    {
        int line = 0;
        EXPECT_FALSE(RegisterResourceScript(test.script, &line)) << test.script;
        EXPECT_EQ(line, test.line) << test.script;
    }
    // The first script reads a valid item before it fails, so this also shows that a partly parsed
    // menu is not kept.
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(900)), nullptr);
    EXPECT_EQ(FindDialogTemplate(MAKEINTRESOURCEA(900)), nullptr);
}
} // namespace
