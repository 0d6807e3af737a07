#pragma once
// Checks on the texts a dialog box or the file chooser drew in its last frame
// (platform/ui/PlacedText.h). Needs vl_platform_ui.

#include "platform/ui/PlacedText.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace placed
{
// The texts wider or taller than the room their control gives them, each described for a failure
// message; empty when every text fits.
inline std::vector<std::string> Outgrowing(const std::vector<PlacedText>& texts)
{
    std::vector<std::string> outgrowing;
    for (const PlacedText& text : texts)
    {
        const float roomWidth = float(text.room.right - text.room.left);
        const float roomHeight = float(text.room.bottom - text.room.top);
        if (text.width <= roomWidth && text.height <= roomHeight)
            continue;
        char size[96];
        std::snprintf(size, sizeof size, " (%.1f x %.1f in %.0f x %.0f at %ld,%ld)", text.width, text.height,
                      roomWidth, roomHeight, long(text.room.left), long(text.room.top));
        outgrowing.push_back("\"" + text.text + "\"" + size);
    }
    return outgrowing;
}

inline const PlacedText* Find(const std::vector<PlacedText>& texts, const std::string& wanted)
{
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [&wanted](const PlacedText& text) { return text.text == wanted; });
    return found == texts.end() ? nullptr : &*found;
}
} // namespace placed
