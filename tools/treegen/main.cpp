// treegen: grows one tree and prints what it is made of.
//
//   treegen [--seed N] [--preset NAME] [--params FILE] [--print-params] [--nodes] [--obj FILE]
//           [--frames] [--sway X Y Z ANGLE] [--pose T] [--gltf FILE] [--texture FILE | --no-texture]
//
// The seed defaults to 1; 0 takes the millisecond clock, and the summary shows the seed used.
// Presets are the default world's trees; a parameter file holds `name = value` lines (the names,
// meanings, defaults and units are in kFields and in --help). Options apply in the order given.
// The summary gives the node, branch, tip, vertex and triangle counts, a checksum of the skeleton
// and one of the staged vertex and index bytes; --nodes adds a header line and one line per node
// in id order; --obj writes the branch geometry in tree space, with a .mtl beside it. --frames,
// --sway and --pose build the tree as a hierarchy model: --frames lists each frame (name, parent,
// local matrix, bone count of its mesh), --sway adds the sway animation for that wind and angle
// (degrees), --pose lists the frames' combined matrices at T seconds of it, and --gltf writes the
// built tree (with its sway, if asked) as binary glTF 2.0. Both files carry the bark image: the
// default world's, or the one --texture names (--no-texture: a material without a texture).

#include "CommandLine.h"
#include "Hierarchy.h"
#include "defaultworld/DefaultWorld.h"
#include "defaultworld/TreePresets.h"
#include "export/TreeExport.h"
#include "mesh/MeshBuilder.h"
#include "tree/TreeModel.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Grows one tree from settings gathered on the command line and reports its counts and checksums,
// with node lists, model files or hierarchy listings on request. Run is the spine: options that
// change TreeSettings are queued while the line is parsed and applied afterwards in the order
// given, then paths, images and parameters are checked before growth starts. Three tables of Field
// rows tie parameter names to places in TreeSettings, and SetField, FormatField, PrintParams and
// HelpEpilogue work from them, reaching the values through FieldTarget. The grown skeleton is then
// walked once to collect its nodes and branch starts, which feed the checksums, the summary and
// the listings.
struct TreeSettings
{
    TreeGrowthParams params;
    D3DXVECTOR3 baseSize{1, 1, 3};
    D3DXVECTOR3 growDirection{0, 1, 0};
    DWORD seed = 1;
    // A WORD and not a bool, because SetField and FormatField reach it through a Word row and copy
    // sizeof(WORD) bytes. They accept 0 to 65535 here; Run refuses anything above 1 before growth.
    WORD leaves = 0; // 1: the tree grows the foliage below
    TreeFoliageParams foliage;
};

// Decides how a value is parsed and how many bytes are copied at its target: a WORD, one float,
// three floats in a row, one byte, or a four-byte integer. Nothing compares the kind with the
// member's real type, so a wrong kind in a table row would overwrite neighbouring members or fill
// just part of one.
enum class FieldKind
{
    Word,
    Float,
    Vector,
    Byte,
    Integer
};

// One row of the parameter tables. A row is recognised by its address in FieldTarget, so pass it
// by reference or pointer and never as a copy.
struct Field
{
    const char* name;
    FieldKind kind;
    // Leaf rows made with LEAF measure from TreeFoliageParams instead. Rows that stand for a
    // member of TreeSettings itself hold 0, which FieldTarget does not use.
    std::size_t offset; // into TreeGrowthParams
    const char* unit;
    const char* meaning;
};

// Takes both the text name and the offset from the one member name, so the two cannot drift apart.
// Renaming a member therefore also renames the parameter, and files that use the old name are then
// refused.
#define PARAM(name, kind, unit, meaning)                                                                     \
    {                                                                                                        \
#name, FieldKind::kind, offsetof(TreeGrowthParams, name), unit, meaning                              \
    }
