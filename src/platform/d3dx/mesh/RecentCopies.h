#pragma once
// A small table of vertices seen lately, by a hash of their bytes, for finding the earlier copy of
// a vertex that meshes from files repeat at every face around a point. It stays in the cache and
// keeps a second part of each hash beside its vertex, so a look-up costs little next to a search
// of a grid even when nothing is found, and a copy that slipped out of it is only searched for
// like any other vertex.

#include "platform/core/WinTypes.h"

#include <cstdint>
#include <cstring>
#include <vector>

class RecentCopies
{
public:
    static constexpr DWORD kNone = 0xFFFFFFFF;

    // Sized for `vertexCount` vertices: a small mesh, as a tree has one per branch, gets a small
    // table instead of paying for a large one it could never fill.
    explicit RecentCopies(std::size_t vertexCount) : slots(SlotsFor(vertexCount)) {}

    // The last vertex remembered under `hash`, or kNone; its bytes still have to be compared.
    DWORD Find(std::uint64_t hash) const
    {
        const Slot& slot = slots[hash & (slots.size() - 1)];
        return slot.check == static_cast<std::uint32_t>(hash >> 32) ? slot.vertex : kNone;
    }
    void Remember(std::uint64_t hash, DWORD vertex)
    {
        slots[hash & (slots.size() - 1)] = {vertex, static_cast<std::uint32_t>(hash >> 32)};
    }

    static std::uint64_t Hash(const BYTE* bytes, std::size_t size, std::uint64_t seed = 0)
    {
        std::uint64_t h = seed * 0x9E3779B97F4A7C15ull + size;
        for (std::size_t offset = 0; offset + 4 <= size; offset += 4)
        {
            std::uint32_t word;
            std::memcpy(&word, bytes + offset, 4);
            h = (h ^ word) * 0xC2B2AE3D27D4EB4Full;
        }
        return h ^ (h >> 29);
    }

private:
    // Enough for the copies a row of faces apart in a grid of a few hundred columns.
    static constexpr std::size_t kSlots = 16384;

    // A power of two, so that a hash picks its slot by a mask.
    static std::size_t SlotsFor(std::size_t vertexCount)
    {
        std::size_t count = 16;
        while (count < vertexCount && count < kSlots)
            count *= 2;
        return count;
    }

    struct Slot
    {
        DWORD vertex = kNone;
        std::uint32_t check = 0;
    };

    std::vector<Slot> slots;
};
