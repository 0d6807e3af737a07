#include "treelab/TreeFields.h"

#include "scene/TreeRecord.h"
#include "scene/WorldScene.h"
#include "tree/TreeModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double kWordMost = 65535;

template <auto Member> TreeFieldValue GetScalar(const KscTreeRecord& record)
{
    TreeFieldValue value;
    value.number = double(record.*Member);
    return value;
}

template <auto Member> void SetWhole(KscTreeRecord& record, const TreeFieldValue& value)
{
    using Type = std::remove_reference_t<decltype(record.*Member)>;
    record.*Member = Type(value.number);
}

template <auto Member> void SetFloat(KscTreeRecord& record, const TreeFieldValue& value)
{
    record.*Member = float(value.number);
}

template <auto Member> TreeFieldValue GetTriple(const KscTreeRecord& record)
{
    TreeFieldValue value;
    std::copy(std::begin(record.*Member), std::end(record.*Member), value.vector.begin());
    return value;
}

template <auto Member> void SetTriple(KscTreeRecord& record, const TreeFieldValue& value)
{
    std::copy(value.vector.begin(), value.vector.end(), std::begin(record.*Member));
}

TreeFieldValue GetSway(const KscTreeRecord& record)
{
    TreeFieldValue value;
    value.number = (record.flags & KscTreeSways) ? 1 : 0;
    return value;
}

void SetSway(KscTreeRecord& record, const TreeFieldValue& value)
{
    // Only the sway bit: the other flag bits are not ours and are kept.
    record.flags = value.number != 0 ? record.flags | KscTreeSways : record.flags & ~KscTreeSways;
}

TreeFieldValue GetBark(const KscTreeRecord& record)
{
    TreeFieldValue value;
    value.text = record.barkTexture;
    return value;
}

void SetBark(KscTreeRecord& record, const TreeFieldValue& value)
{
    record.barkTexture = value.text;
}

constexpr TreeField Word(const char* name, double least, double most, const char* unit, const char* tooltip,
                         TreeFieldValue (*get)(const KscTreeRecord&),
                         void (*set)(KscTreeRecord&, const TreeFieldValue&))
{
    return {name, TreeFieldKind::Whole, least, most, 0, kWordMost, unit, tooltip, get, set};
}

constexpr TreeField Ranged(TreeFieldKind kind, const char* name, double least, double most, const char* unit,
                           const char* tooltip, TreeFieldValue (*get)(const KscTreeRecord&),
                           void (*set)(KscTreeRecord&, const TreeFieldValue&))
{
    return {name, kind, least, most, least, most, unit, tooltip, get, set};
}

#define VL_WORD(field, least, most, unit, tooltip)                                                           \
    Word(#field, least, most, unit, tooltip, GetScalar<&KscTreeRecord::field>,                               \
         SetWhole<&KscTreeRecord::field>)
#define VL_FLOAT(field, least, most, unit, tooltip)                                                          \
    Ranged(TreeFieldKind::Number, #field, least, most, unit, tooltip, GetScalar<&KscTreeRecord::field>,      \
           SetFloat<&KscTreeRecord::field>)
#define VL_VECTOR(field, least, most, unit, tooltip)                                                         \
    Ranged(TreeFieldKind::Vector, #field, least, most, unit, tooltip, GetTriple<&KscTreeRecord::field>,      \
           SetTriple<&KscTreeRecord::field>)

