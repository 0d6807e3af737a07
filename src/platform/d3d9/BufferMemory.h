#pragma once
// The bytes of a vertex or index buffer and the bookkeeping of its locks: which range has been
// written since the last unlock, so a device can upload only that.

#include "platform/d3d9/D3D9Types.h"

#include <memory>

class BufferMemory
{
public:
    // Zero-filled storage of `size` bytes; false when it cannot be had.
    bool Allocate(UINT size);

    // Maps [offset, offset + size) (size 0: to the end); nested locks are allowed.
    // D3DERR_INVALIDCALL for a null `data` or a range outside the buffer.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    // Ends one lock. When the last lock ends, `dirtyBegin`/`dirtyEnd` receive the range written
    // through the locks (empty when all were read-only) and true is returned.
    HRESULT Unlock(bool* lastUnlock, UINT* dirtyBegin, UINT* dirtyEnd);

    BYTE* Bytes() { return bytes.get(); }
    const BYTE* Bytes() const { return bytes.get(); }
    UINT Size() const { return size; }

private:
    std::unique_ptr<BYTE[]> bytes;
    UINT size = 0;
    UINT lockCount = 0;
    UINT dirtyBegin = 0;
    UINT dirtyEnd = 0;
};
