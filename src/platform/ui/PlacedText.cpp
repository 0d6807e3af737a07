#include "platform/ui/PlacedText.h"

#include <imgui.h>

#include <cmath>

namespace
{
std::vector<PlacedText> placed;
}

const std::vector<PlacedText>& LastFramePlacedTexts()
{
    return placed;
}

void ClearPlacedTexts()
{
    placed.clear();
}

void NotePlacedText(const char* text, float left, float top, float right, float bottom)
{
    const ImVec2 extent = ImGui::CalcTextSize(text);
    // The room's edges are kept whole pixels outward: ImGui clips at fractional edges too.
    placed.push_back(
        {text,
         {LONG(std::floor(left)), LONG(std::floor(top)), LONG(std::ceil(right)), LONG(std::ceil(bottom))},
         extent.x,
         extent.y});
}