const TreeField kFields[] = {
    VL_WORD(maxDepth, 1, 40, "levels",
            "How many levels the tree grows; each level thins and shortens the branches."),
    VL_WORD(trunkCount, 1, 8, "trunks",
            "How many trunks grow from the root; more than one lean apart at random."),
    VL_WORD(minSplitDepth, 0, 40, "level", "The first level at which a branch may split."),
    VL_WORD(maxSplitDepth, 0, 40, "level", "The last level at which a branch may split."),
    VL_FLOAT(splitMinRadius, 0, 5, "units", "A branch thinner than this no longer splits."),
    VL_FLOAT(splitMaxRadius, 0, 50, "units", "A branch thicker than this does not split yet."),
    VL_FLOAT(split2Chance, 0, 100, "%", "Chance that a branch splits in two at a level."),
    VL_FLOAT(split3Chance, 0, 100, "%", "Chance that a branch splits in three (wins over two)."),
    VL_FLOAT(split4Chance, 0, 100, "%", "Chance that a branch splits in four (wins over three)."),
    VL_FLOAT(splitEndChance, 0, 100, "%", "Chance that a branch which would split ends there instead."),
    VL_FLOAT(turnChance, 0, 100, "%", "Chance that a segment turns away from its parent's direction."),
    VL_FLOAT(turnMinAngle, 0, 180, "degrees", "The smallest angle a turning segment turns by."),
    VL_FLOAT(turnMaxAngle, 0, 180, "degrees", "The largest angle a turning segment turns by."),
    VL_FLOAT(turnRollRange, 0, 360, "degrees", "How far a turn may roll about the branch (half each way)."),
    VL_FLOAT(lengthFalloff, 0, 1, "",
             "How fast segments shorten per level, against the trunk's first length."),
    VL_FLOAT(splitMinAngle, 0, 180, "degrees", "The smallest angle between a new branch and its parent."),
    VL_FLOAT(splitMaxAngle, 0, 180, "degrees", "The largest angle between a new branch and its parent."),
    VL_FLOAT(splitRollRange, 0, 360, "degrees", "How far new branches spread around their parent."),
    VL_FLOAT(parentDirWeight, 0, 2, "",
             "How strongly a turned segment is pulled back to its parent's direction."),
    VL_FLOAT(tropismWeight, 0, 2, "", "How strongly a turned segment is pulled toward tropismDirection."),
    VL_WORD(ringVertices, 2, 32, "vertices",
            "Vertices around each branch ring: more is rounder and heavier."),
    VL_WORD(segmentsPerFrame, 1, 10, "segments", "Segments per swaying joint: fewer bend more smoothly."),
    VL_FLOAT(uScale, 0, 8, "repeats", "How often the bark texture wraps around a branch."),
    VL_FLOAT(vScale, 0, 8, "repeats", "How often the bark texture repeats along the tree's full depth."),
    VL_VECTOR(tropismDirection, -1, 1, "direction",
              "The direction turning segments are pulled toward (up: 0,1,0)."),
    {"seed", TreeFieldKind::Whole, 0, 99999, double(INT32_MIN), double(INT32_MAX), "",
     "The random seed: the same seed grows the same tree; 0 takes the clock at each load.",
     GetScalar<&KscTreeRecord::seed>, SetWhole<&KscTreeRecord::seed>},
    VL_VECTOR(baseSize, 0, 5, "units", "The first trunk segment: radius across, radius along, length."),
    VL_VECTOR(growDirection, -1, 1, "direction", "The direction the trunk starts growing in."),
    VL_VECTOR(windDirection, -1, 1, "direction", "The direction the wind blows the swaying tree."),
    VL_FLOAT(swayAngle, 0, 20, "degrees", "How far each joint bends in the wind."),
    {"sway", TreeFieldKind::Switch, 0, 1, 0, 1, "", "Whether the tree sways in the wind.", GetSway, SetSway},
    {"barkTexture", TreeFieldKind::Text, 0, 0, 0, 0, "",
     "The bark image, a file name relative to the world file's folder.", GetBark, SetBark},
};

#undef VL_WORD
#undef VL_FLOAT
#undef VL_VECTOR

std::string FormatFloat(float value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A float from the whole of `text`; "nan" and "inf" are read, and refused later as not finite.
bool ReadFloat(std::string_view text, float& value)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string Fail(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return {};
}

void Mix(std::uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
}
} // namespace

std::span<const TreeField> TreeFields()
{
    return kFields;
}

