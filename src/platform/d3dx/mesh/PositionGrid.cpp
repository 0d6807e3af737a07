#include "platform/d3dx/mesh/PositionGrid.h"

namespace
{
// Cells this many epsilons wide: a search then spans one cell along an axis, or two when the point
// lies within epsilon of a cell's edge, instead of always three.
constexpr double kCellsPerEpsilon = 16.0;
} // namespace

PositionGrid::PositionGrid(std::size_t capacity, float epsilon)
    : epsilon(epsilon > 0 && std::isfinite(epsilon) ? epsilon : 0.0f),
      inverseCell(this->epsilon > 0 ? 1.0 / (kCellsPerEpsilon * this->epsilon) : 0.0),
      reach(static_cast<double>(this->epsilon) * 1.001)
{
    std::size_t slots = 64;
    while (slots < capacity * 2)
        slots *= 2;
    mask = slots - 1;
    chains.assign(slots, Chain{});
    next.assign(capacity, 0);
    points.resize(capacity * 3);
}

void PositionGrid::Insert(DWORD id, const float* position)
{
    std::memcpy(&points[std::size_t{id} * 3], position, 3 * sizeof(float));
    Chain& chain = chains[Slot(Cell(position[0]), Cell(position[1]), Cell(position[2]))];
    // Appending keeps each slot's chain in insertion order, so earlier points are found first.
    if (chain.head == 0)
        chain.head = id + 1;
    else
        next[chain.tail - 1] = id + 1;
    chain.tail = id + 1;
}

bool PositionGrid::SearchStaysInOneCell(const float* position) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        std::int64_t low, high;
        CellRange(position[axis], low, high);
        if (low != high)
            return false;
    }
    return true;
}
