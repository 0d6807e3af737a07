// A world opened for editing its trees: saved without an edit it is the file it was read from,
// byte for byte, also where it carries what nothing reads; an edit changes only its field's bytes,
// undo gives back the very tree, and a save that fails leaves the old file as it was.

#include "treelab/TreeWorldDocument.h"
#include "defaultworld/DefaultWorld.h"
#include "support/CraftedWorld.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
const std::string kDataDir = VERDALOOM_DATA_DIR;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    return Bytes(FileContents(path));
}

TEST(TreeWorldDocument, SavedWithoutAnEditAWorldIsTheFileItWasReadFrom)
{
    TempFolder folder;
    const std::string crafted = folder.Write("Crafted.ksc", CraftedWorld());
    for (const std::string& path : {kDataDir + "/Trees.ksc", crafted})
    {
        SCOPED_TRACE(path);
        TreeWorldDocument document;
        ASSERT_TRUE(document.Load(path)) << document.Problem();
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(document.EditedBytes().value(), FileBytes(path));
        const std::filesystem::path copy = folder.Path() / "Copy.ksc";
        ASSERT_TRUE(document.SaveAs(copy.string()));
        EXPECT_EQ(FileBytes(copy), FileBytes(path));
        EXPECT_EQ(document.Path(), copy.string());
    }
}

TEST(TreeWorldDocument, ListsTheTreesTheSceneGrowsAndNoOther)
{
    TreeWorldDocument crafted;
    ASSERT_TRUE(crafted.LoadBytes(CraftedWorld(), ""));
    ASSERT_EQ(crafted.Trees().size(), 2u);
    EXPECT_EQ(crafted.Tree(0).name, "Grouped");
    EXPECT_EQ(crafted.Tree(0).matrix[12], 3.0f);
    EXPECT_EQ(crafted.Tree(1).name, "Alone");
    EXPECT_EQ(crafted.Tree(1).entity, 2u); // after the grouped tree and the light
    EXPECT_EQ(crafted.Tree(1).record.tree.firstNames, (std::vector<std::string>{"alpha", "beta"}));

    TreeWorldDocument world;
    ASSERT_TRUE(world.Load(kDataDir + "/Trees.ksc"));
    EXPECT_EQ(world.Trees().size(), DefaultWorldTrees().size());
    for (const LabTree& tree : world.Trees())
        EXPECT_EQ(tree.loadProblem, "") << tree.name;
}

TEST(TreeWorldDocument, AFileThatIsNoWorldHasNoTreesAndCannotBeSaved)
{
    for (const std::string& path : {kDataDir + "/" + kWindmillFileName, kDataDir + "/Missing.ksc", kDataDir})
    {
        SCOPED_TRACE(path);
        TreeWorldDocument document;
        EXPECT_FALSE(document.Load(path));
        EXPECT_NE(document.Problem().find(path), std::string::npos) << document.Problem();
        EXPECT_FALSE(document.CanSave());
        EXPECT_TRUE(document.Trees().empty());
        EXPECT_FALSE(document.SaveAs(path + ".out"));
        EXPECT_FALSE(std::filesystem::exists(path + ".out"));
    }
}

