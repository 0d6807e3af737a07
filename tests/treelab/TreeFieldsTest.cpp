// The field table of a tree entity and its leaves: every field reads back what it writes, a value
// the growth cannot use is refused with the loader's own reason and leaves the records as they
// were, a tree or leaves past their budget are refused before they are built, and a preset sets
// every field it holds.

#include "treelab/TreeFields.h"
#include "defaultworld/DefaultWorld.h"
#include "scene/TreeRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// The first tree of the default world as its file holds it.
KscTreeRecord DefaultTree()
{
    const DefaultWorldTree tree = DefaultWorldTrees().front();
    return KscTreeRecord::Decode(EncodeTreeEntityData(tree, kBarkTextureName)).value();
}

std::vector<uint8_t> Bytes(const KscTreeRecord& record)
{
    return record.Encode().value();
}

// The tree's bytes, then its leaves' when it has them.
std::vector<uint8_t> Bytes(const LabTreeRecord& record)
{
    std::vector<uint8_t> bytes = Bytes(record.tree);
    bytes.push_back(record.foliage ? 1 : 0);
    if (record.foliage)
    {
        const std::vector<uint8_t> leaves = record.foliage->Encode().value();
        bytes.insert(bytes.end(), leaves.begin(), leaves.end());
    }
    return bytes;
}

LabTreeRecord LeafyTree()
{
    return LabTreeRecord(DefaultTree(), DefaultFoliageRecord());
}

TEST(TreeFields, TheTableHoldsEveryEditableFieldOnceWithAUnitOrRangeAndATooltip)
{
    std::set<std::string> names;
    for (const TreeField& field : TreeFields())
    {
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
        EXPECT_GT(std::strlen(field.tooltip), 10u) << field.name;
        EXPECT_EQ(FindTreeField(field.name), &field);
        if (field.kind != TreeFieldKind::Text && field.kind != TreeFieldKind::Switch)
        {
            EXPECT_LT(field.least, field.most) << field.name;
        }
    }
    // The 25 growth parameters under TreeGrowthParams' names, and the entity's own fields.
    for (const char* name :
         {"maxDepth",       "trunkCount",       "minSplitDepth",  "maxSplitDepth",   "splitMinRadius",
          "splitMaxRadius", "split2Chance",     "split3Chance",   "split4Chance",    "splitEndChance",
          "turnChance",     "turnMinAngle",     "turnMaxAngle",   "turnRollRange",   "lengthFalloff",
          "splitMinAngle",  "splitMaxAngle",    "splitRollRange", "parentDirWeight", "tropismWeight",
          "ringVertices",   "segmentsPerFrame", "uScale",         "vScale",          "tropismDirection",
          "seed",           "baseSize",         "growDirection",  "windDirection",   "swayAngle",
          "sway",           "barkTexture"})
        EXPECT_TRUE(names.count(name)) << name;
    // The leaves' switch and every field of the foliage record.
    for (const char* name : {"leaves", "leaves.perEnd", "leaves.perSegment", "leaves.startDepth",
                             "leaves.size", "leaves.sizeVariance", "leaves.angle", "leaves.shape",
                             "leaves.tint", "leaves.tintVariance", "leaves.texture", "leaves.seedOffset"})
    {
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_TRUE(FindTreeField(name) && IsLeafField(*FindTreeField(name))) << name;
    }
    EXPECT_EQ(names.size(), 32u + 12u);
    EXPECT_FALSE(IsLeafField(*FindTreeField("sway")));
    EXPECT_EQ(FindTreeField("MaxDepth"), nullptr);
}

