/*
 * Describes the editable members of a tree's records in one table of names, ranges and accessors,
 * and changes records by way of a checked copy. Text becomes a TreeFieldValue in
 * ParseTreeFieldValue, SetTreeField writes that into a copy of the record, and CheckTreeRecord
 * judges the copy by growing its skeleton and placing its leaves. Only an accepted copy replaces
 * the caller's record, and a preset takes the same path. The functions that check or change a
 * record return the reason for a refusal, or an empty string when they accept.
 */
#include "treelab/TreeFields.h"

#include "defaultworld/DefaultWorld.h"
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
// The highest value a Word row accepts, whatever narrower range the row lists: maxDepth lists 1 to
// 40, yet 65535 passes the range test in SetTreeField.
constexpr double kWordMost = 65535;
// Set by GrowTrialSkeleton when one branch's leaves need too many vertices, and put into words by
// CheckTreeRecord.
constexpr HRESULT kLeafMeshOverflow = MakeResult(0x80047210u);

// The record a member belongs to, within the lab's pair of records. A tree without leaves reads
// its leaf fields from the defaults and has nothing to set them in.
const KscTreeRecord& PartOf(const LabTreeRecord& record, const KscTreeRecord*)
{
    return record.tree;
}

const KscFoliageRecord& PartOf(const LabTreeRecord& record, const KscFoliageRecord*)
{
    // Built once, on the first read of a leaf field of a bare tree, and static so that the
    // returned reference outlives the call.
    static const KscFoliageRecord defaults = DefaultFoliageRecord();
    return record.foliage ? *record.foliage : defaults;
}

KscTreeRecord* MutablePartOf(LabTreeRecord& record, const KscTreeRecord*)
{
    return &record.tree;
}

KscFoliageRecord* MutablePartOf(LabTreeRecord& record, const KscFoliageRecord*)
{
    return record.foliage ? &*record.foliage : nullptr;
}

// Takes a pointer-to-member type apart to find its record: &KscTreeRecord::seed gives Owner =
// KscTreeRecord. A table row therefore names only the member, and the owner picks the right PartOf
// overload.
template <class> struct MemberOf;
template <class Record, class Type> struct MemberOf<Type Record::*>
{
    using Owner = Record;
};
template <auto Member> using OwnerOf = typename MemberOf<decltype(Member)>::Owner;

template <auto Member> const auto& Read(const LabTreeRecord& record)
{
    // The null pointer is never followed; its type alone selects the overload, the tree record or
    // the foliage record.
    return PartOf(record, static_cast<const OwnerOf<Member>*>(nullptr)).*Member;
}

// Null when the member belongs to the leaves and the tree has none. The setters then write nothing
// and report nothing, which is why SetTreeField refuses such an edit before it calls them.
template <auto Member> auto* Write(LabTreeRecord& record)
{
    auto* part = MutablePartOf(record, static_cast<const OwnerOf<Member>*>(nullptr));
    return part ? &(part->*Member) : nullptr;
}

template <auto Member> TreeFieldValue GetScalar(const LabTreeRecord& record)
{
    TreeFieldValue value;
    // Widening to double loses nothing for a 32-bit integer or a float, so one number can carry
    // either kind of scalar.
    value.number = double(Read<Member>(record));
    return value;
}

// The cast drops any fraction and is undefined for a number the member's type cannot hold, so the
// value must already be whole and in range. SetTreeField tests both before it calls a setter.
template <auto Member> void SetWhole(LabTreeRecord& record, const TreeFieldValue& value)
{
    if (auto* member = Write<Member>(record))
        *member = std::remove_reference_t<decltype(*member)>(value.number);
}

template <auto Member> void SetFloat(LabTreeRecord& record, const TreeFieldValue& value)
{
    if (auto* member = Write<Member>(record))
        *member = float(value.number);
}

template <auto Member> TreeFieldValue GetTriple(const LabTreeRecord& record)
{
    TreeFieldValue value;
    const auto& triple = Read<Member>(record);
    std::copy(std::begin(triple), std::end(triple), value.vector.begin());
    return value;
}