// Each field edited in the top-level tree of the crafted world: the bytes that differ from the
// file all lie in that field's place in the tree's data, and undoing the edit gives back the file.
TEST(TreeWorldDocument, AnEditChangesOnlyTheBytesOfItsField)
{
    struct Case
    {
        const char* name;
        const char* text;
        size_t offset; // from the first parameter byte; the flags count from the data's start
        size_t size;
        bool fromDataStart = false;
    };
    const Case cases[] = {
        {"seed", "99", 0, 4},
        {"maxDepth", "9", 4, 2},
        {"splitMaxRadius", "7", 16, 4},
        {"split2Chance", "12", 50, 4},
        {"tropismWeight", "0.5", 102, 4},
        {"segmentsPerFrame", "2", 108, 2},
        {"tropismDirection", "0,0.5,0.5", 118, 12},
        {"windDirection", "0,0,1", 130, 12},
        {"swayAngle", "7", 142, 4},
        {"baseSize", "0.5,0.5,1", 146, 12},
        {"growDirection", "0,1,0.1", 158, 12},
        {"sway", "off", 0, 4, true},
    };
    const std::vector<uint8_t> file = CraftedWorld();
    const std::vector<uint8_t> data = CraftedTree("Bark.png").Encode().value();
    const size_t dataAt = file.size() - 6 - data.size(); // the last chunk's data, then its trailer
    ASSERT_TRUE(std::equal(data.begin(), data.end(), file.begin() + std::ptrdiff_t(dataAt)));
    const size_t parameters = dataAt + data.size() - 3 - KscTreeRecord::kParameterBytes;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeWorldDocument document;
        ASSERT_TRUE(document.LoadBytes(file, ""));
        ASSERT_EQ(document.SetFieldText(1, c.name, c.text), "");
        EXPECT_TRUE(document.IsModified());
        const std::vector<uint8_t> edited = document.EditedBytes().value();
        ASSERT_EQ(edited.size(), file.size());
        const size_t first = (c.fromDataStart ? dataAt : parameters) + c.offset;
        size_t changed = 0;
        for (size_t i = 0; i < file.size(); ++i)
            if (edited[i] != file[i])
            {
                ++changed;
                EXPECT_TRUE(i >= first && i < first + c.size) << "byte " << i;
            }
        EXPECT_GT(changed, 0u);
        ASSERT_TRUE(document.Undo());
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(document.EditedBytes().value(), file);
    }
}

// A longer bark name makes the tree's data longer: its entity's size and every chunk around it grow
// with it, so the world still reads whole, every other record as it was.
TEST(TreeWorldDocument, ALongerBarkNameGrowsTheChunksAroundIt)
{
    const std::vector<uint8_t> file = CraftedWorld();
    TreeWorldDocument document;
    ASSERT_TRUE(document.LoadBytes(file, ""));
    const std::string longer = "Bark of a much older tree.png";
    ASSERT_EQ(document.SetFieldText(0, "barkTexture", longer), "");
    ASSERT_EQ(document.SetFieldText(1, "barkTexture", "B.png"), "");
    const std::vector<uint8_t> edited = document.EditedBytes().value();
    EXPECT_EQ(edited.size(), file.size() + (longer.size() - 8) - 3);

    KscSceneReader before, after;
    before.LoadMemory(file.data(), file.size(), KscSceneReader::KeepGroups);
    after.LoadMemory(edited.data(), edited.size(), KscSceneReader::KeepGroups);
    ASSERT_EQ(after.entities.size(), before.entities.size());
    ASSERT_EQ(after.groups.size(), before.groups.size());
    EXPECT_EQ(after.entities[0]->data, before.entities[0]->data); // the light after the group
    EXPECT_EQ(after.entities[1]->name, "Alone");
    EXPECT_EQ(KscTreeRecord::Decode(after.entities[1]->data)->barkTexture, "B.png");
    const auto& grouped = static_cast<const KscEntity&>(*after.groups[0]->children[0]);
    EXPECT_EQ(KscTreeRecord::Decode(grouped.data)->barkTexture, longer);
    const auto& groupedBefore = static_cast<const KscEntity&>(*before.groups[0]->children[0]);
    KscTreeRecord expected = *KscTreeRecord::Decode(groupedBefore.data);
    expected.barkTexture = longer;
    EXPECT_EQ(grouped.data, expected.Encode().value());

    // Saved and read again, the document holds what it wrote, and a save without an edit keeps it.
    TreeWorldDocument again;
    ASSERT_TRUE(again.LoadBytes(edited, ""));
    EXPECT_EQ(again.Tree(0).record.tree.barkTexture, longer);
    EXPECT_EQ(again.EditedBytes().value(), edited);
}

