#include "treelab/TreeWorldDocument.h"

#include "defaultworld/DefaultWorld.h"
#include "platform/core/FilePath.h"
#include "scene/TreeRecord.h"
#include "worldfile/KscError.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace
{
// The chunk framing: "HEAD", type, totalLength, dataLength, author id length, author id.
constexpr std::size_t kTotalLengthAt = 6;
constexpr std::size_t kDataLengthAt = 10;
constexpr std::size_t kAuthorLengthAt = 14;
constexpr std::size_t kHeaderBytes = 15;
constexpr std::size_t kTrailerBytes = 6;
constexpr std::size_t kFileHeaderBytes = 24;
constexpr std::uint16_t kEndOfLevel = 0xF001;

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

bool IsHead(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return at + kHeaderBytes <= bytes.size() && std::memcmp(bytes.data() + at, "HEAD", 4) == 0;
}

// The chunks that hold the chunk at `target`, outermost first, found by the container's framing
// alone (a chunk's children start where its own data ends). False when the framing does not lead
// to it.
bool EnclosingChunks(const std::vector<std::uint8_t>& bytes, std::size_t target,
                     std::vector<std::size_t>& chain)
{
    std::size_t at = kFileHeaderBytes;
    while (IsHead(bytes, at))
    {
        if (at == target)
            return true;
        const std::size_t header = kHeaderBytes + bytes[at + kAuthorLengthAt];
        const std::size_t trailer = at + header + U32At(bytes, at + kTotalLengthAt);
        if (trailer + kTrailerBytes > bytes.size())
            return false;
        if (target > at && target < trailer)
        {
            chain.push_back(at);
            at += header + U32At(bytes, at + kDataLengthAt);
            continue;
        }
        std::uint16_t endMarker;
        std::memcpy(&endMarker, bytes.data() + trailer + 4, sizeof endMarker);
        if (endMarker == kEndOfLevel)
            return false;
        at = trailer + kTrailerBytes;
    }
    return false;
}

// Adds `delta` to the 32-bit length at `at`; false when it would leave 32 bits.
bool AdjustLength(std::vector<std::uint8_t>& bytes, std::size_t at, std::int64_t delta)
{
    const std::int64_t length = std::int64_t(U32At(bytes, at)) + delta;
    if (length < 0 || length > std::int64_t(UINT32_MAX))
        return false;
    PutU32(bytes, at, std::uint32_t(length));
    return true;
}

std::string ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file)
        return errno == EISDIR ? "is a folder" : errno == ENOENT ? "no such file" : std::strerror(errno);
    std::string problem;
    std::uint8_t block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    if (std::ferror(file))
        problem = std::strerror(errno);
    std::fclose(file);
    return problem;
}

std::string Fail(std::string* why, std::string reason)
{
    if (why)
        *why = reason;
    return reason;
}
} // namespace

bool TreeWorldDocument::Load(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (std::string problem = ReadAll(path, bytes); !problem.empty())
    {
        Close();
        problem_ = path + ": " + problem;
        return false;
    }
    return LoadBytes(std::move(bytes), path);
}

bool TreeWorldDocument::LoadBytes(std::vector<std::uint8_t> bytes, const std::string& path)
{
    Close();
    bytes_ = std::move(bytes);
    path_ = path;
    if (!Parse())
    {
        const std::string problem = problem_;
        Close();
        problem_ = (path.empty() ? std::string("the world") : path) + ": " + problem;
        return false;
    }
    open_ = true;
    return true;
}

void TreeWorldDocument::NewTreeWorld()
{
    // The bytes are made here and always parse.
    LoadBytes(BuildNewTreeWorld(), "");
}

void TreeWorldDocument::Close()
{
    open_ = false;
    path_.clear();
    problem_.clear();
    bytes_.clear();
    trees_.clear();
    placements_.clear();
    history_.Clear();
}