template <auto Member> void SetTriple(LabTreeRecord& record, const TreeFieldValue& value)
{
    if (auto* member = Write<Member>(record))
        std::copy(value.vector.begin(), value.vector.end(), std::begin(*member));
}

template <auto Member> TreeFieldValue GetText(const LabTreeRecord& record)
{
    TreeFieldValue value;
    value.text = Read<Member>(record);
    return value;
}

template <auto Member> void SetText(LabTreeRecord& record, const TreeFieldValue& value)
{
    if (auto* member = Write<Member>(record))
        *member = value.text;
}

TreeFieldValue GetSway(const LabTreeRecord& record)
{
    TreeFieldValue value;
    value.number = (record.tree.flags & KscTreeSways) ? 1 : 0;
    return value;
}

void SetSway(LabTreeRecord& record, const TreeFieldValue& value)
{
    // Only the sway bit: the other flag bits are not ours and are kept.
    KscTreeRecord& tree = record.tree;
    tree.flags = value.number != 0 ? tree.flags | KscTreeSways : tree.flags & ~KscTreeSways;
}

TreeFieldValue GetLeaves(const LabTreeRecord& record)
{
    TreeFieldValue value;
    value.number = record.foliage ? 1 : 0;
    return value;
}

// Turning leaves off discards the foliage record, so off and then on again gives the defaults, not
// the values the leaves had before.
void SetLeaves(LabTreeRecord& record, const TreeFieldValue& value)
{
    // Turning leaves on that are on keeps them as they are.
    if (value.number == 0)
        record.foliage.reset();
    else if (!record.foliage)
        record.foliage = DefaultFoliageRecord();
}

// Keeps the listed range apart from the accepted one, which is 0 to kWordMost for each field made
// here.
constexpr TreeField Word(const char* name, double least, double most, const char* unit, const char* tooltip,
                         TreeFieldValue (*get)(const LabTreeRecord&),
                         void (*set)(LabTreeRecord&, const TreeFieldValue&))
{
    return {name, TreeFieldKind::Whole, least, most, 0, kWordMost, unit, tooltip, get, set};
}

// Uses one range for both pairs of bounds. SetTreeField compares only Whole fields with theirs, so
// a lengthFalloff of 7, listed as 0 to 1, gets past it and is left to CheckTreeRecord.
constexpr TreeField Ranged(TreeFieldKind kind, const char* name, double least, double most, const char* unit,
                           const char* tooltip, TreeFieldValue (*get)(const LabTreeRecord&),
                           void (*set)(LabTreeRecord&, const TreeFieldValue&))
{
    return {name, kind, least, most, least, most, unit, tooltip, get, set};
}

// #field makes the member's own name the name that FindTreeField matches, so renaming a member of
// the record also renames the field that users type.
#define VL_WORD(field, least, most, unit, tooltip)                                                           \
    Word(#field, least, most, unit, tooltip, GetScalar<&KscTreeRecord::field>,                               \
         SetWhole<&KscTreeRecord::field>)
#define VL_FLOAT(field, least, most, unit, tooltip)                                                          \
    Ranged(TreeFieldKind::Number, #field, least, most, unit, tooltip, GetScalar<&KscTreeRecord::field>,      \
           SetFloat<&KscTreeRecord::field>)
#define VL_VECTOR(field, least, most, unit, tooltip)                                                         \
    Ranged(TreeFieldKind::Vector, #field, least, most, unit, tooltip, GetTriple<&KscTreeRecord::field>,      \
           SetTriple<&KscTreeRecord::field>)
// The leaves' fields: a name of their own under "leaves.", the foliage record's member.
#define VL_LEAF_WORD(name, member, least, most, unit, tooltip)                                               \
    Word(name, least, most, unit, tooltip, GetScalar<&KscFoliageRecord::member>,                             \
         SetWhole<&KscFoliageRecord::member>)
