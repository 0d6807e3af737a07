// The tree lab in the application on the recording device, driven through menu commands, keys and
// synthetic SDL events: Options > Tree Lab and Ctrl+T show and hide the panel with its mark, the
// panel's clicks and drags never reach the camera, an edit regrows the tree in its place and undo
// gives back the same tree, a refused value says why, File > Save writes the edit and a failed save
// says why in a box, and a mesh file has nothing to save.

#include "ApplicationFixture.h"
#include "app/MenuCommands.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "support/SyntheticInput.h"
#include "support/TempFolder.h"
#include "tree/TreeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A checksum of every vertex and index the model draws: the same tree gives the same sum.
uint64_t ModelChecksum(const HierarchyModel& model)
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
    };
    std::vector<D3DXFRAME*> frames{model.GetRootFrame()};
    while (!frames.empty())
    {
        D3DXFRAME* frame = frames.back();
        frames.pop_back();
        if (!frame)
            continue;
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            RefPtr<ID3DXMesh> mesh =
                RefPtr<ID3DXMesh>::Adopt(static_cast<ModelMeshContainer*>(c)->builder->GetMesh());
            void* bytes = nullptr;
            if (mesh && SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes)))
            {
                mix(bytes, size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
                mesh->UnlockVertexBuffer();
            }
        }
        frames.push_back(frame->pFrameSibling);
        frames.push_back(frame->pFrameFirstChild);
    }
    return hash;
}

class TreeLabTest : public RecordingApplicationTest
{
protected:
    void TearDown() override
    {
        ReleaseCapture();
        RecordingApplicationTest::TearDown();
    }

    // The default world and its pictures copied into the test's folder and started from there, so
    // that saving writes only there.
    void StartOnCopy()
    {
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            folder.Write(entry.path().filename().string(), ReadFile(entry.path().string()));
        world = (folder.Path() / "Trees.ksc").string();
        ASSERT_TRUE(application->Initialize(world.c_str()));
        device = direct3D->LastDevice();
        ASSERT_FALSE(application->scene.GetTrees().empty());
    }

    void Command(UINT id)
    {
        ASSERT_TRUE(PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0));
        synthetic::Pump();
    }
    UINT MenuState(UINT id) const { return GetMenuState(application->menu, id, MF_BYCOMMAND); }

    // Frames until every build is swapped in.
    void FinishBuilds()
    {
        for (int round = 0; round < 6 && application->lab.regrowth.IsBuilding(); ++round)
        {
            application->lab.regrowth.WaitUntilIdle();
            Frame();
        }
        EXPECT_FALSE(application->lab.regrowth.IsBuilding());
    }

    TempFolder folder;
    std::string world;
};

TEST_F(TreeLabTest, OptionsTreeLabAndCtrlTShowAndHideThePanelWithItsMark)
{
    StartOnCopy();
    EXPECT_FALSE(application->lab.IsShown());
    EXPECT_FALSE(MenuState(CommandTreeLab) & MF_CHECKED);
    Command(CommandTreeLab);
    EXPECT_TRUE(application->lab.IsShown());
    EXPECT_TRUE(MenuState(CommandTreeLab) & MF_CHECKED);
    Frame();
    EXPECT_TRUE(application->lab.overlay.IsShown());
    synthetic::PushChord(application->window, {SDLK_LCTRL, SDLK_t});
    synthetic::Pump();
    EXPECT_FALSE(application->lab.IsShown());
    EXPECT_FALSE(MenuState(CommandTreeLab) & MF_CHECKED);
    EXPECT_FALSE(application->lab.overlay.IsShown());
    // The frames go on while it is shown: the scene is drawn under the panel.
    Command(CommandTreeLab);
    const std::vector<std::string> calls = Frame();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawIndexedPrimitive"), calls.end());
}

