/*
 * Lets the user pick a path on disk within an ImGui window, redrawn by Draw until it returns
 * false; only then does `*accepted` tell a chosen path from a cancelled one. Changing folder goes
 * through SetFolder and changing the filter through SetFilterIndex, and both rebuild the entry
 * list with Refresh. A name typed or clicked lands in `fileName`; Accept resolves it and either
 * stores the path in `chosen`, moves into it when it is a folder, or leaves a message for Draw to
 * show. The chooser being drawn is also reachable through one file-wide pointer.
 */
#include "platform/ui/FileChooser.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DropList.h"
#include "platform/ui/PlacedText.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr ImU32 kMessageColor = IM_COL32(0xB0, 0x00, 0x00, 0xFF);
// Buttons are at least this wide, wider for a longer text.
constexpr float kButtonWidth = 80.0f;
// Draw measures these to size the label column but draws the labels from literals of its own, so a
// changed text has to be changed in both places.
constexpr const char* kLabels[] = {"Look in:", "File name:", "Files of type:"};
constexpr const char* kButtons[] = {"Up", "Home", "Open", "Cancel"};
constexpr int kFilterRows = 8;

// Not an owner: Draw sets it on every frame and clears it once the user has answered, and the
// destructor clears it if it still points at the dying chooser.
FileChooser* active = nullptr;

