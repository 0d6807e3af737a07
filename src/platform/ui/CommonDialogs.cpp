/*
 * Runs both file dialogs through one function that checks the caller's record, shows a FileChooser
 * in a ModalWindow and writes the chosen path back. The error code and the last folder are kept
 * between calls.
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

// The chooser of both common dialogs, with the caption and button of one.
BOOL RunChooser(OPENFILENAMEA* record, const char* caption, const char* acceptLabel, bool save)
{
    // Cleared before any check, so that after a cancel CommDlgExtendedError reads 0 and not an
    // earlier call's code.
    lastError = 0;
    if (!record ||
        (record->lStructSize != OPENFILENAME_SIZE_VERSION_400A && record->lStructSize != sizeof(*record)))
        return Fail(CDERR_STRUCTSIZE);
    if (!record->lpstrFile || record->nMaxFile == 0)
        return Fail(CDERR_INITIALIZATION);

    std::vector<FileFilter> filters = ParseFilterPairs(record->lpstrFilter);
    const int filterIndex = record->nFilterIndex > 0 ? int(record->nFilterIndex) - 1 : 0;
    const std::string start = record->lpstrInitialDir ? record->lpstrInitialDir : LastFolder();
    FileChooser chooser(std::move(filters), filterIndex, start, record->Flags);
    // The length is bounded by nMaxFile, so a buffer without a terminator is not read past its
    // end.
    chooser.fileName.assign(record->lpstrFile, strnlen(record->lpstrFile, record->nMaxFile));
    chooser.acceptLabel = acceptLabel;

    ModalWindow window(record->lpstrTitle ? record->lpstrTitle : caption, kChooserWidth, kChooserHeight);
    if (!window.IsReady())
        return Fail(CDERR_INITIALIZATION);
    bool accepted = false;
    window.Run([&chooser, &accepted]() { return chooser.Draw(&accepted); },
               [&accepted]() { accepted = false; });
    // Stored before the test for acceptance, so a cancelled chooser also moves the next one's
    // starting folder.
    LastFolder() = chooser.Folder();
    if (!accepted)
        return FALSE;

    std::string path = chooser.Chosen();
    // The search for a dot starts at the name, so one in a folder does not count: "/tmp/a.b/map"
    // with "txt" becomes "/tmp/a.b/map.txt", with name offset 9 and extension offset 13.
    const std::size_t nameAt = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    if (save && record->lpstrDefExt && *record->lpstrDefExt && path.find('.', nameAt) == std::string::npos)
        path += std::string(".") + record->lpstrDefExt;
    if (path.size() + 1 > record->nMaxFile)
        return Fail(FNERR_BUFFERTOOSMALL);
    std::memcpy(record->lpstrFile, path.c_str(), path.size() + 1);
    record->nFilterIndex = DWORD(chooser.FilterIndex() + 1);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    record->nFileOffset = WORD(nameStart);
    record->nFileExtension = WORD(dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size());
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* record)
{
    return RunChooser(record, "Open", "Open", false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* record)
{
    return RunChooser(record, "Save As", "Save", true);
}

DWORD CommDlgExtendedError()
{
    return lastError;
}
