/*
 * Draws a menu bar and its open popups as plain shapes and text, using ImGui for its draw list and
 * GL backend rather than its widgets. Paint fetches a view of the window's menu, opens an ImGui
 * frame, draws the bar, its items and then the popups into one foreground list, and renders it.
 * Positions come from the menu layout functions, and highlights from the view, so no input is fed
 * to ImGui. Shapes added later cover earlier ones, which fixes the drawing order throughout.
 */
#include "platform/ui/MenuBarPainter.h"

#include "platform/ui/ImGuiRenderer.h"

#include "platform/win/MenuBar.h"
#include "platform/win/Window.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

namespace
{
constexpr ImU32 kBarColor = IM_COL32(0xF0, 0xF0, 0xF0, 0xFF);
constexpr ImU32 kHoverColor = IM_COL32(0xE5, 0xF3, 0xFF, 0xFF);
constexpr ImU32 kSelectedColor = IM_COL32(0xCC, 0xE8, 0xFF, 0xFF);
constexpr ImU32 kPopupColor = IM_COL32(0xF2, 0xF2, 0xF2, 0xFF);
constexpr ImU32 kPopupBorderColor = IM_COL32(0x80, 0x80, 0x80, 0xFF);
constexpr ImU32 kItemHighlightColor = IM_COL32(0x91, 0xC9, 0xF7, 0xFF);
constexpr ImU32 kSeparatorColor = IM_COL32(0xD7, 0xD7, 0xD7, 0xFF);
constexpr ImU32 kTextColor = IM_COL32(0x00, 0x00, 0x00, 0xFF);
constexpr ImU32 kGreyedTextColor = IM_COL32(0x6D, 0x6D, 0x6D, 0xFF);
constexpr float kTextTop = 3.0f;
constexpr float kUnderlineRow = 16.5f;
// Width of the column at the left of a popup row that holds the check mark; the item text starts
// after it.
constexpr float kMarkColumn = 22.0f;

// The text as shown, with the `&` marks gone, and where the underlined character sits in it.
struct ShownText
{
    char text[128];
    int underlined; // character index, -1 for none
};

// Removes the `&` marks and notes the first marked character. "Save &As" gives "Save As" with
// index 5, and "A && B" gives "A & B" with -1. A lone `&` at the end stays as text. Text is cut at
// 127 characters to leave room for the closing NUL.
ShownText Shown(const std::string& source)
{
    ShownText shown{{}, -1};
    std::size_t length = 0;
    for (std::size_t index = 0; index < source.size() && length + 1 < sizeof(shown.text); ++index)
    {
        if (source[index] == '&' && index + 1 < source.size())
        {
            ++index;
            if (source[index] != '&' && shown.underlined < 0)
                shown.underlined = static_cast<int>(length);
        }
        shown.text[length++] = source[index];
    }
    shown.text[length] = '\0';
    return shown;
}

// The underline is placed by counting characters, so it relies on each being kMenuCharWidth wide:
// index 5 starts five widths right of x.
void DrawText(ImDrawList* list, float x, float top, const std::string& source, ImU32 color)
{
    const ShownText shown = Shown(source);
    list->AddText(ImVec2(x, top + kTextTop), color, shown.text);
    if (shown.underlined >= 0)
    {
        const float left = x + float(shown.underlined * kMenuCharWidth);
        list->AddLine(ImVec2(left, top + kUnderlineRow),
                      ImVec2(left + float(kMenuCharWidth), top + kUnderlineRow), color);
    }
}

ImVec2 Corner(LONG x, LONG y)
{
    return ImVec2(float(x), float(y));
}

// Draws a dot for a checked radio item and a tick for other checked items. MFT_RADIOCHECK without
// MF_CHECKED draws nothing.
void DrawMark(ImDrawList* list, const RECT& row, const MenuItem& item, ImU32 color)
{
    if (!(item.flags & MF_CHECKED))
        return;
    const float middle = float(row.top + row.bottom) * 0.5f;
    // Half of the 22-pixel column, so the mark is centred 11 pixels from the row's left edge.
    const float centre = float(row.left) + kMarkColumn * 0.5f;
    if (item.flags & MFT_RADIOCHECK)
    {
        list->AddCircleFilled(ImVec2(centre, middle), 3.5f, color);
        return;
    }
    const ImVec2 tick[] = {ImVec2(centre - 4.0f, middle), ImVec2(centre - 1.0f, middle + 3.0f),
                           ImVec2(centre + 4.0f, middle - 4.0f)};
    list->AddPolyline(tick, 3, color, ImDrawFlags_None, 1.5f);
}

void DrawPopup(ImDrawList* list, const MenuPopupView& popup)
{
    list->AddRectFilled(Corner(popup.rect.left, popup.rect.top), Corner(popup.rect.right, popup.rect.bottom),
                        kPopupColor);
    list->AddRect(Corner(popup.rect.left, popup.rect.top), Corner(popup.rect.right, popup.rect.bottom),
                  kPopupBorderColor);
    for (std::size_t index = 0; index < popup.menu->items.size(); ++index)
    {
        const MenuItem& item = popup.menu->items[index];
        const RECT row = MenuPopupItemRect(popup, static_cast<int>(index));
        // A separator is only a line: it skips the highlight, mark, text and arrow below, even
        // when its index is the highlighted one.
        if (item.flags & MF_SEPARATOR)
        {
            const float middle = float(row.top + row.bottom) * 0.5f;
            list->AddLine(ImVec2(float(row.left) + kMarkColumn, middle),
                          ImVec2(float(row.right) - 4.0f, middle), kSeparatorColor);
            continue;
        }
        // The highlight has to be added before the mark and text, or it would hide them.
        if (static_cast<int>(index) == popup.highlighted)
            list->AddRectFilled(Corner(row.left, row.top), Corner(row.right, row.bottom),
                                kItemHighlightColor);
        const ImU32 color = (item.flags & MF_GRAYED) ? kGreyedTextColor : kTextColor;
        DrawMark(list, row, item, color);
        DrawText(list, float(row.left) + kMarkColumn, float(row.top), item.text, color);
        // An arrow shows that the item opens a submenu. For a row ending at 200 the tip is at 192
        // and the base at 188.
        if (item.popup)
        {
            const float middle = float(row.top + row.bottom) * 0.5f;
            const float tip = float(row.right) - 8.0f;
            list->AddTriangleFilled(ImVec2(tip - 4.0f, middle - 4.0f), ImVec2(tip, middle),
                                    ImVec2(tip - 4.0f, middle + 4.0f), color);
        }
    }
}

// Makes an ImGui context current for a block and puts the earlier one back on every way out of it.
// The earlier context must outlive the scope.
class ContextScope
{
public:
    explicit ContextScope(ImGuiContext* context) : previous(ImGui::GetCurrentContext())
    {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous;
};
} // namespace

MenuBarPainter::MenuBarPainter()
{
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    rendererReady = StartImGuiRenderer();
    ImGui::SetCurrentContext(previous);
}

MenuBarPainter::~MenuBarPainter()
{
    ContextScope scope(context);
    // The backend's shutdown works on the current ImGui context, so it has to come before that
    // context is destroyed. It is skipped if the renderer did not start.
    if (rendererReady)
        ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context);
}

