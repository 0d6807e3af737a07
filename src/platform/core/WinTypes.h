#pragma once
// The Windows base types the platform contracts are written in. Sizes match the Windows ABI
// (LONG and DWORD are 32 bits) so records read from files keep their layout.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT64 = std::uint64_t;
using INT64 = std::int64_t;
using FLOAT = float;
using DOUBLE = double;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr std::size_t MAX_PATH = 260;

union LARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct RECT
{
    LONG left, top, right, bottom;
};

struct POINT
{
    LONG x, y;
};

struct SIZE
{
    LONG cx, cy;
};

// Opaque handles. A window handle points at the platform's own window record.
struct WindowObject;
struct MenuObject;
struct IconObject;
struct ModuleObject;
struct MonitorObject;
struct BrushObject;
struct CursorObject;
using HWND = WindowObject*;
using HMENU = MenuObject*;
using HICON = IconObject*;
using HINSTANCE = ModuleObject*;
using HMODULE = ModuleObject*;
using HMONITOR = MonitorObject*;
using HBRUSH = BrushObject*;
using HCURSOR = CursorObject*;
using HANDLE = void*;

constexpr WORD LOWORD(std::uintptr_t value)
{
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t value)
{
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr DWORD MAKELONG(WORD low, WORD high)
{
    return DWORD(low) | (DWORD(high) << 16);
}
constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
