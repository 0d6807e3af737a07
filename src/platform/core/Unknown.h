#pragma once
// The counted-object base of every Direct3D and D3DX object: IUnknown with AddRef, Release
// and QueryInterface by GUID, and RefCounted, the reference count the implementations share.

#include "platform/core/Result.h"

#include <initializer_list>

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
constexpr bool operator==(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown
{
    // Hands out the object as the interface `riid` names, with one reference added;
    // E_NOINTERFACE and a null *object otherwise.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Drops one reference; the object deletes itself when the count reaches zero.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Reference counting for an implementation of `Interface`. Objects start with one reference,
// owned by whoever created them.
template <class Interface> class RefCounted : public Interface
{
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    ULONG AddRef() override { return ++refCount; }
    ULONG Release() override
    {
        const ULONG remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

protected:
    RefCounted() = default;
    ~RefCounted() override = default;

    // QueryInterface for an object that answers to IUnknown and to each GUID in `iids`.
    HRESULT QueryAmong(REFIID riid, void** object, std::initializer_list<const GUID*> iids)
    {
        if (!object)
            return E_POINTER;
        bool match = IsEqualGUID(riid, IID_IUnknown);
        for (const GUID* iid : iids)
            match = match || IsEqualGUID(riid, *iid);
        if (!match)
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

private:
    ULONG refCount = 1;
};

// Releases a counted object and nulls the pointer; safe on null.
template <class T> void SafeRelease(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}

// `object` with a reference added for whoever receives it; null stays null.
template <class T> T* AddedRef(T* object)
{
    if (object)
        object->AddRef();
    return object;
}

// Stores `source` in `target` with a reference added, releasing what `target` held.
template <class T> void AssignRef(T*& target, T* source)
{
    if (source)
        source->AddRef();
    if (target)
        target->Release();
    target = source;
}
