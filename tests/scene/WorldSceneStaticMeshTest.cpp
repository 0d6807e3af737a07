// What a world mesh becomes at load time: its surfaces welded into shared vertices, made a
// progressive mesh whose lowest level has 50 faces (or all of them, for a smaller mesh), shown
// at full detail, with its faces grouped by attribute for drawing, and the ordinary mesh let go.

#include "SceneFixture.h"

#include <vector>

namespace
{
using namespace scene_worlds;

using WorldSceneStaticMesh = SceneFixture;

// A grid of `columns` × `rows` unit squares of material 0, each square with four vertices of its
// own (as a file's surfaces bring them), and one square of material 1 beside it, written after
// the grid's first row so that the file's order mixes the two materials.
std::vector<std::unique_ptr<KscSurface>> Grid(int columns, int rows)
{
    std::vector<std::unique_ptr<KscSurface>> surfaces;
    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < columns; ++x)
            surfaces.push_back(Square(float(x), float(y), float(x + 1), float(y + 1), 5.0f, -1, 0));
        if (y == 0)
            surfaces.push_back(Square(float(columns + 1), 0, float(columns + 2), 1, 5.0f, -1, 1));
    }
    return surfaces;
}

struct MeshRow
{
    const char* what;
    int columns, rows;
    DWORD minFaces; // the floor of the lowest level of detail
};

TEST_F(WorldSceneStaticMesh, AWorldMeshEndsAsAWeldedProgressiveMeshAtFullDetail)
{
    const MeshRow rows[] = {
        {"202 faces simplify down to 50", 10, 10, 50},
        {"34 faces are their own lowest level", 4, 4, 34},
    };
    for (const MeshRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        scene->Release();
        KscWriter writer;
        const KscMaterial materials[] = {Material(0.2f), Material(0.8f)};
        writer.WriteMaterials(materials);
        WriteMesh(writer, Grid(row.columns, row.rows));
        ASSERT_TRUE(Load(writer));
        ASSERT_EQ(scene->GetStaticMeshes().size(), 1u);
        MeshBuilder& builder = *scene->GetStaticMeshes()[0];
        const DWORD gridFaces = DWORD(2 * row.columns * row.rows);
        const DWORD faces = gridFaces + 2;

        ID3DXMesh* ordinary = builder.GetMesh();
        EXPECT_EQ(ordinary, nullptr) << "the ordinary mesh is released once the progressive one exists";
        SafeRelease(ordinary);
        ID3DXPMesh* progressive = builder.GetProgressiveMesh();
        ASSERT_NE(progressive, nullptr);
        EXPECT_EQ(progressive->GetMaxFaces(), faces);
        EXPECT_EQ(progressive->GetNumFaces(), faces) << "nothing lowers the level of detail";
        EXPECT_EQ(builder.GetFaceCount(), faces);
        // The lowest level stops at the floor, or one edge collapse (two faces) above it; the grid
        // alone could go down to 38 faces, its boundary kept.
        EXPECT_GE(progressive->GetMinFaces(), row.minFaces);
        EXPECT_LE(progressive->GetMinFaces(), row.minFaces + 2);
        // Welded: one vertex per grid point, not four per square.
        EXPECT_EQ(progressive->GetNumVertices(), DWORD((row.columns + 1) * (row.rows + 1) + 4));
        EXPECT_EQ(builder.GetVertexFormat(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));

        // Ordered for drawing: the faces of each attribute in one run, whatever the file's order.
        DWORD ranges = 0;
        ASSERT_EQ(progressive->GetAttributeTable(nullptr, &ranges), S_OK);
        ASSERT_EQ(ranges, 2u);
        D3DXATTRIBUTERANGE table[2] = {};
        ASSERT_EQ(progressive->GetAttributeTable(table, &ranges), S_OK);
        EXPECT_EQ(table[0].FaceStart, 0u);
        EXPECT_EQ(table[0].FaceCount + table[1].FaceCount, faces);
        EXPECT_EQ(table[1].FaceStart, table[0].FaceCount);
        EXPECT_EQ(table[0].AttribId, table[1].AttribId - 1);
        EXPECT_EQ(table[0].FaceCount, gridFaces);
        SafeRelease(progressive);
    }
}
} // namespace
