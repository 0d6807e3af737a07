// The world export read back by an independent glTF reader (assimp, a test oracle only), and
// kscexport's answers to bad input.

#include "export/WorldExport.h"
#include "export/ExportDevice.h"
#include "export/TreeExport.h"
#include "model/ModelFrame.h"
#include "scene/WorldScene.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "tree/TreeModel.h"

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Exports a world to glTF, in process through WriteWorldGltf or by running the kscexport tool, and
// checks the result against figures taken from the loaded scene. CountWorld walks the scene for
// the expected totals, while CountNodes and Global read assimp's node tree. ObjGroups loads the
// tree's OBJ as the reference for the skinned rest pose. The in-process tests share a fixture that
// loads the world before each test and releases it afterwards. The tool test compares exit code,
// error text and the files left in a temporary folder.
const std::filesystem::path kData = VERDALOOM_DATA_DIR;

// What the world holds, counted from the scene as the viewer loads it.
struct WorldCounts
{
    // meshes counts the pieces assimp reports, one aiMesh per glTF primitive, so a mesh with three
    // subsets adds three.
    unsigned nodes = 0, meshes = 0, skins = 0, animations = 0, images = 0;
};

// Walks depth first with its own stack, so a deep hierarchy does not use up the call stack.
// Siblings come out last first, so callers must not depend on order. A null root visits nothing.
// The downcast is unchecked: each frame must really be a ModelFrame.
template <class Visit> void VisitFrames(D3DXFRAME* root, Visit visit)
{
    std::vector<D3DXFRAME*> stack;
    for (D3DXFRAME* frame = root; frame; frame = frame->pFrameSibling)
        stack.push_back(frame);
    while (!stack.empty())
    {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        visit(static_cast<ModelFrame*>(frame));
        // The loop takes the whole sibling chain of the first child, so a popped frame must not
        // push its own siblings, or they would be visited twice.
        for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
            stack.push_back(child);
    }
}

DWORD SubsetCount(ID3DXBaseMesh* mesh)
{
    DWORD size = 0;
    // With a null table D3DX only reports the number of entries.
    mesh->GetAttributeTable(nullptr, &size);
    return size;
}

WorldCounts CountWorld(WorldScene& scene)
{
    WorldCounts counts;
    for (DWORD t = 0; t < scene.GetTextureCount(); ++t)
        counts.images += scene.GetTextureEntry(t)->texture ? 1 : 0;
    // Placements can share a model. Nodes and skins are counted for each placement, but an
    // ordinary model's meshes only once: three subsets placed twice add three meshes, not six.
    std::vector<const HierarchyModel*> modelsSeen;
    for (const auto& object : scene.GetObjects())
    {
        if (object->builder)
        {
            RefPtr<ID3DXPMesh> progressive = RefPtr<ID3DXPMesh>::Adopt(object->builder->GetProgressiveMesh());
            RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(object->builder->GetMesh());
            // The progressive mesh wins when the builder has one; otherwise the plain mesh must
            // exist, since SubsetCount dereferences it.
            counts.meshes += progressive ? SubsetCount(progressive.Get()) : SubsetCount(mesh.Get());
            counts.nodes += 1;
            continue;
        }
        HierarchyModel* model = object->model;
        const bool firstPlacement =
            std::find(modelsSeen.begin(), modelsSeen.end(), model) == modelsSeen.end();
        modelsSeen.push_back(model);
        // A tree adds one mesh per container at every placement, whatever its subsets, and so
        // ignores firstPlacement.
        const bool tree = dynamic_cast<TreeModel*>(model) != nullptr;
        counts.nodes += 1; // the placement
        VisitFrames(model->GetRootFrame(),
                    [&](ModelFrame* frame)
                    {
                        counts.nodes += 1;
                        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
                        {
                            auto* container = static_cast<ModelMeshContainer*>(c);
                            counts.nodes += 1;
                            counts.skins += container->pSkinInfo ? 1 : 0;
                            if (tree)
                                counts.meshes += 1;
                            else if (firstPlacement)
                                counts.meshes += static_cast<unsigned>(container->subsetIds.size());
                        }
                    });
        // A placement's own controller takes precedence over the model's. Only track 0 is looked
        // at, so an object adds at most one animation.
        RefPtr<ID3DXAnimationController> controller =
            object->controller ? object->controller
                               : RefPtr<ID3DXAnimationController>::Adopt(model->GetController());
        RefPtr<ID3DXAnimationSet> set;
        // A set without animations is not counted, because a glTF animation needs at least one
        // channel.
        if (controller && SUCCEEDED(controller->GetTrackAnimationSet(0, set.Receive())) && set &&
            set->GetNumAnimations() > 0)
            counts.animations += 1;
    }
    counts.nodes += scene.GetLightCount() + 1;              // and the sky box
    counts.meshes += scene.GetSkyBox().GetAttributeCount(); // a face of its own per texture
    return counts;
}

