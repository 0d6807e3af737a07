#pragma once
// What the open hash tables of the mesh functions share: the hash of three numbers (a face's
// corners, a grid cell) and the size of a table that stays at most half full.

#include <cstddef>
#include <cstdint>

inline std::uint64_t HashOfThree(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    const std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full ^ c * 0x165667B19E3779F9ull;
    return h ^ (h >> 29);
}

// A power of two of at least 64 slots, twice `entries` or more.
inline std::size_t HashTableSize(std::size_t entries)
{
    std::size_t size = 64;
    while (size < entries * 2)
        size *= 2;
    return size;
}