// Each field, set to a new value, changes the record and reads back as that value; its text form
// reads back to the same record.
TEST(TreeFields, EveryFieldReadsBackWhatItWrites)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"maxDepth", "12"},
        {"trunkCount", "2"},
        {"minSplitDepth", "4"},
        {"maxSplitDepth", "9"},
        {"splitMinRadius", "0.07"},
        {"splitMaxRadius", "9.5"},
        {"split2Chance", "41"},
        {"split3Chance", "3.5"},
        {"split4Chance", "0.25"},
        {"splitEndChance", "1"},
        {"turnChance", "33"},
        {"turnMinAngle", "2"},
        {"turnMaxAngle", "44"},
        {"turnRollRange", "20"},
        {"lengthFalloff", "0.12"},
        {"splitMinAngle", "15"},
        {"splitMaxAngle", "65"},
        {"splitRollRange", "180"},
        {"parentDirWeight", "0.3"},
        {"tropismWeight", "0.7"},
        {"ringVertices", "5"},
        {"segmentsPerFrame", "4"},
        {"uScale", "2"},
        {"vScale", "0.5"},
        {"tropismDirection", "0.1,0.9,-0.2"},
        {"seed", "-77"},
        {"baseSize", "0.8,0.7,2.5"},
        {"growDirection", "0.1,1,0"},
        {"windDirection", "0,0,1"},
        {"swayAngle", "6.5"},
        {"sway", "off"},
        {"barkTexture", "Birch.png"},
        // The leaves' fields, on a tree whose leaves are on.
        {"leaves", "off"},
        {"leaves.perEnd", "12"},
        {"leaves.perSegment", "5"},
        {"leaves.startDepth", "0.6"},
        {"leaves.size", "0.9"},
        {"leaves.sizeVariance", "0.5"},
        {"leaves.angle", "35"},
        {"leaves.shape", "1"},
        {"leaves.tint", "0.3,0.5,0.1"},
        {"leaves.tintVariance", "0.1"},
        {"leaves.texture", "Needles.png"},
        {"leaves.seedOffset", "-3"},
    };
    ASSERT_EQ(std::size(cases), TreeFields().size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LabTreeRecord record = LeafyTree();
        const std::vector<uint8_t> before = Bytes(record);
        ASSERT_EQ(SetTreeFieldText(record, c.name, c.text), "");
        EXPECT_NE(Bytes(record), before);
        EXPECT_EQ(FormatTreeField(*FindTreeField(c.name), record), c.text);
        // A field of the tree leaves the leaves' bytes as they were, and the other way round.
        if (!IsLeafField(*FindTreeField(c.name)))
            EXPECT_EQ(record.foliage->Encode(), LeafyTree().foliage->Encode());
        else
            EXPECT_EQ(Bytes(record.tree), Bytes(DefaultTree()));

        LabTreeRecord again = LeafyTree();
        ASSERT_EQ(SetTreeFieldText(again, c.name, FormatTreeField(*FindTreeField(c.name), record)), "");
        EXPECT_EQ(Bytes(again), Bytes(record));
    }
}

// Leaves turned on start from the broadleaf defaults and the default world's atlas; turned on
// again they stay as edited; turned off and on they start over.
TEST(TreeFields, TurningLeavesOnGivesTheDefaultsAndOffTakesThemAway)
{
    LabTreeRecord record = DefaultTree();
    EXPECT_EQ(FormatTreeField(*FindTreeField("leaves"), record), "off");
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "on"), "");
    ASSERT_TRUE(record.foliage);
    const TreeFoliageParams defaults;
    const KscFoliageRecord& leaves = *record.foliage;
    EXPECT_EQ(leaves.leavesPerEnd, defaults.leavesPerEnd);
    EXPECT_EQ(leaves.leavesPerSegment, defaults.leavesPerSegment);
    EXPECT_EQ(leaves.startDepth, defaults.startDepth);
    EXPECT_EQ(leaves.leafSize, defaults.leafSize);
    EXPECT_EQ(leaves.sizeVariance, defaults.sizeVariance);
    EXPECT_EQ(leaves.leafAngle, defaults.leafAngle);
    EXPECT_EQ(leaves.shape, defaults.shape);
    EXPECT_EQ(VectorOf(leaves.tint), defaults.tint);
    EXPECT_EQ(leaves.tintVariance, defaults.tintVariance);
    EXPECT_EQ(leaves.seedOffset, defaults.seedOffset);
    EXPECT_EQ(leaves.texture, kLeafTextureName);
    EXPECT_EQ(Bytes(record.tree), Bytes(DefaultTree()));

    ASSERT_EQ(SetTreeFieldText(record, "leaves.size", "2.5"), "");
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "on"), "");
    EXPECT_EQ(record.foliage->leafSize, 2.5f);
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "off"), "");
    EXPECT_FALSE(record.foliage);
    EXPECT_EQ(Bytes(record), Bytes(LabTreeRecord(DefaultTree())));
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "yes"), "");
    EXPECT_EQ(record.foliage->leafSize, defaults.leafSize);
}

