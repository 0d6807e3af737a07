/*
 * Runs modal dialogs from templates: DialogBoxParamA creates a window record for the dialog and
 * one for each control, calls the dialog procedure with WM_INITDIALOG, then lets a ModalWindow
 * draw the controls with ImGui until the dialog ends. Control state lives in Control objects,
 * which both the drawing code and the message handlers read and change. User actions go back to
 * the procedure as posted WM_COMMAND messages, and the procedure answers by calling EndDialog. The
 * list of running dialogs ties window handles to this state, so the free functions work only on
 * dialogs still inside DialogBoxParamA.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/DialogFont.h"
#include "platform/ui/DropList.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/PlacedText.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Resources.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace
{
// The font size behind DialogUnitsToPixelsX and DialogUnitsToPixelsY, which have no template to
// ask; a running dialog measures with its own template's point size.
constexpr int kTemplatePoints = 8;
constexpr char kDialogClass[] = "VerdaloomDialog";
constexpr char kControlClass[] = "VerdaloomDialogControl";
constexpr ImU32 kGroupLineColor = IM_COL32(0xA0, 0xA0, 0xA0, 0xFF);
// Around the text of push buttons and closed drop lists; a closed drop list is one line of the
// dialog font in this frame.
constexpr float kFramePaddingX = 4.0f;
constexpr float kFramePaddingY = 3.0f;
// A group box's caption starts this far in from its frame's left edge.
constexpr float kCaptionInset = 6.0f;

enum class Kind
{
    DefaultButton,
    Button,
    GroupBox,
    Label,
    DropList,
    RadioButton,
};

// The data value starts at 0 and is the program's to use through CB_SETITEMDATA and
// CB_GETITEMDATA; drawing ignores it.
struct DropItem
{
    std::string text;
    LRESULT data;
};

// What a control keeps beside its window record.
struct Control
{
    Kind kind;
    HWND window;
    int id;
    std::string text;
    RECT rect; // dialog client pixels
    bool checked = false;
    std::vector<DropItem> items;
    // An index into items, or -1 for no choice; CB_GETCURSEL returns it as it stands.
    int selected = -1;
    int group = 0;              // radio buttons of one run of consecutive ones share a group
    bool openRequested = false; // a drop list its label's mnemonic asked to open
    int listHeight = 0;         // a drop list's open list at most, pixels
};

// Lives on the stack of DialogBoxParamA. The controls are held by pointer so that their addresses
// survive growth of the vector: DrawControl uses the address as an ImGui id.
struct RunningDialog
{
    HWND window = nullptr;
    DLGPROC procedure = nullptr;
    DialogBaseUnits units{};
    float fontScale = 1.0f;
    std::vector<std::unique_ptr<Control>> controls;
    bool ended = false;
    LONG_PTR result = 0;
};

// Holds more than one entry when a dialog procedure opens another dialog. The entries are not
// owned; Registration adds and removes them.
std::vector<RunningDialog*> running;
// Filled by DrawDropList and shared by all dialogs; DrawDialog empties it on a frame that finds no
// popup open.
std::vector<RECT> openItemRects;

// MulDiv rounding: halves away from zero.
int Scale(int units, int base, int divisor)
{
    const long long scaled = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    // Integer division drops the fraction, so half the divisor is added to the magnitude first: 5
    // units with base 6 and divisor 4 are 7.5 and give (30 + 2) / 4 = 8, and -5 units give -8.
    return static_cast<int>(scaled >= 0 ? (scaled + half) / divisor : -((-scaled + half) / divisor));
}

RunningDialog* FindDialog(HWND window)
{
    for (RunningDialog* dialog : running)
    {
        if (dialog->window == window)
            return dialog;
    }
    return nullptr;
}

Control* FindControl(HWND window)
{
    for (RunningDialog* dialog : running)
    {
        for (const std::unique_ptr<Control>& control : dialog->controls)
        {
            if (control->window == window)
                return control.get();
        }
    }
    return nullptr;
}

// The comparison is case-sensitive, and any name not listed becomes a label, which is drawn as
// plain text and is no tab stop.
Kind KindOf(const std::string& name)
{
    if (name == "DEFPUSHBUTTON")
        return Kind::DefaultButton;
    if (name == "PUSHBUTTON")
        return Kind::Button;
    if (name == "GROUPBOX")
        return Kind::GroupBox;
    if (name == "COMBOBOX")
        return Kind::DropList;
    if (name == "AUTORADIOBUTTON")
        return Kind::RadioButton;
    return Kind::Label;
}

// Drops the mnemonic marks: "&Open" shows as "Open" and "A && B" as "A & B". An & at the very end
// has nothing to mark and stays visible.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        if (text[index] == '&' && index + 1 < text.size())
            ++index;
        shown += text[index];
    }
    return shown;
}

LRESULT DropListMessage(Control& control, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read as signed so that a wParam of -1 is negative and fails the range check. CB_SETCURSEL
    // relies on this: -1 clears the selection, and the call then returns CB_ERR.
    const auto index = static_cast<LONG_PTR>(wParam);
    const bool valid = index >= 0 && index < static_cast<LONG_PTR>(control.items.size());
    switch (message)
    {
    case CB_ADDSTRING:
        control.items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
        return static_cast<LRESULT>(control.items.size() - 1);
    case CB_GETCOUNT:
        return static_cast<LRESULT>(control.items.size());
    case CB_GETCURSEL:
        return control.selected;
    case CB_SETCURSEL:
        control.selected = valid ? static_cast<int>(index) : -1;
        return valid ? index : CB_ERR;
    case CB_GETITEMDATA:
        return valid ? control.items[std::size_t(index)].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid)
            return CB_ERR;
        control.items[std::size_t(index)].data = lParam;
        return 0;
    case CB_GETLBTEXTLEN:
        return valid ? static_cast<LRESULT>(control.items[std::size_t(index)].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid || !lParam)
            return CB_ERR;
        // Copies the terminator too, so the caller's buffer needs one byte more than
        // CB_GETLBTEXTLEN reports.
        std::memcpy(reinterpret_cast<char*>(lParam), control.items[std::size_t(index)].text.c_str(),
                    control.items[std::size_t(index)].text.size() + 1);
        return static_cast<LRESULT>(control.items[std::size_t(index)].text.size());
    case CB_RESETCONTENT:
        control.items.clear();
        control.selected = -1;
        return 0;
    case CB_FINDSTRINGEXACT:
    {
        const char* wanted = lParam ? reinterpret_cast<const char*>(lParam) : "";
        const auto count = static_cast<LONG_PTR>(control.items.size());
        // The search begins after the given item and wraps round, testing that item last: among
        // three items, 0 tries 1, 2, 0. An index out of range, such as -1, starts at the first
        // item. Case is ignored.
        const LONG_PTR start = index >= 0 && index < count ? index + 1 : 0;
        for (LONG_PTR step = 0; step < count; ++step)
        {
            const LONG_PTR at = (start + step) % count;
            if (strcasecmp(control.items[std::size_t(at)].text.c_str(), wanted) == 0)
                return at;
        }
        return CB_ERR;
    }
    default:
        return 0;
    }
}

LRESULT ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Finds nothing while CreateWindowExA is still running, because the control's handle is stored
    // only when that call returns; messages until then take the default handling.
    Control* control = FindControl(window);
    if (!control)
        return DefWindowProcA(window, message, wParam, lParam);
    if (control->kind == Kind::DropList)
        return DropListMessage(*control, message, wParam, lParam);
    if (message == BM_GETCHECK)
        return control->checked ? BST_CHECKED : BST_UNCHECKED;
    if (message == BM_SETCHECK)
    {
        // Sets this button alone and leaves the rest of its group as it is; ClickRadioButton and
        // CheckRadioButton are what clear the others.
        if (control->kind == Kind::RadioButton)
            control->checked = wParam == BST_CHECKED;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RunningDialog* dialog = FindDialog(window);
    // Messages sent during CreateWindowExA arrive before dialog.window is set, so no dialog is
    // found for them. WM_NCCREATE has to be answered with TRUE, since 0 would make the creation
    // fail.
    if (!dialog)
        return message == WM_NCCREATE ? TRUE : 0;
    const LONG_PTR handled = dialog->procedure(window, message, wParam, lParam);
    // A close request the procedure leaves unhandled becomes the same IDCANCEL command that Escape
    // posts, so a procedure needs to handle cancelling in one place only.
    if (message == WM_CLOSE && !handled)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return handled;
}

void RegisterClasses()
{
    static bool registered = false;
    if (registered)
        return;
    for (const auto& [name, procedure] :
         {std::pair{kDialogClass, &DialogProcedure}, std::pair{kControlClass, &ControlProcedure}})
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = name;
        RegisterClassExA(&windowClass);
    }
    registered = true;
}

// Posted and not sent, so the procedure does not run in the middle of the loop that is drawing the
// controls. The id is cut to 16 bits to fit the low word of wParam, with the code in the high
// word.
void Notify(RunningDialog& dialog, const Control& control, WORD code)
{
    PostMessageA(dialog.window, WM_COMMAND, MAKEWPARAM(WORD(control.id), code),
                 reinterpret_cast<LPARAM>(control.window));
}

// The checks change before the message is posted, so a procedure that handles BN_CLICKED already
// reads the new choice. Clicking the button that is already chosen notifies again.
void ClickRadioButton(RunningDialog& dialog, Control& control)
{
    for (const std::unique_ptr<Control>& other : dialog.controls)
    {
        if (other->kind == Kind::RadioButton && other->group == control.group)
            other->checked = other.get() == &control;
    }
    Notify(dialog, control, BN_CLICKED);
}

// The letter after a single `&` of a control's text, lower case; 0 without one.
char Mnemonic(const std::string& text)
{
    for (std::size_t index = 0; index + 1 < text.size(); ++index)
    {
        if (text[index] != '&')
            continue;
        // A doubled && is a literal ampersand, so both characters are skipped: "Save && E&xit"
        // yields 'x'.
        if (text[index + 1] == '&')
        {
            ++index;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[index + 1])));
    }
    return 0;
}

// Alt with a control's mnemonic letter does what a click on it would: a button is pressed, a radio
// button chosen, and a label opens the drop list that follows it. Greyed controls take nothing.
void UseMnemonic(RunningDialog& dialog, char letter)
{
    for (std::size_t index = 0; index < dialog.controls.size(); ++index)
    {
        Control& control = *dialog.controls[index];
        // The first control with the letter ends the search, even when it is greyed or has nothing
        // to do; a later control with the same letter is not reached.
        if (Mnemonic(control.text) != letter)
            continue;
        switch (control.kind)
        {
        case Kind::DefaultButton:
        case Kind::Button:
            if (IsWindowEnabled(control.window))
                Notify(dialog, control, BN_CLICKED);
            return;
        case Kind::RadioButton:
            if (IsWindowEnabled(control.window))
                ClickRadioButton(dialog, control);
            return;
        case Kind::Label:
            if (index + 1 < dialog.controls.size())
            {
                Control& next = *dialog.controls[index + 1];
                // Only a drop list directly after the label in template order is opened. The
                // request is just a flag here: DrawControl passes it on when it next draws the
                // list, which is the following frame, as mnemonics are read after the controls are
                // drawn.
                if (next.kind == Kind::DropList && IsWindowEnabled(next.window))
                    next.openRequested = true;
            }
            return;
        default:
            return;
        }
    }
}

ImVec2 Corner(LONG x, LONG y)
{
    return ImVec2(float(x), float(y));
}

// While Alt is held the mnemonic letters of the texts are underlined, as a native dialog shows
// them: under the letter after a single `&` of `text`, drawn at `textAt` (screen pixels).
void UnderlineMnemonic(const std::string& text, ImVec2 textAt)
{
    if (!ImGui::GetIO().KeyAlt)
        return;
    const std::size_t mark = text.find('&');
    if (mark == std::string::npos || mark + 1 >= text.size() || text[mark + 1] == '&')
        return;
    // Measured without the marks, because the text on screen lacks them; the width of this part is
    // the distance from the text's start to the underlined letter.
    const std::string before = Shown(text.substr(0, mark));
    const float left = textAt.x + ImGui::CalcTextSize(before.c_str()).x;
    const float width = ImGui::CalcTextSize(text.c_str() + mark + 1, text.c_str() + mark + 2).x;
    const float y = textAt.y + ImGui::GetFont()->Ascent + 1.0f;
    // One filled row of pixels: a one-pixel line would be spread over two rows by anti-aliasing.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(left, y), ImVec2(left + width, y + 1.0f),
                                              ImGui::GetColorU32(ImGuiCol_Text));
}

// A label's or caption's text, clipped to its control's rectangle as a static control's is.
void DrawClippedText(const std::string& text, ImVec2 at, float right, float bottom)
{
    const std::string shown = Shown(text);
    ImGui::RenderTextClipped(at, ImVec2(right, bottom), shown.c_str(), nullptr, nullptr);
    NotePlacedText(shown.c_str(), at.x, at.y, right, bottom);
    UnderlineMnemonic(text, at);
}

void DrawControl(RunningDialog& dialog, Control& control)
{
    const bool disabled = !IsWindowEnabled(control.window);
    const ImVec2 size(float(control.rect.right - control.rect.left),
                      float(control.rect.bottom - control.rect.top));
    // ImGui hides what follows "##" but uses it for the widget's identity. The window handle keeps
    // controls apart that share both text and id.
    const std::string label = Shown(control.text) + "##" + std::to_string(control.id) + "_" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(control.window));
    ImGui::PushID(&control);
    if (disabled)
        ImGui::BeginDisabled();
    ImGui::SetCursorPos(Corner(control.rect.left, control.rect.top));
    switch (control.kind)
    {
    case Kind::DefaultButton:
    case Kind::Button:
    {
        // Taken before the button is drawn, because drawing moves ImGui's cursor on to the next
        // item.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Button(label.c_str(), size))
            Notify(dialog, control, BN_CLICKED);
        // The button centres its text inside its padding.
        const ImVec2 textSize = ImGui::CalcTextSize(Shown(control.text).c_str());
        const ImGuiStyle& style = ImGui::GetStyle();
        NotePlacedText(Shown(control.text).c_str(), at.x + style.FramePadding.x, at.y + style.FramePadding.y,
                       at.x + size.x - style.FramePadding.x, at.y + size.y - style.FramePadding.y);
        UnderlineMnemonic(control.text,
                          ImVec2(at.x + (size.x - textSize.x) * 0.5f, at.y + (size.y - textSize.y) * 0.5f));
        break;
    }
    // The vertical padding is what makes the frame fill the control: a height of 20 with a
    // 13-pixel font gives floor(3.5) = 3, a frame of 19. A control lower than its font gets no
    // padding. The style is popped only after the text position has been worked out from it.
    case Kind::RadioButton:
    {
        // The circle is as tall as the control, a line of text with no padding.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(ImGui::GetStyle().FramePadding.x,
                                   std::floor(std::max(0.0f, size.y - ImGui::GetFontSize()) * 0.5f)));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::RadioButton(label.c_str(), control.checked))
            ClickRadioButton(dialog, control);
        // The text follows the circle, which is as wide as a frame is high.
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 textAt(at.x + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x,
                            at.y + style.FramePadding.y);
        NotePlacedText(Shown(control.text).c_str(), textAt.x, textAt.y, at.x + size.x, at.y + size.y);
        UnderlineMnemonic(control.text, textAt);
        ImGui::PopStyleVar();
        break;
    }
    case Kind::DropList:
    {
        // The template's height is that of the open list; the closed box is one line.
        const std::vector<DropItem>& items = control.items;
        const DropListItems list{int(items.size()),
                                 [&items](int index) { return items[std::size_t(index)].text.c_str(); }};
        // A result below 0 means nothing was picked in this frame. Only a pick by the user posts
        // CBN_SELCHANGE; CB_SETCURSEL changes the selection silently.
        const int chosen = DrawDropList("##list", size.x, float(control.listHeight), list, control.selected,
                                        control.openRequested, &openItemRects);
        // Cleared after one use, or the list would be asked to open again on every frame.
        control.openRequested = false;
        if (chosen >= 0)
        {
            control.selected = chosen;
            Notify(dialog, control, CBN_SELCHANGE);
        }
        break;
    }
    case Kind::GroupBox:
    {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 origin = ImGui::GetWindowPos();
        // The frame's top edge runs through the middle of the caption: a control top of 10 with a
        // 14-pixel line puts it at 17.
        const float textMiddle = float(control.rect.top) + ImGui::GetTextLineHeight() * 0.5f;
        list->AddRect(ImVec2(origin.x + float(control.rect.left), origin.y + textMiddle),
                      ImVec2(origin.x + float(control.rect.right), origin.y + float(control.rect.bottom)),
                      kGroupLineColor);
        const ImVec2 at(origin.x + float(control.rect.left) + kCaptionInset,
                        origin.y + float(control.rect.top));
        const float right = origin.x + float(control.rect.right) - kCaptionInset;
        const ImVec2 textSize = ImGui::CalcTextSize(Shown(control.text).c_str());
        // Paints the window background over the frame line behind the caption, with two pixels to
        // spare on either side. It has to come after the frame and before the text.
        list->AddRectFilled(ImVec2(at.x - 2.0f, at.y),
                            ImVec2(std::min(at.x + textSize.x, right) + 2.0f, at.y + textSize.y),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        DrawClippedText(control.text, at, right, at.y + ImGui::GetTextLineHeight());
        break;
    }
    case Kind::Label:
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        DrawClippedText(control.text, at, at.x + size.x, at.y + size.y);
        break;
    }
    }
    if (disabled)
        ImGui::EndDisabled();
    ImGui::PopID();
}

bool DrawDialog(RunningDialog& dialog)
{
    if (dialog.ended)
        return false;
    // The notes describe a single frame; the controls add theirs again as they are drawn.
    ClearPlacedTexts();
    ImGui::SetWindowFontScale(dialog.fontScale);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kFramePaddingX, kFramePaddingY));
    // Escape closes an open drop list first, as a dropped list takes it; only the next Escape
    // cancels the dialog.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    // Remembered for the rest of the frame: once the popup is closed here, the checks below find
    // none open, and without this flag the same key press would also cancel the dialog.
    const bool listClosed = escape && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (listClosed)
        ImGui::ClosePopupToLevel(0, true);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        openItemRects.clear();
    // Group boxes come first whatever their template order, so that their frames and caption
    // backgrounds lie beneath the other controls.
    for (const std::unique_ptr<Control>& control : dialog.controls)
    {
        if (control->kind == Kind::GroupBox)
            DrawControl(dialog, *control);
    }
    for (const std::unique_ptr<Control>& control : dialog.controls)
    {
        if (control->kind != Kind::GroupBox)
            DrawControl(dialog, *control);
    }
    ImGui::PopStyleVar();
    // Asked again after drawing, since a control may have opened or closed its list in this frame.
    // While a list is open, Enter, the mnemonics and the cancelling Escape are all withheld from
    // the dialog.
    const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (!popup && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
    {
        for (const std::unique_ptr<Control>& control : dialog.controls)
        {
            if (control->kind == Kind::DefaultButton && IsWindowEnabled(control->window))
                Notify(dialog, *control, BN_CLICKED);
        }
    }
    if (!popup && ImGui::GetIO().KeyAlt)
    {
        // The modal window maps ImGui's key indices to SDL scancodes, A..Z in order.
        for (int letter = 0; letter < 26; ++letter)
        {
            // The false turns key repeat off, so holding the letter down acts once.
            if (ImGui::IsKeyPressed(SDL_SCANCODE_A + letter, false))
                UseMnemonic(dialog, static_cast<char>('a' + letter));
        }
    }
    if (!popup && escape && !listClosed)
        PostMessageA(dialog.window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return !dialog.ended;
}

// Keeps a dialog in the running list for exactly one scope, early returns included, so the list
// holds no pointer to a finished stack frame. It is declared after the dialog in DialogBoxParamA
// and is therefore destroyed before it.
class Registration
{
public:
    explicit Registration(RunningDialog* dialog) : dialog(dialog) { running.push_back(dialog); }
    ~Registration() { running.erase(std::remove(running.begin(), running.end(), dialog), running.end()); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    RunningDialog* dialog;
};
} // namespace

// Four horizontal units make one base width and eight vertical units one base height: with a base
// width of 6, 10 units are 60 / 4 = 15 pixels.
int DialogUnitsToPixelsX(int units)
{
    return Scale(units, MeasureDialogBaseUnits(kTemplatePoints).x, 4);
}

int DialogUnitsToPixelsY(int units)
{
    return Scale(units, MeasureDialogBaseUnits(kTemplatePoints).y, 8);
}

// Returns the value given to EndDialog, or IDCANCEL when the modal window's second callback ends
// the dialog. A missing template or procedure, a window that cannot be created and a modal window
// that is not ready give -1; a quit gives 0.
LONG_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                         LPARAM initParam)
{
    const DialogTemplate* layout = FindDialogTemplate(templateName);
    if (!layout || !procedure)
        return -1;
    RegisterClasses();
    RunningDialog dialog;
    dialog.procedure = procedure;
    dialog.units = MeasureDialogBaseUnits(layout->pointSize);
    dialog.fontScale = DialogFontScale(layout->pointSize);
    const auto toX = [&dialog](int units) { return Scale(units, dialog.units.x, 4); };
    const auto toY = [&dialog](int units) { return Scale(units, dialog.units.y, 8); };
    // A closed drop list is one line of the font in its frame.
    const int dropListHeight =
        int(std::ceil(DialogFontAtlas()->Fonts[0]->FontSize * dialog.fontScale + 2.0f * kFramePaddingY));
    Registration registration(&dialog);
    dialog.window = CreateWindowExA(
        0, kDialogClass, layout->caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
        CW_USEDEFAULT, toX(layout->width), toY(layout->height), owner, nullptr, instance, nullptr);
    if (!dialog.window)
        return -1;

    HWND firstTabStop = nullptr;
    int group = 0;
    Kind previous = Kind::Label;
    for (const DialogControlTemplate& item : layout->controls)
    {
        auto control = std::make_unique<Control>();
        control->kind = KindOf(item.kind);
        control->id = item.id;
        control->text = item.text;
        const int left = toX(item.x);
        const int top = toY(item.y);
        const int height = control->kind == Kind::DropList ? dropListHeight : toY(item.height);
        control->rect = {left, top, left + toX(item.width), top + height};
        // What the template's height leaves below the closed box: 60 units with a base height of
        // 13 are 98 pixels, and a closed box of 19 leaves 79 for the list. For other kinds this
        // comes to 0.
        control->listHeight = toY(item.height) - height;
        // A new group starts at a radio button whose predecessor is of another kind, so a label
        // between two radio buttons splits them. Other kinds carry the current number too, which
        // is why ClickRadioButton checks the kind as well.
        if (control->kind == Kind::RadioButton && previous != Kind::RadioButton)
            ++group;
        control->group = group;
        previous = control->kind;
        // The unique_ptr is empty after the move, so this pointer is the way to reach the control
        // from here on.
        Control* kept = control.get();
        dialog.controls.push_back(std::move(control));
        kept->window =
            CreateWindowExA(0, kControlClass, item.text.c_str(), WS_CHILD | WS_VISIBLE, left, top,
                            kept->rect.right - left, kept->rect.bottom - top, dialog.window,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(item.id)), instance, nullptr);
        const bool tabStop = kept->kind != Kind::Label && kept->kind != Kind::GroupBox;
        if (!firstTabStop && tabStop)
            firstTabStop = kept->window;
    }

    // Called once all controls exist, so the procedure can fill lists and set checks. Its answer
    // is not used. It may call EndDialog already, and then no modal window is run.
    const LONG_PTR focus =
        procedure(dialog.window, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
    static_cast<void>(focus);
    bool quit = false;
    if (!dialog.ended)
    {
        WindowObject* record = dialog.window;
        ModalWindow modal(record->sdlWindow);
        if (modal.IsReady())
        {
            const bool answered = modal.Run([&dialog]() { return DrawDialog(dialog); },
                                            [&dialog]()
                                            {
                                                // Keeps a result that EndDialog has already set from
                                                // being replaced by IDCANCEL.
                                                if (!dialog.ended)
                                                {
                                                    dialog.ended = true;
                                                    dialog.result = IDCANCEL;
                                                }
                                            });
            // True when the loop stopped without an answer and neither EndDialog nor the callback
            // above had ended the dialog.
            quit = !answered && !dialog.ended;
        }
        else
            dialog.result = -1;
    }
    // Done while the dialog is still registered, so messages sent during destruction can still
    // find it and its controls.
    DestroyWindow(dialog.window);
    return quit ? 0 : dialog.result;
}

// Only records the result. DrawDialog sees the flag and returns false, and DialogBoxParamA
// destroys the window after its loop, so the procedure may go on using its controls after this
// call.
BOOL EndDialog(HWND window, LONG_PTR result)
{
    RunningDialog* dialog = FindDialog(window);
    if (!dialog)
        return FALSE;
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND window, int id)
{
    if (RunningDialog* dialog = FindDialog(window))
    {
        for (const std::unique_ptr<Control>& control : dialog->controls)
        {
            // An id of -1 never matches, even if controls carry it. Among controls with the same
            // id the first in template order is returned.
            if (control->id == id && id != -1)
                return control->window;
        }
    }
    return nullptr;
}

// Returns whether the window was disabled before the call, not whether the call succeeded. The
// state is the WS_DISABLED style bit, which drawing and mnemonics read through IsWindowEnabled.
BOOL EnableWindow(HWND window, BOOL enable)
{
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const BOOL wasDisabled = (style & WS_DISABLED) != 0;
    if (IsWindow(window))
        SetWindowLongA(window, GWL_STYLE,
                       enable ? (style & ~LONG(WS_DISABLED)) : (style | LONG(WS_DISABLED)));
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    return IsWindow(window) && !(GetWindowLongA(window, GWL_STYLE) & WS_DISABLED);
}

// Ids in the range without a control are skipped, and a check outside the range leaves every radio
// button in it cleared. No BN_CLICKED is posted, unlike for a user's click.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    if (!FindDialog(dialog))
        return FALSE;
    for (int id = first; id <= last; ++id)
    {
        if (HWND button = GetDlgItem(dialog, id))
            SendMessageA(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

// In pixels of the dialog's client area; all zero for a window that is not a control of a running
// dialog.
RECT DialogControlRect(HWND window)
{
    const Control* control = FindControl(window);
    return control ? control->rect : RECT{};
}

// Refers to the shared list itself, which later frames change, so a caller that needs the
// rectangles for longer has to copy them.
const std::vector<RECT>& OpenDropListItemRects()
{
    return openItemRects;
}
