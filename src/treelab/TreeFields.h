#pragma once
// Every field of a tree that the tree lab edits, as a table: its name (the record's and
// TreeGrowthParams' own, which `kscedit --set NAME=VALUE` takes; the leaves' under "leaves."), its
// kind, the range worth offering, its unit and a one-line tooltip, with get and set on the typed
// records of the tree entity and of the foliage entity after it. Setting goes through one check:
// the rules the scene applies when it loads a tree and its leaves (TreeRecordProblem,
// FoliageRecordProblem), then a trial growth of the skeleton and its leaves under the tree budget
// (kMaxTreeVertices, kMaxTreeNodes, kMaxTreeLeaves, 16-bit leaf meshes), so that nothing accepted
// here can make a tree or leaves the scene refuses, or one that exhausts memory. A refused value
// leaves the records as they were and comes back with the reason.
//
// Nothing here keeps state: the table is constant and every function works on the record it is
// handed, so a worker thread may check or grow a copy while the frame thread edits another.

#include "defaultworld/TreePresets.h"
#include "worldfile/KscEntityRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// How a field's value is held and shown.
enum class TreeFieldKind
{
    Whole,  // an integer: the 16-bit counts and depths, and the 32-bit seed
    Number, // one float
    Vector, // three floats (x, y, z)
    Switch, // on or off: the sway flag bit, and whether the tree has leaves
    Text,   // the bark's and the leaves' texture file names
};

// A tree as the lab edits it: its entity's record and, when it has leaves, the record of the
// foliage entity right after it. A tree entity alone converts to a tree without leaves.
struct LabTreeRecord
{
    KscTreeRecord tree;
    std::optional<KscFoliageRecord> foliage;

    LabTreeRecord() = default;
    LabTreeRecord(KscTreeRecord treeRecord, std::optional<KscFoliageRecord> foliageRecord = std::nullopt)
        : tree(std::move(treeRecord)), foliage(std::move(foliageRecord))
    {
    }
    // Both records encode to the same bytes, and both have leaves or neither has.
    bool SameBytes(const LabTreeRecord& other) const;
};

// The foliage record leaves are turned on with: the broadleaf defaults of TreeFoliageParams and
// the default world's leaf atlas.
KscFoliageRecord DefaultFoliageRecord();

// One value of any field: `number` for Whole, Number and Switch (0 or 1), `vector` for Vector,
// `text` for Text; the other members are not looked at.
struct TreeFieldValue
{
    double number = 0;
    std::array<float, 3> vector{};
    std::string text;
};

// One editable field. `least` and `most` are the range a slider should offer; for Whole fields
// `lowest` and `highest` are what the file can hold (a value outside them is refused), for the
// others they equal least and most and limit nothing: a float field takes any value the growth
// can use, as the loader does.
struct TreeField
{
    const char* name;
    TreeFieldKind kind;
    double least, most;
    double lowest, highest;
    const char* unit; // "%", "degrees", "units", "" for plain numbers
    const char* tooltip;
    // A leaf field of a tree without leaves reads as DefaultFoliageRecord and sets nothing.
    TreeFieldValue (*get)(const LabTreeRecord& record);
    void (*set)(LabTreeRecord& record, const TreeFieldValue& value);
};

// Every field, in the order a panel lists them: the 25 growth parameters in the record's order,
// then seed, baseSize, growDirection, windDirection, swayAngle, sway and barkTexture; then the
// leaves: the "leaves" switch and the foliage record's fields in its order.
std::span<const TreeField> TreeFields();
// The field of that name (letter case counts), or null.
const TreeField* FindTreeField(std::string_view name);
// True for the fields of the leaves: the switch and the fields under "leaves.".
bool IsLeafField(const TreeField& field);

