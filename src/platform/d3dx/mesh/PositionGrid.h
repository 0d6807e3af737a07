#pragma once
// A hashed grid of points for finding earlier points within a box of half-width `epsilon`.

#include "platform/core/WinTypes.h"
#include "platform/d3dx/mesh/HashTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

class PositionGrid
{
public:
    // Room for `capacity` points, point i's three coordinates `stride` bytes apart from `positions`,
    // read where they lie (a point's position must not change once it is inserted); `epsilon` 0
    // finds only equal positions.
    PositionGrid(std::size_t capacity, float epsilon, const BYTE* positions, std::size_t stride);

    // The cells a search near one position looks in, worked out once for the search, the fetch
    // ahead of it and the insertion after it.
    struct Cells
    {
        std::int64_t low[3];
        std::int64_t high[3];
        bool Single() const { return low[0] == high[0] && low[1] == high[1] && low[2] == high[2]; }
    };
    Cells CellsNear(const float* position) const;

    // Inserts point `id`, whose search `cells` were worked out at its position.
    void Insert(DWORD id, const Cells& cells);
    // Calls `visit(id)` for inserted points whose coordinates all lie within epsilon of `position`,
    // in insertion order within a cell; stops when `visit` returns true and returns that.
    template <class Visit> bool FindNear(const float* position, const Cells& cells, const Visit& visit) const;
    // Asks for the cells of a search to be fetched into the cache, so that a search made a few
    // points later does not wait for memory.
    void Prefetch(const Cells& cells) const;

private:
    std::int64_t Cell(double coordinate) const;
    // The cells (one or two) that points within epsilon of `coordinate` can lie in along one axis.
    void CellRange(float coordinate, std::int64_t& low, std::int64_t& high) const;
    std::size_t Slot(std::int64_t x, std::int64_t y, std::int64_t z) const;
    const float* Point(DWORD id) const
    {
        return reinterpret_cast<const float*>(positions + std::size_t{id} * stride);
    }
    bool Within(const float* a, const float* b) const;

    float epsilon;
    double inverseCell;
    double reach; // a little wider than epsilon, so that rounding in the comparison cannot slip past
    std::size_t mask;
    const BYTE* positions;
    std::size_t stride;
    std::vector<DWORD> heads; // per slot: first point + 1, 0 when empty
    std::vector<DWORD> tails; // per slot: last point + 1
    std::vector<DWORD> next;  // per point: next point + 1 in the same slot
};

inline std::int64_t PositionGrid::Cell(double coordinate) const
{
    if (epsilon == 0)
    {
        // Exact matching: the value's bits, with -0 folded into 0.
        const float value = coordinate == 0 ? 0.0f : static_cast<float>(coordinate);
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
    const double cell = std::floor(coordinate * inverseCell);
    if (!(cell > -4e18))
        return INT64_MIN / 2;
    if (cell > 4e18)
        return INT64_MAX / 2;
    return static_cast<std::int64_t>(cell);
}

inline void PositionGrid::CellRange(float coordinate, std::int64_t& low, std::int64_t& high) const
{
    if (epsilon == 0)
    {
        low = high = Cell(coordinate);
        return;
    }
    low = Cell(coordinate - reach);
    high = Cell(coordinate + reach);
}

inline std::size_t PositionGrid::Slot(std::int64_t x, std::int64_t y, std::int64_t z) const
{
    // Negative cells wrap to large numbers, which hash as well as any.
    return static_cast<std::size_t>(HashOfThree(x, y, z)) & mask;
}

inline bool PositionGrid::Within(const float* a, const float* b) const
{
    return std::fabs(a[0] - b[0]) <= epsilon && std::fabs(a[1] - b[1]) <= epsilon &&
           std::fabs(a[2] - b[2]) <= epsilon;
}

inline PositionGrid::Cells PositionGrid::CellsNear(const float* position) const
{
    Cells cells;
    for (int axis = 0; axis < 3; ++axis)
        CellRange(position[axis], cells.low[axis], cells.high[axis]);
    return cells;
}

inline void PositionGrid::Prefetch(const Cells& cells) const
{
    for (std::int64_t z = cells.low[2]; z <= cells.high[2]; ++z)
        for (std::int64_t y = cells.low[1]; y <= cells.high[1]; ++y)
            for (std::int64_t x = cells.low[0]; x <= cells.high[0]; ++x)
                __builtin_prefetch(&heads[Slot(x, y, z)]);
}

template <class Visit>
bool PositionGrid::FindNear(const float* position, const Cells& cells, const Visit& visit) const
{
    for (std::int64_t z = cells.low[2]; z <= cells.high[2]; ++z)
        for (std::int64_t y = cells.low[1]; y <= cells.high[1]; ++y)
            for (std::int64_t x = cells.low[0]; x <= cells.high[0]; ++x)
                for (DWORD link = heads[Slot(x, y, z)]; link != 0; link = next[link - 1])
                {
                    const DWORD id = link - 1;
                    if (Within(Point(id), position) && visit(id))
                        return true;
                }
    return false;
}

// The cells of the searches for the vertices of a mesh in order, each worked out and fetched a few
// vertices before it is needed.
template <class Geometry> class SearchesAhead
{
public:
    SearchesAhead(const PositionGrid& grid, const Geometry& geometry)
        : grid(grid), geometry(geometry), count(geometry.VertexCount())
    {
        for (DWORD vertex = 0; vertex < kAhead && vertex < count; ++vertex)
            Prepare(vertex);
    }

    // The cells of `vertex`'s search, valid until the next call; vertices are asked for in order,
    // each once.
    const PositionGrid::Cells& Next(DWORD vertex)
    {
        // `vertex + kAhead` takes the ring slot `vertex` leaves.
        current = ring[vertex % kAhead];
        if (vertex + kAhead < count)
            Prepare(vertex + kAhead);
        return current;
    }

private:
    // Enough vertices to cover a miss to memory; a power of two keeps the ring index cheap.
    static constexpr DWORD kAhead = 16;

    void Prepare(DWORD vertex)
    {
        ring[vertex % kAhead] = grid.CellsNear(geometry.Position(vertex));
        grid.Prefetch(ring[vertex % kAhead]);
    }

    const PositionGrid& grid;
    const Geometry& geometry;
    DWORD count;
    PositionGrid::Cells ring[kAhead];
    PositionGrid::Cells current;
};