// The tree's checksum changes with an edit and comes back with undo; redo brings the edit back.
TEST(TreeWorldDocument, UndoGivesBackTheExactTree)
{
    TreeWorldDocument document;
    ASSERT_TRUE(document.Load(kDataDir + "/Trees.ksc"));
    ASSERT_EQ(document.CountVertices(3), "");
    const LabTree original = document.Tree(3);
    ASSERT_NE(original.checksum, 0u);
    const std::vector<uint8_t> originalBytes = original.record.tree.Encode().value();

    ASSERT_EQ(document.SetFieldText(3, "maxDepth", "12"), "");
    ASSERT_EQ(document.ApplyPreset(3, "oak"), "");
    const LabTree edited = document.Tree(3);
    EXPECT_NE(edited.checksum, original.checksum);
    EXPECT_NE(edited.vertexCount, original.vertexCount);
    EXPECT_EQ(document.History().UndoCount(), 2u);
    EXPECT_EQ(document.History().NextUndo()->what, "preset oak");

    EXPECT_EQ(document.Undo(), std::optional<size_t>(3));
    EXPECT_EQ(document.Undo(), std::optional<size_t>(3));
    EXPECT_EQ(document.Undo(), std::nullopt);
    EXPECT_EQ(document.Tree(3).record.tree.Encode().value(), originalBytes);
    ASSERT_EQ(document.CountVertices(3), "");
    EXPECT_EQ(document.Tree(3).checksum, original.checksum);
    EXPECT_EQ(document.Tree(3).vertexCount, original.vertexCount);
    EXPECT_FALSE(document.IsModified());

    EXPECT_EQ(document.Redo(), std::optional<size_t>(3));
    EXPECT_EQ(document.Redo(), std::optional<size_t>(3));
    EXPECT_EQ(document.Redo(), std::nullopt);
    ASSERT_EQ(document.CountVertices(3), "");
    EXPECT_EQ(document.Tree(3).checksum, edited.checksum);

    // A refused edit is no step; an edit that changes nothing is none either.
    EXPECT_NE(document.SetFieldText(3, "maxDepth", "0"), "");
    EXPECT_EQ(document.SetFieldText(3, "seed", std::to_string(document.Tree(3).record.tree.seed)), "");
    EXPECT_EQ(document.History().UndoCount(), 2u);
    EXPECT_NE(document.SetFieldText(99, "seed", "1"), "");
    EXPECT_NE(document.ApplyPreset(3, "baobab"), "");
}

// Many edits in a row: the history holds its last steps and no more, undoing all of them gives
// the record as it was that many edits ago, and the list of trees stays as it is.
TEST(TreeWorldDocument, TwoHundredEditsKeepTheTablesBounded)
{
    TreeWorldDocument document;
    ASSERT_TRUE(document.Load(kDataDir + "/Trees.ksc"));
    const size_t trees = document.Trees().size();
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 200; ++i)
    {
        const char* field = i % 2 ? "seed" : "swayAngle";
        ASSERT_EQ(document.SetFieldText(size_t(i) % trees, field, std::to_string(100 + i)), "");
        records.push_back(document.Tree(size_t(i) % trees).record.tree.Encode().value());
        EXPECT_LE(document.History().UndoCount(), TreeEditHistory::kSteps);
    }
    EXPECT_EQ(document.History().UndoCount(), TreeEditHistory::kSteps);
    EXPECT_EQ(document.Trees().size(), trees);
    while (document.Undo())
    {
    }
    // Every tree is as it was before the first edit the history still holds.
    const size_t oldest = 200 - TreeEditHistory::kSteps;
    for (size_t t = 0; t < trees; ++t)
    {
        size_t last = oldest;
        while (last > 0 && (last - 1) % trees != t)
            --last;
        if (last == 0)
            continue; // never edited before the oldest kept step
        EXPECT_EQ(document.Tree(t).record.tree.Encode().value(), records[last - 1]) << "tree " << t;
    }
    EXPECT_EQ(document.History().RedoCount(), TreeEditHistory::kSteps);
    ASSERT_EQ(document.SetFieldText(0, "seed", "5"), "");
    EXPECT_EQ(document.History().RedoCount(), 0u);
}