TEST_F(TreeLabTest, PanelClicksAndDragsNeverReachTheCameraButTheSceneStillTakesItsOwn)
{
    StartOnCopy();
    Command(CommandTreeLab);
    Frames(2);
    HWND window = application->window;
    const D3DXMATRIX view = application->camera->GetViewMatrix();
    // A drag over the panel (its top left lies just below the menu bar) moves ImGui's window, not
    // the camera: no capture, no turn.
    synthetic::PushButton(window, 60, 40, true);
    synthetic::PushMouseMove(window, 120, 90);
    synthetic::PushButton(window, 120, 90, false);
    synthetic::Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    Frames(3);
    EXPECT_EQ(std::memcmp(&view, &application->camera->GetViewMatrix(), sizeof view), 0);
    // A press on the scene beside the panel is the camera's.
    synthetic::PushButton(window, 700, 400, true);
    synthetic::Pump();
    EXPECT_EQ(GetCapture(), window);
    synthetic::PushButton(window, 700, 400, false);
    synthetic::Pump();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TreeLabTest, AnEditRegrowsTheTreeInPlaceAndUndoGivesBackTheSameTree)
{
    StartOnCopy();
    WorldScene& scene = application->scene;
    TreeLab& lab = application->lab;
    lab.Select(0);
    const SceneObject* placed = scene.GetTrees()[0].object;
    const uint64_t before = ModelChecksum(*scene.GetTreeModel(0));
    const TreeField* seed = FindTreeField("seed");
    ASSERT_NE(seed, nullptr);
    TreeFieldValue value;
    value.number = 4242;
    ASSERT_EQ(lab.SetField(scene, *seed, value), "");
    FinishBuilds();
    EXPECT_EQ(scene.GetTreeModel(0)->seed, 4242u);
    EXPECT_EQ(scene.GetTrees()[0].object, placed);
    const uint64_t edited = ModelChecksum(*scene.GetTreeModel(0));
    EXPECT_NE(edited, before);

    synthetic::PushChord(application->window, {SDLK_LCTRL, SDLK_z});
    synthetic::Pump();
    FinishBuilds();
    EXPECT_EQ(ModelChecksum(*scene.GetTreeModel(0)), before) << "undo gives back the exact tree";
    synthetic::PushChord(application->window, {SDLK_LCTRL, SDLK_y});
    synthetic::Pump();
    FinishBuilds();
    EXPECT_EQ(ModelChecksum(*scene.GetTreeModel(0)), edited);

    // A value the growth cannot use is refused with the reason, and the tree stays.
    const TreeModel* shown = scene.GetTreeModel(0);
    TreeFieldValue none;
    none.number = 0;
    const std::string why = lab.SetField(scene, *FindTreeField("maxDepth"), none);
    EXPECT_NE(why, "");
    EXPECT_NE(lab.Message().find(why), std::string::npos);
    Frame();
    EXPECT_FALSE(lab.regrowth.IsBuilding());
    EXPECT_EQ(scene.GetTreeModel(0), shown);
}

// Leaves turned on, edited and off regrow the tree live with them; undo gives back the very tree;
// File > Save writes them as the tree's foliage entity.
TEST_F(TreeLabTest, LeavesTurnedOnAndEditedRegrowWithTheTree)
{
    StartOnCopy();
    WorldScene& scene = application->scene;
    TreeLab& lab = application->lab;
    std::size_t bare = 0;
    while (bare < scene.GetTrees().size() && scene.GetTreeModel(bare)->HasFoliage())
        ++bare;
    ASSERT_LT(bare, scene.GetTrees().size()) << "the default world keeps a bare tree";
    lab.Select(bare);
    const uint64_t before = ModelChecksum(*scene.GetTreeModel(bare));
    TreeFieldValue on;
    on.number = 1;
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("leaves"), on), "");
    FinishBuilds();
    const TreeModel& leafy = *scene.GetTreeModel(bare);
    ASSERT_TRUE(leafy.HasFoliage());
    EXPECT_GT(leafy.GetLeafCount(), 0u);
    EXPECT_NE(leafy.GetFoliageAttribute(), TreeModel::kNoFoliageAttribute);
    const uint64_t withLeaves = ModelChecksum(leafy);
    EXPECT_NE(withLeaves, before);

    TreeFieldValue size;
    size.number = 3.5;
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("leaves.size"), size), "");
    FinishBuilds();
    EXPECT_EQ(scene.GetTreeModel(bare)->GetFoliageParams().leafSize, 3.5f);
    EXPECT_NE(ModelChecksum(*scene.GetTreeModel(bare)), withLeaves);
    // A refused leaf value says why and starts no build.
    size.number = -1;
    EXPECT_NE(lab.SetField(scene, *FindTreeField("leaves.size"), size), "");
    EXPECT_FALSE(lab.regrowth.IsBuilding());

    ASSERT_TRUE(lab.Undo(scene));
    FinishBuilds();
    EXPECT_EQ(ModelChecksum(*scene.GetTreeModel(bare)), withLeaves);
    ASSERT_TRUE(lab.Undo(scene));
    FinishBuilds();
    EXPECT_FALSE(scene.GetTreeModel(bare)->HasFoliage());
    EXPECT_EQ(ModelChecksum(*scene.GetTreeModel(bare)), before) << "undo gives back the bare tree";
    ASSERT_TRUE(lab.Redo(scene));
    FinishBuilds();
    EXPECT_EQ(ModelChecksum(*scene.GetTreeModel(bare)), withLeaves);

    Command(CommandSave);
    TreeWorldDocument saved;
    ASSERT_TRUE(saved.Load(world));
    const std::optional<std::size_t> tree = lab.DocumentTree(scene, bare);
    ASSERT_TRUE(tree);
    ASSERT_TRUE(saved.Tree(*tree).record.foliage);
    EXPECT_EQ(saved.Tree(*tree).record.foliage->Encode(), DefaultFoliageRecord().Encode());
}

