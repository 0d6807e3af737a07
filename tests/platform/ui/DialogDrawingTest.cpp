// Dialog 103 as it is drawn on the offscreen driver: the window has the template's size in pixels,
// and the frame of a group box, the background and the face of a push button lie where the
// template's dialog units put them; holding Alt underlines the `&` letters and Alt with one works
// its control; the longest label and a long list item are drawn whole, in a font whose text fits
// the controls. Also: a quit arriving while a box runs ends it.

#include "ResourceScript.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PlacedText.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Resources.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "support/ModalScript.h"
#include "support/PlacedTexts.h"
#include "support/SyntheticInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Rgb
{
    int r, g, b;
};

// A pixel of the window's last frame, `y` from the top.
Rgb ReadPixel(SDL_Window* window, int x, int y)
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    unsigned char rgba[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// The RGBA pixels of a rectangle (window pixels), bottom row first, as GL reads them.
std::vector<unsigned char> ReadRect(SDL_Window* window, const RECT& rect)
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    std::vector<unsigned char> rgba(std::size_t((rect.right - rect.left) * (rect.bottom - rect.top) * 4));
    glReadBuffer(GL_BACK);
    glReadPixels(rect.left, height - rect.bottom, rect.right - rect.left, rect.bottom - rect.top, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// How many pixels of the rectangle (window pixels, top row first) are dark, as text is.
int DarkPixels(SDL_Window* window, const RECT& rect)
{
    const std::vector<unsigned char> rgba = ReadRect(window, rect);
    int dark = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        dark += rgba[i] < 100 && rgba[i + 1] < 100 && rgba[i + 2] < 100;
    return dark;
}

// The rightmost column of the rectangle holding a dark pixel, as the strokes of text are; -1
// without one.
int InkRight(SDL_Window* window, const RECT& rect)
{
    const std::vector<unsigned char> rgba = ReadRect(window, rect);
    const int w = rect.right - rect.left;
    int right = -1;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
    {
        if (rgba[i] < 128 && rgba[i + 1] < 128 && rgba[i + 2] < 128)
            right = std::max(right, rect.left + int(i / 4) % w);
    }
    return right;
}

bool IsGrey(const Rgb& pixel, int below)
{
    return pixel.r < below && pixel.g < below && pixel.b < below && std::abs(pixel.r - pixel.g) < 12 &&
           std::abs(pixel.g - pixel.b) < 12;
}

// Dialog units to pixels at 6 × 13 base units, halves away from zero.
int X(int units)
{
    return int(std::floor(units * 6 / 4.0 + 0.5));
}
int Y(int units)
{
    return int(std::floor(units * 13 / 8.0 + 0.5));
}

LONG_PTR EndOnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, LOWORD(wParam));
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogDrawingTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterResourceScript(VerdaloomResourceScript())); }
    void TearDown() override
    {
        SetModalScript(nullptr);
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    static LONG_PTR Show()
    {
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, &EndOnCommand, 0);
    }
};

