/*
 * Carries one dropped path from the event translation to a window procedure. Each drop becomes its
 * own heap object, whose pointer travels in the posted message and stays valid until DragFinish
 * deletes it.
 */
#include "platform/win/DragDrop.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"

#include <algorithm>
#include <cstring>
#include <string>

struct DropObject
{
    std::string file;
};

void DragAcceptFiles(HWND window, BOOL accept)
{
    if (IsWindow(window))
        window->acceptsFiles = accept != FALSE;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size)
{
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return 1;
    if (index != 0)
        return 0;
    const UINT length = UINT(drop->file.size());
    if (!file)
        return length;
    if (size == 0)
        return 0;
    // Keeps a byte for the terminator: a 10-byte name with `size` 5 copies 4 bytes.
    const UINT copied = std::min(length, size - 1);
    std::memcpy(file, drop->file.data(), copied);
    file[copied] = '\0';
    return copied;
}

void DragFinish(HDROP drop)
{
    delete drop;
}

void PostDroppedFile(HWND window, const char* path)
{
    if (!IsWindow(window) || !window->acceptsFiles || !path)
        return;
    auto* drop = new DropObject{path};
    // The message owns the object only once it is posted; otherwise nobody would receive the
    // handle to free it.
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0))
        delete drop;
}