// A save that cannot be made says why and leaves the old file, and nothing else, in its folder.
TEST(TreeWorldDocument, AFailedSaveKeepsTheOldFile)
{
    enum class Failure
    {
        ReadOnlyFolder,
        NoSpace,
        FolderGone,
        TargetIsAFolder,
    };
    const Failure failures[] = {Failure::ReadOnlyFolder, Failure::NoSpace, Failure::FolderGone,
                                Failure::TargetIsAFolder};
    for (const Failure failure : failures)
    {
        SCOPED_TRACE(int(failure));
        if (failure == Failure::ReadOnlyFolder && geteuid() == 0)
            continue; // the superuser writes into a read-only folder; the file-size limit stands in
        TempFolder temp;
        const std::filesystem::path folder = temp.Path() / "world";
        const std::string path = temp.Write("world/Crafted.ksc", CraftedWorld());
        TreeWorldDocument document;
        ASSERT_TRUE(document.Load(path));
        ASSERT_EQ(document.SetFieldText(1, "maxDepth", "9"), "");
        std::string target = path;
        std::string why;
        bool saved = true;
        switch (failure)
        {
        case Failure::ReadOnlyFolder:
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
            saved = document.Save(&why);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            break;
        case Failure::NoSpace:
        {
            FileSizeLimit limit(512);
            saved = document.Save(&why);
            break;
        }
        case Failure::FolderGone:
            target = (temp.Path() / "gone" / "Crafted.ksc").string();
            saved = document.SaveAs(target, &why);
            break;
        case Failure::TargetIsAFolder:
            target = folder.string();
            saved = document.SaveAs(target, &why);
            break;
        }
        EXPECT_FALSE(saved);
        EXPECT_NE(why.find(target + ": "), std::string::npos) << why;
        EXPECT_GT(why.size(), target.size() + 4) << why;
        EXPECT_EQ(FileBytes(path), CraftedWorld());
        EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"Crafted.ksc"});
        EXPECT_EQ(document.Path(), path);
        EXPECT_TRUE(document.IsModified());
        // The edit is still there to be saved once the cause is gone.
        ASSERT_TRUE(document.Save(&why)) << why;
        EXPECT_EQ(FileBytes(path), document.SavedBytes());
        EXPECT_NE(FileBytes(path), CraftedWorld());
    }
}

TEST(TreeWorldDocument, ANewWorldHoldsOneTreeToShapeAndIsSavedUnderAName)
{
    TreeWorldDocument document;
    document.NewTreeWorld();
    ASSERT_TRUE(document.IsOpen());
    ASSERT_EQ(document.Trees().size(), 1u);
    EXPECT_EQ(document.CountVertices(0), "");
    EXPECT_GT(*document.Tree(0).vertexCount, 100u);
    std::string why;
    EXPECT_FALSE(document.Save(&why));
    EXPECT_NE(why, "");

    TempFolder folder;
    const std::string path = (folder.Path() / "New.ksc").string();
    ASSERT_EQ(document.SetFieldText(0, "maxDepth", "10"), "");
    ASSERT_TRUE(document.SaveAs(path, &why)) << why;
    KscSceneReader reader;
    reader.Load(path.c_str(), 0);
    EXPECT_EQ(reader.meshes.size(), 1u); // the ground
    ASSERT_EQ(reader.entities.size(), 3u);
    EXPECT_EQ(reader.entities[0]->classId, KscLightClass);
    EXPECT_EQ(reader.entities[1]->classId, KscSkyBoxClass);
    EXPECT_EQ(reader.entities[2]->classId, KscTreeClass);
    EXPECT_EQ(KscTreeRecord::Decode(reader.entities[2]->data)->maxDepth, 10);
    EXPECT_FALSE(document.IsModified());
}
} // namespace