// The order of the rows is the order in which --print-params and --help list them; lookup goes by
// name, so rows can be moved here without changing what a file means.
const Field kFields[] = {
    PARAM(maxDepth, Word, "levels", "growth levels; also the divisor of the per-level size steps"),
    PARAM(trunkCount, Word, "trunks", "trunks grown from the same point"),
    PARAM(minSplitDepth, Word, "level", "first depth at which a node may split"),
    PARAM(maxSplitDepth, Word, "level", "last depth at which a node may split"),
    PARAM(splitMinRadius, Float, "units", "a node splits only if both radii are at least this"),
    PARAM(splitMaxRadius, Float, "units", "... and at most this"),
    PARAM(split2Chance, Float, "percent", "chance of a two-way split"),
    PARAM(split3Chance, Float, "percent", "chance of a three-way split"),
    PARAM(split4Chance, Float, "percent", "chance of a four-way split"),
    PARAM(splitEndChance, Float, "percent",
          "chance that a node which rolled a split ends its branch instead"),
    PARAM(turnChance, Float, "percent", "chance that a continuation segment turns"),
    PARAM(turnMinAngle, Float, "degrees", "smallest turn angle"),
    PARAM(turnMaxAngle, Float, "degrees", "largest turn angle"),
    PARAM(turnRollRange, Float, "degrees", "width of the roll range of a turn (within +-half of it)"),
    PARAM(lengthFalloff, Float, "factor", "factor on the per-level length decrement"),
    PARAM(splitMinAngle, Float, "degrees", "smallest angle of a split branch against its parent"),
    PARAM(splitMaxAngle, Float, "degrees", "largest angle of a split branch"),
    PARAM(splitRollRange, Float, "degrees", "width of the roll range of a split branch"),
    PARAM(parentDirWeight, Float, "weight", "weight of the parent's direction added after a turn"),
    PARAM(tropismWeight, Float, "weight", "weight of tropismDirection added after a turn"),
    PARAM(ringVertices, Word, "vertices", "vertices per cross-section ring"),
    PARAM(segmentsPerFrame, Word, "segments", "continuation segments per sway frame"),
    PARAM(uScale, Float, "repeats", "texture U span around a branch"),
    PARAM(vScale, Float, "repeats", "texture V span over the full depth"),
    PARAM(tropismDirection, Vector, "x y z", "direction that turning segments are pulled toward"),
};
#undef PARAM

// The two growth inputs outside TreeGrowthParams.
const Field kTreeFields[] = {
    {"baseSize", FieldKind::Vector, 0, "units", "trunk radii across x and y, and the first segment's length"},
    {"growDirection", FieldKind::Vector, 0, "x y z", "direction the trunk grows in"},
};

// The leaves, in TreeFoliageParams, and the switch that grows them.
#define LEAF(name, kind, unit, meaning)                                                                      \
    {                                                                                                        \
#name, FieldKind::kind, offsetof(TreeFoliageParams, name), unit, meaning                             \
    }
// The "leaves" row has to stay first: FieldTarget sends element 0 to TreeSettings::leaves and the
// rows after it to the foliage struct.
const Field kLeafFields[] = {
    {"leaves", FieldKind::Word, 0, "0 or 1", "1 grows the leaves below (as --leaves does)"},
    LEAF(leavesPerEnd, Word, "leaves", "leaves around each branch end"),
    LEAF(leavesPerSegment, Word, "leaves", "leaves along each segment from startDepth out"),
    LEAF(startDepth, Float, "share", "where along the depth segments start carrying leaves (0 to 1)"),
    LEAF(leafSize, Float, "units", "length and width of a leaf"),
    LEAF(sizeVariance, Float, "share", "each leaf's size varies by up to this share (0 to 1)"),
    LEAF(leafAngle, Float, "degrees", "angle between a leaf and its branch"),
    LEAF(shape, Byte, "0 or 1", "0 one card per leaf, 1 two crossed cards"),
    LEAF(tint, Vector, "r g b", "leaf colour (0 to 1 each)"),
    LEAF(tintVariance, Float, "share", "each leaf's brightness varies by up to this share (0 to 1)"),
    LEAF(seedOffset, Integer, "offset", "added to the seed for the leaves' own random stream"),
};
#undef LEAF