const TreeField* FindTreeField(std::string_view name)
{
    const auto* found = std::find_if(std::begin(kFields), std::end(kFields),
                                     [name](const TreeField& field) { return name == field.name; });
    return found == std::end(kFields) ? nullptr : found;
}

std::string FormatTreeField(const TreeField& field, const KscTreeRecord& record)
{
    const TreeFieldValue value = field.get(record);
    switch (field.kind)
    {
    case TreeFieldKind::Whole:
        return std::to_string(static_cast<long long>(value.number));
    case TreeFieldKind::Number:
        return FormatFloat(float(value.number));
    case TreeFieldKind::Vector:
        return FormatFloat(value.vector[0]) + "," + FormatFloat(value.vector[1]) + "," +
               FormatFloat(value.vector[2]);
    case TreeFieldKind::Switch:
        return value.number != 0 ? "on" : "off";
    case TreeFieldKind::Text:
        return value.text;
    }
    return {};
}

std::optional<TreeFieldValue> ParseTreeFieldValue(const TreeField& field, std::string_view text,
                                                  std::string* why)
{
    TreeFieldValue value;
    auto refuse = [&](std::string reason) -> std::optional<TreeFieldValue>
    {
        Fail(why, std::move(reason));
        return std::nullopt;
    };
    switch (field.kind)
    {
    case TreeFieldKind::Whole:
    {
        const std::string_view digits = Trimmed(text);
        long long number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        const std::string range = std::to_string(static_cast<long long>(field.lowest)) + " to " +
                                  std::to_string(static_cast<long long>(field.highest));
        if (digits.empty() || error == std::errc::invalid_argument || end != digits.data() + digits.size())
            return refuse(std::string(field.name) + " takes a whole number from " + range);
        if (error == std::errc::result_out_of_range || number < field.lowest || number > field.highest)
            return refuse(std::string(field.name) + " takes a whole number from " + range);
        value.number = double(number);
        return value;
    }
    case TreeFieldKind::Number:
    {
        float number = 0;
        if (!ReadFloat(text, number))
            return refuse(std::string(field.name) + " takes a number (a float)");
        value.number = number;
        return value;
    }
    case TreeFieldKind::Vector:
    {
        std::string_view rest = text;
        for (int i = 0; i < 3; ++i)
        {
            const auto comma = rest.find(',');
            if ((i < 2) != (comma != std::string_view::npos) ||
                !ReadFloat(rest.substr(0, comma), value.vector[i]))
                return refuse(std::string(field.name) + " takes three numbers, x,y,z");
            rest = i < 2 ? rest.substr(comma + 1) : std::string_view();
        }
        return value;
    }
    case TreeFieldKind::Switch:
    {
        const std::string_view word = Trimmed(text);
        for (const char* on : {"on", "1", "true", "yes"})
            if (word == on)
            {
                value.number = 1;
                return value;
            }
        for (const char* off : {"off", "0", "false", "no"})
            if (word == off)
                return value;
        return refuse(std::string(field.name) + " takes on or off");
    }
    case TreeFieldKind::Text:
        value.text = std::string(text);
        return value;
    }
    return refuse("unknown field kind");
}