// Counts the node itself and everything below it: a root with two leaf children gives 3. The node
// must not be null.
unsigned CountNodes(const aiNode* node)
{
    unsigned count = 1;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        count += CountNodes(node->mChildren[i]);
    return count;
}

// Each transformation is relative to the parent and acts on column vectors, so parents are
// multiplied on the left, up to the root.
aiMatrix4x4 Global(const aiNode* node)
{
    aiMatrix4x4 matrix = node->mTransformation;
    for (const aiNode* parent = node->mParent; parent; parent = parent->mParent)
        matrix = parent->mTransformation * matrix;
    return matrix;
}

// The vertex positions of each "g branch_N" group of an OBJ file.
std::map<std::string, std::vector<aiVector3D>> ObjGroups(const std::filesystem::path& path)
{
    std::map<std::string, std::vector<aiVector3D>> groups;
    std::ifstream file(path);
    // Points into the map, which is sound because std::map never moves its elements on insertion.
    // It stays null until the first "g" line, so vertices before that are dropped.
    std::vector<aiVector3D>* current = nullptr;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "g")
        {
            std::string name;
            words >> name;
            current = &groups[name];
        }
        else if (kind == "v" && current)
        {
            aiVector3D v;
            words >> v.x >> v.y >> v.z;
            current->push_back(v);
        }
    }
    return groups;
}

// Members are destroyed in reverse order, so the device outlives the scene, and TearDown releases
// the scene while the device still exists. GoogleTest runs TearDown even when an ASSERT ended
// SetUp early, so Release can meet a scene that has loaded nothing.
class WorldExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(SUCCEEDED(device.Create()));
        scene.SetDevice(device.Get());
        scene.SetTextureFormat(D3DFMT_A8R8G8B8);
        ASSERT_TRUE(scene.LoadWorldFile((kData / "Trees.ksc").c_str(), WorldScene::kLightCapacity, 0));
    }
    void TearDown() override { scene.Release(); }

    ExportDevice device;
    WorldScene scene;
    TempFolder folder;
};