// Parses the numbers of one value into `out`; false unless exactly `count` finite numbers are
// there (not "nan" or "inf", nor a number too large for a float).
bool ParseFloats(const char* text, float* out, int count)
{
    // Each strtof call starts where the last one stopped and skips leading white space itself. For
    // three numbers, "0 1 0" is read at offsets 0, 1 and 3; "0 1" fails on the third pass because
    // no digits are left, and "0,1,0" fails on the second, at the comma.
    char* end = nullptr;
    for (int i = 0; i < count; ++i, text = end)
    {
        // Stored before it is checked, so a refused vector may already have replaced its first
        // components. That does no harm as long as callers give up on the settings after a false,
        // as the parameter file reader does.
        out[i] = std::strtof(text, &end);
        if (end == text || !std::isfinite(out[i]))
            return false;
    }
    // strtof skips blanks before a number but not after it, so trailing ones are stepped over
    // here; anything else left, such as a fourth number, makes the value invalid.
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

// Where a field's value lives in `settings`.
unsigned char* FieldTarget(TreeSettings& settings, const Field& field)
{
    // The special rows are picked out by address because their offset says nothing about where
    // they live. A new setting outside the two parameter structs needs its own test here as well
    // as its table row.
    if (&field == &kTreeFields[0])
        return reinterpret_cast<unsigned char*>(&settings.baseSize);
    if (&field == &kTreeFields[1])
        return reinterpret_cast<unsigned char*>(&settings.growDirection);
    if (&field == &kLeafFields[0])
        return reinterpret_cast<unsigned char*>(&settings.leaves);
    if (&field > &kLeafFields[0] && &field < std::end(kLeafFields))
        return reinterpret_cast<unsigned char*>(&settings.foliage) + field.offset;
    return reinterpret_cast<unsigned char*>(&settings.params) + field.offset;
}

// Names are matched exactly, case included, and the first match wins, so a name must be unique
// across all three tables. The result points into the table itself, which FieldTarget relies on;
// it is null for an unknown name.
const Field* FindField(const std::string& name)
{
    for (const Field& field : kFields)
        if (name == field.name)
            return &field;
    for (const Field& field : kTreeFields)
        if (name == field.name)
            return &field;
    for (const Field& field : kLeafFields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// "" when `value` was stored, else why not.
std::string SetField(TreeSettings& settings, const std::string& name, const char* value)
{
    const Field* field = FindField(name);
    if (!field)
        return "there is no parameter " + name + " (treegen --help lists them)";
    unsigned char* target = FieldTarget(settings, *field);
    switch (field->kind)
    {
    case FieldKind::Float:
        return ParseFloats(value, reinterpret_cast<float*>(target), 1) ? ""
                                                                       : name + " takes one finite number";
    // The x, y and z of a vector lie one after another, which lets ParseFloats fill it as an array
    // of three.
    case FieldKind::Vector:
        return ParseFloats(value, reinterpret_cast<float*>(target), 3) ? ""
                                                                       : name + " takes three finite numbers";
    case FieldKind::Byte:
    case FieldKind::Integer:
    {
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success, so an error left
        // by an earlier call would make a good number look too large.
        errno = 0;
        const long number = std::strtol(value, &end, 10);
        if (field->kind == FieldKind::Byte)
        {
            // The range is tested on the long, before narrowing: 300 is refused here, where a
            // plain cast would have stored 44. An empty value leaves end at its start, and "12x"
            // leaves it at the x.
            if (end == value || *end != '\0' || errno != 0 || number < 0 || number > 0xFF)
                return name + " takes a whole number from 0 to 255";
            *target = static_cast<unsigned char>(number);
            return "";
        }
        // Where long has 64 bits the comparisons catch 3000000000; where it has 32 bits the value
        // is clamped and errno catches it. Both tests are needed for the same answer on either
        // platform.
        if (end == value || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX)
            return name + " takes a whole number from -2147483648 to 2147483647";
        const int32_t integer = static_cast<int32_t>(number);
        // Copied as bytes because the target is a byte pointer at an offset; this asks nothing of
        // its alignment or type.
        std::memcpy(target, &integer, sizeof integer);
        return "";
    }
    case FieldKind::Word:
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long number = std::strtoul(value, &end, 10);
        // strtoul accepts a minus sign and wraps the result without an error: with a 64-bit long,
        // "-18446744073709551615" comes out as 1. The search for '-' is what refuses such values.
        if (end == value || *end != '\0' || errno != 0 || number > 0xFFFF || std::strchr(value, '-'))
            return name + " takes a whole number from 0 to 65535";
        const WORD word = static_cast<WORD>(number);
        std::memcpy(target, &word, sizeof word);
        return "";
    }
    }
    // Each kind returns inside the switch. A kind added to the enum without a case would end up
    // here and be reported as stored, although nothing was written.
    return "";
}

// A field's value as the parameter file writes it: each float in the fewest digits that read back
// as the same float.
std::string FormatField(const TreeSettings& settings, const Field& field)
{
    // FieldTarget serves writers too and takes a mutable reference. Casting const away is sound
    // because the pointer is only read from here, even for the const defaults that HelpEpilogue
    // passes.
    const unsigned char* source = FieldTarget(const_cast<TreeSettings&>(settings), field);
    if (field.kind == FieldKind::Byte)
        return std::to_string(*source);
    if (field.kind == FieldKind::Integer)
    {
        int32_t integer;
        std::memcpy(&integer, source, sizeof integer);
        return std::to_string(integer);
    }
    if (field.kind == FieldKind::Word)
    {
        WORD word;
        std::memcpy(&word, source, sizeof word);
        return std::to_string(word);
    }
    float values[3] = {};
    const int count = field.kind == FieldKind::Vector ? 3 : 1;
    // Just the floats the field owns are copied; reading three for a single Float would run into
    // the members after it.
    std::memcpy(values, source, sizeof(float) * count);
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        char number[32];
        // Without a precision, to_chars picks the shortest text that reads back exactly, so 0.1f
        // becomes "0.1" and the default baseSize "1 1 3". The shortest form of a float fits well
        // within 32 characters, so the error code is not looked at. No terminator is written,
        // hence the append up to written.ptr.
        const auto written = std::to_chars(number, number + sizeof number, values[i]);
        if (i)
            text += ' ';
        text.append(number, written.ptr);
    }
    return text;
}

// Text that is all blank returns early, since substr from npos would throw. Including \r lets
// files with CRLF line ends read the same as others: " 7 \r\n" becomes "7".
std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Stores values as it goes, so a name given twice keeps its last value, and a bad line leaves the
// earlier ones applied. The error has been printed by the time this returns false; the caller just
// has to stop.
bool ReadParamsFile(const CommandLine& commandLine, const std::string& path, TreeSettings& settings)
{
    if (const std::string problem = FileProblem(path); !problem.empty())
    {
        commandLine.Error(path + ": " + problem);
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
    {
        commandLine.Error(path + ": " + std::strerror(errno));
        return false;
    }
    char buffer[512];
    bool ok = true;
    // ok is tested before fgets, so reading stops at the first bad line and one message is
    // printed, with that line's number.
    for (int lineNumber = 1; ok && std::fgets(buffer, sizeof buffer, file); ++lineNumber)
    {
        std::string line(buffer);
        // The comment is cut before trimming, so "maxDepth = 7 # tall" leaves "maxDepth = 7" and a
        // line holding nothing but a comment becomes empty. Without a '#', find gives npos and
        // substr keeps the whole line.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // Split at the first '=', with both sides trimmed. "maxDepth =" passes this test with an
        // empty value, which SetField then refuses as not being a number.
        const std::size_t equals = line.find('=');
        const std::string problem =
            equals == std::string::npos
                ? "\"" + line + "\" is not a \"name = value\" line"
                : SetField(settings, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)).c_str());
        ok = problem.empty();
        if (!ok)
            commandLine.Error(path + ":" + std::to_string(lineNumber) + ": " + problem);
    }
    std::fclose(file);
    return ok;
}

