#pragma once
// What the last frame of a dialog box or of the file chooser drew as text, for scripts that check
// the layout: each text as drawn (a text too long for its room ends in an ellipsis) with the room
// its control gives it, in window pixels, and its extent in the font it was drawn with. A text
// wider than its room would be clipped there.

#include "platform/win/User.h"

#include <string>
#include <vector>

struct PlacedText
{
    std::string text;
    RECT room;
    float width;
    float height;
};

const std::vector<PlacedText>& LastFramePlacedTexts();

// For the drawing code, inside an ImGui frame: a frame begins; a text drawn in `room` (screen
// pixels of the current ImGui window), measured in the current font.
void ClearPlacedTexts();
void NotePlacedText(const char* text, float left, float top, float right, float bottom);
