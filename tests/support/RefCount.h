#pragma once
// Reference counts read from outside, for tests that check who holds a counted object.

#include "platform/core/Unknown.h"

// The reference count of `object` without changing it.
inline ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}