// The output can be fed back through --params: the heading starts with '#', and the values are in
// a form SetField accepts. The seed stands in that heading alone, so repeating a tree also takes
// --seed; a seed of 0 is shown as 0, because the clock has not been read yet.
void PrintParams(const TreeSettings& settings, const char* origin)
{
    std::printf("# treegen parameters (%s); grown with seed %u\n", origin, unsigned{settings.seed});
    for (const Field& field : kFields)
        std::printf("%s = %s\n", field.name, FormatField(settings, field).c_str());
    for (const Field& field : kTreeFields)
        std::printf("%s = %s\n", field.name, FormatField(settings, field).c_str());
    for (const Field& field : kLeafFields)
        std::printf("%s = %s\n", field.name, FormatField(settings, field).c_str());
}

// Generated from the same tables the parser uses, so a new row documents itself.
std::string HelpEpilogue()
{
    std::string text =
        "The parameter file holds one \"name = value\" line per parameter it changes; \"#\" starts\n"
        "a comment, and the others keep their values. --print-params writes them all.\n"
        "Vectors are three numbers. The parameters, their defaults and units:\n";
    // A fresh object and not Run's settings, so the help shows the built-in defaults whatever
    // other options are given.
    const TreeSettings defaults;
    auto row = [&](const Field& field)
    {
        char line[256];
        // Names are padded to 17 characters, one more than the longest now in the tables; a longer
        // one would push its row out of line. A row past 255 characters would be cut, its line end
        // included.
        std::snprintf(line, sizeof line, "  %-17s %-11s %-9s %s\n", field.name,
                      FormatField(defaults, field).c_str(), field.unit, field.meaning);
        text += line;
    };
    for (const Field& field : kFields)
        row(field);
    for (const Field& field : kTreeFields)
        row(field);
    text += "The leaves (a broadleaf tree's by default), grown with --leaves or leaves = 1:\n";
    for (const Field& field : kLeafFields)
        row(field);
    text += "\nPresets (--preset), the parameter sets of the default world's trees:\n";
    for (const TreePreset& preset : TreePresets())
    {
        char line[256];
        std::snprintf(line, sizeof line, "  %-17s %s\n", preset.name, preset.description);
        text += line;
    }
    return text;
}

