// A tree entity's record and the growth parameters, mapped field by field: each parameter takes
// the record field of its own name, and writing the parameters back leaves the rest of the record
// (flags, names, seed, wind and the bytes the program does not interpret) as it was.

#include "scene/TreeRecord.h"

#include <gtest/gtest.h>

namespace
{
// Runs the mapping in both directions over one set of marker values. A record filled with distinct
// numbers is read through GrowthParamsOf and checked parameter by parameter, then the same params
// go through SetGrowthParams into a second record, whose encoding is compared with one put
// together by hand. The second half reuses the params from the first, so a wrong read there also
// upsets the final comparison.
TEST(TreeRecord, EachGrowthParameterComesFromTheFieldOfItsNameAndGoesBack)
{
    KscTreeRecord record;
    // The six integers run from 11 to 16 and the floats start at 100, so no two fields share a
    // value and a swapped pair cannot pass unnoticed.
    record.maxDepth = 11, record.trunkCount = 12, record.minSplitDepth = 13, record.maxSplitDepth = 14;
    record.ringVertices = 15, record.segmentsPerFrame = 16;
    // The order here must match the expected array below entry for entry, since the two are paired
    // by index alone. A new float parameter needs a line at the same position in both.
    float* const floats[] = {&record.splitMinRadius,
                             &record.splitMaxRadius,
                             &record.split2Chance,
                             &record.split3Chance,
                             &record.split4Chance,
                             &record.splitEndChance,
                             &record.turnChance,
                             &record.turnMinAngle,
                             &record.turnMaxAngle,
                             &record.turnRollRange,
                             &record.lengthFalloff,
                             &record.splitMinAngle,
                             &record.splitMaxAngle,
                             &record.splitRollRange,
                             &record.parentDirWeight,
                             &record.tropismWeight,
                             &record.uScale,
                             &record.vScale,
                             &record.tropismDirection[0],
                             &record.tropismDirection[1],
                             &record.tropismDirection[2]};
    // The 21 entries get 100 to 120: lengthFalloff, at index 10, becomes 110, and the three
    // tropismDirection components become 118, 119 and 120.
    for (size_t i = 0; i < std::size(floats); ++i)
        *floats[i] = 100.0f + float(i);

    const TreeGrowthParams params = GrowthParamsOf(record);
    EXPECT_EQ(params.maxDepth, 11);
    EXPECT_EQ(params.trunkCount, 12);
    EXPECT_EQ(params.minSplitDepth, 13);
    EXPECT_EQ(params.maxSplitDepth, 14);
    EXPECT_EQ(params.ringVertices, 15);
    EXPECT_EQ(params.segmentsPerFrame, 16);
    const float expected[] = {params.splitMinRadius,
                              params.splitMaxRadius,
                              params.split2Chance,
                              params.split3Chance,
                              params.split4Chance,
                              params.splitEndChance,
                              params.turnChance,
                              params.turnMinAngle,
                              params.turnMaxAngle,
                              params.turnRollRange,
                              params.lengthFalloff,
                              params.splitMinAngle,
                              params.splitMaxAngle,
                              params.splitRollRange,
                              params.parentDirWeight,
                              params.tropismWeight,
                              params.uScale,
                              params.vScale,
                              params.tropismDirection.x,
                              params.tropismDirection.y,
                              params.tropismDirection.z};
    // Exact comparison is fine because whole numbers this small have exact float values. The index
    // in the message counts from zero through the list above, so "float field 10" means
    // lengthFalloff.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(expected[i], 100.0f + float(i)) << "float field " << i;

    // No growth field is set on this record, so the marker values expected in it at the end have
    // to arrive through SetGrowthParams.
    KscTreeRecord other;
    other.flags = KscTreeSways;
    other.barkTexture = "Bark.png";
    other.firstNames = {"kept"};
    other.seed = 99;
    other.windDirection[0] = 1.0f;
    other.swayAngle = 3.0f;
    other.reserved.fill(0xAB);
    other.trailing = {1, 2};
    SetGrowthParams(other, params);
    // The copy supplies the growth fields; the assignments that follow replace what lies outside
    // them.
    KscTreeRecord expectedRecord = record;
    expectedRecord.flags = other.flags;
    expectedRecord.barkTexture = other.barkTexture;
    expectedRecord.firstNames = other.firstNames;
    expectedRecord.seed = other.seed;
    // Only the first wind component is set on either side; the other two keep their initial values
    // in both records.
    expectedRecord.windDirection[0] = 1.0f;
    expectedRecord.swayAngle = 3.0f;
    expectedRecord.reserved = other.reserved;
    expectedRecord.trailing = other.trailing;
    // Comparing the encoded forms checks all the written growth fields at once, without a second
    // list of them.
    EXPECT_EQ(other.Encode(), expectedRecord.Encode());
}
} // namespace