// The default world's export, read by assimp: as many nodes, meshes, skins, animations and images
// as the world has, and the first tree's skinned vertices at rest, mirrored back, where the OBJ
// writer puts them in tree space.
TEST_F(WorldExportTest, AnIndependentReaderFindsTheWholeWorldAndTheTreesRestPose)
{
    const std::string out = (folder.Path() / "world.glb").string();
    WorldExportMissing missing;
    std::string error;
    ASSERT_TRUE(WriteWorldGltf(scene, out, {}, &missing, &error)) << error;
    EXPECT_TRUE(missing.empty());

    // No post-processing flags: assimp then neither joins nor reorders vertices, which the
    // comparison by index below relies on.
    const aiScene* read = aiImportFile(out.c_str(), 0);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    const WorldCounts world = CountWorld(scene);
    // The skin total is taken from the meshes that have bones.
    unsigned skinned = 0;
    for (unsigned m = 0; m < read->mNumMeshes; ++m)
        skinned += read->mMeshes[m]->mNumBones > 0 ? 1 : 0;
    // A file of several root nodes is read under a root assimp adds.
    const unsigned nodes = CountNodes(read->mRootNode) - (read->mRootNode->mNumChildren > 1 ? 1 : 0);
    EXPECT_EQ(nodes, world.nodes);
    EXPECT_EQ(read->mNumMeshes, world.meshes);
    EXPECT_EQ(skinned, world.skins);
    EXPECT_EQ(read->mNumAnimations, world.animations);
    EXPECT_EQ(read->mNumTextures, world.images);
    // These floors keep the equalities above from passing on a world that loaded little or
    // nothing.
    EXPECT_GE(world.animations, 3u);
    EXPECT_GE(world.images, 9u);

    // The first tree, written by the OBJ writer treegen --obj uses.
    TreeModel* tree = scene.GetTreeModel(0);
    ASSERT_NE(tree, nullptr);
    const std::filesystem::path obj = folder.Path() / "tree.obj";
    ASSERT_TRUE(WriteTreeObj(*tree, obj.string(), nullptr, &error)) << error;
    const auto groups = ObjGroups(obj);
    const aiNode* placement = read->mRootNode->FindNode("Tree_0");
    ASSERT_NE(placement, nullptr);
    // Inverted, the placement's global matrix takes scene space back to the tree's own space,
    // where the OBJ positions lie.
    aiMatrix4x4 toTree = Global(placement);
    toTree.Inverse();
    std::size_t compared = 0;
    double worst = 0;
    for (unsigned m = 0; m < read->mNumMeshes; ++m)
    {
        const aiMesh* mesh = read->mMeshes[m];
        const std::string name = mesh->mName.C_Str();
        // rfind with position 0 tests only for a prefix.
        if (name.rfind("Tree_0 Mesh_", 0) != 0)
            continue;
        // The number after the prefix links the two files: "Tree_0 Mesh_3" is compared with
        // "branch_3".
        const auto group = groups.find("branch_" + name.substr(std::string("Tree_0 Mesh_").size()));
        ASSERT_NE(group, groups.end()) << name;
        ASSERT_EQ(group->second.size(), mesh->mNumVertices) << name;
        // Starts at zero because each bone adds its weighted share; a vertex no bone names would
        // stay at the origin and fail the comparison.
        std::vector<aiVector3D> skinnedPositions(mesh->mNumVertices, aiVector3D(0, 0, 0));
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            const aiBone* bone = mesh->mBones[b];
            const aiNode* joint = read->mRootNode->FindNode(bone->mName);
            ASSERT_NE(joint, nullptr) << bone->mName.C_Str();
            // Read right to left: mesh space to joint space, joint to scene, scene to tree. The
            // node transformations are used as stored, without any animation, which gives the rest
            // pose.
            const aiMatrix4x4 jointMatrix = toTree * Global(joint) * bone->mOffsetMatrix;
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
            {
                const aiVertexWeight& weight = bone->mWeights[w];
                skinnedPositions[weight.mVertexId] +=
                    weight.mWeight * (jointMatrix * mesh->mVertices[weight.mVertexId]);
            }
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        {
            const aiVector3D& expected = group->second[v];
            // glTF is right-handed and the OBJ reference is not mirrored, so z is negated: (1, 2,
            // 3) becomes (1, 2, -3).
            const aiVector3D mirrored(skinnedPositions[v].x, skinnedPositions[v].y, -skinnedPositions[v].z);
            // Relative to the size of the coordinate: single-precision matrices chained frame by frame
            // from the root cannot keep an absolute 1e-5 at the top of a tall tree.
            const double size =
                std::max({1.0f, std::fabs(expected.x), std::fabs(expected.y), std::fabs(expected.z)});
            // The largest of the three axis differences over the size: 0.0001 off at height 20
            // gives 0.000005 and passes. The floor of 1 in size avoids dividing by nearly zero.
            const double error =
                std::max({std::fabs(mirrored.x - expected.x), std::fabs(mirrored.y - expected.y),
                          std::fabs(mirrored.z - expected.z)}) /
                size;
            worst = std::max(worst, error);
            ++compared;
        }
    }
    // If no mesh name matched, worst would still be 0 and pass, so a minimum number of vertices is
    // required.
    EXPECT_GT(compared, 500u);
    EXPECT_LT(worst, 1e-5) << compared << " vertices";
    aiReleaseImport(read);
}