// FNV-1a, continued from `hash`.
std::uint64_t Mix(std::uint64_t hash, const void* data, std::size_t size)
{
    // Hashing two blocks in turn gives the same result as hashing them joined, so callers can feed
    // data piece by piece; the order matters, the division into pieces does not. A size of 0
    // returns the hash unchanged, and the unsigned product wraps by definition.
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
    return hash;
}
// Shared by the skeleton and geometry checksums. Changing it, or the multiplier in Mix, makes
// printed checksums incomparable with earlier ones.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// Over every node's numbers in id order.
std::uint64_t Checksum(const std::vector<const SkeletonNode*>& nodes)
{
    std::uint64_t hash = kHashStart;
    auto mix = [&hash](const void* data, std::size_t size) { hash = Mix(hash, data, size); };
    for (const SkeletonNode* node : nodes)
    {
        // The list is indexed by id, so an id no visited node carries leaves a null slot.
        if (!node)
            continue;
        // The parent goes in by id, -1 for none, because its address differs from run to run. For
        // the same reason members are mixed one at a time: hashing the struct whole would take in
        // pointers and padding. Floats count by their exact bits, so the smallest change in a
        // position shows.
        const int parentId = node->parent ? node->parent->id : -1;
        mix(&node->id, sizeof node->id);
        mix(&node->type, sizeof node->type);
        mix(&parentId, sizeof parentId);
        mix(&node->parentDepth, sizeof node->parentDepth);
        mix(&node->segmentIndex, sizeof node->segmentIndex);
        mix(&node->position, sizeof node->position);
        mix(&node->direction, sizeof node->direction);
        mix(&node->side, sizeof node->side);
        mix(&node->radiusX, sizeof node->radiusX);
        mix(&node->radiusY, sizeof node->radiusY);
        mix(&node->length, sizeof node->length);
    }
    return hash;
}

// Names the columns PrintNode writes.
void PrintNodeHeader()
{
    std::printf(
        "# id type parent parentDepth segmentIndex positionX positionY positionZ directionX directionY "
        "directionZ sideX sideY sideZ radiusX radiusY length\n");
}

// Nine significant digits are enough to read back the same float. The order of the columns has to
// match PrintNodeHeader.
void PrintNode(const SkeletonNode* n)
{
    std::printf("%d %d %d %u %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", n->id,
                n->type, n->parent ? n->parent->id : -1, n->parentDepth, n->segmentIndex, n->position.x,
                n->position.y, n->position.z, n->direction.x, n->direction.y, n->direction.z, n->side.x,
                n->side.y, n->side.z, n->radiusX, n->radiusY, n->length);
}

// A decimal or 0x-prefixed number of 32 bits; 0 asks for the clock.
bool ParseSeed(const char* text, DWORD* seed)
{
    // Base 0 lets the prefix choose the base: "0x10" is 16, and "010" is octal and gives 8.
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // Reading into at least 64 bits lets 4294967296 be seen as too large instead of being cut to
    // 0, which would mean the clock. The '-' test is needed because strtoull wraps negative input
    // without an error.
    if (end == text || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull || std::strchr(text, '-'))
        return false;
    *seed = static_cast<DWORD>(value);
    return true;
}

// A finite number and nothing else.
bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // Stricter than ParseFloats: trailing blanks are refused too. "1e999" overflows to infinity
    // and fails the finite test. The output has been written even when the result is false.
    return end != text && *end == '\0' && std::isfinite(*value);
}

// An image the default world's trees are drawn with (its bark or leaves), as worldgen writes it.
bool DefaultTreeImage(const char* name, GltfImage* image)
{
    // False means either that no image has this name or that encoding failed; Run gives the same
    // message for both.
    for (const DefaultWorldImage& source : BuildDefaultWorldImages())
        if (source.fileName == name)
            return EncodeGltfImage(source.fileName, source.width, source.height, source.rgba.data(), image);
    return false;
}