#define VL_LEAF_FLOAT(name, member, least, most, unit, tooltip)                                              \
    Ranged(TreeFieldKind::Number, name, least, most, unit, tooltip, GetScalar<&KscFoliageRecord::member>,    \
           SetFloat<&KscFoliageRecord::member>)

// Names must be unique, since FindTreeField stops at the first match, and a field of the foliage
// record needs the "leaves." prefix, since IsLeafField goes by the name. Pointers to these rows
// are handed out and kept in settings and edits; the array is static, so they stay valid. Rows
// written out in full are those whose accepted range or accessors fit none of the macros.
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
     "The bark image, a file name relative to the world file's folder.", GetText<&KscTreeRecord::barkTexture>,
     SetText<&KscTreeRecord::barkTexture>},
    {"leaves", TreeFieldKind::Switch, 0, 1, 0, 1, "",
     "Whether the tree has leaves; turned on, they start from the broadleaf defaults.", GetLeaves, SetLeaves},
    VL_LEAF_WORD("leaves.perEnd", leavesPerEnd, 0, 64, "leaves",
                 "How many leaves grow around each branch end."),
    VL_LEAF_WORD("leaves.perSegment", leavesPerSegment, 0, 32, "leaves",
                 "How many leaves grow along each segment of the outer crown."),
    VL_LEAF_FLOAT("leaves.startDepth", startDepth, 0, 1, "of the depth",
                  "Where along the tree's depth segments start carrying leaves (0: from the root)."),
    VL_LEAF_FLOAT("leaves.size", leafSize, 0.05, 8, "units", "The length and width of a leaf's card."),
    VL_LEAF_FLOAT("leaves.sizeVariance", sizeVariance, 0, 1, "of the size",
                  "How much each leaf's size varies, as a share of the size."),
    VL_LEAF_FLOAT("leaves.angle", leafAngle, 0, 180, "degrees", "The angle between a leaf and its branch."),
    {"leaves.shape", TreeFieldKind::Whole, 0, 1, 0, 255, "0 card, 1 crossed",
     "What a leaf is drawn as: 0 one card, 1 two cards crossed along the leaf.",
     GetScalar<&KscFoliageRecord::shape>, SetWhole<&KscFoliageRecord::shape>},
    Ranged(TreeFieldKind::Vector, "leaves.tint", 0, 1, "red,green,blue",
           "The colour the leaf texture is tinted with, each part 0 to 1.",
           GetTriple<&KscFoliageRecord::tint>, SetTriple<&KscFoliageRecord::tint>),
    VL_LEAF_FLOAT("leaves.tintVariance", tintVariance, 0, 1, "of the tint",
                  "How much each leaf's brightness varies, as a share of the tint."),
    {"leaves.texture", TreeFieldKind::Text, 0, 0, 0, 0, "",
     "The leaf atlas image, a file name relative to the world file's folder.",
     GetText<&KscFoliageRecord::texture>, SetText<&KscFoliageRecord::texture>},
    {"leaves.seedOffset", TreeFieldKind::Whole, 0, 99, double(INT32_MIN), double(INT32_MAX), "",
     "Added to the tree's seed for the leaves' own random stream: another offset, other leaves.",
     GetScalar<&KscFoliageRecord::seedOffset>, SetWhole<&KscFoliageRecord::seedOffset>},
};

#undef VL_WORD
#undef VL_FLOAT
#undef VL_VECTOR
#undef VL_LEAF_WORD
#undef VL_LEAF_FLOAT

std::string FormatFloat(float value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float, so
    // 0.1f gives "0.1" and formatting followed by parsing changes nothing. It also ignores the
    // locale, so the decimal sign is a point and cannot be confused with the commas of a vector.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

// Returns a view into the caller's text, so it must not outlive that text. Only spaces and tabs
// are cut.
std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    // For "  12 " first is 2 and last is 3, so two characters are kept.
    return text.substr(first, last - first + 1);
}

