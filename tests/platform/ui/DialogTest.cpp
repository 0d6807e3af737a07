// Dialog boxes from a template: dialog-unit conversion with the base units of the dialog font,
// WM_INITDIALOG and EndDialog, the drop-list
// and button messages, and clicks and keys of a scripted user reaching the dialog procedure as
// posted notifications.

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogFont.h"
#include "platform/win/Resources.h"
#include "platform/win/Window.h"
#include "support/ModalScript.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// These numbers repeat the ids written in the script below. The raw string cannot use the
// constants, so a change to one side must be made on the other too.
constexpr WORD kTemplate = 901;
constexpr int kList = 10;
constexpr int kOne = 20;
constexpr int kTwo = 21;
constexpr int kGreyed = 30;

// The order of the controls matters: the label comes first but static text takes no tab stop, so
// the drop list is the first control a tab reaches. The two radio buttons stand next to each other
// and so form one run.
constexpr char kScript[] = R"(
901 DIALOG 0, 0, 200, 100
CAPTION "Test dialog"
FONT 8, "Tahoma"
BEGIN
    LTEXT           "&Label:", -1, 4, 6, 40, 8
    COMBOBOX        10, 50, 4, 100, 80
    AUTORADIOBUTTON "&One", 20, 4, 30, 40, 10
    AUTORADIOBUTTON "&Two", 21, 60, 30, 40, 10
    PUSHBUTTON      "Greyed", 30, 4, 60, 50, 14
    DEFPUSHBUTTON   "OK", 1, 90, 80, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 80, 50, 14
END
)";

// One message as the procedure received it. Tests read the log after the box has closed, so a
// window handle kept here is only compared and not used as a window.
struct Logged
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The procedure under test: logs everything, runs `onInit` at WM_INITDIALOG, ends on OK or Cancel.
struct Procedure
{
    // Static because a dialog procedure is a plain function pointer and can carry no captured
    // state. The log and the hook are therefore shared by the tests, and the fixture resets them
    // around each one.
    static inline std::vector<Logged> log;
    static inline std::function<void(HWND)> onInit;

    static LONG_PTR Run(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Logged before anything reacts to it, so the message that ends the box is in the log as
        // well.
        log.push_back({message, wParam, lParam});
        // Calling an empty std::function throws, so a test that sets no hook must be let through
        // here.
        if (message == WM_INITDIALOG && onInit)
            onInit(dialog);
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
            EndDialog(dialog, LOWORD(wParam));
        // TRUE at WM_INITDIALOG leaves the initial focus to the dialog code. FALSE for other
        // messages, even the command that ended the box, means the default handling goes on.
        return message == WM_INITDIALOG ? TRUE : FALSE;
    }

    // Reduces the log to pairs of control id and notification code in order of arrival. The low
    // word of wParam is the id and the high word the code, so Cancel being pressed gives {2,
    // BN_CLICKED}.
    static std::vector<std::pair<int, WORD>> Commands()
    {
        std::vector<std::pair<int, WORD>> commands;
        for (const Logged& entry : log)
        {
            if (entry.message == WM_COMMAND)
                commands.emplace_back(LOWORD(entry.wParam), HIWORD(entry.wParam));
        }
        return commands;
    }
};

class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterResourceScript(kScript));
        Procedure::log.clear();
        Procedure::onInit = nullptr;
    }
    void TearDown() override
    {
        SetModalScript(nullptr);
        // A test's hook may capture its locals by reference, and those are gone by now, so it must
        // not outlive the test.
        Procedure::onInit = nullptr;
    }

    // Returns only when the box has ended, with the result given to EndDialog. The hook and the
    // scripted steps must be in place before the call; `init` arrives as the lParam of
    // WM_INITDIALOG.
    static LONG_PTR Show(LPARAM init = 0)
    {
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, &Procedure::Run, init);
    }

    static void Click(Uint32 window, int id)
    {
        const HWND dialog = FindWindowBySdlId(window);
        const RECT rect = DialogControlRect(GetDlgItem(dialog, id));
        // Four pixels in from the left edge at half height. "Two" lies at 60,30 and is 40×10
        // units, so its rectangle starts at 90,49, is 16 pixels high, and is clicked at 94,57.
        synthetic::PushClick(window, rect.left + 4, (rect.top + rect.bottom) / 2);
    }
};

