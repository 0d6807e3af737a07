/*
 * Converts tree and foliage records to the parameters the tree code takes and back, and names what
 * makes a record unusable. Each kind of record has one function that pairs its fields, and a small
 * copier, ToParams or ToRecord, decides the direction, so reading and writing cover the same
 * fields. The problem checks convert the record first and let the parameters judge themselves
 * before they look at what only the record holds.
 */
#include "scene/TreeRecord.h"

#include "scene/WorldScene.h"

#include <cmath>
#include <utility>

namespace
{
// Every growth field of the record beside its parameter, for both directions of the mapping.
template <class Record, class Params, class Copy>
void PairGrowthFields(Record& record, Params& params, Copy copy)
{
    // The record's field is the first argument in either direction. A field without a line here is
    // carried neither way.
    copy(record.maxDepth, params.maxDepth);
    copy(record.trunkCount, params.trunkCount);
    copy(record.minSplitDepth, params.minSplitDepth);
    copy(record.maxSplitDepth, params.maxSplitDepth);
    copy(record.splitMinRadius, params.splitMinRadius);
    copy(record.splitMaxRadius, params.splitMaxRadius);
    copy(record.split2Chance, params.split2Chance);
    copy(record.split3Chance, params.split3Chance);
    copy(record.split4Chance, params.split4Chance);
    copy(record.splitEndChance, params.splitEndChance);
    copy(record.turnChance, params.turnChance);
    copy(record.turnMinAngle, params.turnMinAngle);
    copy(record.turnMaxAngle, params.turnMaxAngle);
    copy(record.turnRollRange, params.turnRollRange);
    copy(record.lengthFalloff, params.lengthFalloff);
    copy(record.splitMinAngle, params.splitMinAngle);
    copy(record.splitMaxAngle, params.splitMaxAngle);
    copy(record.splitRollRange, params.splitRollRange);
    copy(record.parentDirWeight, params.parentDirWeight);
    copy(record.tropismWeight, params.tropismWeight);
    copy(record.ringVertices, params.ringVertices);
    copy(record.segmentsPerFrame, params.segmentsPerFrame);
    copy(record.uScale, params.uScale);
    copy(record.vScale, params.vScale);
    copy(record.tropismDirection, params.tropismDirection);
}

// The texture is not paired: callers take it from the record themselves, and SetFoliageParams
// leaves it as it was.
template <class Record, class Params, class Copy>
void PairFoliageFields(Record& record, Params& params, Copy copy)
{
    copy(record.leavesPerEnd, params.leavesPerEnd);
    copy(record.leavesPerSegment, params.leavesPerSegment);
    copy(record.startDepth, params.startDepth);
    copy(record.leafSize, params.leafSize);
    copy(record.sizeVariance, params.sizeVariance);
    copy(record.leafAngle, params.leafAngle);
    copy(record.shape, params.shape);
    copy(record.tint, params.tint);
    copy(record.tintVariance, params.tintVariance);
    copy(record.seedOffset, params.seedOffset);
}

struct ToParams
{
    // Both sides must have the same type T, so a scalar field whose type differs between record
    // and parameters does not compile. Vectors use the overload below.
    template <typename T> void operator()(const T& from, T& to) const { to = from; }
    void operator()(const float (&from)[3], D3DXVECTOR3& to) const { to = VectorOf(from); }
};

struct ToRecord
{
    // The arguments keep the order record, parameter, so here the target comes first.
    template <typename T> void operator()(T& to, const T& from) const { to = from; }
    void operator()(float (&to)[3], const D3DXVECTOR3& from) const { SetVector(to, from); }
};
} // namespace

TreeGrowthParams GrowthParamsOf(const KscTreeRecord& record)
{
    TreeGrowthParams params;
    PairGrowthFields(record, params, ToParams{});
    return params;
}

// Overwrites the paired fields alone; the record's size, seed, wind, flags and bark texture stay
// as they were.
void SetGrowthParams(KscTreeRecord& record, const TreeGrowthParams& params)
{
    PairGrowthFields(record, params, ToRecord{});
}

std::string TreeRecordProblem(const KscTreeRecord& record)
{
    const TreeGrowthParams growth = GrowthParamsOf(record);
    if (!growth.IsUsable())
        return growth.Problem();
    const bool sways = record.flags & KscTreeSways;
    // Wind and sway angle count only when the tree sways: a NaN swayAngle is accepted without
    // KscTreeSways and reported as "swayAngle is not finite" with it.
    const std::pair<const char*, bool> finite[] = {
        {"baseSize", IsFiniteVector(VectorOf(record.baseSize))},
        {"growDirection", IsFiniteVector(VectorOf(record.growDirection))},
        {"windDirection", !sways || IsFiniteVector(VectorOf(record.windDirection))},
        {"swayAngle", !sways || std::isfinite(record.swayAngle)},
    };
    // Reports the first bad field in the table's order, even if several are bad.
    for (const auto& [field, isFinite] : finite)
        if (!isFinite)
            return std::string(field) + " is not finite";
    return "";
}

TreeFoliageParams FoliageParamsOf(const KscFoliageRecord& record)
{
    TreeFoliageParams params;
    PairFoliageFields(record, params, ToParams{});
    return params;
}

std::string FoliageRecordProblem(const KscFoliageRecord& record)
{
    if (std::string problem = FoliageParamsOf(record).Problem(); !problem.empty())
        return problem;
    // One byte of the buffer is left for the terminating null, so a name exactly as long as the
    // buffer is already too long.
    if (record.texture.size() >= WorldScene::kFileNameBuffer)
        return "its texture name is longer than " + std::to_string(WorldScene::kFileNameBuffer - 1) +
               " bytes";
    return "";
}

void SetFoliageParams(KscFoliageRecord& record, const TreeFoliageParams& params)
{
    PairFoliageFields(record, params, ToRecord{});
}

// Taking the array by reference fixes its length at three; a pointer or an array of another length
// does not compile.
D3DXVECTOR3 VectorOf(const float (&xyz)[3])
{
    return D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
}

void SetVector(float (&xyz)[3], const D3DXVECTOR3& vector)
{
    xyz[0] = vector.x, xyz[1] = vector.y, xyz[2] = vector.z;
}