// With every tree checked off the frame thread: an edit leaves the document as it was until the
// frame that takes its answer; edits made before an answer arrives build on each other and each is
// one undo step; a refused value leaves the record and the tree as they were and says why.
TEST_F(TreeLabTest, EditOfALargeTreeIsCheckedOffTheFrameThreadAndTakenWhenItArrives)
{
    StartOnCopy();
    WorldScene& scene = application->scene;
    TreeLab& lab = application->lab;
    lab.Select(0);
    lab.SetCheckOffFrameAbove(0);
    const std::optional<std::size_t> tree = lab.DocumentTree(scene, 0);
    ASSERT_TRUE(tree);
    const auto record = [&] { return lab.document.Tree(*tree).record.tree; };
    const KscTreeRecord before = record();
    const std::size_t steps = lab.document.History().UndoCount();

    TreeFieldValue seed, angle;
    seed.number = 4242;
    angle.number = before.swayAngle + 1;
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("seed"), seed), "");
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("swayAngle"), angle), "");
    EXPECT_TRUE(lab.check.IsChecking());
    EXPECT_EQ(record().Encode(), before.Encode()) << "nothing is taken before its answer";
    lab.check.WaitUntilIdle();
    Frame();
    EXPECT_FALSE(lab.check.IsChecking());
    EXPECT_EQ(record().seed, 4242);
    EXPECT_EQ(record().swayAngle, float(angle.number)) << "the second edit was made to the first one's tree";
    EXPECT_EQ(lab.document.History().UndoCount(), steps + 2);
    FinishBuilds();
    EXPECT_EQ(scene.GetTreeModel(0)->seed, 4242u);

    const KscTreeRecord edited = record();
    const TreeModel* shown = scene.GetTreeModel(0);
    TreeFieldValue none;
    none.number = 0;
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("maxDepth"), none), "");
    lab.check.WaitUntilIdle();
    Frame();
    LabTreeRecord refused = lab.document.Tree(*tree).record;
    const std::string why = SetTreeField(refused, *FindTreeField("maxDepth"), none);
    ASSERT_NE(why, "");
    EXPECT_EQ(lab.Message(), "maxDepth: " + why);
    EXPECT_EQ(record().Encode(), edited.Encode());
    EXPECT_EQ(lab.document.History().UndoCount(), steps + 2);
    EXPECT_FALSE(lab.regrowth.IsBuilding());
    EXPECT_EQ(scene.GetTreeModel(0), shown);

    // An undo while an edit is checked drops that edit: it was made to the tree before the undo.
    TreeFieldValue later;
    later.number = 777;
    ASSERT_EQ(lab.SetField(scene, *FindTreeField("seed"), later), "");
    ASSERT_TRUE(lab.Undo(scene));
    lab.check.WaitUntilIdle();
    Frame();
    EXPECT_EQ(record().seed, 4242) << "the undo took back the sway, and the later seed never came";
    EXPECT_EQ(record().swayAngle, before.swayAngle);
    EXPECT_EQ(lab.document.History().UndoCount(), steps + 1);
    FinishBuilds();
}

TEST_F(TreeLabTest, SaveWritesTheEditAndAFailedSaveSaysWhyInABox)
{
    StartOnCopy();
    const std::vector<uint8_t> original = ReadFile(world);
    EXPECT_FALSE(MenuState(CommandSave) & MF_GRAYED);
    EXPECT_FALSE(MenuState(CommandSaveAs) & MF_GRAYED);
    // Saved with no edit, the file is what it was.
    Command(CommandSave);
    EXPECT_EQ(ReadFile(world), original);
    application->lab.Select(1);
    TreeFieldValue value;
    value.number = 77;
    ASSERT_EQ(application->lab.SetField(application->scene, *FindTreeField("seed"), value), "");
    Command(CommandSave);
    const std::vector<uint8_t> saved = ReadFile(world);
    EXPECT_EQ(saved.size(), original.size());
    EXPECT_NE(saved, original);
    EXPECT_FALSE(application->lab.document.IsModified());
    EXPECT_TRUE(GetRecordedMessageBoxes().empty());

    // The folder gone, the save fails and a box says why.
    value.number = 78;
    application->lab.SetField(application->scene, *FindTreeField("seed"), value);
    std::filesystem::remove_all(std::filesystem::path(world).parent_path());
    Command(CommandSave);
    ASSERT_EQ(GetRecordedMessageBoxes().size(), 1u);
    EXPECT_NE(GetRecordedMessageBoxes()[0].text.find("Cannot save " + world + ": "), std::string::npos);
    EXPECT_TRUE(application->lab.document.IsModified());
}