char Lower(char c)
{
    // std::tolower is undefined for negative values other than EOF, which a signed char gives for
    // bytes above 0x7F, hence the detour through unsigned char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Names that differ only in case compare as equal, so their order after std::sort is unspecified;
// a name that is the start of another comes first.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// Matches the whole of `name`, ignoring case: `?` takes exactly one byte, `*` any number including
// none.
bool MatchFrom(const char* name, const char* pattern)
{
    for (; *pattern; ++pattern)
    {
        if (*pattern == '*')
        {
            // Tries the rest of the pattern on every tail of the name, the empty one included, so
            // a final `*` can match nothing. For "*.txt" on "a.txt" the tail "a.txt" fails at its
            // first letter, then ".txt" matches.
            for (const char* rest = name;; ++rest)
            {
                if (MatchFrom(rest, pattern + 1))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name || (*pattern != '?' && Lower(*pattern) != Lower(*name)))
            return false;
        ++name;
    }
    return !*name;
}

// A label at the cursor, noted with the room up to `right` (screen pixels).
void Label(const char* text, float right)
{
    ImGui::AlignTextToFramePadding();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted(text);
    // AlignTextToFramePadding lowers the text but not the cursor, so the frame padding is added
    // here to note where the letters really are.
    NotePlacedText(text, at.x, at.y + ImGui::GetStyle().FramePadding.y, right,
                   at.y + ImGui::GetStyle().FramePadding.y + ImGui::GetTextLineHeight());
}

// Notes the text with the room inside the button's padding, not the button's full rectangle.
bool Button(const char* text, float width)
{
    const bool pressed = ImGui::Button(text, ImVec2(width, 0.0f));
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    NotePlacedText(text, min.x + padding.x, min.y + padding.y, max.x - padding.x, max.y - padding.y);
    return pressed;
}

// The folder as it fits `room` pixels: whole, or its end after an ellipsis, so the folder's own
// name stays in sight.
std::string FolderShown(const std::string& folder, float room)
{
    if (ImGui::CalcTextSize(folder.c_str()).x <= room)
        return folder;
    const std::string ellipsis = Ellipsis();
    std::size_t start = 0;
    std::string shown = ellipsis + folder;
    // Drops characters from the front until the rest fits. If every character and the ellipsis
    // were 10 pixels wide, "/data/maps" (100) in a room of 80 would lose three and show the
    // ellipsis and "ta/maps". In a room too small for anything, the ellipsis alone remains.
    while (start < folder.size() && ImGui::CalcTextSize(shown.c_str()).x > room)
    {
        // On to the next whole UTF-8 character.
        do
            ++start;
        while (start < folder.size() && (static_cast<unsigned char>(folder[start]) & 0xC0) == 0x80);
        shown = ellipsis + folder.substr(start);
    }
    return shown;
}

std::string HomeFolder()
{
    // An unset and an empty HOME both lead to the root folder.
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The error_code overload answers false instead of throwing when the path cannot be examined;
// Exists works the same way. Links are followed, so a link to a folder counts as one.
bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Makes a path absolute and tidies it by its text alone, without resolving links: "/a/b/../c/"
// becomes "/a/c". The trailing slash has to go because parent_path of "/a/c/" is "/a/c", which
// would leave GoToParent where it was; the root keeps its slash.
std::string Normalised(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace

// Reads description and pattern strings in turn, each ended by a null, up to an empty string.
// "Maps\0*.map; *.bak\0\0" gives one filter, "Maps", with the patterns "*.map" and "*.bak". Null
// gives no filters, and a description without patterns after it is dropped.
std::vector<FileFilter> ParseFilterPairs(const char* pairs)
{
    std::vector<FileFilter> filters;
    if (!pairs)
        return filters;
    while (*pairs)
    {
        FileFilter filter;
        filter.description = pairs;
        pairs += filter.description.size() + 1;
        if (!*pairs)
            break;
        const std::string patterns = pairs;
        pairs += patterns.size() + 1;
        std::size_t start = 0;
        while (start <= patterns.size())
        {
            // With no further semicolon, find returns npos and min turns that into the end of the
            // string; `start` then becomes one past the size and ends the loop.
            const std::size_t end = std::min(patterns.find(';', start), patterns.size());
            std::string pattern = patterns.substr(start, end - start);
            // For a piece of spaces only, find_first_not_of returns npos and everything is erased;
            // the next line then computes npos + 1, which is 0, and the empty piece is skipped.
            pattern.erase(0, pattern.find_first_not_of(' '));
            pattern.erase(pattern.find_last_not_of(' ') + 1);
            if (!pattern.empty())
                filter.patterns.push_back(pattern);
            start = end + 1;
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

bool MatchesPattern(const std::string& name, const std::string& pattern)
{
    // "*.*" means every file, with an extension or without, as the common dialog takes it.
    if (pattern == "*.*")
        return true;
    return MatchFrom(name.c_str(), pattern.c_str());
}

FileChooser::FileChooser(std::vector<FileFilter> filters, int filterIndex, const std::string& start,
                         DWORD flags)
    : filters(std::move(filters)), flags(flags)
{
    // The parameter `filters` has been moved from by now, so the range check must use the member.
    // An index out of range falls back to 0, also when there are no filters at all.
    this->filterIndex = filterIndex >= 0 && filterIndex < int(this->filters.size()) ? filterIndex : 0;
    std::error_code error;
    // The current folder is set first so that a missing or unusable `start` still leaves a folder
    // to list. SetFolder refreshes on success, so Refresh is called here only when it did not.
    folder = Normalised(fs::current_path(error));
    if (start.empty() || !SetFolder(start))
        Refresh();
}

FileChooser::~FileChooser()
{
    if (active == this)
        active = nullptr;
}

// Changes nothing when `path` is no folder. Otherwise the selection is dropped, since it is an
// index into the list about to be replaced.
bool FileChooser::SetFolder(const std::string& path)
{
    if (!IsFolder(path))
        return false;
    folder = Normalised(path);
    selected = -1;
    Refresh();
    return true;
}

void FileChooser::GoToParent()
{
    // The parent of "/" is "/" itself, so at the root this only reads the folder again.
    SetFolder(fs::path(folder).parent_path().string());
}

void FileChooser::GoHome()
{
    SetFolder(HomeFolder());
}

void FileChooser::SetFilterIndex(int index)
{
    if (index < 0 || index >= int(filters.size()) || index == filterIndex)
        return;
    filterIndex = index;
    selected = -1;
    Refresh();
}

// Lists folders first, then files, each sorted without regard to case. Names starting with a dot
// are left out, and the filter applies to files only, so folders stay reachable whatever it is.
void FileChooser::Refresh()
{
    std::vector<ChooserEntry> folders;
    std::vector<ChooserEntry> files;
    std::error_code error;
    // Errors go to `error` rather than being thrown: a folder that cannot be opened gives an empty
    // list, and a failure midway keeps the entries read so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
        {
            folders.push_back({name, true});
            continue;
        }
        // Without filters every file is shown, which also keeps `filterIndex` from indexing an
        // empty vector.
        const std::vector<std::string>& patterns =
            filters.empty() ? std::vector<std::string>{"*"} : filters[std::size_t(filterIndex)].patterns;
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&name](const std::string& pattern) { return MatchesPattern(name, pattern); }))
            files.push_back({name, false});
    }
    auto byName = [](const ChooserEntry& a, const ChooserEntry& b) { return LessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries = std::move(folders);
    entries.insert(entries.end(), files.begin(), files.end());
}

// Turns typed text into an absolute path: "~" and "~/..." start at the home folder, a leading
// slash at the root, anything else at the folder shown. In "/data/maps", "../a.txt" gives
// "/data/a.txt".
std::string FileChooser::Resolve(const std::string& typed) const
{
    if (typed == "~")
        return HomeFolder();
    if (typed.rfind("~/", 0) == 0)
        return Normalised(fs::path(HomeFolder()) / typed.substr(2));
    if (!typed.empty() && typed[0] == '/')
        return Normalised(typed);
    return Normalised(fs::path(folder) / typed);
}

// Returns true only when `chosen` has been set. An empty name is refused silently, a folder is
// entered instead of chosen, and a failed check leaves its reason in `message`.
bool FileChooser::Accept()
{
    message.clear();
    if (fileName.empty())
        return false;
    const std::string path = Resolve(fileName);
    if (IsFolder(path))
    {
        SetFolder(path);
        fileName.clear();
        return false;
    }
    const fs::path parent = fs::path(path).parent_path();
    // OFN_FILEMUSTEXIST implies this check too, so a missing folder is reported as such before the
    // file is looked for. With neither flag set, a name that does not exist yet is accepted.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(parent))
    {
        message = parent.string() + "\nPath does not exist. Check the path and try again.";
        return false;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !Exists(path))
    {
        message = fs::path(path).filename().string() + "\nFile not found. Check the file name and try again.";
        return false;
    }
    chosen = path;
    return true;
}

bool FileChooser::Draw(bool* accepted)
{
    active = this;
    bool answered = false;
    *accepted = false;
    ClearPlacedTexts();

    // The columns follow the font: labels and buttons as wide as their texts need.
    const ImGuiStyle& style = ImGui::GetStyle();
    float labelColumn = 0.0f;
    for (const char* label : kLabels)
        labelColumn = std::max(labelColumn, ImGui::CalcTextSize(label).x);
    labelColumn += style.ItemSpacing.x * 2.0f;
    float buttonWidth = kButtonWidth;
    for (const char* button : kButtons)
        buttonWidth = std::max(buttonWidth, ImGui::CalcTextSize(button).x + style.FramePadding.x * 2.0f);
    const float labelRight = ImGui::GetCursorScreenPos().x + labelColumn - style.ItemSpacing.x;

    Label("Look in:", labelRight);
    ImGui::SameLine(labelColumn);
    // Leaves room for two buttons and the spacing before each: with 600 pixels left, 80-pixel
    // buttons and a spacing of 8, the box gets 600 - 2 · 88 = 424.
    const float folderWidth = ImGui::GetContentRegionAvail().x - 2.0f * (buttonWidth + style.ItemSpacing.x);
    const ImVec2 folderAt = ImGui::GetCursorScreenPos();
    std::string folderShown = FolderShown(folder, folderWidth - style.FramePadding.x * 2.0f);
    ImGui::SetNextItemWidth(folderWidth);
    // InputText wants a writable buffer even when read-only, so it gets the local copy; the extra
    // byte is the terminating null.
    ImGui::InputText("##folder", folderShown.data(), folderShown.size() + 1, ImGuiInputTextFlags_ReadOnly);
    NotePlacedText(folderShown.c_str(), folderAt.x + style.FramePadding.x, folderAt.y + style.FramePadding.y,
                   folderAt.x + folderWidth - style.FramePadding.x,
                   folderAt.y + ImGui::GetFrameHeight() - style.FramePadding.y);
    ImGui::SameLine();
    if (Button("Up", buttonWidth))
    {
        GoToParent();
        focusName = true;
    }
    ImGui::SameLine();
    if (Button("Home", buttonWidth))
    {
        GoHome();
        focusName = true;
    }

    // The message wraps to the window's width; the list leaves room for it and the rows below.
    const float messageHeight =
        message.empty()
            ? 0.0f
            : ImGui::CalcTextSize(message.c_str(), nullptr, false, ImGui::GetContentRegionAvail().x).y +
                  style.ItemSpacing.y;
    const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + messageHeight + style.ItemSpacing.y;
    // ImGui takes a negative height as the distance to keep free at the bottom of the window.
    if (ImGui::BeginChild("##entries", ImVec2(0.0f, -footer), true, ImGuiWindowFlags_HorizontalScrollbar))
    {
        const ImRect visible = ImGui::GetCurrentWindow()->InnerClipRect;
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            const ChooserEntry& entry = entries[index];
            // The index keeps the ImGui ids apart when labels coincide, as for a folder "a" and a
            // file named "[a]".
            ImGui::PushID(static_cast<int>(index));
            const std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
            if (ImGui::Selectable(label.c_str(), selected == int(index),
                                  ImGuiSelectableFlags_AllowDoubleClick))
            {
                selected = int(index);
                // Clicking a folder only selects it and leaves the name field as it was.
                if (!entry.folder)
                    fileName = entry.name;
                if (ImGui::IsMouseDoubleClicked(0))
                {
                    // SetFolder replaces the list `entry` refers into, so `entry` must not be used
                    // after this; `label` is a copy and stays valid.
                    if (entry.folder)
                        SetFolder((fs::path(folder) / entry.name).string());
                    else if (Accept())
                        answered = *accepted = true;
                }
            }
            // The rows in sight, with the room the list shows of them.
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            if (max.y > visible.Min.y && min.y < visible.Max.y)
                NotePlacedText(label.c_str(), min.x, min.y, visible.Max.x, max.y);
            ImGui::PopID();
            if (index >= entries.size())
                break;
        }
    }
    // ImGui requires EndChild whatever BeginChild returned.
    ImGui::EndChild();

    Label("File name:", labelRight);
    ImGui::SameLine(labelColumn);
    ImGui::SetNextItemWidth(-(buttonWidth + style.ItemSpacing.x));
    if (focusName)
    {
        // Applies to the next widget, so it has to come right before the name field. Requests made
        // further down take effect on the next frame.
        ImGui::SetKeyboardFocusHere();
        focusName = false;
    }
    // ImGui edits this buffer, and the result is copied back each frame, so `fileName` holds at
    // most 1023 bytes after this.
    char typed[1024];
    std::snprintf(typed, sizeof typed, "%s", fileName.c_str());
    const bool entered =
        ImGui::InputText("##name", typed, sizeof typed, ImGuiInputTextFlags_EnterReturnsTrue);
    fileName = typed;
    ImGui::SameLine();
    // Kept in a variable of its own: inside the condition below, the button would not be drawn on
    // a frame where `entered` is already true.
    const bool ok = Button(acceptLabel.c_str(), buttonWidth);
    // Return counts in the name field, or anywhere while no widget is active. `!answered` keeps a
    // double click that has already been accepted from being accepted again.
    if ((entered || ok ||
         (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))) &&
        !answered)
    {
        if (Accept())
            answered = *accepted = true;
        else
            focusName = true;
    }

    Label("Files of type:", labelRight);
    ImGui::SameLine(labelColumn);
    const float filterWidth = ImGui::GetContentRegionAvail().x - (buttonWidth + style.ItemSpacing.x);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    filterBox = {LONG(corner.x), LONG(corner.y), LONG(corner.x + filterWidth),
                 LONG(corner.y + ImGui::GetFrameHeight())};
    // With no filters the count is 0, and DrawDropList then never calls the text function.
    const DropListItems list{int(filters.size()),
                             [this](int index) { return filters[std::size_t(index)].description.c_str(); }};
    const float listHeight =
        float(kFilterRows) * ImGui::GetTextLineHeightWithSpacing() + style.WindowPadding.y * 2.0f;
    // DrawDropList leaves the rectangles alone while its list is closed, so those of the last
    // opening are cleared here.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        filterItems.clear();
    const int chosenFilter =
        DrawDropList("##type", filterWidth, listHeight, list, filterIndex, false, &filterItems);
    // The entries were drawn above already, so the newly filtered list appears on the next frame.
    if (chosenFilter >= 0)
    {
        SetFilterIndex(chosenFilter);
        focusName = true;
    }
    ImGui::SameLine();
    // Escape cancels only while no popup is open at this point, such as the filter list.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) &&
                        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    // The button stands before `||` so that it is drawn on every frame, Escape or not. Cancelling
    // overrides an acceptance from the same frame.
    if (Button("Cancel", buttonWidth) || escape)
    {
        answered = true;
        *accepted = false;
    }
    if (!message.empty())
    {
        ImGui::PushStyleColor(ImGuiCol_Text, kMessageColor);
        // Passed through "%s" because the message contains file names, whose percent signs would
        // otherwise be read as formats.
        ImGui::TextWrapped("%s", message.c_str());
        ImGui::PopStyleColor();
    }
    if (answered)
        active = nullptr;
    return !answered;
}

// Null before the first Draw, and again once the user has answered or the chooser is destroyed.
FileChooser* ActiveFileChooser()
{
    return active;
}
