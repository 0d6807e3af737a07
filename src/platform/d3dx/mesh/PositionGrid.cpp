#include "platform/d3dx/mesh/PositionGrid.h"

namespace
{
// Cells this many epsilons wide: a search then spans one cell along an axis, or two when the point
// lies within epsilon of a cell's edge, instead of always three.
constexpr double kCellsPerEpsilon = 16.0;
} // namespace

PositionGrid::PositionGrid(std::size_t capacity, float epsilon, const BYTE* positions, std::size_t stride)
    : epsilon(epsilon > 0 && std::isfinite(epsilon) ? epsilon : 0.0f),
      inverseCell(this->epsilon > 0 ? 1.0 / (kCellsPerEpsilon * this->epsilon) : 0.0),
      reach(static_cast<double>(this->epsilon) * 1.001), positions(positions), stride(stride)
{
    const std::size_t slots = HashTableSize(capacity);
    mask = slots - 1;
    heads.assign(slots, 0);
    tails.assign(slots, 0);
    next.assign(capacity, 0);
}

void PositionGrid::Insert(DWORD id, const Cells& cells)
{
    const float* position = Point(id);
    // Along an axis where the search stays in one cell, that is the point's own: the cells are in
    // order.
    std::int64_t own[3];
    for (int axis = 0; axis < 3; ++axis)
        own[axis] = cells.low[axis] == cells.high[axis] ? cells.low[axis] : Cell(position[axis]);
    const std::size_t slot = Slot(own[0], own[1], own[2]);
    // Appending keeps each slot's chain in insertion order, so earlier points are found first.
    if (heads[slot] == 0)
        heads[slot] = id + 1;
    else
        next[tails[slot] - 1] = id + 1;
    tails[slot] = id + 1;
}
