// The real files of the assimp test models loaded into hierarchy models on the recording device:
// the allocator's whole preparation (normals, welding, vertex-cache order, blending) runs on what
// the .x loader hands it, and a loaded model advances and draws.

#include "model/HierarchyModel.h"
#include "platform/d3dx/mesh/D3DXMesh.h"
#include "support/ModelChecksum.h"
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

// Adjacency at both epsilons the system uses, and welding under each flag on a copy, of `mesh`.
void MixAdjacencyAndWelds(ModelChecksum& sum, ID3DXMesh* mesh, IDirect3DDevice9* device)
{
    const std::size_t corners = std::size_t{mesh->GetNumFaces()} * 3;
    for (const float epsilon : {0.0f, 0.001f})
    {
        std::vector<DWORD> adjacency(corners);
        ASSERT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
        sum.Mix(adjacency.data(), corners * 4);
    }
    D3DXWELDEPSILONS epsilons;
    float* fields = reinterpret_cast<float*>(&epsilons);
    for (std::size_t i = 0; i < sizeof epsilons / sizeof(float); ++i)
        fields[i] = 0.001f;
    for (const DWORD flags : {DWORD{0}, D3DXWELDEPSILONS_WELDALL, D3DXWELDEPSILONS_WELDPARTIALMATCHES,
                              D3DXWELDEPSILONS_DONOTREMOVEVERTICES})
    {
        RefPtr<ID3DXMesh> copy;
        ASSERT_EQ(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF(), device, copy.Receive()), S_OK);
        std::vector<DWORD> adjacency(corners);
        RefPtr<ID3DXBuffer> remap;
        ASSERT_EQ(D3DXWeldVertices(copy.Get(), flags, &epsilons, nullptr, adjacency.data(), nullptr,
                                   remap.Receive()),
                  S_OK);
        sum.Mix(adjacency.data(), corners * 4);
        sum.Mix(remap->GetBufferPointer(), remap->GetBufferSize());
        MixMesh(sum, copy.Get());
    }
}

void MixCorpusFrames(ModelChecksum& sum, D3DXFRAME* frame, IDirect3DDevice9* device)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* container = frame->pMeshContainer; container;
             container = container->pNextMeshContainer)
        {
            auto* model = static_cast<ModelMeshContainer*>(container);
            MixAdjacencyAndWelds(sum, model->MeshData.pMesh, device);
            const RefPtr<ID3DXMesh> drawn = RefPtr<ID3DXMesh>::Adopt(model->builder->GetMesh());
            MixAdjacencyAndWelds(sum, drawn.Get(), device);
        }
        MixCorpusFrames(sum, frame->pFrameFirstChild, device);
    }
}

// The prepared meshes of every model file the tests have, and the adjacency and welds of each, are
// pinned byte for byte, so that making the mesh functions faster cannot change what they make.
// When a change is intended, copy the printed checksums into the table and say why in the commit.
TEST_F(XFileModelTest, TheModelCorpusKeepsItsPreparedMeshes)
{
    const std::string assimp = "/usr/share/assimp/models/X/";
    const std::string fuzz = "tests/fuzz/corpus/fuzz_x_file/";
    const struct
    {
        std::string path;
        const char* checksum;
    } cases[] = {
        {"Data/Windmill.x", "5223326fae5ed30e"},
        {assimp + "BCN_Epileptic.X", "497c7e8ced71a038"},
        {assimp + "fromtruespace_bin32.x", "c92b8b10a73c5aee"},
        {assimp + "kwxport_test_cubewithvcolors.x", "36d62ffb4385bb39"},
        {assimp + "test.x", "1b71a10782c3dd57"},
        {assimp + "TestFormatDetection", "1b71a10782c3dd57"},
        {assimp + "test_cube_binary.x", "a2834d9a56377702"},
        {assimp + "test_cube_compressed.x", "a2834d9a56377702"},
        {assimp + "test_cube_text.x", "a2834d9a56377702"},
        {assimp + "Testwuson.X", "c54c1148cf8807f7"},
        {fuzz + "material_id_without_faces.x", "0c1392552145ea4b"},
        {fuzz + "plus_sign_at_the_end.x", "0c1392552145ea4b"},
        {fuzz + "quirks.x", "1712b1cdccf65587"},
        {fuzz + "sample_Binary.x", "543065d72d409998"},
        {fuzz + "sample_Text.x", "543065d72d409998"},
        {fuzz + "small_Text.x", "f8d08d27eb20264e"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        if (c.path.starts_with(assimp) && !std::filesystem::is_directory(assimp))
            continue;
        HierarchyModel model;
        ModelChecksum sum;
        const HRESULT result = model.LoadFromFile(c.path.c_str(), D3DXMESH_MANAGED, device, true);
        sum.MixValue(result);
        std::size_t meshes = 0;
        MixFrames(sum, model.GetRootFrame(), meshes);
        MixCorpusFrames(sum, model.GetRootFrame(), device);
        EXPECT_EQ(sum.Hex(), c.checksum);
        model.Release();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
}
} // namespace