TEST(TreeFields, TheSwaySwitchKeepsTheOtherFlagBits)
{
    LabTreeRecord record = DefaultTree();
    record.tree.flags = 0xF0F0F0F0 | KscTreeSways;
    ASSERT_EQ(SetTreeFieldText(record, "sway", "off"), "");
    EXPECT_EQ(record.tree.flags, 0xF0F0F0F0u);
    ASSERT_EQ(SetTreeFieldText(record, "sway", "on"), "");
    EXPECT_EQ(record.tree.flags, 0xF0F0F0F0u | KscTreeSways);
}

// Refused values: the reason, and not a byte of the record changed. The loader's rules come from
// TreeRecordProblem; the budget from a trial growth.
TEST(TreeFields, AValueTheGrowthCannotUseIsRefusedWithItsReasonAndChangesNothing)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> before; // taken first, to set the scene
        const char* name;
        const char* text;
        const char* reason;
    };
    const std::string longName(2000, 'b');
    const Case cases[] = {
        {{}, "maxDepth", "0", "maxDepth is 0: there are no growth levels"},
        {{}, "ringVertices", "1", "ringVertices is below 2"},
        {{}, "segmentsPerFrame", "0", "segmentsPerFrame is 0"},
        {{}, "splitMinRadius", "nan", "splitMinRadius is not finite"},
        {{}, "vScale", "inf", "vScale is not finite"},
        {{}, "tropismDirection", "0,inf,0", "tropismDirection is not finite"},
        {{}, "baseSize", "1,nan,3", "baseSize is not finite"},
        {{}, "growDirection", "-inf,1,0", "growDirection is not finite"},
        {{{"sway", "on"}}, "swayAngle", "inf", "swayAngle is not finite"},
        {{{"sway", "on"}}, "windDirection", "nan,0,0", "windDirection is not finite"},
        {{{"sway", "off"}, {"swayAngle", "inf"}}, "sway", "on", "swayAngle is not finite"},
        {{}, "maxDepth", "8191", "outgrow the 65536 vertices of 16-bit indices"},
        {{}, "maxDepth", "65536", "maxDepth takes a whole number from 0 to 65535"},
        {{}, "ringVertices", "-1", "ringVertices takes a whole number from 0 to 65535"},
        {{}, "seed", "2147483648", "seed takes a whole number from -2147483648 to 2147483647"},
        {{}, "trunkCount", "0", "trunkCount is 0: no trunk grows"},
        {{}, "turnChance", "lots", "turnChance takes a number"},
        {{}, "baseSize", "1,2", "baseSize takes three numbers"},
        {{}, "sway", "maybe", "sway takes on or off"},
        {{}, "leafCount", "3", "no field named leafCount"},
        {{}, "barkTexture", longName.c_str(), "barkTexture is longer than 1023 bytes"},
        // Every level splits four ways: far past the budget, refused by the trial growth.
        {{{"splitMinRadius", "0"}, {"split4Chance", "100"}, {"splitEndChance", "0"}},
         "maxDepth",
         "30",
         "the tree would grow past the growth budget of 4000000 vertices"},
        // The leaves: the foliage reader's own reasons, then the leaves' budget.
        {{}, "leaves.size", "2", "leaves.size is a field of the leaves, and the tree has none"},
        {{}, "leaves", "perhaps", "leaves takes on or off"},
        {{{"leaves", "on"}}, "leaves.perEnd", "257", "more than 256 leaves per end or segment"},
        {{{"leaves", "on"}},
         "leaves.perSegment",
         "65536",
         "leaves.perSegment takes a whole number from 0 to 65535"},
        {{{"leaves", "on"}}, "leaves.startDepth", "1.5", "startDepth is outside 0 to 1"},
        {{{"leaves", "on"}}, "leaves.size", "0", "leafSize is not above 0"},
        {{{"leaves", "on"}}, "leaves.size", "inf", "leafSize is not above 0"},
        {{{"leaves", "on"}}, "leaves.sizeVariance", "-0.1", "sizeVariance is outside 0 to 1"},
        {{{"leaves", "on"}}, "leaves.angle", "nan", "leafAngle is outside 0 to 180"},
        {{{"leaves", "on"}}, "leaves.shape", "2", "shape 2 is neither one card (0) nor crossed cards (1)"},
        {{{"leaves", "on"}}, "leaves.shape", "256", "leaves.shape takes a whole number from 0 to 255"},
        {{{"leaves", "on"}}, "leaves.tint", "0.5,1.5,0", "tint is outside 0 to 1"},
        {{{"leaves", "on"}}, "leaves.tintVariance", "2", "tintVariance is outside 0 to 1"},
        {{{"leaves", "on"}},
         "leaves.texture",
         longName.c_str(),
         "its texture name is longer than 1023 bytes"},
        {{{"leaves", "on"}}, "leaves.seedOffset", "1.5", "leaves.seedOffset takes a whole number"},
        // Branches splitting four ways, every segment with 256 leaves: past the leaves' own budget
        // while the bark stays well within its own.
        {{{"splitMinRadius", "0"},
          {"split4Chance", "100"},
          {"splitEndChance", "0"},
          {"maxDepth", "22"},
          {"ringVertices", "3"},
          {"leaves", "on"},
          {"leaves.startDepth", "0"}},
         "leaves.perSegment",
         "256",
         "its leaves would number more than 1000000"},
        // One long unbranched trunk: its one branch carries more crossed cards than a 16-bit mesh holds.
        {{{"split2Chance", "0"},
          {"split3Chance", "0"},
          {"split4Chance", "0"},
          {"maxDepth", "40"},
          {"leaves", "on"},
          {"leaves.startDepth", "0"},
          {"leaves.shape", "1"}},
         "leaves.perSegment",
         "256",
         "one branch's leaves would outgrow the 65535 vertices of a 16-bit leaf mesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.text).substr(0, 20));
        LabTreeRecord record = DefaultTree();
        for (const auto& [name, text] : c.before)
            ASSERT_EQ(SetTreeFieldText(record, name, text), "") << name;
        const std::vector<uint8_t> before = Bytes(record);
        const std::string reason = SetTreeFieldText(record, c.name, c.text);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(Bytes(record), before);
    }
}

