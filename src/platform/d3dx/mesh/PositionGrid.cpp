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
    std::size_t slots = 64;
    while (slots < capacity * 2)
        slots *= 2;
    mask = slots - 1;
    heads.assign(slots, 0);
    tails.assign(slots, 0);
    next.assign(capacity, 0);
}

void PositionGrid::Insert(DWORD id, const Cells& cells)
{
    const float* position = Point(id);
    // A search that stays in one cell looks in the point's own cell: the cells are in order.
    const std::size_t slot = cells.Single() ? Slot(cells.low[0], cells.low[1], cells.low[2])
                                            : Slot(Cell(position[0]), Cell(position[1]), Cell(position[2]));
    // Appending keeps each slot's chain in insertion order, so earlier points are found first.
    if (heads[slot] == 0)
        heads[slot] = id + 1;
    else
        next[tails[slot] - 1] = id + 1;
    tails[slot] = id + 1;
}