// A float from the whole of `text`; "nan" and "inf" are read, and refused later as not finite.
bool ReadFloat(std::string_view text, float& value)
{
    text = Trimmed(text);
    // from_chars reads a leading minus but not a leading plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: "1.5x" reads as 1.5 but stops at the x, so it is
    // refused. A number too large for a float is refused through error.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// why may be null, for a caller that only needs to know that the text was refused.
std::string Fail(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return {};
}

// Folds the bytes in one after another, so both their values and their order change the result;
// the multiplication wraps as unsigned arithmetic. Callers pass single members, not a whole node,
// because a node's pointers and any padding could differ between two runs that grow the same tree.
void Mix(std::uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
}
} // namespace

bool LabTreeRecord::SameBytes(const LabTreeRecord& other) const
{
    // The has_value comparison has to come before the foliage is encoded: once it holds, a foliage
    // here means that other has one too and can be dereferenced.
    return tree.Encode() == other.tree.Encode() && foliage.has_value() == other.foliage.has_value() &&
           (!foliage || foliage->Encode() == other.foliage->Encode());
}

// Serves both as what a bare tree shows for its leaf fields and as what SetLeaves installs, so
// turning leaves on gives the values that were on display.
KscFoliageRecord DefaultFoliageRecord()
{
    KscFoliageRecord record;
    SetFoliageParams(record, TreeFoliageParams{});
    record.texture = kLeafTextureName;
    return record;
}

std::span<const TreeField> TreeFields()
{
    return kFields;
}

// The match is exact, case included; null when no row has the name.
const TreeField* FindTreeField(std::string_view name)
{
    const auto* found = std::find_if(std::begin(kFields), std::end(kFields),
                                     [name](const TreeField& field) { return name == field.name; });
    return found == std::end(kFields) ? nullptr : found;
}

// Includes the "leaves" switch itself, which works on a bare tree, so SetTreeField has to make an
// exception for it.
bool IsLeafField(const TreeField& field)
{
    const std::string_view name = field.name;
    return name == "leaves" || name.starts_with("leaves.");
}

// Writes what ParseTreeFieldValue reads back: whole digits, a shortest float, three floats with
// commas, on or off, or the text unchanged.
std::string FormatTreeField(const TreeField& field, const LabTreeRecord& record)
{
    const TreeFieldValue value = field.get(record);
    switch (field.kind)
    {
    case TreeFieldKind::Whole:
        return std::to_string(static_cast<long long>(value.number));
    case TreeFieldKind::Number:
        // Narrowed to float first; the shortest text for the same value as a double would carry
        // the extra digits of the widening, 0.10000000149011612 for 0.1f.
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

// Checks the form of the text, and the range only for whole numbers; whether the tree can take the
// value is decided later, in CheckTreeRecord. On refusal the value is dropped, even a vector with
// some parts already read.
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
        // Refuses text that is not wholly digits, such as "12.5", where reading stops at the
        // point. A number too long for long long still moves end past its digits, so it passes
        // here and is refused by the next test.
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
            // Asks for a comma after the first two parts and none after the third: "1,2" fails at
            // i = 1 for want of a comma, and "1,2,3,4" fails at i = 2 because one is left. For the
            // third part comma is npos, so substr takes all that remains.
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
        // An off word returns the value as it was constructed, so this relies on number starting
        // at 0.
        for (const char* off : {"off", "0", "false", "no"})
            if (word == off)
                return value;
        return refuse(std::string(field.name) + " takes on or off");
    }
    case TreeFieldKind::Text:
        // Kept as typed, blanks at the ends included, unlike the other kinds.
        value.text = std::string(text);
        return value;
    }
    return refuse("unknown field kind");
}