namespace
{
// A bare tree, a tree with leaves (its foliage entity right after it) and a light.
std::vector<uint8_t> LeafyWorld()
{
    KscWriter writer;
    float matrix[16];
    KscSetIdentity(matrix);
    writer.WriteEntity(KscTreeClass, "Bare", matrix, CraftedTree("Bark.png").Encode().value(),
                       KscEditorAuthor);
    writer.WriteEntity(KscTreeClass, "Leafy", matrix, CraftedTree("Bark.png").Encode().value(),
                       KscEditorAuthor);
    KscFoliageRecord leaves = DefaultFoliageRecord();
    leaves.trailing = {9, 8};
    EXPECT_TRUE(writer.WriteFoliage(leaves, "Leafy_leaves"));
    writer.WriteEntity(KscLightClass, "Lamp", matrix, std::vector<uint8_t>(80, 7));
    return writer.Finish();
}

// The entities in file order, as the scene reads them; with `flags` KeepGroups, the grouped ones
// under their groups instead.
std::unique_ptr<KscSceneReader> Read(const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    auto reader = std::make_unique<KscSceneReader>();
    reader->LoadMemory(bytes.data(), bytes.size(), flags);
    return reader;
}

// The entity after `tree` when it is a foliage entity, as the scene takes it, or null.
const KscEntity* LeavesAfter(const KscSceneReader& reader, const std::string& tree)
{
    for (std::size_t i = 0; i + 1 < reader.entities.size(); ++i)
        if (reader.entities[i]->name == tree && KscIsFoliageEntity(*reader.entities[i + 1]))
            return reader.entities[i + 1].get();
    return nullptr;
}
} // namespace

// Leaves turned on for a tree without them put a foliage entity with the default record right
// after its entity, as the last of its level or not; the chunks around it grow by its bytes and
// every other entity reads as before. Turned off again, or undone, the file is the bare one again.
TEST(TreeWorldDocument, LeavesTurnedOnPutAFoliageEntityAfterTheTreeAndOffTakeItOut)
{
    struct Case
    {
        const char* world;
        std::vector<uint8_t> file;
        std::size_t tree;
        const char* name;
    };
    const Case cases[] = {
        {"crafted, the last in a group", CraftedWorld(), 0, "Grouped"},
        {"crafted, the last of the file", CraftedWorld(), 1, "Alone"},
        {"leafy, before another tree", LeafyWorld(), 0, "Bare"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.world) + ": " + c.name);
        TreeWorldDocument document;
        ASSERT_TRUE(document.LoadBytes(c.file, ""));
        ASSERT_FALSE(document.Tree(c.tree).record.foliage);
        ASSERT_EQ(document.CountVertices(c.tree), "");
        const std::uint64_t bare = document.Tree(c.tree).checksum;
        ASSERT_EQ(document.SetFieldText(c.tree, "leaves", "on"), "");
        EXPECT_TRUE(document.IsModified());
        const std::uint64_t leafy = document.Tree(c.tree).checksum;
        EXPECT_NE(leafy, bare);
        const std::vector<uint8_t> edited = document.EditedBytes().value();

        const std::unique_ptr<KscSceneReader> beforeHeld = Read(c.file), afterHeld = Read(edited);
        const KscSceneReader &before = *beforeHeld, &after = *afterHeld;
        ASSERT_EQ(after.entities.size(), before.entities.size() + 1);
        const KscEntity* leaves = LeavesAfter(after, c.name);
        ASSERT_NE(leaves, nullptr);
        EXPECT_EQ(leaves->name, std::string(c.name) + "_leaves");
        EXPECT_EQ(leaves->data, DefaultFoliageRecord().Encode().value());
        std::size_t added = edited.size() - c.file.size();
        EXPECT_EQ(added, std::size_t(15 + KscFoliageAuthorLength + 2 + 1 + leaves->name.size() + 4 + 64 + 4 +
                                     leaves->data.size() + 6));
        for (std::size_t i = 0, j = 0; i < before.entities.size(); ++i, ++j)
        {
            if (after.entities[j].get() == leaves)
                ++j;
            EXPECT_EQ(after.entities[j]->name, before.entities[i]->name);
            EXPECT_EQ(after.entities[j]->data, before.entities[i]->data);
        }
        // A grouped tree's leaves are in its group.
        const std::unique_ptr<KscSceneReader> groupsBefore = Read(c.file, KscSceneReader::KeepGroups);
        const std::unique_ptr<KscSceneReader> groupsAfter = Read(edited, KscSceneReader::KeepGroups);
        ASSERT_EQ(groupsAfter->groups.size(), groupsBefore->groups.size());
        for (std::size_t g = 0; g < groupsBefore->groups.size(); ++g)
            EXPECT_EQ(groupsAfter->groups[g]->children.size(),
                      groupsBefore->groups[g]->children.size() + (std::string(c.name) == "Grouped" ? 1 : 0));

        // Read again, the document has the leaves, and saves the file as it is.
        TreeWorldDocument again;
        ASSERT_TRUE(again.LoadBytes(edited, ""));
        ASSERT_TRUE(again.Tree(c.tree).record.foliage);
        EXPECT_EQ(again.Tree(c.tree).leafProblem, "");
        EXPECT_EQ(again.EditedBytes().value(), edited);
        // Turned off there, the file is the bare one again.
        ASSERT_EQ(again.SetFieldText(c.tree, "leaves", "off"), "");
        EXPECT_EQ(again.EditedBytes().value(), c.file);

        // Undone, the tree and its file are as they were; redone, the leaves are back.
        ASSERT_TRUE(document.Undo());
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(document.EditedBytes().value(), c.file);
        ASSERT_EQ(document.CountVertices(c.tree), "");
        EXPECT_EQ(document.Tree(c.tree).checksum, bare);
        ASSERT_TRUE(document.Redo());
        EXPECT_EQ(document.EditedBytes().value(), edited);
        ASSERT_EQ(document.CountVertices(c.tree), "");
        EXPECT_EQ(document.Tree(c.tree).checksum, leafy);
    }
}