bool TreeWorldDocument::Parse()
{
    trees_.clear();
    placements_.clear();
    KscSceneReader reader;
    try
    {
        reader.LoadMemory(bytes_.data(), bytes_.size(), 0);
    }
    catch (KscErrorCode code)
    {
        problem_ = code == KscErrorInvalidFile ? "not a world file" : "not a readable world file";
        return false;
    }
    catch (...)
    {
        problem_ = "not enough memory to read it";
        return false;
    }
    for (std::size_t i = 0; i < reader.entities.size(); ++i)
    {
        const KscEntity& entity = *reader.entities[i];
        // The trees the scene grows: light entities come first there, but a light's class is not
        // the tree's, so the order of the checks does not matter here.
        if (entity.data.empty() || !KscIsEditorEntity(entity) || entity.classId != KscTreeClass)
            continue;
        std::optional<KscTreeRecord> record = KscTreeRecord::Decode(entity.data);
        if (!record)
            continue;
        LabTree& tree = trees_.emplace_back();
        tree.entity = i;
        tree.name = entity.name;
        std::copy(std::begin(entity.matrix), std::end(entity.matrix), tree.matrix);
        tree.loadProblem = TreeRecordProblem(*record);
        tree.record = std::move(*record);
        placements_.push_back({entity.chunkOffset, entity.dataOffset, entity.data});
    }
    return true;
}

LabTree* TreeWorldDocument::Find(std::size_t index, std::string& why)
{
    if (!open_ || index >= trees_.size())
    {
        why = "no tree " + std::to_string(index);
        return nullptr;
    }
    return &trees_[index];
}

void TreeWorldDocument::Commit(std::size_t index, std::string what, KscTreeRecord before,
                               const TreeGrowthTrial& trial)
{
    LabTree& tree = trees_[index];
    tree.vertexCount = trial.vertices;
    tree.checksum = trial.checksum;
    // An edit that changed no byte of the record is no step to undo.
    if (before.Encode() == tree.record.Encode())
        return;
    history_.Record({index, std::move(what), std::move(before), tree.record});
}

std::string TreeWorldDocument::SetField(std::size_t index, const TreeField& field,
                                        const TreeFieldValue& value)
{
    std::string why;
    LabTree* tree = Find(index, why);
    if (!tree)
        return why;
    KscTreeRecord before = tree->record;
    TreeGrowthTrial trial;
    if (std::string problem = SetTreeField(tree->record, field, value, &trial); !problem.empty())
        return problem;
    Commit(index, std::string(field.name) + " = " + FormatTreeField(field, tree->record), std::move(before),
           trial);
    return "";
}

std::string TreeWorldDocument::SetFieldText(std::size_t index, std::string_view name, std::string_view text)
{
    std::string why;
    const std::optional<TreeFieldSetting> setting = ParseTreeFieldSetting(name, text, &why);
    return setting ? SetField(index, *setting->field, setting->value) : why;
}

std::string TreeWorldDocument::ApplyPreset(std::size_t index, std::string_view presetName)
{
    std::string why;
    LabTree* tree = Find(index, why);
    if (!tree)
        return why;
    const TreePreset* preset = FindTreePreset(presetName);
    if (!preset)
        return "no preset named " + std::string(presetName);
    KscTreeRecord before = tree->record;
    TreeGrowthTrial trial;
    if (std::string problem = ApplyTreePreset(tree->record, *preset, &trial); !problem.empty())
        return problem;
    Commit(index, "preset " + std::string(preset->name), std::move(before), trial);
    return "";
}

std::string TreeWorldDocument::CountVertices(std::size_t index)
{
    std::string why;
    LabTree* tree = Find(index, why);
    if (!tree)
        return why;
    TreeGrowthTrial trial;
    if (std::string problem = CheckTreeRecord(tree->record, &trial); !problem.empty())
        return problem;
    tree->vertexCount = trial.vertices;
    tree->checksum = trial.checksum;
    return "";
}

std::optional<std::size_t> TreeWorldDocument::Restore(const TreeEdit* edit, bool after)
{
    if (!edit || edit->tree >= trees_.size())
        return std::nullopt;
    LabTree& tree = trees_[edit->tree];
    tree.record = after ? edit->after : edit->before;
    // The count belonged to the record replaced; the next check fills it in again.
    tree.vertexCount.reset();
    tree.checksum = 0;
    return edit->tree;
}