// Reports two outcomes: trial.result for the skeleton and *leafResult for the leaves. When only
// the leaves fail, the trial still holds the bare skeleton's counts and checksum. leafResult may
// be null.
TreeGrowthTrial GrowTrialSkeleton(const LabTreeRecord& records, HRESULT* leafResult)
{
    if (leafResult)
        *leafResult = S_OK;
    const KscTreeRecord& record = records.tree;
    TreeGrowthTrial trial;
    TreeModel tree;
    tree.SetGrowthParams(GrowthParamsOf(record));
    const D3DXVECTOR3 baseSize = VectorOf(record.baseSize), growDirection = VectorOf(record.growDirection);
    // A negative seed wraps around: -1 is passed as 4294967295.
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
        // A tip is a single point and any other node a full ring: with 8 ring vertices, two rings
        // and a tip count 8 + 8 + 1 = 17.
        trial.vertices += node->type == Tip ? 1 : record.ringVertices;
        // The parent goes into the checksum by its id, because its address may change from run to
        // run; -1 stands for no parent.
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
        // The sibling is pushed before the child so that the child comes off first. For a root
        // with children A and B, where A has a child C, the order is root, A, C, B. The checksum
        // depends on this order, so swapping the pushes would change it for the same tree.
        if (node->nextSibling)
            pending.push_back(node->nextSibling);
        if (node->firstChild)
            pending.push_back(node->firstChild);
    }
    // Stored before the leaves are tried, so that the early returns below leave a complete result
    // for the skeleton.
    trial.checksum = hash;
    if (!records.foliage)
        return trial;

    // The leaves as the build places them, and the checks their meshes make.
    const TreeFoliageParams params = FoliageParamsOf(*records.foliage);
    tree.SetFoliage(&params, records.foliage->texture.c_str());
    std::vector<PlacedLeaf> leaves;
    HRESULT placed = tree.PlaceFoliage(leaves);
    const std::size_t cards = params.shape == LeafCrossedCards ? 2 : 1;
    // Each pass takes one run of neighbouring leaves on the same branch, from first up to end, and
    // counts it as one mesh. A failed PlaceFoliage skips the loop, and the first run that is too
    // large ends it.
    for (std::size_t first = 0; SUCCEEDED(placed) && first < leaves.size();)
    {
        std::size_t end = first + 1;
        while (end < leaves.size() && leaves[end].branch == leaves[first].branch)
            ++end;
        // Each card has four vertices, so 100 crossed leaves need 100 * 2 * 4 = 800.
        if ((end - first) * cards * 4 > kMaxBranchLeafVertices)
            placed = kLeafMeshOverflow;
        first = end;
    }
    if (FAILED(placed))
    {
        if (leafResult)
            *leafResult = placed;
        return trial;
    }
    // Carries on from the skeleton's hash, so the final checksum covers both. The shape goes in
    // even when no leaf was placed.
    Mix(hash, &params.shape, sizeof params.shape);
    for (const PlacedLeaf& leaf : leaves)
    {
        Mix(hash, &leaf.base, sizeof leaf.base);
        Mix(hash, &leaf.axis, sizeof leaf.axis);
        Mix(hash, &leaf.width, sizeof leaf.width);
        Mix(hash, &leaf.size, sizeof leaf.size);
        Mix(hash, &leaf.color, sizeof leaf.color);
        Mix(hash, &leaf.cell, sizeof leaf.cell);
    }
    trial.leaves = leaves.size();
    trial.vertices += leaves.size() * cards * 4;
    trial.checksum = hash;
    return trial;
}