// An edit of a foliage record changes only the bytes of its field in the foliage entity; a
// longer texture name grows the entity and the chunks around it; leaves turned off take the
// entity out and leave every other byte.
TEST(TreeWorldDocument, AnEditOfTheLeavesChangesOnlyTheirFieldsBytes)
{
    struct Case
    {
        const char* name;
        const char* text;
        size_t offset; // from the foliage data's first byte
        size_t size;
        bool movesLeaves = true; // the tree's checksum changes
    };
    const size_t texture = std::strlen(kLeafTextureName);
    const Case cases[] = {
        {"leaves.perEnd", "11", 0, 2},
        {"leaves.perSegment", "4", 2, 2},
        {"leaves.startDepth", "0.5", 4, 4},
        {"leaves.size", "2", 8, 4},
        {"leaves.sizeVariance", "0.1", 12, 4},
        {"leaves.angle", "40", 16, 4},
        {"leaves.shape", "1", 20, 1},
        {"leaves.tint", "0.4,0.5,0.2", 21, 12},
        {"leaves.tintVariance", "0.3", 33, 4},
        {"leaves.texture", "Leaves.tga", 39, texture, false},
        {"leaves.seedOffset", "5", 39 + texture, 4},
    };
    const std::vector<uint8_t> file = LeafyWorld();
    const std::unique_ptr<KscSceneReader> held = Read(file);
    const KscSceneReader& reader = *held;
    const KscEntity* leaves = LeavesAfter(reader, "Leafy");
    ASSERT_NE(leaves, nullptr);
    const size_t dataAt = size_t(leaves->dataOffset);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeWorldDocument document;
        ASSERT_TRUE(document.LoadBytes(file, ""));
        ASSERT_TRUE(document.Tree(1).record.foliage);
        ASSERT_EQ(document.CountVertices(1), "");
        const std::uint64_t checksum = document.Tree(1).checksum;
        ASSERT_EQ(document.SetFieldText(1, c.name, c.text), "");
        EXPECT_EQ(document.Tree(1).checksum != checksum, c.movesLeaves);
        const std::vector<uint8_t> edited = document.EditedBytes().value();
        ASSERT_EQ(edited.size(), file.size());
        size_t changed = 0;
        for (size_t i = 0; i < file.size(); ++i)
            if (edited[i] != file[i])
            {
                ++changed;
                EXPECT_TRUE(i >= dataAt + c.offset && i < dataAt + c.offset + c.size) << "byte " << i;
            }
        EXPECT_GT(changed, 0u);
        ASSERT_TRUE(document.Undo());
        EXPECT_EQ(document.EditedBytes().value(), file);
        ASSERT_EQ(document.CountVertices(1), "");
        EXPECT_EQ(document.Tree(1).checksum, checksum);
    }

    TreeWorldDocument document;
    ASSERT_TRUE(document.LoadBytes(file, ""));
    const std::string longer = "Leaves of a later summer.png";
    ASSERT_EQ(document.SetFieldText(1, "leaves.texture", longer), "");
    const std::vector<uint8_t> grown = document.EditedBytes().value();
    EXPECT_EQ(grown.size(), file.size() + longer.size() - texture);
    const std::unique_ptr<KscSceneReader> readHeld = Read(grown);
    const KscSceneReader& read = *readHeld;
    ASSERT_EQ(read.entities.size(), reader.entities.size());
    const KscEntity* grownLeaves = LeavesAfter(read, "Leafy");
    ASSERT_NE(grownLeaves, nullptr);
    KscFoliageRecord expected = *KscFoliageRecord::Decode(leaves->data);
    expected.texture = longer;
    EXPECT_EQ(grownLeaves->data, expected.Encode().value());
    EXPECT_EQ(read.entities.back()->data, reader.entities.back()->data);

    // Off: the foliage entity is gone, the bytes before and after it are the file's.
    ASSERT_EQ(document.SetFieldText(1, "leaves", "off"), "");
    const std::vector<uint8_t> bare = document.EditedBytes().value();
    const size_t chunkAt = size_t(leaves->chunkOffset);
    const size_t chunkSize = file.size() - bare.size();
    EXPECT_TRUE(std::equal(bare.begin(), bare.begin() + std::ptrdiff_t(chunkAt), file.begin()));
    EXPECT_TRUE(std::equal(bare.begin() + std::ptrdiff_t(chunkAt), bare.end(),
                           file.begin() + std::ptrdiff_t(chunkAt + chunkSize)));
    const std::unique_ptr<KscSceneReader> withoutHeld = Read(bare);
    const KscSceneReader& without = *withoutHeld;
    ASSERT_EQ(without.entities.size(), reader.entities.size() - 1);
    EXPECT_EQ(LeavesAfter(without, "Leafy"), nullptr);
    // Undone twice: the longer name, then the file as it was.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.EditedBytes().value(), grown);
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.EditedBytes().value(), file);
}