// Each leaf keeps the tint the viewer draws it with: the leaf meshes of a leafy tree carry as vertex
// colours just the colours its leaves were placed with, opaque, and the bark carries none.
TEST_F(WorldExportTest, LeavesCarryTheirTintAsVertexColours)
{
    const std::string out = (folder.Path() / "world.glb").string();
    WorldExportMissing missing;
    std::string error;
    ASSERT_TRUE(WriteWorldGltf(scene, out, {}, &missing, &error)) << error;
    // Index of the first tree with foliage, or the tree count if there is none, which the ASSERT
    // catches. The same index forms the mesh names below.
    std::size_t leafy = 0;
    while (leafy < scene.GetTrees().size() && !scene.GetTreeModel(leafy)->HasFoliage())
        ++leafy;
    ASSERT_LT(leafy, scene.GetTrees().size());
    std::vector<PlacedLeaf> leaves;
    ASSERT_TRUE(SUCCEEDED(scene.GetTreeModel(leafy)->PlaceFoliage(leaves)));
    ASSERT_FALSE(leaves.empty());
    std::vector<D3DCOLOR> placed;
    for (const PlacedLeaf& leaf : leaves)
        placed.push_back(leaf.color);
    std::sort(placed.begin(), placed.end());
    // unique drops only adjacent duplicates, hence the sort before it.
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    // With a single tint, the comparison could not tell leaves that keep their own colour from
    // leaves that all share one.
    ASSERT_GT(placed.size(), 1u) << "the leaves' tints vary";

    const aiScene* read = aiImportFile(out.c_str(), 0);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    // The trailing space keeps "Tree_1 " from matching "Tree_10 ".
    const std::string prefix = "Tree_" + std::to_string(leafy) + " ";
    std::vector<D3DCOLOR> carried;
    std::size_t leafVertices = 0, barkMeshes = 0;
    for (unsigned m = 0; m < read->mNumMeshes; ++m)
    {
        const aiMesh* mesh = read->mMeshes[m];
        const std::string name = mesh->mName.C_Str();
        if (name.rfind(prefix + "Mesh_", 0) == 0)
        {
            EXPECT_FALSE(mesh->HasVertexColors(0)) << name;
            ++barkMeshes;
        }
        if (name.rfind(prefix + "Leaves_", 0) != 0)
            continue;
        ASSERT_TRUE(mesh->HasVertexColors(0)) << name;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        {
            const aiColor4D& c = mesh->mColors[0][v];
            // Rounds rather than truncates, so a byte stored as a fraction comes back exactly:
            // 128/255 gives 128 even if the float falls slightly short.
            auto byte = [](float value) { return static_cast<D3DCOLOR>(std::lround(value * 255.0f)); };
            EXPECT_EQ(byte(c.a), 255u);
            carried.push_back(D3DCOLOR_ARGB(0xFF, byte(c.r), byte(c.g), byte(c.b)));
            ++leafVertices;
        }
    }
    aiReleaseImport(read);
    EXPECT_GT(barkMeshes, 0u);
    // Expects at least four vertices for each placed leaf.
    EXPECT_GE(leafVertices, 4 * leaves.size());
    std::sort(carried.begin(), carried.end());
    carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
    // Compares the sets of distinct colours, so a lost or an invented tint fails; which leaf
    // carries which tint is not checked.
    EXPECT_EQ(carried, placed);
}

