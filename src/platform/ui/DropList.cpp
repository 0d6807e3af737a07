#include "platform/ui/DropList.h"

#include "platform/ui/PlacedText.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace
{
// The longest start of `text` that fits `room` pixels with an ellipsis after it, and the ellipsis.
std::string Shortened(const char* text, float room)
{
    const char* ellipsis = Ellipsis();
    const float ellipsisWidth = ImGui::CalcTextSize(ellipsis).x;
    std::string kept = text;
    while (!kept.empty() && ImGui::CalcTextSize(kept.c_str()).x + ellipsisWidth > room)
    {
        // Back over a whole UTF-8 character.
        do
            kept.pop_back();
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80);
    }
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept + ellipsis;
}
} // namespace

const char* Ellipsis()
{
    return ImGui::GetFont()->FindGlyphNoFallback(0x2026) ? "\xE2\x80\xA6" : "...";
}

int DrawDropList(const char* id, float width, float listHeight, const DropListItems& items, int selected,
                 bool openNow, std::vector<RECT>* itemRects)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID popup = ImHashStr("##ComboPopup", 0, ImGui::GetID(id));
    if (openNow)
        ImGui::OpenPopupEx(popup);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float boxHeight = ImGui::GetFrameHeight();

    // The open list: as wide as the box, or as its longest item with the scrollbar it may need.
    float longest = 0.0f;
    for (int index = 0; index < items.count; ++index)
        longest = std::max(longest, ImGui::CalcTextSize(items.text(index)).x);
    const float rows =
        float(items.count) * ImGui::GetTextLineHeightWithSpacing() + style.WindowPadding.y * 2.0f;
    const float scrollbar = rows > listHeight ? style.ScrollbarSize : 0.0f;
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(std::max(width, longest + style.WindowPadding.x * 2.0f + scrollbar), 0.0f),
        ImVec2(FLT_MAX, std::max(listHeight, boxHeight)));
    ImGui::SetNextItemWidth(width);
    int chosen = -1;
    const float fontScale = ImGui::GetCurrentWindow()->FontWindowScale;
    if (ImGui::BeginCombo(id, nullptr))
    {
        // The list is a window of its own: it takes the font's scale from its owner.
        ImGui::SetWindowFontScale(fontScale);
        itemRects->clear();
        const ImRect clip = ImGui::GetCurrentWindow()->InnerClipRect;
        for (int index = 0; index < items.count; ++index)
        {
            ImGui::PushID(index);
            const char* text = items.text(index);
            if (ImGui::Selectable(text, index == selected))
                chosen = index;
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            itemRects->push_back({LONG(min.x), LONG(min.y), LONG(max.x), LONG(max.y)});
            NotePlacedText(text, min.x, min.y, std::min(max.x, clip.Max.x), max.y);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    // The closed box's text, drawn here rather than by ImGui, which would clip it mid-letter.
    if (selected >= 0 && selected < items.count)
    {
        const float left = corner.x + style.FramePadding.x;
        const float right = corner.x + width - boxHeight;
        const float top = corner.y + style.FramePadding.y;
        const char* text = items.text(selected);
        const std::string shown =
            ImGui::CalcTextSize(text).x <= right - left ? std::string(text) : Shortened(text, right - left);
        ImGui::GetWindowDrawList()->AddText(ImVec2(left, top), ImGui::GetColorU32(ImGuiCol_Text),
                                            shown.c_str());
        NotePlacedText(shown.c_str(), left, top, right, corner.y + boxHeight - style.FramePadding.y);
    }
    return chosen;
}
