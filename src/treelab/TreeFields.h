#pragma once
// Every field of a tree entity that the tree lab edits, as a table: its name (the record's and
// TreeGrowthParams' own, which `kscedit --set NAME=VALUE` takes), its kind, the range worth
// offering, its unit and a one-line tooltip, with get and set on the typed record. Setting goes
// through one check: the rules the scene applies when it loads a tree (TreeRecordProblem), then a
// trial growth of the skeleton under the tree budget (kMaxTreeVertices, kMaxTreeNodes), so that
// nothing accepted here can make a tree the scene refuses or one that exhausts memory. A refused
// value leaves the record as it was and comes back with the reason.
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

// How a field's value is held and shown.
enum class TreeFieldKind
{
    Whole,  // an integer: the 16-bit counts and depths, and the 32-bit seed
    Number, // one float
    Vector, // three floats (x, y, z)
    Switch, // on or off: the sway flag bit
    Text,   // the bark texture's file name
};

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
    TreeFieldValue (*get)(const KscTreeRecord& record);
    void (*set)(KscTreeRecord& record, const TreeFieldValue& value);
};

// Every field, in the order a panel lists them: the 25 growth parameters in the record's order,
// then seed, baseSize, growDirection, windDirection, swayAngle, sway and barkTexture.
std::span<const TreeField> TreeFields();
// The field of that name (letter case counts), or null.
const TreeField* FindTreeField(std::string_view name);

// The field's value as text, as kscedit lists it and ParseTreeFieldValue reads it back: whole
// numbers in decimal, floats with the digits that give back the same float ("0.8"), vectors as
// "x,y,z", the switch as "on" or "off", text as it is.
std::string FormatTreeField(const TreeField& field, const KscTreeRecord& record);
// Reads a value for the field from text as FormatTreeField writes it (a switch also takes
// "1"/"0", "true"/"false", "yes"/"no"); nothing, with the reason in `*why` when given, for text
// that is not such a value or a whole number the file cannot hold.
std::optional<TreeFieldValue> ParseTreeFieldValue(const TreeField& field, std::string_view text,
                                                  std::string* why = nullptr);

// What a trial growth of a record's skeleton found. `result` is GrowSkeleton's: S_OK or S_FALSE
// for a tree that grows; `vertices` and `nodes` count what the branch meshes will hold
// (ringVertices per ring, one per tip) and `checksum` identifies the skeleton (ids, types, sizes,
// positions, directions, sides), the same for the same tree bit for bit; all zero when refused.
// A seed of 0 takes the clock, as the scene does, so such a trial stands for one possible tree.
struct TreeGrowthTrial
{
    HRESULT result = S_OK;
    std::size_t vertices = 0;
    std::size_t nodes = 0;
    std::uint64_t checksum = 0;
};
// Grows the record's skeleton (no device, no geometry) under the tree budget. Meant for checks and
// tests; a tree near the budget takes as long as its real growth.
TreeGrowthTrial GrowTrialSkeleton(const KscTreeRecord& record);

// Why the record cannot be taken as a tree, in words: TreeRecordProblem's reasons, a name too long
// for the file, then the trial growth's refusal (over the budget, geometry that is not finite, no
// trunk); "" when it grows. `trial`, when given, receives the trial growth (untouched when a rule
// refused the record before growing).
std::string CheckTreeRecord(const KscTreeRecord& record, TreeGrowthTrial* trial = nullptr);

// Sets the field to `value` when the record then passes CheckTreeRecord; returns "" then, else the
// reason ("maxDepth is 0: there are no growth levels") with the record unchanged. `trial` as for
// CheckTreeRecord (on success it describes the new tree, so its vertex count can be shown).
std::string SetTreeField(KscTreeRecord& record, const TreeField& field, const TreeFieldValue& value,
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
std::string SetTreeFieldText(KscTreeRecord& record, std::string_view name, std::string_view text,
                             TreeGrowthTrial* trial = nullptr);

// Sets every field a preset holds (the 25 growth parameters, baseSize and growDirection), all or
// none, under the same check; seed, wind, sway and bark stay.
std::string ApplyTreePreset(KscTreeRecord& record, const TreePreset& preset,
                            TreeGrowthTrial* trial = nullptr);
