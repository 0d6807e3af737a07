/*
 * Supplies result codes as compile-time constants, together with the two tests that callers branch
 * on. MakeResult turns the usual unsigned hex form into a signed 32-bit HRESULT. Each failure
 * constant here has its top bit set, so SUCCEEDED and FAILED need only look at the sign.
 */
#pragma once
// HRESULT codes: negative values are failures. Foreign codes are passed on unchanged by callers.

#include "platform/core/WinTypes.h"

// The bits are kept and only their reading changes: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeResult(std::uint32_t code)
{
    return static_cast<HRESULT>(code);
}

inline constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it; code that must tell it from S_OK has to compare the value
// itself.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);

// The Direct3D and D3DX codes share the upper half 0x8876 and differ in the lower half, for
// instance 0x086C, which is 2156.
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeResult(0x8876086Cu);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeResult(0x88760866u);
inline constexpr HRESULT D3DERR_MOREDATA = MakeResult(0x88760867u);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeResult(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeResult(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeResult(0x8876086Au);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeResult(0x88760818u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeResult(0x8876081Fu);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeResult(0x88760827u);
inline constexpr HRESULT D3DXERR_INVALIDMESH = MakeResult(0x88760B54u);
inline constexpr HRESULT D3DXERR_INVALIDDATA = MakeResult(0x88760B59u);
inline constexpr HRESULT D3DXERR_LOADEDMESHASNODATA = MakeResult(0x88760B58u);
inline constexpr HRESULT D3DXERR_SKINNINGNOTSUPPORTED = MakeResult(0x88760B55u);
inline constexpr HRESULT D3DXERR_TOOMANYINFLUENCES = MakeResult(0x88760B56u);

constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}