// The selected tree goes out as binary glTF, or as OBJ with its material and bark beside it.
TEST_F(TreeLabTest, TheSelectedTreeIsExportedAsGltfAndAsObj)
{
    StartOnCopy();
    TreeLab& lab = application->lab;
    const std::string glb = (folder.Path() / "tree.glb").string(),
                      obj = (folder.Path() / "tree.obj").string();
    EXPECT_NE(lab.ExportSelected(application->scene, glb, true), "") << "nothing is selected";
    std::size_t swaying = 0;
    while (
        swaying < application->scene.GetTrees().size() &&
        !RefPtr<ID3DXAnimationController>::Adopt(application->scene.GetTreeModel(swaying)->GetController()))
        ++swaying;
    ASSERT_LT(swaying, application->scene.GetTrees().size());
    lab.Select(swaying);
    ASSERT_EQ(lab.ExportSelected(application->scene, glb, true), "");
    const std::vector<uint8_t> bytes = ReadFile(glb);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("SwaySet"), std::string::npos)
        << "the sway goes too";
    ASSERT_EQ(lab.ExportSelected(application->scene, obj, false), "");
    EXPECT_NE(ReadFile(obj).size(), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "tree.mtl"));
    // A folder that is not there is refused with the reason.
    EXPECT_NE(lab.ExportSelected(application->scene, (folder.Path() / "none" / "tree.glb").string(), true),
              "");

    // A tree with leaves takes the leaf image beside the world with it, in both files.
    std::size_t leafy = 0;
    while (leafy < application->scene.GetTrees().size() &&
           !application->scene.GetTreeModel(leafy)->HasFoliage())
        ++leafy;
    ASSERT_LT(leafy, application->scene.GetTrees().size());
    const std::string leafName = application->scene.GetTreeModel(leafy)->GetLeafTextureName();
    const std::vector<uint8_t> leafImage = ReadFile(application->scene.GetDataPath() + leafName);
    ASSERT_GT(leafImage.size(), 100u);
    lab.Select(leafy);
    ASSERT_EQ(lab.ExportSelected(application->scene, glb, true), "");
    const std::vector<uint8_t> leafyBytes = ReadFile(glb);
    const std::string leafyText(leafyBytes.begin(), leafyBytes.end());
    EXPECT_NE(leafyText.find("{\"name\":\"" + leafName + "\",\"bufferView\":"), std::string::npos);
    EXPECT_NE(std::search(leafyBytes.begin(), leafyBytes.end(), leafImage.begin(), leafImage.end()),
              leafyBytes.end())
        << "the image's bytes are in the file";
    const std::filesystem::path objFolder = folder.Path() / "obj";
    std::filesystem::create_directories(objFolder);
    ASSERT_EQ(lab.ExportSelected(application->scene, (objFolder / "tree.obj").string(), false), "");
    const std::vector<uint8_t> mtl = ReadFile((objFolder / "tree.mtl").string());
    EXPECT_NE(std::string(mtl.begin(), mtl.end()).find("map_d " + leafName + "\n"), std::string::npos);
    EXPECT_EQ(ReadFile((objFolder / leafName).string()), leafImage);
}

// File > New Tree shows a world of one tree from a folder of its own (under TMPDIR, here the test's
// folder), with the panel open on that tree; the folder goes when the viewer ends.
TEST_F(TreeLabTest, NewTreeShowsAOneTreeWorldReadyToEdit)
{
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    Start();
    Command(CommandNewTree);
    EXPECT_TRUE(GetRecordedMessageBoxes().empty());
    ASSERT_EQ(application->scene.GetTrees().size(), 1u);
    EXPECT_TRUE(application->lab.IsShown());
    EXPECT_EQ(application->lab.Selected(), std::optional<std::size_t>(0));
    EXPECT_TRUE(application->lab.document.IsOpen());
    EXPECT_EQ(application->lab.document.Path(), "");
    const std::filesystem::path shownFrom = std::filesystem::path(application->fileName).parent_path();
    EXPECT_EQ(shownFrom.parent_path(), folder.Path());
    TreeFieldValue value;
    value.number = 99;
    ASSERT_EQ(application->lab.SetField(application->scene, *FindTreeField("seed"), value), "");
    FinishBuilds();
    EXPECT_EQ(application->scene.GetTreeModel(0)->seed, 99u);
    application->Shutdown();
    EXPECT_FALSE(std::filesystem::exists(shownFrom));
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(TreeLabTest, AMeshFileHasNothingToSave)
{
    ASSERT_TRUE(application->Initialize("Data/Windmill.x"));
    EXPECT_TRUE(MenuState(CommandSave) & MF_GRAYED);
    EXPECT_TRUE(MenuState(CommandSaveAs) & MF_GRAYED);
    EXPECT_FALSE(application->lab.document.IsOpen());
}
} // namespace
