#pragma once
// The drop lists of dialog boxes and of the file chooser, drawn with Dear ImGui at the cursor of
// the current window: a closed box `width` pixels wide that shows the selected item in the room
// left of its arrow, cut short with an ellipsis when the item is longer (an adapter's name is the
// driver's and may be any length); and, while open, a list at least as wide as its longest item
// and at most `listHeight` pixels tall, scrolling beyond. Every text drawn is noted (PlacedText.h).

#include "platform/win/User.h"

#include <functional>
#include <vector>

struct DropListItems
{
    int count;
    std::function<const char*(int index)> text;
};

// The ellipsis that ends a shortened text in the current font: "…" where the font has it.
const char* Ellipsis();

// `openNow` opens the list as a click on it would. Returns the index of the item the user chose
// in this frame, or -1. While the list is open its items' rectangles (screen pixels) are stored in
// `itemRects`, which is left alone otherwise.
int DrawDropList(const char* id, float width, float listHeight, const DropListItems& items, int selected,
                 bool openNow, std::vector<RECT>* itemRects);