TreeGrowthTrial GrowTrialSkeleton(const KscTreeRecord& record)
{
    TreeGrowthTrial trial;
    TreeModel tree;
    tree.SetGrowthParams(GrowthParamsOf(record));
    const D3DXVECTOR3 baseSize = VectorOf(record.baseSize), growDirection = VectorOf(record.growDirection);
    trial.result = tree.GrowSkeleton(&baseSize, &growDirection, DWORD(record.seed));
    if (FAILED(trial.result))
        return trial;

    std::uint64_t hash = 0xCBF29CE484222325ull;
    // Depth first without recursion: a chain is as long as maxDepth, which may be 65535.
    std::vector<const SkeletonNode*> pending;
    if (tree.rootNode)
        pending.push_back(tree.rootNode);
    while (!pending.empty())
    {
        const SkeletonNode* node = pending.back();
        pending.pop_back();
        ++trial.nodes;
        trial.vertices += node->type == Tip ? 1 : record.ringVertices;
        const int parent = node->parent ? node->parent->id : -1;
        Mix(hash, &node->id, sizeof node->id);
        Mix(hash, &parent, sizeof parent);
        Mix(hash, &node->type, sizeof node->type);
        Mix(hash, &node->position, sizeof node->position);
        Mix(hash, &node->direction, sizeof node->direction);
        Mix(hash, &node->side, sizeof node->side);
        Mix(hash, &node->radiusX, sizeof node->radiusX);
        Mix(hash, &node->radiusY, sizeof node->radiusY);
        Mix(hash, &node->length, sizeof node->length);
        if (node->nextSibling)
            pending.push_back(node->nextSibling);
        if (node->firstChild)
            pending.push_back(node->firstChild);
    }
    trial.checksum = hash;
    return trial;
}

std::string CheckTreeRecord(const KscTreeRecord& record, TreeGrowthTrial* trial)
{
    if (std::string problem = TreeRecordProblem(record); !problem.empty())
        return problem;
    // The scene passes over a tree whose bark name does not fit its name buffer.
    if (record.barkTexture.size() >= WorldScene::kFileNameBuffer)
        return "barkTexture is longer than " + std::to_string(WorldScene::kFileNameBuffer - 1) + " bytes";
    const TreeGrowthTrial grown = GrowTrialSkeleton(record);
    if (trial)
        *trial = grown;
    if (std::string refusal = DescribeTreeRefusal(grown.result); !refusal.empty())
        return refusal;
    if (record.trunkCount == 0)
        return "trunkCount is 0: no trunk grows";
    if (FAILED(grown.result))
        return "not enough memory to grow the tree";
    return "";
}

std::string SetTreeField(KscTreeRecord& record, const TreeField& field, const TreeFieldValue& value,
                         TreeGrowthTrial* trial)
{
    if (field.kind == TreeFieldKind::Whole &&
        (!(value.number >= field.lowest && value.number <= field.highest) ||
         value.number != std::floor(value.number)))
        return std::string(field.name) + " takes a whole number from " +
               std::to_string(static_cast<long long>(field.lowest)) + " to " +
               std::to_string(static_cast<long long>(field.highest));
    KscTreeRecord candidate = record;
    field.set(candidate, value);
    if (std::string problem = CheckTreeRecord(candidate, trial); !problem.empty())
        return problem;
    record = std::move(candidate);
    return "";
}

std::optional<TreeFieldSetting> ParseTreeFieldSetting(std::string_view name, std::string_view text,
                                                      std::string* why)
{
    const TreeField* field = FindTreeField(name);
    if (!field)
    {
        Fail(why, "no field named " + std::string(name));
        return std::nullopt;
    }
    std::optional<TreeFieldValue> value = ParseTreeFieldValue(*field, text, why);
    if (!value)
        return std::nullopt;
    return TreeFieldSetting{field, std::move(*value)};
}

std::string SetTreeFieldText(KscTreeRecord& record, std::string_view name, std::string_view text,
                             TreeGrowthTrial* trial)
{
    std::string why;
    const std::optional<TreeFieldSetting> setting = ParseTreeFieldSetting(name, text, &why);
    return setting ? SetTreeField(record, *setting->field, setting->value, trial) : why;
}

std::string ApplyTreePreset(KscTreeRecord& record, const TreePreset& preset, TreeGrowthTrial* trial)
{
    KscTreeRecord candidate = record;
    SetGrowthParams(candidate, preset.params);
    SetVector(candidate.baseSize, preset.baseSize);
    SetVector(candidate.growDirection, preset.growDirection);
    if (std::string problem = CheckTreeRecord(candidate, trial); !problem.empty())
        return problem;
    record = std::move(candidate);
    return "";
}
