// The real files of the assimp test models loaded into hierarchy models on the recording device:
// the allocator's whole preparation (normals, welding, vertex-cache order, blending) runs on what
// the .x loader hands it, and a loaded model advances and draws.

#include "model/HierarchyModel.h"
#include "platform/d3dx/mesh/D3DXMesh.h"
#include "support/RecordingFixture.h"
#include "support/TemporaryFile.h"
#include "support/XFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
class XFileModelTest : public RecordingFixture
{
};

TEST_F(XFileModelTest, TheTestModelsLoadIntoModelsThatPlayAndDraw)
{
    const std::filesystem::path folder = "/usr/share/assimp/models/X";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // The files the model refuses although the loader reads them, and why.
    const std::map<std::string, HRESULT> refused = {
        // Its skin names bones "joint3" and "joint4", for which the file has no frames.
        {"anim_test.x", D3DERR_INVALIDCALL},
        // Its only compressed block inflates to fewer bytes than it says.
        {"OV_GetNextToken", D3DXERR_INVALIDDATA},
    };
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension != ".x" && extension != ".X" && name != "OV_GetNextToken" &&
            name != "TestFormatDetection")
            continue;
        SCOPED_TRACE(name);
        HierarchyModel model;
        const HRESULT result = model.LoadFromFile(entry.path().c_str(), D3DXMESH_MANAGED, device, true);
        const auto expected = refused.find(name);
        if (expected != refused.end())
        {
            EXPECT_EQ(result, expected->second);
            continue;
        }
        ASSERT_EQ(result, S_OK);
        ++loaded;
        EXPECT_NE(model.GetRootFrame(), nullptr);
        model.AdvanceTime(0.25, true, nullptr);
        device->ClearCalls();
        model.Draw();
        EXPECT_FALSE(device->Calls().empty()) << "the model drew something";
    }
    EXPECT_EQ(loaded, 9);
}
// A mesh with more vertices than 16-bit indices reach loads into a model made without
// D3DXMESH_32BIT: its copy with normals keeps the wide indices the loader gave it.
TEST_F(XFileModelTest, AMeshBeyondSixteenBitIndicesLoadsIntoAModel)
{
    const std::uint32_t count = 70000;
    std::vector<float> positions;
    std::vector<std::uint32_t> faces = {count - 2};
    for (std::uint32_t i = 0; i < count; ++i)
        positions.insert(positions.end(), {float(i % 300), float(i / 300), float(i % 2)});
    for (std::uint32_t i = 0; i + 2 < count; ++i)
        faces.insert(faces.end(), {3, i, i + 1, i + 2});
    XFileWriter w(XWriteForm::Binary);
    w.Begin("Frame", "Ground")
        .Begin("Mesh", "Strip")
        .Dwords({count})
        .Floats(positions)
        .Dwords(faces)
        .End()
        .End();
    const std::string path = WriteTemporary("strip.x", w.Finish());

    HierarchyModel model;
    ASSERT_EQ(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, false), S_OK);
    ASSERT_NE(model.GetRootFrame(), nullptr);
    ASSERT_NE(model.GetRootFrame()->pMeshContainer, nullptr);
    ID3DXMesh* mesh = model.GetRootFrame()->pMeshContainer->MeshData.pMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_32BIT);
    EXPECT_EQ(mesh->GetNumFaces(), count - 2);
}

} // namespace