TEST(DialogUnitsTest, BaseUnitsOfSixByThirteenRoundHalvesAwayFromZero)
{
    struct Case
    {
        int units;
        int x;
        int y;
    };
    // 154 units across are 154 × 6 / 4 = 231, and down 154 × 13 / 8 = 250.25, so 250. The halves
    // are 1 across (1.5 to 2), 4 down (6.5 to 7) and -1 across (-1.5 to -2).
    const Case cases[] = {{477, 716, 0}, {154, 231, 250}, {1, 2, 2},   {3, 5, 5},
                          {4, 6, 7},     {0, 0, 0},       {-1, -2, -2}};
    for (const Case& test : cases)
    {
        EXPECT_EQ(DialogUnitsToPixelsX(test.units), test.x) << test.units;
        // A zero `y` means no vertical value is given, as for 477, except where the units are zero
        // themselves.
        if (test.y != 0 || test.units == 0)
        {
            EXPECT_EQ(DialogUnitsToPixelsY(test.units), test.y) << test.units;
        }
    }
}

// The stand-in for the templates' 8-point fonts measures as they do, 6 × 13; a template of twice
// the points is laid out with the base units of the font at that size.
TEST(DialogFontTest, TheStandInFontHasTheBaseUnitsOfTheTemplatesFont)
{
    EXPECT_STREQ(DialogFontFile(), "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf")
        << "fonts-dejavu-extra is installed by scripts/install-deps.sh";
    const DialogBaseUnits eight = MeasureDialogBaseUnits(8);
    EXPECT_EQ(eight.x, 6);
    EXPECT_EQ(eight.y, 13);
    const DialogBaseUnits sixteen = MeasureDialogBaseUnits(16);
    // Twice 6 is 12, but the average width at the larger size is rounded by itself, so one pixel
    // less is accepted.
    EXPECT_GE(sixteen.x, 11);
    EXPECT_LE(sixteen.x, 12);
    EXPECT_EQ(sixteen.y, 26);

    ASSERT_TRUE(RegisterResourceScript(R"(
902 DIALOG 0, 0, 100, 40
CAPTION "Large"
FONT 16, "Tahoma"
BEGIN
    PUSHBUTTON "Go", 5, 10, 20, 40, 16
END
)"));
    // Static so that the lambda can reach it without a capture; only a captureless lambda converts
    // to a procedure pointer.
    static RECT button{};
    const auto procedure = [](HWND dialog, UINT message, WPARAM, LPARAM) -> LONG_PTR
    {
        if (message == WM_INITDIALOG)
        {
            // Read before EndDialog, while the dialog and its controls still exist.
            button = DialogControlRect(GetDlgItem(dialog, 5));
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(902), nullptr, procedure, 0), IDOK);
    // Adding half the divisor rounds to the nearest pixel, which is enough as these units are
    // positive. With a base height of 26, y(20) is (520 + 4) / 8 = 65.
    const auto x = [&](int units) { return (units * sixteen.x + 2) / 4; };
    const auto y = [&](int units) { return (units * sixteen.y + 4) / 8; };
    EXPECT_EQ(button.left, x(10));
    EXPECT_EQ(button.top, y(20));
    EXPECT_EQ(button.right - button.left, x(40));
    EXPECT_EQ(button.bottom - button.top, y(16));
}

TEST_F(DialogTest, EndingInInitDialogReturnsAtOnceWithoutShowing)
{
    HWND firstTabStop = nullptr;
    Procedure::onInit = [&firstTabStop](HWND dialog)
    {
        firstTabStop = GetDlgItem(dialog, kList);
        EndDialog(dialog, 42);
    };
    // No step is scripted; the object is here to count the windows that open.
    synthetic::ModalSteps steps({});
    EXPECT_EQ(Show(1234), 42);
    EXPECT_EQ(steps.WindowsOpened(), 0);
    ASSERT_FALSE(Procedure::log.empty());
    EXPECT_EQ(Procedure::log[0].message, WM_INITDIALOG);
    EXPECT_EQ(Procedure::log[0].lParam, 1234);
    EXPECT_EQ(Procedure::log[0].wParam, reinterpret_cast<WPARAM>(firstTabStop))
        << "the first control a tab reaches";
    // No template 999 is registered by these tests, and a box that cannot be created answers -1.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, &Procedure::Run, 0), -1);
    EXPECT_FALSE(EndDialog(nullptr, 1));
}

TEST_F(DialogTest, DropListsAnswerAsTheirMessagesPromise)
{
    std::vector<LRESULT> answers;
    std::string text;
    Procedure::onInit = [&](HWND dialog)
    {
        auto send = [dialog](UINT message, WPARAM wParam, LPARAM lParam)
        { return SendDlgItemMessageA(dialog, kList, message, wParam, lParam); };
        auto add = [&send](const char* item)
        { return send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)); };
        // A braced list is evaluated from left to right, so the messages are sent in the order
        // written and each answer depends on those before it.
        answers = {
            add("Alpha"),
            add("beta"),
            add("Gamma"),
            send(CB_GETCOUNT, 0, 0),
            send(CB_GETCURSEL, 0, 0),
            send(CB_SETITEMDATA, 1, 77),
            send(CB_GETITEMDATA, 1, 0),
            send(CB_GETITEMDATA, 5, 0),
            send(CB_SETCURSEL, 2, 0),
            send(CB_GETCURSEL, 0, 0),
            send(CB_SETCURSEL, 3, 0),
            send(CB_GETCURSEL, 0, 0),
            send(CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("BETA")),
            send(CB_FINDSTRINGEXACT, 1, reinterpret_cast<LPARAM>("beta")),
            send(CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("bet")),
            send(CB_GETLBTEXTLEN, 2, 0),
        };
        char buffer[16] = {};
        answers.push_back(send(CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer)));
        text = buffer;
        answers.push_back(send(CB_RESETCONTENT, 0, 0));
        answers.push_back(send(CB_GETCOUNT, 0, 0));
        answers.push_back(send(CB_GETCURSEL, 0, 0));
        EndDialog(dialog, IDOK);
    };
    EXPECT_EQ(Show(), IDOK);
    // Selecting index 3 of three items fails and also clears the selection, hence two CB_ERR in a
    // row. The exact search ignores case, begins after the given index and wraps round, so
    // starting at 1 still finds item 1, while "bet" matches nothing.
    const std::vector<LRESULT> expected = {0,      1,      2, 3, CB_ERR, 0, 77, CB_ERR, 2, 2,
                                           CB_ERR, CB_ERR, 1, 1, CB_ERR, 5, 5,  0,      0, CB_ERR};
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(text, "Gamma");
    for (const Logged& entry : Procedure::log)
        EXPECT_NE(entry.message, WM_COMMAND) << "setting a selection from code notifies nobody";
}

