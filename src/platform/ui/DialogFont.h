#pragma once
// The font that dialog boxes and the file chooser draw with. Templates name Windows dialog fonts
// (8-point Tahoma, MS Shell Dlg), and their layouts were made for those fonts' base units, 6 × 13
// pixels at 96 DPI. The stand-in is DejaVu Sans Condensed (Debian's fonts-dejavu-extra) at
// 12 pixels a line, whose measured base units are the same 6 × 13, so every text fits the control
// the template sized for it. Without that file DejaVu Sans (fonts-dejavu-core) serves, and without
// either ImGui's own font; the layout then follows the measured base units of whichever it is.

struct ImFontAtlas;

struct DialogBaseUnits
{
    int x;
    int y;
};

// The font atlas every modal window's ImGui context shares; its first font is the dialog font at
// 8 points. Built on first use, without any GL context (the renderer uploads it later).
ImFontAtlas* DialogFontAtlas();
// The file the dialog font was read from; empty when it is ImGui's own.
const char* DialogFontFile();
// How much the 8-point dialog font is scaled for a template of `points` (1 at 8).
float DialogFontScale(int points);
// The base units of the dialog font at `points`: the average width of the 52 letters of the
// alphabet and the height of a line (ascent plus descent), both in whole pixels, rounded up so a
// text as wide as the average never outgrows its control.
DialogBaseUnits MeasureDialogBaseUnits(int points);
