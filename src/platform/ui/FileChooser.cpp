/*
 * Lists a folder through the chosen filter and turns a typed or clicked name into one checked
 * path. Moving to a folder or changing the filter drops the selection and rebuilds the entries
 * through Refresh. Draw runs once per frame: it shows the state, calls those same methods on
 * clicks, and hands Enter, Open or a double click on a file to Accept, which resolves the name and
 * applies the flags. Draw also sets the file-wide pointer to the chooser on screen; an answer or
 * the destructor clears it.
 */
#include "platform/ui/FileChooser.h"

#include "platform/ui/CommonDialogs.h"

#include <imgui.h>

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
constexpr float kLabelWidth = 112.0f;
constexpr float kButtonWidth = 80.0f;

// Not owned. It stays null until a chooser draws its first frame, not merely until one is
// constructed.
FileChooser* active = nullptr;

RECT LastItemRect()
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {LONG(min.x), LONG(min.y), LONG(max.x), LONG(max.y)};
}

char Lower(char c)
{
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 0x7F, hence the cast to unsigned char first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Names that differ only in case count as equal here, so std::sort may leave them in either order.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// Walks name and pattern together. At a `*` it tries the remaining pattern against each tail of
// the name, the empty one included: for "trees.ksc" and "*.KSC" the tails "trees.ksc", "rees.ksc"
// and so on fail until ".ksc" fits.
bool MatchFrom(const char* name, const char* pattern)
{
    for (; *pattern; ++pattern)
    {
        if (*pattern == '*')
        {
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
    // The pattern is used up, so the name must be too: "*.X" does not match "a.xy".
    return !*name;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool Exists(const fs::path& path)
{
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    std::error_code error;
    return fs::exists(path, error);
}

// Makes a path absolute and folds `.` and `..` by text alone, without following links.
// "/data/maps/.." becomes "/data/", then "/data" once the closing slash is dropped; the root "/"
// keeps its slash. If no absolute form can be had, the path is folded as given.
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
        // For "*.KSC; *.X" (10 characters) the first `;` is at 5, giving "*.KSC"; start becomes 6
        // and the rest, " *.X", is trimmed to "*.X". Then start is 11, past the size, and the loop
        // ends.
        while (start <= patterns.size())
        {
            const std::size_t end = std::min(patterns.find(';', start), patterns.size());
            std::string pattern = patterns.substr(start, end - start);
            pattern.erase(0, pattern.find_first_not_of(' '));
            // For a piece of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the piece stays empty and is skipped.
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

FileChooser::FileChooser(std::vector<FileFilter> filters, int filterIndex, std::string start, DWORD flags)
    : filters(std::move(filters)), flags(flags)
{
    // The parameter `filters` has been moved from by now, so the range check must read the member.
    this->filterIndex = filterIndex >= 0 && filterIndex < int(this->filters.size()) ? filterIndex : 0;
    std::error_code error;
    folder = Normalised(fs::current_path(error));
    // SetFolder refreshes by itself when it succeeds; otherwise the working folder still has to be
    // listed.
    if (start.empty() || !SetFolder(start))
        Refresh();
}

FileChooser::~FileChooser()
{
    // Another chooser may have drawn since, so the pointer is cleared only if it is this one's.
    if (active == this)
        active = nullptr;
}

bool FileChooser::SetFolder(const std::string& path)
{
    if (!IsFolder(path))
        return false;
    folder = Normalised(path);
    // The selection is an index into the old list and would mark an unrelated entry in the new
    // one.
    selected = -1;
    Refresh();
    return true;
}

void FileChooser::GoToParent()
{
    // The parent of "/" is "/", so at the root this only reads the folder again.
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

// Rebuilds the entries from disk. A folder that cannot be read gives an empty list, and an error
// midway keeps what was read so far. The selection is left alone, so callers that change the list
// reset it.
void FileChooser::Refresh()
{
    std::vector<ChooserEntry> folders;
    std::vector<ChooserEntry> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
        {
            // Folders skip the filter, so that the user can always walk through them.
            folders.push_back({name, true});
            continue;
        }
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

// Turns the name field into a path. With folder "/data", "a.ksc" gives "/data/a.ksc" and
// "../b.ksc" gives "/b.ksc". Only "~" alone or before a slash means home; "~x" is an ordinary name
// in the folder.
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

bool FileChooser::Accept()
{
    // The old message goes first, so an empty name fails without any message.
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
    // OFN_FILEMUSTEXIST also brings the folder check, so a bad folder is reported before a missing
    // file. With neither flag, a name that does not exist is accepted.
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

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Look in:");
    ImGui::SameLine(kLabelWidth);
    // A negative width leaves that much room at the right edge: with a spacing of 8 pixels, 2 ×
    // (80 + 8) = 176 for the two buttons.
    ImGui::SetNextItemWidth(-2.0f * (kButtonWidth + ImGui::GetStyle().ItemSpacing.x));
    ImGui::InputText("##folder", folder.data(), folder.size() + 1, ImGuiInputTextFlags_ReadOnly);
    ImGui::SameLine();
    if (ImGui::Button("Up", ImVec2(kButtonWidth, 0.0f)))
    {
        GoToParent();
        focusName = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(kButtonWidth, 0.0f)))
    {
        GoHome();
        focusName = true;
    }

    // Room kept below the list for the name row, the type row and a message, which Accept builds
    // as two lines.
    const float footer =
        ImGui::GetFrameHeightWithSpacing() * 2.0f + ImGui::GetTextLineHeightWithSpacing() * 2.0f;
    if (ImGui::BeginChild("##entries", ImVec2(0.0f, -footer), true))
    {
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            const ChooserEntry& entry = entries[index];
            // The index keeps equal labels apart: a folder "a" and a file named "[a]" both show as
            // "[a]".
            ImGui::PushID(static_cast<int>(index));
            const std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
            if (ImGui::Selectable(label.c_str(), selected == int(index),
                                  ImGuiSelectableFlags_AllowDoubleClick))
            {
                selected = int(index);
                if (!entry.folder)
                    fileName = entry.name;
                if (ImGui::IsMouseDoubleClicked(0))
                {
                    // SetFolder replaces the entries, so `entry` must not be used after this call.
                    // The loop then goes on with the new list.
                    if (entry.folder)
                        SetFolder((fs::path(folder) / entry.name).string());
                    else if (Accept())
                        answered = *accepted = true;
                }
            }
            ImGui::PopID();
            if (index >= entries.size())
                break;
        }
    }
    ImGui::EndChild();

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("File name:");
    ImGui::SameLine(kLabelWidth);
    ImGui::SetNextItemWidth(-(kButtonWidth + ImGui::GetStyle().ItemSpacing.x));
    // The focus request applies to the next widget, so it has to come right before the name field,
    // and it is cleared so that it acts once.
    if (focusName)
    {
        ImGui::SetKeyboardFocusHere();
        focusName = false;
    }
    char typed[1024];
    std::snprintf(typed, sizeof typed, "%s", fileName.c_str());
    const bool entered =
        ImGui::InputText("##name", typed, sizeof typed, ImGuiInputTextFlags_EnterReturnsTrue);
    fileName = typed;
    ImGui::SameLine();
    const bool ok = ImGui::Button("Open", ImVec2(kButtonWidth, 0.0f));
    // The last test catches Enter while no widget is active, such as after a click in the list. A
    // double click that has already been accepted this frame is not accepted again.
    if ((entered || ok ||
         (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))) &&
        !answered)
    {
        if (Accept())
            answered = *accepted = true;
        else
            focusName = true;
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Files of type:");
    ImGui::SameLine(kLabelWidth);
    ImGui::SetNextItemWidth(-(kButtonWidth + ImGui::GetStyle().ItemSpacing.x));
    const char* current = filters.empty() ? "" : filters[std::size_t(filterIndex)].description.c_str();
    filterItems.clear();
    // The box is measured before BeginCombo, while the width set above is still pending and the
    // cursor is at the combo's corner.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    filterBox = {LONG(corner.x), LONG(corner.y), LONG(corner.x + ImGui::CalcItemWidth()),
                 LONG(corner.y + ImGui::GetFrameHeight())};
    const bool open = ImGui::BeginCombo("##type", current);
    if (open)
    {
        for (int index = 0; index < int(filters.size()); ++index)
        {
            if (ImGui::Selectable(filters[std::size_t(index)].description.c_str(), index == filterIndex))
            {
                SetFilterIndex(index);
                focusName = true;
            }
            // SetFilterIndex draws nothing, so the last item is still the Selectable above.
            filterItems.push_back(LastItemRect());
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // While a popup such as the filter list is open, Escape is left to it and does not cancel the
    // chooser.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) &&
                        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f)) || escape)
    {
        // Cancel is handled last, so it overrides an acceptance from earlier in the same frame.
        answered = true;
        *accepted = false;
    }
    if (!message.empty())
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kMessageColor), "%s", message.c_str());
    if (answered)
        active = nullptr;
    return !answered;
}

FileChooser* ActiveFileChooser()
{
    return active;
}
