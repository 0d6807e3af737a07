/*
 * Runs the open-file dialog: GetOpenFileNameA checks the caller's record, draws a FileChooser
 * inside a ModalWindow until it closes, then writes the chosen path and its offsets back. Two
 * pieces of state outlive a call: the last error, which CommDlgExtendedError reports, and the last
 * folder.
 */
#include "platform/ui/CommonDialogs.h"

#include "platform/ui/FileChooser.h"
#include "platform/ui/ModalWindow.h"

#include <cstring>

namespace
{
constexpr int kChooserWidth = 640;
constexpr int kChooserHeight = 420;

DWORD lastError = 0;

// Where the next chooser opens when the caller names no folder: where the last one ended.
std::string& LastFolder()
{
    static std::string folder;
    return folder;
}

BOOL Fail(DWORD error)
{
    lastError = error;
    return FALSE;
}
} // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* record)
{
    lastError = 0;
    if (!record ||
        (record->lStructSize != OPENFILENAME_SIZE_VERSION_400A && record->lStructSize != sizeof(*record)))
        return Fail(CDERR_STRUCTSIZE);
    if (!record->lpstrFile || record->nMaxFile == 0)
        return Fail(CDERR_INITIALIZATION);

    std::vector<FileFilter> filters = ParseFilterPairs(record->lpstrFilter);
    // The record counts filters from 1 and the chooser from 0, so 3 becomes 2, while 1 and 0 both
    // become 0.
    const int filterIndex = record->nFilterIndex > 0 ? int(record->nFilterIndex) - 1 : 0;
    const std::string start = record->lpstrInitialDir ? record->lpstrInitialDir : LastFolder();
    FileChooser chooser(std::move(filters), filterIndex, start, record->Flags);
    chooser.fileName.assign(record->lpstrFile, strnlen(record->lpstrFile, record->nMaxFile));

    ModalWindow window(record->lpstrTitle ? record->lpstrTitle : "Open", kChooserWidth, kChooserHeight);
    if (!window.IsReady())
        return Fail(CDERR_INITIALIZATION);
    bool accepted = false;
    window.Run([&chooser, &accepted]() { return chooser.Draw(&accepted); },
               [&accepted]() { accepted = false; });
    LastFolder() = chooser.Folder();
    if (!accepted)
        return FALSE;

    const std::string& path = chooser.Chosen();
    // The terminator needs a byte too; checking before the first write leaves the record as it
    // was.
    if (path.size() + 1 > record->nMaxFile)
        return Fail(FNERR_BUFFERTOOSMALL);
    std::memcpy(record->lpstrFile, path.c_str(), path.size() + 1);
    record->nFilterIndex = DWORD(chooser.FilterIndex() + 1);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    record->nFileOffset = WORD(nameStart);
    // For /a/b.txt the name starts at 3 and the extension at 5; in /a.b/c the dot lies before the
    // name, so the extension offset is 6, the terminator.
    record->nFileExtension = WORD(dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size());
    return TRUE;
}

DWORD CommDlgExtendedError()
{
    return lastError;
}