// The scene skips a tree, or its leaves, for the same reasons the table refuses an edit.
TEST(TreeFields, TheLoadersReasonIsTheTablesReason)
{
    KscTreeRecord record = DefaultTree();
    EXPECT_EQ(TreeRecordProblem(record), "");
    record.maxDepth = 0;
    EXPECT_EQ(TreeRecordProblem(record), "maxDepth is 0: there are no growth levels");
    EXPECT_EQ(CheckTreeRecord(record), TreeRecordProblem(record));

    LabTreeRecord leafy = LeafyTree();
    EXPECT_EQ(FoliageRecordProblem(*leafy.foliage), "");
    EXPECT_EQ(CheckTreeRecord(leafy), "");
    leafy.foliage->shape = 7;
    EXPECT_NE(FoliageRecordProblem(*leafy.foliage), "");
    EXPECT_EQ(CheckTreeRecord(leafy), FoliageRecordProblem(*leafy.foliage));
}

TEST(TreeFields, ATrialGrowthCountsTheVerticesAndTellsTreesApart)
{
    LabTreeRecord record = DefaultTree();
    TreeGrowthTrial first;
    ASSERT_EQ(CheckTreeRecord(record, &first), "");
    EXPECT_GT(first.vertices, first.nodes);
    EXPECT_EQ(GrowTrialSkeleton(record).checksum, first.checksum);
    ASSERT_EQ(SetTreeFieldText(record, "seed", "1235"), "");
    EXPECT_NE(GrowTrialSkeleton(record).checksum, first.checksum);

    // One growth level: the trunk, its continuation and a tip, two rings and a point.
    ASSERT_EQ(SetTreeFieldText(record, "maxDepth", "1"), "");
    const TreeGrowthTrial single = GrowTrialSkeleton(record);
    EXPECT_EQ(single.nodes, 3u);
    EXPECT_EQ(single.vertices, 2u * record.tree.ringVertices + 1u);

    // The leaves of that trunk, ten around its tip (none along it). Four vertices a card, two
    // cards crossed.
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "on"), "");
    ASSERT_EQ(SetTreeFieldText(record, "leaves.perSegment", "0"), "");
    const TreeGrowthTrial leafy = GrowTrialSkeleton(record);
    EXPECT_EQ(leafy.leaves, 10u);
    EXPECT_EQ(leafy.vertices, single.vertices + 10u * 4u);
    EXPECT_NE(leafy.checksum, single.checksum);
    ASSERT_EQ(SetTreeFieldText(record, "leaves.shape", "1"), "");
    EXPECT_EQ(GrowTrialSkeleton(record).vertices, single.vertices + 10u * 8u);
    // The leaves' own stream: another offset moves the leaves, not the bark.
    ASSERT_EQ(SetTreeFieldText(record, "leaves.seedOffset", "2"), "");
    const TreeGrowthTrial moved = GrowTrialSkeleton(record);
    EXPECT_EQ(moved.leaves, 10u);
    EXPECT_NE(moved.checksum, leafy.checksum);
    ASSERT_EQ(SetTreeFieldText(record, "leaves", "off"), "");
    EXPECT_EQ(GrowTrialSkeleton(record).checksum, single.checksum);
}

