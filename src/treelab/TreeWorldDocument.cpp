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

std::size_t ChunkEnd(const std::vector<std::uint8_t>& bytes, std::size_t chunk)
{
    return chunk + kHeaderBytes + bytes[chunk + kAuthorLengthAt] + U32At(bytes, chunk + kTotalLengthAt) +
           kTrailerBytes;
}

std::uint16_t EndMarkerOf(const std::vector<std::uint8_t>& bytes, std::size_t chunk)
{
    std::uint16_t marker;
    std::memcpy(&marker, bytes.data() + ChunkEnd(bytes, chunk) - 2, sizeof marker);
    return marker;
}

void SetEndMarker(std::vector<std::uint8_t>& bytes, std::size_t chunk, std::uint16_t marker)
{
    std::memcpy(bytes.data() + ChunkEnd(bytes, chunk) - 2, &marker, sizeof marker);
}

// Adds `delta` to the total length of every chunk in `chain`; false when one would leave 32 bits.
bool AdjustChain(std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& chain, std::int64_t delta)
{
    for (const std::size_t outer : chain)
        if (!AdjustLength(bytes, outer + kTotalLengthAt, delta))
            return false;
    return true;
}

// The chunk before `target` in its level (the one whose end marker says whether another follows),
// or nothing when `target` is the first of its level. `chain` as EnclosingChunks gives it.
std::optional<std::size_t> PreviousSibling(const std::vector<std::uint8_t>& bytes, std::size_t target,
                                           const std::vector<std::size_t>& chain)
{
    std::size_t at = kFileHeaderBytes;
    if (!chain.empty())
        at = chain.back() + kHeaderBytes + bytes[chain.back() + kAuthorLengthAt] +
             U32At(bytes, chain.back() + kDataLengthAt);
    std::optional<std::size_t> previous;
    while (at < target && IsHead(bytes, at))
    {
        previous = at;
        at = ChunkEnd(bytes, at);
    }
    return at == target ? previous : std::nullopt;
}