// Returns the exit code: 2 for options that contradict each other, 1 for other failures found
// here, or the code of the parser or RunHierarchy where those end the run. The option callbacks
// hold references to the locals below, so these must stay in scope until parsing and the queued
// steps are done.
int Run(int argc, char** argv)
{
    TreeSettings settings;
    bool printNodes = false;
    bool printParams = false;
    HierarchyRequest hierarchy;
    std::string objPath;
    // Names the last preset or file applied, for the heading of --print-params. It is a bare
    // pointer, so it may only be set to text that outlives the run of the steps, such as a literal
    // or a preset's name.
    const char* origin = "defaults";
    // Seeds, presets and parameter files apply in the order given, once the line is read.
    std::vector<std::function<bool()>> steps;

    CommandLine commandLine("treegen", "", "Grows one tree and prints what it is made of.");
    commandLine.Option("--seed", "N",
                       "random seed, 0 to 4294967295 (0x for hex); 0 takes the clock (default 1)",
                       [&](const std::string& value)
                       {
                           DWORD seed = 0;
                           if (!ParseSeed(value.c_str(), &seed))
                               return std::string("is not a number from 0 to 4294967295");
                           // The number is captured by value, since the callback's local is gone
                           // when the step runs; settings outlives the steps and is captured by
                           // reference.
                           steps.emplace_back(
                               [&settings, seed]
                               {
                                   settings.seed = seed;
                                   return true;
                               });
                           return std::string();
                       });
    commandLine.Option("--preset", "NAME", "start from a parameter set of the default world (listed below)",
                       [&](const std::string& value)
                       {
                           const TreePreset* preset = FindTreePreset(value);
                           if (!preset)
                               return std::string("is not a preset (treegen --help lists them)");
                           // Replaces the growth parameters and both vectors whole, but not the
                           // seed or the leaf settings. A --params before it thus loses its growth
                           // values, while one after it adjusts the preset.
                           steps.emplace_back(
                               [&settings, &origin, preset]
                               {
                                   settings.params = preset->params;
                                   settings.baseSize = preset->baseSize;
                                   settings.growDirection = preset->growDirection;
                                   origin = preset->name;
                                   return true;
                               });
                           return std::string();
                       });
    commandLine.Option("--params", "FILE", "read growth parameters from FILE (its form is below)",
                       [&](const std::string& value)
                       {
                           // The file is opened when the step runs, not while the line is parsed,
                           // so its lines land on top of whatever earlier options set.
                           steps.emplace_back(
                               [&commandLine, &settings, &origin, value]
                               {
                                   origin = "from a file";
                                   return ReadParamsFile(commandLine, value, settings);
                               });
                           return std::string();
                       });
    commandLine.Flag("--print-params", "print the parameters in the parameter file's form and exit",
                     &printParams);
    bool leavesFlag = false;
    commandLine.Flag("--leaves", "grow the tree's leaves (the leaf fields below say how)", &leavesFlag);
    commandLine.Flag("--nodes", "after the summary, a header line and one line per node in id order",
                     &printNodes);
    commandLine.Option("--obj", "FILE",
                       "write the branch geometry to FILE as OBJ, its material to a .mtl beside it",
                       [&](const std::string& value)
                       {
                           objPath = value;
                           return std::string();
                       });
    commandLine.Flag("--frames", "build the hierarchy model and list its frames: parent, matrix, bones",
                     &hierarchy.printFrames);
    commandLine.Option("--sway", "X Y Z ANGLE", 4, "add the sway animation for that wind and angle (degrees)",
                       [&](const std::vector<std::string>& values)
                       {
                           double numbers[4];
                           for (int i = 0; i < 4; ++i)
                               if (!ParseNumber(values[i].c_str(), &numbers[i]))
                                   return std::string("are not four numbers");
                           // Goes straight into the request instead of the steps, as nothing else
                           // sets it and order cannot matter; when the option is repeated, the
                           // last one stays.
                           hierarchy.sway = SwayRequest{D3DXVECTOR3(static_cast<float>(numbers[0]),
                                                                    static_cast<float>(numbers[1]),
                                                                    static_cast<float>(numbers[2])),
                                                        static_cast<float>(numbers[3])};
                           return std::string();
                       });
    commandLine.Option("--pose", "T", "list the frames' combined matrices at T seconds of the sway",
                       [&](const std::string& value)
                       {
                           double time = 0;
                           if (!ParseNumber(value.c_str(), &time))
                               return std::string("is not a number of seconds");
                           // An optional, so that time 0 still counts as a request.
                           hierarchy.poseTime = time;
                           return std::string();
                       });
    // Owns the text that the request later points to, so it must stay alive and unchanged until
    // RunHierarchy returns.
    std::string gltfPath;
    commandLine.Option("--gltf", "FILE",
                       "write the built tree, with its sway if asked, to FILE as binary glTF 2.0",
                       [&](const std::string& value)
                       {
                           gltfPath = value;
                           return std::string();
                       });
    std::string texturePath;
    bool noTexture = false;
    commandLine.Option("--texture", "FILE",
                       "the bark image the --gltf and --obj files carry (default: the default world's)",
                       [&](const std::string& value)
                       {
                           texturePath = value;
                           return std::string();
                       });
    commandLine.Flag("--no-texture", "write the bark material of --gltf and --obj without a texture",
                     &noTexture);
    commandLine.Epilogue(HelpEpilogue());
    // A false result ends the run before a queued step has touched the settings or opened a file.
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    // A step that fails has printed its own message, so the later ones are skipped and no second
    // message is added.
    for (const auto& step : steps)
        if (!step())
            return 1;
    // Applied after the steps, so the flag wins over "leaves = 0" in a parameter file, wherever it
    // stands on the line.
    if (leavesFlag)
        settings.leaves = 1;
    std::string mtlPath = objPath.empty() ? "" : TreeObjMaterialPath(objPath);
    // Checked ahead of growth, so a path that cannot be written is reported before time is spent
    // on the tree. An empty path means the option was not given, and its result is ignored.
    for (const std::string* path : {&objPath, &mtlPath, &gltfPath})
        if (const std::string problem = OutputFileProblem(*path); !path->empty() && !problem.empty())
        {
            commandLine.Error(*path + ": " + problem);
            return 1;
        }
    if (noTexture && !texturePath.empty())
    {
        commandLine.Error("--texture and --no-texture exclude each other");
        return 2;
    }
    // The image is read before anything is built, so that a missing one costs no time and no file.
    GltfImage bark;
    // An image is needed only when a file will carry it; without --obj or --gltf, a file named by
    // --texture is not even read.
    const bool textured = !noTexture && (!objPath.empty() || !gltfPath.empty());
    if (textured && !texturePath.empty())
    {
        if (std::string error; !ReadGltfImage(texturePath, &bark, &error))
        {
            commandLine.Error(error);
            return 1;
        }
    }
    else if (textured && !DefaultTreeImage(kBarkTextureName, &bark))
    {
        commandLine.Error(std::string("the default world's ") + kBarkTextureName + " cannot be encoded");
        return 1;
    }
    GltfImage leafImage;
    // Compared with 1 and not just non-zero: a value such as 2 loads nothing and is left for the
    // check further down to refuse. --no-texture drops the leaf image along with the bark.
    const bool leafTextured = textured && settings.leaves == 1;
    if (leafTextured && !DefaultTreeImage(kLeafTextureName, &leafImage))
    {
        commandLine.Error(std::string("the default world's ") + kLeafTextureName + " cannot be encoded");
        return 1;
    }
    // The OBJ output also writes its images as files, at paths known only once the images are
    // loaded, hence this second round of checks. A null entry stands for the absent leaf image and
    // is skipped.
    if (textured && !objPath.empty())
        for (const GltfImage* written : {&bark, leafTextured ? &leafImage : nullptr})
            if (const std::string image = written ? TreeObjTexturePath(objPath, *written) : "";
                written && !OutputFileProblem(image).empty())
            {
                commandLine.Error(image + ": " + OutputFileProblem(image));
                return 1;
            }
    if (!gltfPath.empty())
        hierarchy.gltfPath = gltfPath.c_str();
    hierarchy.bark = textured ? &bark : nullptr;
    hierarchy.leaves = leafTextured ? &leafImage : nullptr;
    // Comes before the usability checks, so a parameter set that cannot grow can still be printed
    // and corrected. Path and image errors above still take precedence.
    if (printParams)
    {
        PrintParams(settings, origin);
        return 0;
    }

    if (!settings.params.IsUsable())
    {
        commandLine.Error("unusable parameters: " + settings.params.Problem());
        return 1;
    }
    // SetField admits any WORD, so this is where a 2 from a parameter file is turned away.
    if (settings.leaves > 1)
    {
        commandLine.Error("leaves takes 0 or 1");
        return 1;
    }
    // Leaf fields are judged only when leaves are grown; bad ones do no harm while the switch is
    // 0.
    if (settings.leaves && !settings.foliage.IsUsable())
    {
        commandLine.Error("unusable leaves: " + settings.foliage.Problem());
        return 1;
    }
    // Parameters, material and foliage are set before growth. settings is declared earlier than
    // the tree and so outlives it, which keeps the foliage pointer valid for the tree's whole
    // life.
    TreeModel tree;
    tree.SetGrowthParams(settings.params);
    tree.SetBarkMaterial(kBarkTextureName, nullptr);
    tree.SetFoliage(settings.leaves ? &settings.foliage : nullptr, kLeafTextureName);
    HRESULT result = tree.GrowSkeleton(&settings.baseSize, &settings.growDirection, settings.seed);
    // S_FALSE is a success code, so FAILED would let it through and an incomplete tree would be
    // reported as whole. It has to be tested separately.
    if (result == S_FALSE)
    {
        commandLine.Error("out of memory: growth left out nodes it could not allocate");
        return 1;
    }
    if (FAILED(result))
    {
        char code[16];
        // HRESULT is signed; the cast gives %X the unsigned value it expects. The text takes ten
        // characters and a terminator, well within the buffer.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        const std::string reason = DescribeTreeRefusal(result);
        commandLine.Error(std::string("growth failed (") + code + ")" +
                          (reason.empty() ? "" : ": " + reason));
        return 1;
    }

    std::vector<const SkeletonNode*> nodes;
    std::vector<SkeletonNode*> branchStarts;
    // Counted separately because nodes.size() is the highest id plus one and would include gaps.
    std::size_t nodeCount = 0;
    int tips = 0;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      ++nodeCount;
                      // Nodes need not arrive in id order, so the list grows to fit: with three
                      // slots filled and id 5 arriving, it becomes six long, and slots 3 and 4
                      // stay null until their nodes turn up. Placing by id spares a sort later.
                      if (node->id >= static_cast<int>(nodes.size()))
                          nodes.resize(node->id + 1);
                      nodes[node->id] = node;
                      if (node->type == BranchStart)
                          branchStarts.push_back(node);
                      tips += node->type == Tip;
                  });

    UINT vertexCount = 0, faceCount = 0;
    std::uint64_t geometryHash = kHashStart;
    // The hash runs on from branch to branch in the order the walk found them, so it depends on
    // that order as well as on the bytes. A fresh builder for each branch keeps the counts below
    // to that branch alone.
    for (SkeletonNode* branchStart : branchStarts)
    {
        MeshBuilder builder;
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        result = tree.AddBranchGeometry(branchStart, &builder);
        if (FAILED(result))
        {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
            const std::string reason = DescribeTreeRefusal(result);
            commandLine.Error("geometry of branch " + std::to_string(branchStart->id) + " failed (" + code +
                              ")" + (reason.empty() ? "" : ": " + reason));
            return 1;
        }
        geometryHash =
            Mix(geometryHash, builder.GetVertexArray(), builder.GetVertexCount() * sizeof(TreeVertex));
        // Three 16-bit indices per triangle: 10 triangles add 60 bytes. A change of index width in
        // the builder must be matched here, or the wrong number of bytes is hashed.
        geometryHash =
            Mix(geometryHash, builder.GetIndexArray(), builder.GetFaceCount() * 3 * sizeof(std::uint16_t));
        vertexCount += builder.GetVertexCount();
        faceCount += builder.GetFaceCount();
    }
    // Written once the tree is known to stage whole, so a tree that cannot leaves no file.
    if (std::string error;
        !objPath.empty() && !WriteTreeObj(tree, objPath, hierarchy.bark, &error, hierarchy.leaves))
    {
        commandLine.Error(error);
        return 1;
    }

    // tree.seed and not settings.seed, which is still 0 when the clock was asked for and could not
    // be used to grow the same tree again.
    std::printf("seed %u\nnodes %zu\nbranches %zu\ntips %d\nvertices %u\ntriangles %u\n", tree.seed,
                nodeCount, branchStarts.size(), tips, vertexCount, faceCount);
    std::printf("checksum %016" PRIx64 "\ngeometry %016" PRIx64 "\n", Checksum(nodes), geometryHash);
    if (settings.leaves)
    {
        std::vector<PlacedLeaf> leaves;
        // The leaves are placed here just to be counted; the list is dropped at the end of the
        // block.
        result = tree.PlaceFoliage(leaves);
        if (FAILED(result))
        {
            const std::string reason = DescribeTreeRefusal(result);
            commandLine.Error("the leaves cannot be placed" + (reason.empty() ? "" : ": " + reason));
            return 1;
        }
        std::printf("leaves %zu\n", leaves.size());
    }
    if (printNodes)
    {
        PrintNodeHeader();
        for (const SkeletonNode* node : nodes)
            if (node)
                PrintNode(node);
    }
    // Passing tree.seed makes the hierarchy use the seed already reported; a 0 from the settings
    // would ask for the clock a second time. The sway and the pose time are tested for presence,
    // so --pose 0 is honoured.
    if (hierarchy.printFrames || hierarchy.sway || hierarchy.poseTime || hierarchy.gltfPath)
        return RunHierarchy(tree, settings.baseSize, settings.growDirection, tree.seed, hierarchy, stdout);
    return 0;
}
} // namespace

// Memory that runs out anywhere is an error like any other, never an abort.
int main(int argc, char** argv)
{
    // Starts as a failure, so the value stands if Run throws before returning one.
    int status = 1;
    try
    {
        status = Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // A fixed text written straight to standard error, with no std::string built, since
        // another allocation could fail as well.
        std::fprintf(stderr, "treegen: out of memory\n");
    }
    // Reached whether Run returned or ran out of memory, and called last, when nothing more will
    // be printed.
    return FinishStandardOutput("treegen", status);
}
