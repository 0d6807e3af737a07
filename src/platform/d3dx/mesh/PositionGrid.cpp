#include "platform/d3dx/mesh/PositionGrid.h"

#include <cmath>
#include <cstring>

namespace
{
// Cells this many epsilons wide: a search then spans one cell along an axis, or two when the point
// lies within epsilon of a cell's edge, instead of always three.
constexpr double kCellsPerEpsilon = 16.0;
} // namespace

PositionGrid::PositionGrid(std::size_t capacity, float epsilon)
    : epsilon(epsilon > 0 && std::isfinite(epsilon) ? epsilon : 0.0f),
      inverseCell(this->epsilon > 0 ? 1.0 / (kCellsPerEpsilon * this->epsilon) : 0.0)
{
    std::size_t slots = 64;
    while (slots < capacity * 2)
        slots *= 2;
    mask = slots - 1;
    heads.assign(slots, 0);
    tails.assign(slots, 0);
    next.assign(capacity, 0);
    points.assign(capacity * 3, 0.0f);
}

void PositionGrid::Insert(DWORD id, const float* position)
{
    std::memcpy(&points[std::size_t{id} * 3], position, 3 * sizeof(float));
    const std::size_t slot = Slot(Cell(position[0]), Cell(position[1]), Cell(position[2]));
    // Appending keeps each slot's chain in insertion order, so earlier points are found first.
    if (heads[slot] == 0)
        heads[slot] = id + 1;
    else
        next[tails[slot] - 1] = id + 1;
    tails[slot] = id + 1;
}

void PositionGrid::CellRange(float coordinate, std::int64_t& low, std::int64_t& high) const
{
    if (epsilon == 0)
    {
        low = high = Cell(coordinate);
        return;
    }
    // A little wider than epsilon, so that rounding in the float comparison cannot slip past.
    const double reach = static_cast<double>(epsilon) * 1.001;
    low = Cell(coordinate - reach);
    high = Cell(coordinate + reach);
}

std::int64_t PositionGrid::Cell(double coordinate) const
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

std::size_t PositionGrid::Slot(std::int64_t x, std::int64_t y, std::int64_t z) const
{
    const std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                            static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
}

bool PositionGrid::Within(const float* a, const float* b) const
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return false;
    return true;
}
