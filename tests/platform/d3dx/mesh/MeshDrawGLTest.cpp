// Meshes drawn for real on the GL device (offscreen), checked by reading the back buffer: each
// subset shows only its own faces, an unlocked managed mesh shows its new contents, and
// optimised and progressive meshes draw the same picture.

#include "platform/d3dx/mesh/D3DXMesh.h"
#include "support/GLTestDevice.h"
#include "support/RefCount.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct ColouredVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD kColouredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;
constexpr UINT kWidth = 64, kHeight = 48;

class MeshDrawGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready());
        ASSERT_EQ(gl.CreateDevice(D3DFMT_UNKNOWN, D3DCREATE_SOFTWARE_VERTEXPROCESSING), S_OK);
        device = gl.Device();
        // Identity transforms put positions in clip space; no lighting, so vertex colours show.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        mesh = MakeHalves();
        ASSERT_NE(mesh, nullptr);
    }

    void TearDown() override
    {
        SafeRelease(mesh);
        if (device)
        {
            EXPECT_EQ(RefCount(device), 1u) << "meshes hand back every reference to the device";
        }
    }

    // The left half of the target in red with id 0, the right half in green with id 1, each a
    // quad of two faces with vertices of its own; faces come in the order right, left, right, left.
    ID3DXMesh* MakeHalves()
    {
        ID3DXMesh* made = nullptr;
        if (FAILED(D3DXCreateMeshFVF(4, 8, D3DXMESH_MANAGED, kColouredFvf, device, &made)))
            return nullptr;
        const ColouredVertex vertices[8] = {
            {-1, -1, 0.5f, kRed},  {-1, 1, 0.5f, kRed},  {0, 1, 0.5f, kRed},   {0, -1, 0.5f, kRed},
            {0, -1, 0.5f, kGreen}, {0, 1, 0.5f, kGreen}, {1, 1, 0.5f, kGreen}, {1, -1, 0.5f, kGreen},
        };
        const WORD indices[12] = {4, 5, 6, 0, 1, 2, 4, 6, 7, 0, 2, 3};
        const DWORD ids[4] = {1, 0, 1, 0};
        void* data = nullptr;
        made->LockVertexBuffer(0, &data);
        std::memcpy(data, vertices, sizeof(vertices));
        made->UnlockVertexBuffer();
        made->LockIndexBuffer(0, &data);
        std::memcpy(data, indices, sizeof(indices));
        made->UnlockIndexBuffer();
        DWORD* attributes = nullptr;
        made->LockAttributeBuffer(0, &attributes);
        std::memcpy(attributes, ids, sizeof(ids));
        made->UnlockAttributeBuffer();
        return made;
    }

    // Clears to black, draws the given subsets of `drawn` and reads the picture back.
    Image Draw(ID3DXBaseMesh* drawn, std::initializer_list<DWORD> subsets)
    {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), S_OK);
        EXPECT_EQ(device->BeginScene(), S_OK);
        for (DWORD subset : subsets)
            EXPECT_EQ(drawn->DrawSubset(subset), S_OK);
        EXPECT_EQ(device->EndScene(), S_OK);
        Image image;
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    // The colours at the middle of the left and right halves.
    static std::pair<D3DCOLOR, D3DCOLOR> Halves(const Image& image)
    {
        return {image.Color(kWidth / 4, kHeight / 2), image.Color(kWidth * 3 / 4, kHeight / 2)};
    }

    GLTestDevice gl{int(kWidth), int(kHeight)};
    IDirect3DDevice9* device = nullptr; // held by `gl`
    ID3DXMesh* mesh = nullptr;
};

using Colours = std::pair<D3DCOLOR, D3DCOLOR>;

TEST_F(MeshDrawGLTest, EachSubsetShowsOnlyItsOwnFaces)
{
    EXPECT_EQ(Halves(Draw(mesh, {0})), Colours(kRed, kBlack));
    EXPECT_EQ(Halves(Draw(mesh, {1})), Colours(kBlack, kGreen));
    EXPECT_EQ(Halves(Draw(mesh, {0, 1})), Colours(kRed, kGreen));
    EXPECT_EQ(Halves(Draw(mesh, {2})), Colours(kBlack, kBlack)) << "an id no face carries draws nothing";
    // Both faces of a subset are drawn: the corners of the right half on either side of its diagonal.
    const Image right = Draw(mesh, {1});
    EXPECT_EQ(right.Color(kWidth / 2 + 2, 2), kGreen);
    EXPECT_EQ(right.Color(kWidth - 3, kHeight - 3), kGreen);
}

TEST_F(MeshDrawGLTest, UnlockingAManagedMeshShowsItsNewContents)
{
    ASSERT_EQ(Halves(Draw(mesh, {1})), Colours(kBlack, kGreen));
    ColouredVertex* vertices = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), S_OK);
    for (int v = 4; v < 8; ++v)
        vertices[v].colour = kBlue;
    ASSERT_EQ(mesh->UnlockVertexBuffer(), S_OK);
    EXPECT_EQ(Halves(Draw(mesh, {1})), Colours(kBlack, kBlue));

    // Moving the ids moves the picture: the right quad now belongs to subset 0 as well.
    DWORD* ids = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &ids), S_OK);
    ids[0] = ids[2] = 0;
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
    EXPECT_EQ(Halves(Draw(mesh, {0})), Colours(kRed, kBlue));
    EXPECT_EQ(Halves(Draw(mesh, {1})), Colours(kBlack, kBlack));
}

TEST_F(MeshDrawGLTest, OptimisedAndProgressiveMeshesDrawTheSamePicture)
{
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), S_OK);
    DWORD entries = 0;
    mesh->GetAttributeTable(nullptr, &entries);
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(Halves(Draw(mesh, {0})), Colours(kRed, kBlack));
    EXPECT_EQ(Halves(Draw(mesh, {1})), Colours(kBlack, kGreen));

    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 1, D3DXMESHSIMP_FACE, &pmesh), S_OK);
    EXPECT_EQ(Halves(Draw(pmesh, {0})), Colours(kRed, kBlack));
    EXPECT_EQ(Halves(Draw(pmesh, {0, 1})), Colours(kRed, kGreen));
    // A quad with its border kept cannot lose a face, so the lowest level still covers the target.
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    EXPECT_EQ(Halves(Draw(pmesh, {0, 1})), Colours(kRed, kGreen));
    pmesh->Release();
}
} // namespace