// The chunk of a new foliage entity, its end marker saying that another chunk follows.
std::optional<std::vector<std::uint8_t>> FoliageChunk(const KscFoliageRecord& record,
                                                      const std::string& treeName)
{
    KscWriter writer;
    constexpr std::size_t kNameMost = 255;
    const std::string name = treeName.substr(0, kNameMost - 7) + "_leaves";
    if (!writer.WriteFoliage(record, name))
        return std::nullopt;
    const std::vector<std::uint8_t>& file = writer.Finish();
    std::vector<std::uint8_t> chunk(file.begin() + std::ptrdiff_t(kFileHeaderBytes), file.end());
    const std::uint16_t next = KscWriter::kNextSibling;
    std::memcpy(chunk.data() + chunk.size() - 2, &next, sizeof next);
    return chunk;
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
        tree.record.tree = std::move(*record);
        Placement& placement = placements_.emplace_back();
        placement.tree = {entity.chunkOffset, entity.dataOffset, entity.data};
        // The leaves of a tree are the foliage entity right after it, as the scene takes them.
        if (i + 1 < reader.entities.size() && KscIsFoliageEntity(*reader.entities[i + 1]))
        {
            const KscEntity& leaves = *reader.entities[i + 1];
            placement.leaves = EntityPlace{leaves.chunkOffset, leaves.dataOffset, leaves.data};
            tree.record.foliage = KscFoliageRecord::Decode(leaves.data);
            placement.leavesRead = tree.record.foliage.has_value();
            tree.leafProblem = !tree.record.foliage ? "its data is too short for its layout"
                                                    : FoliageRecordProblem(*tree.record.foliage);
        }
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

void TreeWorldDocument::Commit(std::size_t index, std::string what, LabTreeRecord before,
                               const TreeGrowthTrial& trial)
{
    LabTree& tree = trees_[index];
    tree.vertexCount = trial.vertices;
    tree.checksum = trial.checksum;
    // An edit that changed no byte of the records is no step to undo.
    if (before.SameBytes(tree.record))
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
    LabTreeRecord before = tree->record;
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
    LabTreeRecord before = tree->record;
    TreeGrowthTrial trial;
    if (std::string problem = ApplyTreePreset(tree->record, *preset, &trial); !problem.empty())
        return problem;
    Commit(index, "preset " + std::string(preset->name), std::move(before), trial);
    return "";
}

std::string TreeWorldDocument::TakeCheckedEdit(std::size_t index, const LabTreeRecord& before,
                                               LabTreeRecord after, std::string what,
                                               const TreeGrowthTrial& trial)
{
    std::string why;
    LabTree* tree = Find(index, why);
    if (!tree)
        return why;
    if (!tree->record.SameBytes(before))
        return "the tree changed while the edit was checked";
    LabTreeRecord was = std::move(tree->record);
    tree->record = std::move(after);
    Commit(index, std::move(what), std::move(was), trial);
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

TreeWorldDocument::LeafChange TreeWorldDocument::LeafChangeOf(std::size_t index) const
{
    const std::optional<KscFoliageRecord>& foliage = trees_[index].record.foliage;
    const Placement& placement = placements_[index];
    if (!placement.leaves)
        return foliage ? LeafChange::Insert : LeafChange::None;
    if (!foliage)
        // Data that never decoded was never turned off: it stays as the file has it.
        return placement.leavesRead ? LeafChange::Remove : LeafChange::None;
    return foliage->Encode() == placement.leaves->data ? LeafChange::None : LeafChange::Replace;
}

bool TreeWorldDocument::IsModified() const
{
    for (std::size_t i = 0; i < trees_.size(); ++i)
        if (trees_[i].record.tree.Encode() != placements_[i].tree.data || LeafChangeOf(i) != LeafChange::None)
            return true;
    return false;
}

namespace
{
// Puts `data` in place of the entity data at `dataAt` (`oldSize` bytes) of the chunk at `chunkAt`,
// the entity's data size, the chunk's lengths and those of the chunks around it following. The
// reason when that cannot be done.
std::string SpliceData(std::vector<std::uint8_t>& bytes, std::size_t chunkAt, std::size_t dataAt,
                       std::size_t oldSize, const std::vector<std::uint8_t>& data)
{
    if (data.size() == oldSize)
    {
        std::copy(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t(dataAt));
        return "";
    }
    const std::int64_t delta = std::int64_t(data.size()) - std::int64_t(oldSize);
    std::vector<std::size_t> chain;
    if (!EnclosingChunks(bytes, chunkAt, chain))
        return "cannot be found again";
    if (!(data.size() <= UINT32_MAX && AdjustLength(bytes, chunkAt + kTotalLengthAt, delta) &&
          AdjustLength(bytes, chunkAt + kDataLengthAt, delta) && AdjustChain(bytes, chain, delta)))
        return "would make a chunk longer than 32 bits can say";
    PutU32(bytes, dataAt - 4, std::uint32_t(data.size()));
    bytes.erase(bytes.begin() + std::ptrdiff_t(dataAt), bytes.begin() + std::ptrdiff_t(dataAt + oldSize));
    bytes.insert(bytes.begin() + std::ptrdiff_t(dataAt), data.begin(), data.end());
    return "";
}

// Puts `chunk` right after the chunk at `after`, in the same level.
std::string InsertAfter(std::vector<std::uint8_t>& bytes, std::size_t after, std::vector<std::uint8_t> chunk)
{
    std::vector<std::size_t> chain;
    if (!EnclosingChunks(bytes, after, chain))
        return "cannot be found again";
    if (!AdjustChain(bytes, chain, std::int64_t(chunk.size())))
        return "would make a chunk longer than 32 bits can say";
    // The new chunk takes over the end of the level when the one before it had it.
    const std::uint16_t marker = EndMarkerOf(bytes, after);
    std::memcpy(chunk.data() + chunk.size() - 2, &marker, sizeof marker);
    SetEndMarker(bytes, after, KscWriter::kNextSibling);
    const std::size_t at = ChunkEnd(bytes, after);
    bytes.insert(bytes.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
    return "";
}

// Takes the chunk at `chunkAt` out of its level.
std::string RemoveChunk(std::vector<std::uint8_t>& bytes, std::size_t chunkAt)
{
    std::vector<std::size_t> chain;
    if (!EnclosingChunks(bytes, chunkAt, chain))
        return "cannot be found again";
    const std::size_t end = ChunkEnd(bytes, chunkAt);
    if (!AdjustChain(bytes, chain, -std::int64_t(end - chunkAt)))
        return "cannot be taken out";
    // The chunk before it ends the level when the one taken out did.
    const std::uint16_t marker = EndMarkerOf(bytes, chunkAt);
    if (const std::optional<std::size_t> previous = PreviousSibling(bytes, chunkAt, chain))
        SetEndMarker(bytes, *previous, marker);
    bytes.erase(bytes.begin() + std::ptrdiff_t(chunkAt), bytes.begin() + std::ptrdiff_t(end));
    return "";
}
} // namespace

std::optional<std::vector<std::uint8_t>> TreeWorldDocument::EditedBytes(std::string* why) const
{
    std::vector<std::uint8_t> bytes = bytes_;
    // Last in the file first: a change shifts only what follows it, so the places of the trees
    // before it stay as the reader found them. A tree's leaves follow it, so they go first.
    std::vector<std::size_t> order(trees_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b)
              { return placements_[a].tree.dataOffset > placements_[b].tree.dataOffset; });
    for (const std::size_t i : order)
    {
        const Placement& placement = placements_[i];
        const LabTreeRecord& record = trees_[i].record;
        const std::string tree = "tree " + std::to_string(i) + " (" + trees_[i].name + ")";
        std::string problem;
        switch (LeafChangeOf(i))
        {
        case LeafChange::None:
            break;
        case LeafChange::Replace:
        {
            const std::optional<std::vector<std::uint8_t>> data = record.foliage->Encode();
            problem = !data ? "cannot be written: a name is too long"
                            : SpliceData(bytes, std::size_t(placement.leaves->chunkOffset),
                                         std::size_t(placement.leaves->dataOffset),
                                         placement.leaves->data.size(), *data);
            break;
        }
        case LeafChange::Insert:
        {
            std::optional<std::vector<std::uint8_t>> chunk = FoliageChunk(*record.foliage, trees_[i].name);
            problem = !chunk ? "cannot be written: a name is too long"
                             : InsertAfter(bytes, std::size_t(placement.tree.chunkOffset), std::move(*chunk));
            break;
        }
        case LeafChange::Remove:
            problem = RemoveChunk(bytes, std::size_t(placement.leaves->chunkOffset));
            break;
        }
        if (problem.empty())
        {
            const std::optional<std::vector<std::uint8_t>> data = record.tree.Encode();
            problem =
                !data ? "cannot be written: a name is too long"
                : *data == placement.tree.data
                    ? ""
                    : SpliceData(bytes, std::size_t(placement.tree.chunkOffset),
                                 std::size_t(placement.tree.dataOffset), placement.tree.data.size(), *data);
        }
        if (!problem.empty())
        {
            Fail(why, tree + ": " + problem);
            return std::nullopt;
        }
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
