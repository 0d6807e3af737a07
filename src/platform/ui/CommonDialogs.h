#pragma once
// The open-file common dialog, as our own modal chooser (FileChooser.h) in a window of its own over
// the program's: a chooser of its own window needs nothing of the owner's GL context or device,
// which may be in the middle of a change, and it stays whole however small the owner is.

#include "platform/win/User.h"

using LPOFNHOOKPROC = ULONG_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA
{
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};

// The structure size of the version-4 record, which callers of the original 32-bit interface pass;
// sizeof(OPENFILENAMEA) is accepted as well.
inline constexpr DWORD OPENFILENAME_SIZE_VERSION_400A = 76;

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Shows the chooser modally: the filters of lpstrFilter with nFilterIndex (1-based; 0 takes the
// first) chosen, lpstrFile's text (if any) in the name field, starting in lpstrInitialDir or else
// the folder the previous chooser ended in, else the working folder; lpstrTitle or "Open" as
// caption. OK writes the full path into lpstrFile (at most nMaxFile bytes with the terminator),
// the filter the user ended with into nFilterIndex and the name and extension offsets, and
// returns TRUE. Cancel, a closed window, a quit, a null or wrongly sized record, a missing file
// buffer, no video system and a path that does not fit all return FALSE with the record
// untouched; CommDlgExtendedError then tells which (0 for the user's cancel). The working folder
// never changes, as if OFN_NOCHANGEDIR were always given.
BOOL GetOpenFileNameA(OPENFILENAMEA* record);
// The save-file chooser: as GetOpenFileNameA, with "Save As" as the default caption and "Save" on
// its button, and lpstrDefExt (if given) added to a chosen name that has no extension. The file
// need not exist; replacing one that does is left to the caller's writer, so OFN_OVERWRITEPROMPT
// asks nothing.
BOOL GetSaveFileNameA(OPENFILENAMEA* record);
DWORD CommDlgExtendedError();
