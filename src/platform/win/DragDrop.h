#pragma once
// Files dropped onto a window. A window that accepts files (DragAcceptFiles) gets WM_DROPFILES
// posted for every file the desktop drops on it, with an HDROP naming the file in wParam; the
// window procedure reads it with DragQueryFileA and frees it with DragFinish. Windows that do not
// accept files ignore drops.

#include "platform/win/User.h"

struct DropObject;
using HDROP = DropObject*;

inline constexpr UINT WM_DROPFILES = 0x0233;

void DragAcceptFiles(HWND window, BOOL accept);
// With `index` 0xFFFFFFFF: the number of files. Otherwise copies file `index` into `file` (at most
// `size` − 1 bytes and a terminator) and returns the bytes copied; with a null `file` returns the
// length the name needs without its terminator. 0 for a bad handle or index.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
// Frees the handle; a null handle is ignored.
void DragFinish(HDROP drop);

// What the event translation reports: posts WM_DROPFILES for `path` if `window` accepts files.
void PostDroppedFile(HWND window, const char* path);
