#pragma once
// A world file opened for editing its trees. The document keeps every byte of the file as it was
// read and the typed record of each tree the scene grows (an editor entity of the tree class whose
// data decodes), with the record of the foliage entity right after it when there is one; edits go
// through the field table's check (TreeFields.h) and into the undo history; saving writes the
// file's own bytes with only the edited trees' and leaves' data replaced, each by its record's
// encoding, which differs from the old data only in the edited fields. Chunks of types nothing
// reads, author ids, the name lists, the bytes the scene does not interpret and the flag bits are
// kept, and a document saved without an edit is the file it was read from. When an edited
// record's data changes length (a longer texture name), its entity's data size and the lengths of
// the chunks around it change with it. Leaves turned on for a tree without a foliage entity put a
// new one right after the tree's entity, and leaves turned off take the tree's foliage entity out,
// the chunks around either growing or shrinking by its bytes; a foliage entity whose data does not
// decode is kept as it is unless leaves are turned on over it.
//
// Saving replaces the file only once every byte of the new one is written (KscWriter::SaveBytes,
// FileReplacement): a failure leaves the old file as it was and says why.
//
// One thread uses a document; a worker may grow a copy of a record it hands out.

#include "treelab/TreeEditHistory.h"
#include "treelab/TreeFields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One tree of the document, in file order.
struct LabTree
{
    std::size_t entity = 0; // the index of its entity among all the file's entities, in file order
    std::string name;       // the entity's name
    float matrix[16] = {};  // where the scene places it
    LabTreeRecord record;   // the tree's and its leaves' records, as edited
    // The vertices of the record's tree (ringVertices per ring, one per tip, four per leaf card)
    // once a check grew it (every accepted edit, or CountVertices); nothing until then.
    std::optional<std::size_t> vertexCount;
    // Why the scene skips this tree as the file has it (TreeRecordProblem), "" when it grows it.
    std::string loadProblem;
    // Why the scene grows this tree without the leaves its foliage entity holds (the data does not
    // decode, FoliageRecordProblem), "" when it grows them or the tree has none.
    std::string leafProblem;
    // The checksum of the last trial growth (TreeGrowthTrial::checksum), 0 until one was made.
    std::uint64_t checksum = 0;
};

class TreeWorldDocument
{
public:
    // Reads a world file (a Windows-style or plain path, as the scene opens it). False, with
    // Problem() saying why and the document closed, for a file that cannot be read or is not a
    // world file (a .x mesh file has no trees to edit; Save is then not offered).
    bool Load(const std::string& path);
    // Takes a world's bytes as a file would give them; `path` is where Save writes ("" for none
    // yet, as for a new world).
    bool LoadBytes(std::vector<std::uint8_t> bytes, const std::string& path);
    // A small new world to shape a tree in (BuildNewTreeWorld: ground, sky box, sun and one tree in
    // front of the start pose), not yet saved anywhere: Save needs SaveAs first.
    void NewTreeWorld();
    void Close();

    bool IsOpen() const { return open_; }
    // A document is saved only when it is open; a new one only through SaveAs.
    bool CanSave() const { return open_; }
    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }
    // The bytes as read (or as last saved).
    const std::vector<std::uint8_t>& SavedBytes() const { return bytes_; }

    const std::vector<LabTree>& Trees() const { return trees_; }
    const LabTree& Tree(std::size_t index) const { return trees_.at(index); }

    // Edits of tree `index` (an index of Trees()). Each returns "" when the edit is taken, and
    // becomes one undo step unless it changed nothing; otherwise the reason, with the tree as it
    // was ("no tree 7" for an index out of range).
    std::string SetField(std::size_t index, const TreeField& field, const TreeFieldValue& value);
    std::string SetFieldText(std::size_t index, std::string_view name, std::string_view text);
    std::string ApplyPreset(std::size_t index, std::string_view presetName);
    // An edit checked off this thread (TreeEditCheck: SetTreeField or ApplyTreePreset on a copy of
    // the record `before`, giving `after` and its growth `trial`), taken as SetField takes an edit
    // when the tree's record is still `before`; otherwise the reason, with the tree as it is.
    std::string TakeCheckedEdit(std::size_t index, const LabTreeRecord& before, LabTreeRecord after,
                                std::string what, const TreeGrowthTrial& trial);
    // Grows the tree's record once to fill in vertexCount and checksum; the reason when it does not
    // grow.
    std::string CountVertices(std::size_t index);

    // Takes back the last edit, or makes the last undone one again; the index of the tree that
    // changed, nothing when there was nothing to undo or redo.
    std::optional<std::size_t> Undo();
    std::optional<std::size_t> Redo();
    const TreeEditHistory& History() const { return history_; }

    // True when some tree's records no longer encode to the data the file holds, or its leaves
    // were turned on or off.
    bool IsModified() const;
    // The file's bytes with every edited tree's data replaced; nothing, with the reason in `*why`,
    // when an edited record cannot be encoded or a chunk would outgrow its 32-bit length.
    std::optional<std::vector<std::uint8_t>> EditedBytes(std::string* why = nullptr) const;
    // Writes EditedBytes to Path(), or to `path` (which becomes the document's path). False, with
    // the reason in `*why` ("Permission denied", "No space left on device"), leaving the file on
    // disk as it was; on success the written bytes become SavedBytes and IsModified is false. The
    // undo history stays.
    bool Save(std::string* why = nullptr);
    bool SaveAs(const std::string& path, std::string* why = nullptr);

private:
    // Reads the trees out of bytes_; false with problem_ set when they are not a world.
    bool Parse();
    LabTree* Find(std::size_t index, std::string& why);
    void Commit(std::size_t index, std::string what, LabTreeRecord before, const TreeGrowthTrial& trial);
    // Sets the edit's tree to its record before or after the edit.
    std::optional<std::size_t> Restore(const TreeEdit* edit, bool after);

    bool open_ = false;
    std::string path_;
    std::string problem_;
    std::vector<std::uint8_t> bytes_;
    std::vector<LabTree> trees_;
    // Where an entity's data lies in bytes_ (its chunk's "HEAD" and first data byte) and the data
    // it holds there.
    struct EntityPlace
    {
        std::int64_t chunkOffset = 0;
        std::int64_t dataOffset = 0;
        std::vector<std::uint8_t> data;
    };
    // Per tree: its entity, and its foliage entity when it has one (`leavesRead` when that one's
    // data decoded).
    struct Placement
    {
        EntityPlace tree;
        std::optional<EntityPlace> leaves;
        bool leavesRead = false;
    };
    // Whether saving changes the tree's foliage entity, and how.
    enum class LeafChange
    {
        None,
        Replace,
        Insert,
        Remove,
    };
    LeafChange LeafChangeOf(std::size_t index) const;
    std::vector<Placement> placements_;
    TreeEditHistory history_;
};