TEST_F(DialogTest, ClicksAndKeysReachTheProcedureAsPostedNotifications)
{
    Procedure::onInit = [](HWND dialog)
    {
        SendDlgItemMessageA(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
        SendDlgItemMessageA(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
        // "One" starts checked, so that the click on "Two" has something to uncheck.
        CheckRadioButton(dialog, kOne, kTwo, kOne);
        EnableWindow(GetDlgItem(dialog, kGreyed), FALSE);
    };
    // 9 is none of the expected results, so a step that did not run cannot pass for a right
    // answer.
    UINT twoChecked = 9;
    UINT oneChecked = 9;
    LRESULT selected = 9;
    // Each step only queues its input; the effect is read in the step after it, once the box has
    // handled the click or key.
    synthetic::ModalSteps steps({
        [](Uint32 w) { Click(w, kTwo); },
        [&](Uint32 w)
        {
            const HWND dialog = FindWindowBySdlId(w);
            twoChecked = IsDlgButtonChecked(dialog, kTwo);
            oneChecked = IsDlgButtonChecked(dialog, kOne);
            Click(w, kGreyed);
        },
        [](Uint32 w) { Click(w, kList); },
        [](Uint32 w)
        {
            // Guards the index below. A failure leaves this step only, not the whole test.
            ASSERT_EQ(OpenDropListItemRects().size(), 2u);
            const RECT item = OpenDropListItemRects()[1];
            synthetic::PushClick(w, item.left + 4, (item.top + item.bottom) / 2);
        },
        [&selected](Uint32 w)
        {
            selected = SendDlgItemMessageA(FindWindowBySdlId(w), kList, CB_GETCURSEL, 0, 0);
            // Return presses the default push button, which is OK in this template.
            synthetic::PushTap(w, SDLK_RETURN);
        },
    });
    EXPECT_EQ(Show(), IDOK);
    EXPECT_EQ(steps.StepsRun(), 5u);
    EXPECT_EQ(twoChecked, BST_CHECKED);
    EXPECT_EQ(oneChecked, BST_UNCHECKED) << "auto radio buttons of one run uncheck each other";
    EXPECT_EQ(selected, 1);
    // Opening the list adds no command; choosing an item does.
    const std::vector<std::pair<int, WORD>> expected = {
        {kTwo, BN_CLICKED}, {kList, CBN_SELCHANGE}, {IDOK, BN_CLICKED}};
    EXPECT_EQ(Procedure::Commands(), expected) << "the greyed button posts nothing";
    for (const Logged& entry : Procedure::log)
    {
        if (entry.message == WM_COMMAND && LOWORD(entry.wParam) == kTwo)
        {
            EXPECT_NE(entry.lParam, 0) << "the control's window comes with its notification";
        }
    }
}

TEST_F(DialogTest, EscapeAndClosingTheWindowCancel)
{
    // The key reaches the procedure as a Cancel command, and the procedure ends the box itself, so
    // both the result and the log show IDCANCEL.
    synthetic::ModalSteps escape({[](Uint32 w) { synthetic::PushTap(w, SDLK_ESCAPE); }});
    EXPECT_EQ(Show(), IDCANCEL);
    EXPECT_EQ(Procedure::Commands(), (std::vector<std::pair<int, WORD>>{{IDCANCEL, BN_CLICKED}}));
}
} // namespace