void MenuBarPainter::Paint(HWND window, int width, int height)
{
    // The view is filled as part of this test, and the drawing below relies on it having
    // succeeded.
    if (!rendererReady || !GetMenuBarView(window, &view) || width <= 0 || height <= 0)
        return;
    ContextScope scope(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    // ImGui requires a positive time step; a fixed one will do, as nothing drawn here depends on
    // time.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The foreground list needs no ImGui window and is not clipped to one, so popups can reach
    // below the bar.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(float(view.width), float(kMenuBarHeight)), kBarColor);
    for (std::size_t index = 0; index < view.menu->items.size(); ++index)
    {
        const MenuItem& item = view.menu->items[index];
        const RECT rect = MenuBarItemRect(view.menu, static_cast<int>(index));
        // An index that matches no item leaves the whole bar without a highlight.
        if (static_cast<int>(index) == view.highlighted)
            list->AddRectFilled(Corner(rect.left, rect.top), Corner(rect.right, rect.bottom),
                                view.selected ? kSelectedColor : kHoverColor);
        const ImU32 color = (item.flags & MF_GRAYED) ? kGreyedTextColor : kTextColor;
        // The text starts one character width inside the item's rectangle.
        DrawText(list, float(rect.left + kMenuCharWidth), 0.0f, item.text, color);
    }
    // Popups are drawn in the view's order, after the bar, so a later one covers an earlier one
    // where they overlap.
    for (const MenuPopupView& popup : view.popups)
        DrawPopup(list, popup);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