// Applying a preset to two records that differ in every field leaves them equal in every field the
// preset holds, and as they were in the rest.
TEST(TreeFields, APresetSetsEveryFieldItHolds)
{
    LabTreeRecord plain = DefaultTree();
    LabTreeRecord odd = LeafyTree();
    for (const TreeField& field : TreeFields())
    {
        if (IsLeafField(field))
            continue;
        TreeFieldValue value = field.get(odd);
        value.number = field.kind == TreeFieldKind::Switch ? 1 - value.number : value.number + 1;
        for (float& component : value.vector)
            component += 0.5f;
        value.text += "x";
        field.set(odd, value);
    }
    odd.tree.minSplitDepth = 1; // still a tree that grows
    ASSERT_EQ(CheckTreeRecord(odd), "");

    for (const TreePreset& preset : TreePresets())
    {
        SCOPED_TRACE(preset.name);
        LabTreeRecord a = plain, b = odd;
        ASSERT_EQ(ApplyTreePreset(a, preset), "");
        ASSERT_EQ(ApplyTreePreset(b, preset), "");
        for (const KscTreeRecord* record : {&a.tree, &b.tree})
        {
            const TreeGrowthParams params = GrowthParamsOf(*record);
            EXPECT_EQ(std::memcmp(&params, &preset.params, sizeof params), 0);
            EXPECT_EQ(std::memcmp(record->baseSize, &preset.baseSize, sizeof record->baseSize), 0);
            EXPECT_EQ(std::memcmp(record->growDirection, &preset.growDirection, sizeof record->growDirection),
                      0);
        }
        EXPECT_FALSE(a.foliage);
        EXPECT_EQ(b.foliage.value().Encode(), odd.foliage.value().Encode());
        for (const char* kept : {"seed", "windDirection", "swayAngle", "sway", "barkTexture", "leaves"})
        {
            EXPECT_EQ(FormatTreeField(*FindTreeField(kept), a), FormatTreeField(*FindTreeField(kept), plain))
                << kept;
            EXPECT_EQ(FormatTreeField(*FindTreeField(kept), b), FormatTreeField(*FindTreeField(kept), odd))
                << kept;
        }
    }
}
} // namespace