// A foliage entity whose data does not decode is kept as it is; leaves turned on over it replace
// its data with the default record.
TEST(TreeWorldDocument, LeavesThatDoNotDecodeAreKeptUntilTurnedOn)
{
    KscWriter writer;
    float matrix[16];
    KscSetIdentity(matrix);
    writer.WriteEntity(KscTreeClass, "Tree", matrix, CraftedTree("Bark.png").Encode().value(),
                       KscEditorAuthor);
    const std::vector<uint8_t> shortData = {1, 2, 3};
    writer.WriteEntity(KscFoliageClass, "Broken", matrix, shortData, KscFoliageAuthor);
    const std::vector<uint8_t> file = writer.Finish();
    TreeWorldDocument document;
    ASSERT_TRUE(document.LoadBytes(file, ""));
    EXPECT_FALSE(document.Tree(0).record.foliage);
    EXPECT_NE(document.Tree(0).leafProblem, "");
    ASSERT_EQ(document.SetFieldText(0, "seed", "7"), "");
    ASSERT_EQ(document.SetFieldText(0, "leaves", "off"), "");
    const std::unique_ptr<KscSceneReader> edited = Read(document.EditedBytes().value());
    ASSERT_EQ(edited->entities.size(), 2u);
    EXPECT_EQ(edited->entities[1]->data, shortData);

    ASSERT_EQ(document.SetFieldText(0, "leaves", "on"), "");
    const std::unique_ptr<KscSceneReader> replaced = Read(document.EditedBytes().value());
    ASSERT_EQ(replaced->entities.size(), 2u);
    EXPECT_EQ(replaced->entities[1]->name, "Broken");
    EXPECT_EQ(replaced->entities[1]->data, DefaultFoliageRecord().Encode().value());
}