TEST_F(DialogDrawingTest, TheSettingsDialogIsDrawnAtItsTemplatesLayout)
{
    int width = 0;
    int height = 0;
    Rgb background{};
    std::vector<Rgb> groupLeft;
    std::vector<Rgb> beyondGroup;
    Rgb buttonFace{};
    synthetic::ModalSteps steps({
        [&](Uint32 w)
        {
            SDL_Window* window = FindWindowBySdlId(w)->sdlWindow;
            SDL_GetWindowSize(window, &width, &height);
            // Empty space between the two left group boxes and the buttons' row.
            background = ReadPixel(window, X(100), Y(143));
            // The left edge of "Display mode settings" (7,59 196×72) down its middle, and the
            // column two pixels inside it.
            for (int y = Y(59) + 12; y < Y(59 + 72) - 2; y += 9)
            {
                groupLeft.push_back(ReadPixel(window, X(7), y));
                beyondGroup.push_back(ReadPixel(window, X(7) + 3, y));
            }
            // The middle of Cancel (421,136 50×14), away from its text.
            buttonFace = ReadPixel(window, X(421) + 4, Y(136) + Y(14) / 2);
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(Show(), IDCANCEL);
    ASSERT_EQ(steps.StepsRun(), 1u);
    EXPECT_EQ(width, 716);
    EXPECT_EQ(height, 250);
    EXPECT_GT(background.r, 225) << "a light background";
    EXPECT_EQ(background.r, background.g);
    for (std::size_t i = 0; i < groupLeft.size(); ++i)
    {
        EXPECT_TRUE(IsGrey(groupLeft[i], background.r - 40))
            << "frame pixel " << i << ": " << groupLeft[i].r << "," << groupLeft[i].g << ","
            << groupLeft[i].b;
        EXPECT_EQ(beyondGroup[i].r, background.r) << "inside the frame " << i;
    }
    EXPECT_NE(buttonFace.r * 65536 + buttonFace.g * 256 + buttonFace.b,
              background.r * 65536 + background.g * 256 + background.b)
        << "the button has a face of its own";
}

TEST_F(DialogDrawingTest, AQuitWhileTheBoxRunsEndsItAndIsPostedAgain)
{
    synthetic::ModalSteps steps({[](Uint32) { PostQuitMessage(7); }});
    EXPECT_EQ(Show(), 0);
    EXPECT_EQ(steps.StepsRun(), 1u);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

std::vector<std::pair<int, WORD>> commands;

// Fills the adapter list with two items and greys Windowed, logs commands and ends on OK or Cancel.
LONG_PTR LoggingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SendDlgItemMessageA(dialog, 1001, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("First adapter"));
        SendDlgItemMessageA(dialog, 1001, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Second adapter"));
        EnableWindow(GetDlgItem(dialog, 1006), FALSE);
    }
    if (message == WM_COMMAND)
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return EndOnCommand(dialog, message, wParam, lParam);
}

TEST_F(DialogDrawingTest, AltWithAControlsLetterWorksIt)
{
    commands.clear();
    UINT fullscreenChecked = 9;
    UINT windowedChecked = 9;
    std::size_t openItems = 0;
    synthetic::ModalSteps steps({
        [](Uint32 w) {
            synthetic::PushChord(w, {SDLK_LALT, SDLK_f});
        },
        [&](Uint32 w)
        {
            fullscreenChecked = IsDlgButtonChecked(FindWindowBySdlId(w), 1008);
            // "&Windowed" is greyed.
            synthetic::PushChord(w, {SDLK_LALT, SDLK_w});
        },
        [&](Uint32 w)
        {
            windowedChecked = IsDlgButtonChecked(FindWindowBySdlId(w), 1006);
            // "Display &Adapter:" opens the list after it.
            synthetic::PushChord(w, {SDLK_LALT, SDLK_a});
        },
        [&](Uint32 w)
        {
            openItems = OpenDropListItemRects().size();
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
        [](Uint32 w) { synthetic::PushTap(w, SDLK_ESCAPE); },
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, &LoggingProcedure, 0), IDCANCEL);
    EXPECT_EQ(steps.StepsRun(), 5u);
    EXPECT_EQ(fullscreenChecked, BST_CHECKED);
    EXPECT_EQ(windowedChecked, BST_UNCHECKED);
    EXPECT_EQ(openItems, 2u);
    const std::vector<std::pair<int, WORD>> expected = {{1008, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(commands, expected) << "the first Escape only closes the open list";
}

// Holding Alt underlines the mnemonic letters: the label "Display &Adapter:" and the radio button
// "&Windowed" gain dark pixels under their text while Alt is down, and lose them when it is up.
TEST_F(DialogDrawingTest, AltUnderlinesTheMnemonicLetters)
{
    // The controls' rectangles with a few rows below them, where an underline may fall.
    const RECT label{X(17), Y(20), X(17) + X(62), Y(20) + Y(8) + 6};
    const RECT radio{X(151), Y(94), X(151) + X(47), Y(94) + Y(8) + 6};
    int before[2] = {};
    int held[2] = {};
    int after[2] = {};
    auto count = [&](Uint32 w, int* into)
    {
        SDL_Window* window = FindWindowBySdlId(w)->sdlWindow;
        into[0] = DarkPixels(window, label);
        into[1] = DarkPixels(window, radio);
    };
    synthetic::ModalSteps steps({
        [&](Uint32 w)
        {
            count(w, before);
            synthetic::PushKey(w, SDLK_LALT, true);
        },
        [&](Uint32 w)
        {
            count(w, held);
            synthetic::PushKey(w, SDLK_LALT, false);
        },
        [&](Uint32 w)
        {
            count(w, after);
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(Show(), IDCANCEL);
    ASSERT_EQ(steps.StepsRun(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "label" : "radio button");
        EXPECT_GT(before[i], 0) << "the text is drawn";
        // An underline of at least a glyph's width (6 pixels of the 13-pixel font, less a column).
        EXPECT_GE(held[i], before[i] + 4);
        EXPECT_EQ(after[i], before[i]);
    }
}
constexpr char kLongestLabel[] = "Depth-Stencil Buffer Format:";
constexpr char kLongItem[] = "D3DPRESENT_INTERVAL_IMMEDIATE";

LONG_PTR LongItemProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SendDlgItemMessageA(dialog, 1014, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kLongItem));
        SendDlgItemMessageA(dialog, 1014, CB_SETCURSEL, 0, 0);
    }
    return EndOnCommand(dialog, message, wParam, lParam);
}

// Every text of the dialog fits its control, and the pixels agree: the ink of the longest label
// and of a long item in a closed drop list ends where the measured text ends, before the end of
// its room (a clipped text would run on to the edge and stop there).
TEST_F(DialogDrawingTest, TheLongestLabelAndAListItemAreDrawnWhole)
{
    std::vector<std::string> outgrowing;
    std::vector<PlacedText> measured;
    std::vector<int> ink;
    synthetic::ModalSteps steps({
        [&](Uint32 w)
        {
            SDL_Window* window = FindWindowBySdlId(w)->sdlWindow;
            outgrowing = placed::Outgrowing(LastFramePlacedTexts());
            for (const char* text : {kLongestLabel, kLongItem})
            {
                if (const PlacedText* found = placed::Find(LastFramePlacedTexts(), text))
                {
                    measured.push_back(*found);
                    ink.push_back(InkRight(window, found->room));
                }
            }
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, &LongItemProcedure, 0), IDCANCEL);
    ASSERT_EQ(steps.StepsRun(), 1u);
    EXPECT_EQ(outgrowing, std::vector<std::string>{});
    ASSERT_EQ(measured.size(), 2u) << "both texts are drawn whole";
    // The label's room is its template rectangle, 96 dialog units wide.
    EXPECT_EQ(measured[0].room.left, X(219));
    EXPECT_EQ(measured[0].room.right, X(219) + X(96));
    for (std::size_t i = 0; i < measured.size(); ++i)
    {
        SCOPED_TRACE(measured[i].text);
        const float end = float(measured[i].room.left) + measured[i].width;
        // The last glyph's stroke ends within its advance: a few pixels of side bearing.
        EXPECT_GE(float(ink[i]), end - 4.0f);
        EXPECT_LE(float(ink[i]), end);
        EXPECT_LT(ink[i], measured[i].room.right - 1);
    }
}
} // namespace
