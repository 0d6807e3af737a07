// D3DXCreateBuffer: a counted block of bytes.

#include "platform/core/Unknown.h"
#include "platform/d3dx/mesh/D3DXMesh.h"
#include "platform/d3dx/mesh/MeshObjects.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
class MemoryBuffer final : public RefCounted<ID3DXBuffer>
{
public:
    MemoryBuffer(std::unique_ptr<BYTE[]> bytes, DWORD size) : bytes(std::move(bytes)), size(size) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryAmong(riid, object, {&IID_ID3DXBuffer});
    }
    LPVOID GetBufferPointer() override { return bytes.get(); }
    DWORD GetBufferSize() override { return size; }

private:
    std::unique_ptr<BYTE[]> bytes;
    DWORD size;
};
} // namespace

// Callers rely on: a new zero-filled buffer of exactly `numBytes` bytes with one reference, or
// E_OUTOFMEMORY and a null *buffer.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[numBytes == 0 ? 1 : numBytes]());
    if (!bytes)
        return E_OUTOFMEMORY;
    *buffer = new (std::nothrow) MemoryBuffer(std::move(bytes), numBytes);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateBufferHolding(const void* data, DWORD size, ID3DXBuffer** buffer)
{
    const HRESULT result = D3DXCreateBuffer(size, buffer);
    if (SUCCEEDED(result) && size > 0)
        std::memcpy((*buffer)->GetBufferPointer(), data, size);
    return result;
}
