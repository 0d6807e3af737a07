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
    EXPECT_EQ(crafted.Tree(1).record.firstNames, (std::vector<std::string>{"alpha", "beta"}));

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
    EXPECT_EQ(again.Tree(0).record.barkTexture, longer);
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
    const std::vector<uint8_t> originalBytes = original.record.Encode().value();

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
    EXPECT_EQ(document.Tree(3).record.Encode().value(), originalBytes);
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
    EXPECT_EQ(document.SetFieldText(3, "seed", std::to_string(document.Tree(3).record.seed)), "");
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
        records.push_back(document.Tree(size_t(i) % trees).record.Encode().value());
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
        EXPECT_EQ(document.Tree(t).record.Encode().value(), records[last - 1]) << "tree " << t;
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
