#pragma once
// A hashed grid of points for finding earlier points within a box of half-width `epsilon`.

#include "platform/core/WinTypes.h"

#include <cstdint>
#include <vector>

class PositionGrid
{
public:
    // Room for `capacity` points; `epsilon` 0 finds only equal positions.
    PositionGrid(std::size_t capacity, float epsilon);

    void Insert(DWORD id, const float* position);
    // Calls `visit(id)` for inserted points whose coordinates all lie within epsilon of `position`,
    // in insertion order within a cell; stops when `visit` returns true and returns that.
    template <class Visit> bool FindNear(const float* position, const Visit& visit) const;

private:
    std::int64_t Cell(double coordinate) const;
    // The cells (one or two) that points within epsilon of `coordinate` can lie in along one axis.
    void CellRange(float coordinate, std::int64_t& low, std::int64_t& high) const;
    std::size_t Slot(std::int64_t x, std::int64_t y, std::int64_t z) const;
    bool Within(const float* a, const float* b) const;

    float epsilon;
    double inverseCell;
    std::size_t mask;
    std::vector<DWORD> heads; // per slot: first point + 1, 0 when empty
    std::vector<DWORD> tails; // per slot: last point + 1
    std::vector<DWORD> next;  // per point: next point + 1 in the same slot
    std::vector<float> points;
};

template <class Visit> bool PositionGrid::FindNear(const float* position, const Visit& visit) const
{
    std::int64_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis)
        CellRange(position[axis], low[axis], high[axis]);
    for (std::int64_t z = low[2]; z <= high[2]; ++z)
        for (std::int64_t y = low[1]; y <= high[1]; ++y)
            for (std::int64_t x = low[0]; x <= high[0]; ++x)
                for (DWORD link = heads[Slot(x, y, z)]; link != 0; link = next[link - 1])
                {
                    const DWORD id = link - 1;
                    if (Within(&points[std::size_t{id} * 3], position) && visit(id))
                        return true;
                }
    return false;
}