// The tests of the record alone come first and spare the growth when they fail; trial is then left
// untouched. Once the tree has been grown, trial is filled even if the record is refused
// afterwards.
std::string CheckTreeRecord(const LabTreeRecord& records, TreeGrowthTrial* trial)
{
    const KscTreeRecord& record = records.tree;
    if (std::string problem = TreeRecordProblem(record); !problem.empty())
        return problem;
    // The scene passes over a tree whose bark name does not fit its name buffer.
    if (record.barkTexture.size() >= WorldScene::kFileNameBuffer)
        return "barkTexture is longer than " + std::to_string(WorldScene::kFileNameBuffer - 1) + " bytes";
    if (records.foliage)
        if (std::string problem = FoliageRecordProblem(*records.foliage); !problem.empty())
            return problem;
    HRESULT leafResult = S_OK;
    const TreeGrowthTrial grown = GrowTrialSkeleton(records, &leafResult);
    if (trial)
        *trial = grown;
    // Results that have a wording of their own are reported first, so that the general memory
    // message below does not hide them.
    if (std::string refusal = DescribeTreeRefusal(grown.result); !refusal.empty())
        return refusal;
    // A Word field accepts 0, so this count gets through the range test and has to be caught here.
    if (record.trunkCount == 0)
        return "trunkCount is 0: no trunk grows";
    // Any failure that DescribeTreeRefusal has no words for ends up here.
    if (FAILED(grown.result))
        return "not enough memory to grow the tree";
    // The scene would grow such a tree bare; the lab keeps the leaves asked for or none.
    if (leafResult == TREE_E_OVERBUDGET)
        return "its leaves would number more than " + std::to_string(kMaxTreeLeaves);
    if (leafResult == kLeafMeshOverflow)
        return "one branch's leaves would outgrow the " + std::to_string(kMaxBranchLeafVertices) +
               " vertices of a 16-bit leaf mesh";
    if (leafResult == TREE_E_NOTFINITE)
        return "its leaves' numbers are not finite";
    // Comes last of the leaf tests because it takes every failure the three above did not name.
    if (FAILED(leafResult))
        return "not enough memory to grow its leaves";
    return "";
}

std::string SetTreeField(LabTreeRecord& record, const TreeField& field, const TreeFieldValue& value,
                         TreeGrowthTrial* trial)
{
    // The "leaves" switch is recognised by its setter and let through, since it is what gives a
    // bare tree its foliage record.
    if (IsLeafField(field) && field.set != SetLeaves && !record.foliage)
        return std::string(field.name) +
               " is a field of the leaves, and the tree has none: turn leaves on first";
    // Written as a negated "in range" so that a NaN, for which both comparisons are false, is
    // refused as well. The floor test then refuses a fraction such as 2.5, which SetWhole would
    // cut to 2.
    if (field.kind == TreeFieldKind::Whole &&
        (!(value.number >= field.lowest && value.number <= field.highest) ||
         value.number != std::floor(value.number)))
        return std::string(field.name) + " takes a whole number from " +
               std::to_string(static_cast<long long>(field.lowest)) + " to " +
               std::to_string(static_cast<long long>(field.highest));
    // All changes go to a copy, so a refusal at any later step leaves the caller's record as it
    // was.
    LabTreeRecord candidate = record;
    field.set(candidate, value);
    if (std::string problem = CheckTreeRecord(candidate, trial); !problem.empty())
        return problem;
    record = std::move(candidate);
    return "";
}

// Looks up the name before it reads the text, so an unknown field is reported as such whatever the
// text holds. It needs no record, so a setting can be parsed first and applied later.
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

std::string SetTreeFieldText(LabTreeRecord& record, std::string_view name, std::string_view text,
                             TreeGrowthTrial* trial)
{
    std::string why;
    const std::optional<TreeFieldSetting> setting = ParseTreeFieldSetting(name, text, &why);
    // why is filled whenever there is no setting, so a failed parse cannot return the empty string
    // that means success.
    return setting ? SetTreeField(record, *setting->field, setting->value, trial) : why;
}

// The foliage is carried over and checked together with the new skeleton, so a preset that grows
// well on a bare tree can be refused because of the leaves this tree has.
std::string ApplyTreePreset(LabTreeRecord& record, const TreePreset& preset, TreeGrowthTrial* trial)
{
    LabTreeRecord candidate = record;
    SetGrowthParams(candidate.tree, preset.params);
    SetVector(candidate.tree.baseSize, preset.baseSize);
    SetVector(candidate.tree.growDirection, preset.growDirection);
    if (std::string problem = CheckTreeRecord(candidate, trial); !problem.empty())
        return problem;
    record = std::move(candidate);
    return "";
}

// Wraps a lone tree record so that the same copying and checking serve it, then takes back only
// the tree part, and only on success.
std::string ApplyTreePreset(KscTreeRecord& record, const TreePreset& preset, TreeGrowthTrial* trial)
{
    LabTreeRecord bare(record);
    std::string problem = ApplyTreePreset(bare, preset, trial);
    if (problem.empty())
        record = std::move(bare.tree);
    return problem;
}