// kscexport on bad input: the world that does not load and the folder that does not exist write
// nothing; what the world names but lacks is left out, named, and fails the run unless allowed; a
// write that fails part way leaves no file behind.
TEST(KscexportTest, BadInputIsNamedAndNeverReportedAsSuccess)
{
    TempFolder folder;
    const std::filesystem::path lacking = folder.Path() / "lacking";
    std::filesystem::create_directories(lacking);
    // Everything listed is copied; Grass.png and Windmill.x are left out on purpose, and the cases
    // below expect them to be named.
    for (const char* name : {"Trees.ksc", "Bark.png", "SkyNorth.png", "SkySouth.png", "SkyWest.png",
                             "SkyEast.png", "SkyTop.png", "SkyBottom.png", "Windmill.png"})
        std::filesystem::copy_file(kData / name, lacking / name);
    const std::string notes = folder.Write("notes.ksc", {'n', 'o', 't', 'e', 's'});
    const std::string out = (folder.Path() / "out" / "world.glb").string();
    std::filesystem::create_directories(folder.Path() / "out");
    const std::string world = (kData / "Trees.ksc").string(), lackingWorld = (lacking / "Trees.ksc").string();
    // In the table, 1 is the exit code for input that is bad or incomplete and for a failed write,
    // 2 for wrong arguments or a missing output folder. Exit code and written are independent: a
    // world lacking files exits with 1 yet leaves its export.
    struct Case
    {
        std::string arguments;
        int exitCode;
        std::vector<std::string> named; // in standard error
        bool written;
    } cases[] = {
        {world + " " + out, 0, {}, true},
        {(folder.Path() / "none.ksc").string() + " " + out,
         1,
         {"none.ksc: No such file or directory"},
         false},
        {notes + " " + out, 1, {"notes.ksc: not a world file"}, false},
        {lackingWorld + " " + out,
         1,
         {"Grass.png: missing or unreadable", "Windmill.x: No such file or directory"},
         true},
        {"--allow-missing " + lackingWorld + " " + out, 0, {"Grass.png", "Windmill.x"}, true},
        {world + " " + (folder.Path() / "no" / "world.glb").string(), 2, {"no folder"}, false},
        {"--sky " + world + " " + out, 2, {"--sky"}, false},
        {world, 2, {}, false},
        {std::string(kFileSizeLimitCommand) + "exec " KSCEXPORT_PATH " " + world + " " + out,
         1,
         {"world.glb: File too large"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        // Each case starts with an empty folder, so a file found afterwards comes from this run.
        std::filesystem::remove_all(folder.Path() / "out");
        std::filesystem::create_directories(folder.Path() / "out");
        // The file size case is already a complete shell command beginning with "trap"; the others
        // are arguments and get the tool's path in front.
        const std::string command =
            c.arguments.rfind("trap", 0) == 0 ? c.arguments : std::string(KSCEXPORT_PATH) + " " + c.arguments;
        // The order of redirections matters: standard error goes to the captured output first,
        // then standard output is discarded. Reversed, both would be lost. The parentheses apply
        // this to the whole command.
        const ToolRun run = RunTool("(" + command + ") 2>&1 >/dev/null");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& name : c.named)
            EXPECT_NE(run.output.find(name), std::string::npos) << run.output;
        // Output is either empty, where rfind gives npos, or must begin with the tool's name,
        // where it gives 0.
        EXPECT_EQ(run.output.rfind("kscexport: ", 0), run.output.empty() ? std::string::npos : 0u)
            << run.output;
        const std::set<std::string> entries = FolderEntries(folder.Path() / "out");
        // The exact set of names is compared, so a leftover partial or temporary file under
        // another name fails too.
        EXPECT_EQ(entries, c.written ? std::set<std::string>{"world.glb"} : std::set<std::string>{});
    }
    const ToolRun help = RunTool(std::string(KSCEXPORT_PATH) + " --help 2>&1");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--no-sky-box", "--allow-missing"})
        EXPECT_NE(help.output.find(option), std::string::npos);
}
} // namespace
