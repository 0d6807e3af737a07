// A world's trees built on worker threads during its load: the scene comes out as the load on one
// thread makes it, table for table and byte for byte in every tree, whichever trees the workers
// could build ahead (a tree whose materials the load had not met yet is built by the load itself).

#include "SceneFixture.h"

#include "defaultworld/ForestWorld.h"
#include "support/ModelChecksum.h"
#include "tree/TreeModel.h"

#include <string>
#include <vector>

namespace
{
using WorldSceneTreeThreads = SceneFixture;

// Everything of a loaded scene the trees' builds decide, in the scene's order.
std::vector<std::string> Describe(WorldScene& scene)
{
    std::vector<std::string> lines;
    for (DWORD i = 0; i < scene.GetTextureCount(); ++i)
        lines.push_back("texture " + scene.GetTextureEntry(i)->name);
    for (DWORD i = 0; i < scene.GetMaterialCount(); ++i)
    {
        ModelChecksum sum;
        sum.MixValue(scene.GetMaterial(i));
        lines.push_back("material " + sum.Hex());
    }
    for (DWORD i = 0; i < scene.GetAttributeCount(); ++i)
        lines.push_back("attribute " + std::to_string(scene.GetAttribute(i).textureIndex) + " " +
                        std::to_string(scene.GetAttribute(i).materialIndex));
    lines.push_back("objects " + std::to_string(scene.GetObjects().size()));
    for (std::size_t i = 0; i < scene.GetTrees().size(); ++i)
    {
        TreeModel* tree = scene.GetTreeModel(i);
        ModelChecksum sum;
        std::size_t meshes = 0;
        MixFrames(sum, tree->GetRootFrame(), meshes);
        const RefPtr<ID3DXAnimationController> controller =
            RefPtr<ID3DXAnimationController>::Adopt(tree->GetController());
        lines.push_back(
            "tree " + std::to_string(scene.GetTrees()[i].entity) + " " + sum.Hex() + " meshes " +
            std::to_string(meshes) + " leaves " + std::to_string(tree->GetFoliageAttribute()) + " outputs " +
            std::to_string(controller ? controller->GetMaxNumAnimationOutputs() : 0u) +
            (tree->GetMaterialResolver() == &scene.GetMaterialResolver() ? " resolves through the scene"
                                                                         : " resolves elsewhere"));
    }
    return lines;
}

TEST_F(WorldSceneTreeThreads, AForestLoadedWithWorkersIsTheForestOneThreadLoads)
{
    // With its pictures, and without: a texture that does not load gets a new attribute at every
    // request, so no id a worker used comes out again and the load must not ask twice.
    for (const bool pictures : {true, false})
    {
        const TempFolder world;
        std::string path;
        for (const WorldOutputFile& file : ForestWorldFiles({24, 5, 0.0f}))
            if (file.fileName.ends_with(".ksc"))
                path = world.Write(file.fileName, file.bytes);
            else if (pictures)
                world.Write(file.fileName, file.bytes);
        ASSERT_FALSE(path.empty());
        std::vector<std::vector<std::string>> loads;
        for (unsigned threads : {0u, 3u})
        {
            WorldScene loaded;
            loaded.SetTreeBuildThreads(threads);
            loaded.SetDevice(device);
            loaded.SetTextureFormat(D3DFMT_A8R8G8B8);
            ASSERT_TRUE(loaded.LoadWorldFile(path.c_str(), 8, 0)) << threads << " threads";
            ASSERT_EQ(loaded.GetTrees().size(), 24u);
            EXPECT_EQ(loaded.GetTreesBuiltByWorkers() + loaded.GetTreesBuiltByLoad(), 24u);
            if (threads == 0)
                EXPECT_EQ(loaded.GetTreesBuiltByWorkers(), 0u);
            else if (pictures)
            {
                // The first tree of each make-up meets materials no worker knew; most are the workers'.
                EXPECT_GT(loaded.GetTreesBuiltByWorkers(), 0u);
                EXPECT_GT(loaded.GetTreesBuiltByLoad(), 0u);
            }
            loads.push_back(Describe(loaded));
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetTexture(0, nullptr);
        }
        EXPECT_EQ(loads[1], loads[0]) << "pictures: " << pictures;
    }
}
} // namespace
