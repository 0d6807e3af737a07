#include "defaultworld/ForestWorld.h"

#include "camera/StartPose.h"
#include "worldfile/KscWriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// The nine kinds a forest plants, each equally likely, with the angle its swaying trees bend by
// (degrees; each tree takes 75 to 125 % of it). Named here rather than taken from the preset list,
// so that a preset added later does not change the forests already written.
struct ForestKind
{
    const char* preset;
    float swayAngle;
};
constexpr ForestKind kForestKinds[] = {
    {"grove", 2.0f},  {"oak", 1.5f},   {"poplar", 3.0f},  {"clump", 2.5f},  {"sapling", 4.0f},
    {"spruce", 1.0f}, {"shrub", 2.5f}, {"gnarled", 1.0f}, {"willow", 3.0f},
};
// The share of trees that sway, in 1/256.
constexpr uint32_t kSwayingShare = 218; // about 85 %

// The ground plane direction the start yaw of 199 degrees looks along, (sin, cos) written out so
// that the file's bytes do not depend on the maths library.
constexpr float kStartForward[2] = {-0.325568f, -0.945519f};
constexpr float kGroundHalfSize = 150.0f;
constexpr float kGroundMargin = 5.0f;

// A small counter-based generator (a 32-bit finaliser over a Weyl sequence): its numbers depend
// only on the seed, on every platform and standard library.
class ForestRandom
{
public:
    explicit ForestRandom(uint32_t seed) : state(seed) {}

    uint32_t Next()
    {
        state += 0x9E3779B9u;
        uint32_t z = state;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        return z ^ (z >> 16);
    }
    // From 0 up to 1, in steps of 2^-24.
    float Unit() { return float(Next() >> 8) * (1.0f / 16777216.0f); }
    // From 0 to count − 1.
    uint32_t Below(uint32_t count) { return uint32_t((uint64_t(Next()) * count) >> 32); }

private:
    uint32_t state;
};

struct Spot
{
    float x, z;
    float distance; // squared, from the start eye
    uint32_t cell;
};

// At least `count` jittered grid points of the square outside the clearing, in cell order.
std::vector<Spot> FreeSpots(int count, float side, float centreX, float centreZ, ForestRandom& random)
{
    const float eyeX = kStartEye[0], eyeZ = kStartEye[2];
    for (int perSide = std::max(1, int(std::ceil(std::sqrt(float(count)))));; ++perSide)
    {
        const float cell = side / float(perSide);
        std::vector<Spot> spots;
        for (int row = 0; row < perSide; ++row)
            for (int column = 0; column < perSide; ++column)
            {
                // Up to 35 % of a cell off its centre, so that neighbours stay 30 % of a cell apart.
                const float x = centreX - 0.5f * side + (float(column) + 0.15f + 0.7f * random.Unit()) * cell;
                const float z = centreZ - 0.5f * side + (float(row) + 0.15f + 0.7f * random.Unit()) * cell;
                const float distance = (x - eyeX) * (x - eyeX) + (z - eyeZ) * (z - eyeZ);
                if (distance >= kForestClearing * kForestClearing)
                    spots.push_back({x, z, distance, uint32_t(row * perSide + column)});
            }
        if (int(spots.size()) >= count)
            return spots;
    }
}
} // namespace

float DefaultForestArea(int treeCount)
{
    return std::clamp(6.0f * std::sqrt(float(std::max(treeCount, 1))), kSmallestForestArea,
                      kLargestForestArea);
}

std::vector<DefaultWorldTree> ForestTrees(const ForestOptions& options)
{
    const int count = std::clamp(options.treeCount, 0, kMostForestTrees);
    const float side = std::clamp(options.area > 0.0f ? options.area : DefaultForestArea(count),
                                  kSmallestForestArea, kLargestForestArea);
    // The square lies ahead of the start eye, moved back onto the ground where it would leave it;
    // a large forest then surrounds the eye.
    const float reach = kGroundHalfSize - kGroundMargin - 0.5f * side;
    const float ahead = 0.5f * side + 0.5f * kForestClearing;
    const float centreX = std::clamp(kStartEye[0] + kStartForward[0] * ahead, -reach, reach);
    const float centreZ = std::clamp(kStartEye[2] + kStartForward[1] * ahead, -reach, reach);

    ForestRandom random(options.seed);
    std::vector<Spot> spots = FreeSpots(count, side, centreX, centreZ, random);
    // Which free spots hold a tree: the first `count` of a shuffle.
    for (int i = 0; i < count; ++i)
        std::swap(spots[size_t(i)], spots[size_t(i) + random.Below(uint32_t(spots.size()) - uint32_t(i))]);
    spots.resize(size_t(count));
    // Nearest first: the file's order is the draw order, and near trees drawn first hide far ones.
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b)
              { return a.distance != b.distance ? a.distance < b.distance : a.cell < b.cell; });

    std::vector<DefaultWorldTree> trees;
    trees.reserve(spots.size());
    for (const Spot& spot : spots)
    {
        // Every tree draws the same four numbers, so one tree's choices never shift another's.
        const ForestKind& kind = kForestKinds[random.Below(uint32_t(std::size(kForestKinds)))];
        const auto seed = int32_t(1 + random.Below(0x7FFFFFFEu)); // never 0, which takes the clock
        const bool sways = (random.Next() & 0xFF) < kSwayingShare;
        const float bend = 0.75f + 0.5f * random.Unit();

        const TreePreset* preset = FindTreePreset(kind.preset);
        DefaultWorldTree& tree = trees.emplace_back();
        tree.preset = preset->name;
        tree.position[0] = spot.x;
        // A little below the ground, as in the default world.
        tree.position[1] = DefaultGroundHeight(spot.x, spot.z) - 0.3f;
        tree.position[2] = spot.z;
        tree.seed = seed;
        tree.flags = sways ? KscTreeSways : 0;
        tree.params = preset->params;
        tree.windDirection = {1.0f, 0.0f, 0.3f};
        tree.swayAngle = sways ? kind.swayAngle * bend : 0.0f;
        tree.baseSize = preset->baseSize;
        tree.growDirection = preset->growDirection;
    }
    return trees;
}

std::vector<uint8_t> BuildForestWorld(const ForestOptions& options)
{
    KscWriter writer;
    WriteMeadow(writer);
    WriteTreeEntities(writer, ForestTrees(options));
    return writer.Finish();
}