std::optional<std::size_t> TreeWorldDocument::Undo()
{
    return Restore(history_.Undo(), false);
}

std::optional<std::size_t> TreeWorldDocument::Redo()
{
    return Restore(history_.Redo(), true);
}

bool TreeWorldDocument::IsModified() const
{
    for (std::size_t i = 0; i < trees_.size(); ++i)
        if (trees_[i].record.Encode() != placements_[i].data)
            return true;
    return false;
}

std::optional<std::vector<std::uint8_t>> TreeWorldDocument::EditedBytes(std::string* why) const
{
    std::vector<std::uint8_t> bytes = bytes_;
    // Last in the file first: replacing data shifts only what follows it, so the places of the
    // trees before it stay as the reader found them.
    std::vector<std::size_t> order(trees_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b)
              { return placements_[a].dataOffset > placements_[b].dataOffset; });
    for (const std::size_t i : order)
    {
        const Placement& placement = placements_[i];
        const std::optional<std::vector<std::uint8_t>> data = trees_[i].record.Encode();
        if (!data)
        {
            Fail(why, "tree " + std::to_string(i) + " (" + trees_[i].name +
                          ") cannot be written: a name is too long");
            return std::nullopt;
        }
        if (*data == placement.data)
            continue;
        const auto dataAt = std::size_t(placement.dataOffset);
        const auto chunkAt = std::size_t(placement.chunkOffset);
        if (data->size() == placement.data.size())
        {
            std::copy(data->begin(), data->end(), bytes.begin() + std::ptrdiff_t(dataAt));
            continue;
        }
        const std::int64_t delta = std::int64_t(data->size()) - std::int64_t(placement.data.size());
        std::vector<std::size_t> chain;
        if (!EnclosingChunks(bytes, chunkAt, chain))
        {
            Fail(why, "the chunk of tree " + std::to_string(i) + " cannot be found again");
            return std::nullopt;
        }
        bool fits = data->size() <= UINT32_MAX && AdjustLength(bytes, chunkAt + kTotalLengthAt, delta) &&
                    AdjustLength(bytes, chunkAt + kDataLengthAt, delta);
        for (const std::size_t outer : chain)
            fits = fits && AdjustLength(bytes, outer + kTotalLengthAt, delta);
        if (!fits)
        {
            Fail(why, "tree " + std::to_string(i) + " would make a chunk longer than 32 bits can say");
            return std::nullopt;
        }
        PutU32(bytes, dataAt - 4, std::uint32_t(data->size()));
        bytes.erase(bytes.begin() + std::ptrdiff_t(dataAt),
                    bytes.begin() + std::ptrdiff_t(dataAt + placement.data.size()));
        bytes.insert(bytes.begin() + std::ptrdiff_t(dataAt), data->begin(), data->end());
    }
    return bytes;
}

bool TreeWorldDocument::Save(std::string* why)
{
    if (path_.empty())
    {
        Fail(why, "the world has no file yet: save it under a name first");
        return false;
    }
    return SaveAs(path_, why);
}

bool TreeWorldDocument::SaveAs(const std::string& path, std::string* why)
{
    if (!open_)
    {
        Fail(why, "no world is open");
        return false;
    }
    std::string reason;
    std::optional<std::vector<std::uint8_t>> bytes = EditedBytes(&reason);
    if (!bytes)
    {
        Fail(why, path + ": " + reason);
        return false;
    }
    if (!KscWriter::SaveBytes(path.c_str(), *bytes, &reason))
    {
        Fail(why, path + ": " + reason);
        return false;
    }
    // The file now holds these bytes: they are what later edits are measured against. The trees
    // are read again for their new places; their records, counts and the history stay.
    std::vector<LabTree> trees = std::move(trees_);
    bytes_ = std::move(*bytes);
    path_ = path;
    Parse();
    for (std::size_t i = 0; i < trees_.size() && i < trees.size(); ++i)
    {
        trees_[i].vertexCount = trees[i].vertexCount;
        trees_[i].checksum = trees[i].checksum;
    }
    return true;
}
