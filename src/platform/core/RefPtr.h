#pragma once
// RefPtr: the owning holder of one reference to a counted object, so that code holding Direct3D
// and D3DX objects pairs every AddRef with its Release by construction instead of by hand.

#include "platform/core/Unknown.h"

#include <cstddef>
#include <utility>

template <class T> class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}

    // Takes over the reference the caller holds (what a Create function handed out).
    static RefPtr Adopt(T* object)
    {
        RefPtr holder;
        holder.object = object;
        return holder;
    }

    // Adds a reference of its own to an object someone else keeps holding.
    static RefPtr Share(T* object) { return Adopt(AddedRef(object)); }

    RefPtr(const RefPtr& other) : object(AddedRef(other.object)) {}
    RefPtr(RefPtr&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ~RefPtr() { SafeRelease(object); }

    // AssignRef adds the new reference before it releases the old one, so self-assignment is safe.
    RefPtr& operator=(const RefPtr& other) // NOLINT(bugprone-unhandled-self-assignment)
    {
        AssignRef(object, other.object);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other)
        {
            SafeRelease(object);
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

    // Releases what it held and answers the place an out-parameter writes a new reference to:
    // `device->CreateTexture(..., texture.Receive(), nullptr)`.
    T** Receive()
    {
        SafeRelease(object);
        return &object;
    }

    // Releases what it held and holds nothing.
    void Reset() { SafeRelease(object); }

    // Hands the reference to the caller, who must release it; the holder is left empty.
    [[nodiscard]] T* Detach() { return std::exchange(object, nullptr); }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.object == b.object; }
    friend bool operator==(const RefPtr& a, const T* b) { return a.object == b; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.object == nullptr; }

private:
    T* object = nullptr;
};
