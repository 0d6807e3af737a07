/*
 * Owns a buffer's bytes, hands out pointers into them and merges the ranges of write locks into
 * one span, which the last Unlock reports and clears.
 */
#include "platform/d3d9/BufferMemory.h"

#include <algorithm>
#include <new>

bool BufferMemory::Allocate(UINT newSize)
{
    // The trailing parentheses zero the array, and nothrow turns a failed allocation into null,
    // which leaves size 0.
    bytes.reset(new (std::nothrow) BYTE[newSize]());
    size = bytes ? newSize : 0;
    return bytes != nullptr;
}

HRESULT BufferMemory::Lock(UINT offset, UINT lockSize, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    // A zero lockSize at the very end of a non-empty buffer is refused, but an empty buffer can be
    // locked at offset 0.
    if (offset > size || (lockSize == 0 && offset == size && size > 0))
        return D3DERR_INVALIDCALL;
    const UINT length = lockSize == 0 ? size - offset : lockSize;
    // The sum is taken in 64 bits because 16 + 0xFFFFFFF8 would wrap to 8 in 32 bits and pass.
    if (UINT64(offset) + length > size)
        return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY) && length > 0)
    {
        const UINT end = offset + length;
        // Equal ends mean nothing has been written yet. Later ranges widen the span and include
        // any gap: [0, 16) and [64, 80) give [0, 80).
        if (dirtyBegin == dirtyEnd)
        {
            dirtyBegin = offset;
            dirtyEnd = end;
        }
        else
        {
            dirtyBegin = std::min(dirtyBegin, offset);
            dirtyEnd = std::max(dirtyEnd, end);
        }
    }
    ++lockCount;
    *data = bytes.get() + offset;
    return S_OK;
}

HRESULT BufferMemory::Unlock(bool* lastUnlock, UINT* begin, UINT* end)
{
    *lastUnlock = false;
    if (lockCount == 0)
        return D3DERR_INVALIDCALL;
    // While outer locks remain, begin and end are left untouched, so callers must check lastUnlock
    // before reading them.
    if (--lockCount > 0)
        return S_OK;
    *lastUnlock = true;
    *begin = dirtyBegin;
    *end = dirtyEnd;
    dirtyBegin = dirtyEnd = 0;
    return S_OK;
}
