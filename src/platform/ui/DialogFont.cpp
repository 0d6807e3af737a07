#include "platform/ui/DialogFont.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTemplatePoints = 8;
constexpr float kLinePixels = 12.0f;
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
// Basic Latin, Latin-1 and the ellipsis that ends a text too long for its box.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2026, 0x2026, 0};

struct LoadedFont
{
    ImFontAtlas atlas;
    const char* file = "";
};

bool Readable(const char* path)
{
    // ImGui asserts on a font file it cannot open, so the file is tried first.
    if (std::FILE* file = std::fopen(path, "rb"))
    {
        std::fclose(file);
        return true;
    }
    return false;
}

LoadedFont& Loaded()
{
    // Kept for the whole run: the modal windows' ImGui context, never destroyed, points at it.
    static LoadedFont* loaded = []
    {
        auto* font = new LoadedFont;
        for (const char* path : kFontFiles)
        {
            if (Readable(path) && font->atlas.AddFontFromFileTTF(path, kLinePixels, nullptr, kGlyphRanges))
            {
                font->file = path;
                break;
            }
        }
        if (!*font->file)
            font->atlas.AddFontDefault();
        font->atlas.Build();
        return font;
    }();
    return *loaded;
}
} // namespace

ImFontAtlas* DialogFontAtlas()
{
    return &Loaded().atlas;
}

const char* DialogFontFile()
{
    return Loaded().file;
}

float DialogFontScale(int points)
{
    return points > 0 ? float(points) / float(kTemplatePoints) : 1.0f;
}

DialogBaseUnits MeasureDialogBaseUnits(int points)
{
    const ImFont* font = Loaded().atlas.Fonts[0];
    const float scale = DialogFontScale(points);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const float width = font->CalcTextSizeA(font->FontSize * scale, FLT_MAX, 0.0f, letters).x;
    const float line = std::max(font->FontSize, font->Ascent - font->Descent) * scale;
    return {int(std::ceil(width / float(sizeof letters - 1))), int(std::ceil(line))};
}
