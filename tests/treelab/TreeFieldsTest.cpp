// The field table of a tree entity: every field reads back what it writes, a value the growth
// cannot use is refused with the loader's own reason and leaves the record as it was, a tree past
// the growth budget is refused before it is built, and a preset sets every field it holds.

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
    EXPECT_EQ(names.size(), 32u);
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
    };
    ASSERT_EQ(std::size(cases), TreeFields().size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KscTreeRecord record = DefaultTree();
        const std::vector<uint8_t> before = Bytes(record);
        ASSERT_EQ(SetTreeFieldText(record, c.name, c.text), "");
        EXPECT_NE(Bytes(record), before);
        EXPECT_EQ(FormatTreeField(*FindTreeField(c.name), record), c.text);

        KscTreeRecord again = DefaultTree();
        ASSERT_EQ(SetTreeFieldText(again, c.name, FormatTreeField(*FindTreeField(c.name), record)), "");
        EXPECT_EQ(Bytes(again), Bytes(record));
    }
}

TEST(TreeFields, TheSwaySwitchKeepsTheOtherFlagBits)
{
    KscTreeRecord record = DefaultTree();
    record.flags = 0xF0F0F0F0 | KscTreeSways;
    ASSERT_EQ(SetTreeFieldText(record, "sway", "off"), "");
    EXPECT_EQ(record.flags, 0xF0F0F0F0u);
    ASSERT_EQ(SetTreeFieldText(record, "sway", "on"), "");
    EXPECT_EQ(record.flags, 0xF0F0F0F0u | KscTreeSways);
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
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.text).substr(0, 20));
        KscTreeRecord record = DefaultTree();
        for (const auto& [name, text] : c.before)
            ASSERT_EQ(SetTreeFieldText(record, name, text), "") << name;
        const std::vector<uint8_t> before = Bytes(record);
        const std::string reason = SetTreeFieldText(record, c.name, c.text);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(Bytes(record), before);
    }
}

// The scene skips a tree for the same reasons the table refuses an edit.
TEST(TreeFields, TheLoadersReasonIsTheTablesReason)
{
    KscTreeRecord record = DefaultTree();
    EXPECT_EQ(TreeRecordProblem(record), "");
    record.maxDepth = 0;
    EXPECT_EQ(TreeRecordProblem(record), "maxDepth is 0: there are no growth levels");
    EXPECT_EQ(CheckTreeRecord(record), TreeRecordProblem(record));
}

TEST(TreeFields, ATrialGrowthCountsTheVerticesAndTellsTreesApart)
{
    KscTreeRecord record = DefaultTree();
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
    EXPECT_EQ(single.vertices, 2u * record.ringVertices + 1u);
}

// Applying a preset to two records that differ in every field leaves them equal in every field the
// preset holds, and as they were in the rest.
TEST(TreeFields, APresetSetsEveryFieldItHolds)
{
    KscTreeRecord plain = DefaultTree();
    KscTreeRecord odd = DefaultTree();
    for (const TreeField& field : TreeFields())
    {
        TreeFieldValue value = field.get(odd);
        value.number = field.kind == TreeFieldKind::Switch ? 1 - value.number : value.number + 1;
        for (float& component : value.vector)
            component += 0.5f;
        value.text += "x";
        field.set(odd, value);
    }
    odd.minSplitDepth = 1; // still a tree that grows
    ASSERT_EQ(CheckTreeRecord(odd), "");

    for (const TreePreset& preset : TreePresets())
    {
        SCOPED_TRACE(preset.name);
        KscTreeRecord a = plain, b = odd;
        ASSERT_EQ(ApplyTreePreset(a, preset), "");
        ASSERT_EQ(ApplyTreePreset(b, preset), "");
        for (const KscTreeRecord* record : {&a, &b})
        {
            const TreeGrowthParams params = GrowthParamsOf(*record);
            EXPECT_EQ(std::memcmp(&params, &preset.params, sizeof params), 0);
            EXPECT_EQ(std::memcmp(record->baseSize, &preset.baseSize, sizeof record->baseSize), 0);
            EXPECT_EQ(std::memcmp(record->growDirection, &preset.growDirection, sizeof record->growDirection),
                      0);
        }
        for (const char* kept : {"seed", "windDirection", "swayAngle", "sway", "barkTexture"})
        {
            EXPECT_EQ(FormatTreeField(*FindTreeField(kept), a), FormatTreeField(*FindTreeField(kept), plain))
                << kept;
            EXPECT_EQ(FormatTreeField(*FindTreeField(kept), b), FormatTreeField(*FindTreeField(kept), odd))
                << kept;
        }
    }
}
} // namespace
