#pragma once
// Modal dialog boxes from dialog templates (Resources.h), drawn with Dear ImGui at the template's
// layout in a window of their own, with the controls as child windows the dialog procedure talks
// to: push buttons, auto radio buttons, drop lists, labels and group boxes.
//
// Sizes: dialog units become pixels with the base units of the template's font, measured on the
// dialog font that stands in for it (DialogFont.h): 6 × 13 pixels at 8 points, as for 8-point
// Tahoma or MS Shell Dlg at 96 DPI (x · 6 / 4, y · 13 / 8, halves rounded away from zero); the
// template's size is the client area. Texts are drawn in that font; a label's is clipped to its
// rectangle, and a drop list too narrow for an item cuts it short with an ellipsis in its closed
// box while its open list grows to the longest item. What the user does reaches the dialog procedure as
// WM_COMMAND notifications posted through the message queue (BN_CLICKED, CBN_SELCHANGE), never in
// the middle of drawing; Return clicks the default push button, Escape and closing the window
// post IDCANCEL (Escape with a drop list open only closes the list). While Alt is held the letters
// after the texts' `&` are underlined; Alt with one clicks that button or radio button, or opens
// the drop list that follows that label; greyed controls take nothing.

#include "platform/win/User.h"

#include <vector>

using DLGPROC = LONG_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_ERR = -1;

// Dialog-unit conversion with the base units of the 8-point dialog font.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Runs the dialog of `templateName` modally: creates it and its controls, sends WM_INITDIALOG with
// `initParam` to `procedure`, shows it unless EndDialog was called already, and returns the value
// given to EndDialog once the loop has ended and the dialog is destroyed. -1 when the template is
// unknown or no window can be made; 0 (and the quit posted again) when the program quits meanwhile.
LONG_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                         LPARAM initParam);
// Ends a running dialog with `result` (even from WM_INITDIALOG); FALSE for a window that is no
// running dialog.
BOOL EndDialog(HWND dialog, LONG_PTR result);
// The control with `id` of a dialog, or null.
HWND GetDlgItem(HWND dialog, int id);
// Enables or disables a control (disabled controls are drawn greyed and take no input); returns
// whether it was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Checks `check` and unchecks the other buttons of first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// For scripts: the rectangle of a control in its dialog's client pixels, and, while a drop list is
// open, the rectangles of its items (empty otherwise).
RECT DialogControlRect(HWND control);
const std::vector<RECT>& OpenDropListItemRects();
