#pragma once
// The open-file chooser behind GetOpenFileNameA: a folder's sub-folders and the files matching
// the chosen filter, a typed file name or path, parent-folder and home navigation, and the checks
// OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST ask for. The chooser holds the state; Draw shows it with
// ImGui and takes what the user does. Paths are the system's own (`/` separated).

#include "platform/win/User.h"

#include <string>
#include <vector>

struct FileFilter
{
    std::string description;
    std::vector<std::string> patterns; // "*.KSC", "*.X": `*` any run, `?` one character
};

// The filter of an OPENFILENAMEA: pairs of NUL-terminated texts (description, patterns joined by
// `;`) ended by an empty text. A pair missing its pattern text ends the list.
std::vector<FileFilter> ParseFilterPairs(const char* pairs);
// Whether `name` matches `pattern` without regard to letter case ("*.KSC" matches "trees.ksc").
bool MatchesPattern(const std::string& name, const std::string& pattern);

struct ChooserEntry
{
    std::string name;
    bool folder;
};

class FileChooser
{
public:
    // `filterIndex` counts from 0; an index past the list takes the first filter. `folder` is where
    // the chooser starts (the working folder when empty or not a folder).
    FileChooser(std::vector<FileFilter> filters, int filterIndex, const std::string& folder, DWORD flags);
    ~FileChooser();
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    const std::string& Folder() const { return folder; }
    // Enters a folder; false (and no change) when it is none.
    bool SetFolder(const std::string& path);
    void GoToParent();
    void GoHome();

    const std::vector<FileFilter>& Filters() const { return filters; }
    int FilterIndex() const { return filterIndex; }
    void SetFilterIndex(int index);

    // Sub-folders first, then the files the filter matches, each group sorted without regard to
    // case; hidden entries (a leading `.`) are left out.
    const std::vector<ChooserEntry>& Entries() const { return entries; }

    // The file-name field: a name in the folder, or a path, absolute, from the home folder (`~`) or
    // relative to the folder.
    std::string fileName;
    // The text of the button that accepts ("Open", "Save").
    std::string acceptLabel = "Open";
    // OK: a typed folder is entered (false, the field empties); a file the flags accept becomes
    // Chosen() (true); otherwise Message() says why and false comes back.
    bool Accept();
    const std::string& Chosen() const { return chosen; }
    const std::string& Message() const { return message; }

    // One frame of the chooser's interface in the current ImGui window. Returns false once the
    // user has answered: `accepted` then tells OK from Cancel.
    bool Draw(bool* accepted);

    // Where the last frame drew the filter list and, while it is open, its items, in the window's
    // pixels: what a script clicks.
    const RECT& FilterBoxRect() const { return filterBox; }
    const std::vector<RECT>& FilterItemRects() const { return filterItems; }

private:
    void Refresh();
    std::string Resolve(const std::string& typed) const;

    std::vector<FileFilter> filters;
    int filterIndex = 0;
    std::string folder;
    DWORD flags;
    std::vector<ChooserEntry> entries;
    std::string chosen;
    std::string message;
    int selected = -1;
    bool focusName = true;
    RECT filterBox{};
    std::vector<RECT> filterItems;
};

// The chooser GetOpenFileNameA is showing, for tests that script it; null when none is open.
FileChooser* ActiveFileChooser();