// The field's value as text, as kscedit lists it and ParseTreeFieldValue reads it back: whole
// numbers in decimal, floats with the digits that give back the same float ("0.8"), vectors as
// "x,y,z", the switch as "on" or "off", text as it is.
std::string FormatTreeField(const TreeField& field, const LabTreeRecord& record);
// Reads a value for the field from text as FormatTreeField writes it (a switch also takes
// "1"/"0", "true"/"false", "yes"/"no"); nothing, with the reason in `*why` when given, for text
// that is not such a value or a whole number the file cannot hold.
std::optional<TreeFieldValue> ParseTreeFieldValue(const TreeField& field, std::string_view text,
                                                  std::string* why = nullptr);

// What a trial growth of a record's skeleton found. `result` is GrowSkeleton's: S_OK or S_FALSE
// for a tree that grows; `vertices` and `nodes` count what the branch meshes will hold
// (ringVertices per ring, one per tip), with four vertices per leaf card when the tree has leaves;
// `leaves` counts its leaves; `checksum` identifies the skeleton (ids, types, sizes, positions,
// directions, sides) and the leaves (shape, places, sizes, colours, atlas cells), the same for
// the same tree bit for bit; all zero when refused.
// A seed of 0 takes the clock, as the scene does, so such a trial stands for one possible tree.
struct TreeGrowthTrial
{
    HRESULT result = S_OK;
    std::size_t vertices = 0;
    std::size_t nodes = 0;
    std::size_t leaves = 0;
    std::uint64_t checksum = 0;
};
// Grows the record's skeleton and places its leaves (no device, no geometry) under the tree
// budget. Meant for checks and tests; a tree near the budget takes as long as its real growth. A
// tree whose leaves cannot be placed gives the bark's trial with the leaves' failure in
// `leafResult` (S_OK otherwise).
TreeGrowthTrial GrowTrialSkeleton(const LabTreeRecord& record, HRESULT* leafResult = nullptr);

// Why the records cannot be taken as a tree, in words: TreeRecordProblem's reasons, a name too
// long for the file, FoliageRecordProblem's reasons, then the trial growth's refusal (over the
// budget, geometry that is not finite, no trunk, leaves past their budget or past what one branch's
// 16-bit mesh holds); "" when it grows. `trial`, when given, receives the trial growth (untouched
// when a rule refused the record before growing).
std::string CheckTreeRecord(const LabTreeRecord& record, TreeGrowthTrial* trial = nullptr);

// Sets the field to `value` when the records then pass CheckTreeRecord; returns "" then, else the
// reason ("maxDepth is 0: there are no growth levels") with the records unchanged. A leaf field of
// a tree without leaves is refused: leaves are turned on first. `trial` as for CheckTreeRecord (on
// success it describes the new tree, so its vertex count can be shown).
std::string SetTreeField(LabTreeRecord& record, const TreeField& field, const TreeFieldValue& value,
                         TreeGrowthTrial* trial = nullptr);
// The field called `name` with the value `text` gives it, as in "NAME=VALUE"; nothing, with the
// reason in `*why`, for an unknown name or text ParseTreeFieldValue refuses.
struct TreeFieldSetting
{
    const TreeField* field;
    TreeFieldValue value;
};
std::optional<TreeFieldSetting> ParseTreeFieldSetting(std::string_view name, std::string_view text,
                                                      std::string* why = nullptr);
// As SetTreeField from text ("maxDepth", "12"): what ParseTreeFieldSetting refuses is refused the
// same way.
std::string SetTreeFieldText(LabTreeRecord& record, std::string_view name, std::string_view text,
                             TreeGrowthTrial* trial = nullptr);

// Sets every field a preset holds (the 25 growth parameters, baseSize and growDirection), all or
// none, under the same check; seed, wind, sway, bark and leaves stay.
std::string ApplyTreePreset(LabTreeRecord& record, const TreePreset& preset,
                            TreeGrowthTrial* trial = nullptr);
// The same for a tree entity alone, checked as a tree without leaves.
std::string ApplyTreePreset(KscTreeRecord& record, const TreePreset& preset,
                            TreeGrowthTrial* trial = nullptr);
