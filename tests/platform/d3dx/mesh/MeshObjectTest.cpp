// Mesh objects on the recording device: creation limits, locks mirrored into device buffers,
// drawing by subset, cloning and interfaces.

#include "platform/d3dx/mesh/MeshShapes.h"
#include "support/RecordingFixture.h"

#include <cstring>

namespace
{
// The tests built on this fixture make small meshes on a recording device, act on them through the
// mesh interface, and then check either the log of device calls or the contents of the device's
// own buffers. Draws() is the shared reader of that log. The log grows through a test, so a test
// that cares only about later draws calls ClearCalls first.
class MeshObjectTest : public RecordingFixture
{
protected:
    // The DrawIndexedPrimitive calls as (startIndex, primitiveCount, minVertex, vertexSpan).
    std::vector<std::vector<DWORD>> Draws() const
    {
        std::vector<std::vector<DWORD>> draws;
        for (const RecordedCall& call : device->Calls())
            if (std::strcmp(call.name, "DrawIndexedPrimitive") == 0)
            {
                // A rejected call would still be listed, so the result is checked here for the
                // tests that compare the list.
                EXPECT_EQ(call.result, S_OK);
                // args follows the API's parameter order: type, base vertex, minimum vertex,
                // vertex count, start index, primitive count. Putting the start first makes {6, 2,
                // 2, 4} read as two triangles from index 6 (face 2) over vertices 2 to 5.
                draws.push_back({call.args[4], call.args[5], call.args[2], call.args[3]});
            }
        return draws;
    }
};

struct CreateCase
{
    DWORD faces;
    DWORD vertices;
    DWORD options;
    DWORD fvf;
    HRESULT expected;
};

TEST_F(MeshObjectTest, CreationRefusesWhatNoMeshCanHold)
{
    // 0x10000 vertices are refused with 16-bit indices and accepted with 32-bit ones. The last two
    // rows overflow a 32-bit byte size: 0x40000000 faces × 12 bytes is 0x300000000 and 0x10000000
    // vertices × 32 bytes is 0x200000000. Both wrap to 0, so a size computed in a DWORD would look
    // small instead of impossible.
    const CreateCase cases[] = {
        {1, 3, D3DXMESH_MANAGED, kShapeFvf, S_OK},
        {1, 0x10000, D3DXMESH_MANAGED, kShapeFvf, D3DERR_INVALIDCALL},
        {1, 0x10000, D3DXMESH_MANAGED | D3DXMESH_32BIT, kShapeFvf, S_OK},
        {0, 3, D3DXMESH_MANAGED, kShapeFvf, D3DERR_INVALIDCALL},
        {1, 0, D3DXMESH_MANAGED, kShapeFvf, D3DERR_INVALIDCALL},
        {1, 3, D3DXMESH_MANAGED, D3DFVF_NORMAL, D3DERR_INVALIDCALL},
        {0x40000000, 3, D3DXMESH_32BIT, kShapeFvf, D3DERR_INVALIDCALL},
        {1, 0x10000000, D3DXMESH_32BIT, kShapeFvf, D3DERR_INVALIDCALL},
    };
    for (const CreateCase& c : cases)
    {
        // Starting from a non-null value shows that a refused call writes null instead of leaving
        // the pointer alone.
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
        EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, device, &mesh), c.expected)
            << c.faces << " faces, " << c.vertices << " vertices";
        if (SUCCEEDED(c.expected))
        {
            EXPECT_EQ(mesh->GetNumFaces(), c.faces);
            // Position 12, normal 12 and one texture pair 8 bytes.
            EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
            SafeRelease(mesh);
        }
        else
            EXPECT_EQ(mesh, nullptr);
    }
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0, kShapeFvf, nullptr, &mesh), D3DERR_INVALIDCALL);
}

TEST_F(MeshObjectTest, UnlockCopiesTheContentsIntoTheDeviceBuffers)
{
    ID3DXMesh* mesh = MakeMesh(device, MakeGrid(2, 1, 1));
    ASSERT_NE(mesh, nullptr);
    // Both buffers are fetched before anything is written, so the later reads also require that
    // unlocking fills these same buffers and does not replace them. Each getter adds a reference,
    // given back at the end of the test.
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vertexBuffer), S_OK);
    ASSERT_EQ(mesh->GetIndexBuffer(&indexBuffer), S_OK);
    D3DVERTEXBUFFER_DESC vertexDesc{};
    vertexBuffer->GetDesc(&vertexDesc);
    EXPECT_EQ(vertexDesc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vertexDesc.Size, 6u * 32u);
    D3DINDEXBUFFER_DESC indexDesc{};
    indexBuffer->GetDesc(&indexDesc);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX16);

    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &data), S_OK);
    // The refused lock is handed the same `data`, and the next line writes through it, so the test
    // relies on a refused lock leaving the pointer as it was.
    EXPECT_EQ(mesh->LockVertexBuffer(0, &data), D3DERR_INVALIDCALL) << "locks do not nest";
    // Vertex 5 is the last of the six, so the copy has to reach the end of the buffer.
    static_cast<ShapeVertex*>(data)[5].u = 42.0f;
    ASSERT_EQ(mesh->UnlockVertexBuffer(), S_OK);
    EXPECT_EQ(mesh->UnlockVertexBuffer(), D3DERR_INVALIDCALL);
    ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(static_cast<const ShapeVertex*>(data)[5].u, 42.0f);
    vertexBuffer->Unlock();

    ASSERT_EQ(mesh->LockIndexBuffer(0, &data), S_OK);
    // The last of the 12 indices, which held 2.
    static_cast<WORD*>(data)[11] = 4;
    mesh->UnlockIndexBuffer();
    ASSERT_EQ(indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(static_cast<const WORD*>(data)[11], 4);
    indexBuffer->Unlock();

    vertexBuffer->Release();
    indexBuffer->Release();
    mesh->Release();
}

struct PoolCase
{
    DWORD options;
    D3DPOOL pool;
    D3DFORMAT indexFormat;
    // 12 indices take 24 bytes at two bytes each and 48 at four.
    UINT indexBytes;
};

TEST_F(MeshObjectTest, IndicesOfEitherWidthReachBuffersInThePoolTheOptionsName)
{
    // A 2 × 1 grid: 4 faces, 12 indices.
    const PoolCase cases[] = {
        {D3DXMESH_MANAGED, D3DPOOL_MANAGED, D3DFMT_INDEX16, 24},
        {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DPOOL_MANAGED, D3DFMT_INDEX32, 48},
        {D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DPOOL_SYSTEMMEM, D3DFMT_INDEX32, 48},
        {0, D3DPOOL_DEFAULT, D3DFMT_INDEX16, 24},
    };
    for (const PoolCase& c : cases)
    {
        ID3DXMesh* mesh = MakeMesh(device, MakeGrid(2, 1, 1), c.options);
        ASSERT_NE(mesh, nullptr);
        // MakeMesh adds D3DXMESH_32BIT by itself only above 0xFFFF vertices, so with six the
        // options come back exactly as given.
        EXPECT_EQ(mesh->GetOptions(), c.options);
        IDirect3DIndexBuffer9* indexBuffer = nullptr;
        ASSERT_EQ(mesh->GetIndexBuffer(&indexBuffer), S_OK);
        D3DINDEXBUFFER_DESC desc{};
        indexBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.indexFormat) << std::hex << c.options;
        EXPECT_EQ(desc.Pool, c.pool) << std::hex << c.options;
        EXPECT_EQ(desc.Size, c.indexBytes);

        void* data = nullptr;
        ASSERT_EQ(mesh->LockIndexBuffer(0, &data), S_OK);
        // The locked memory has the width of the index format, so the pointer type must follow it.
        // Entry 10 held 5 before this write.
        if (c.indexFormat == D3DFMT_INDEX32)
            static_cast<DWORD*>(data)[10] = 2;
        else
            static_cast<WORD*>(data)[10] = 2;
        ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
        ASSERT_EQ(indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
        const DWORD mirrored = c.indexFormat == D3DFMT_INDEX32 ? static_cast<const DWORD*>(data)[10]
                                                               : static_cast<const WORD*>(data)[10];
        EXPECT_EQ(mirrored, 2u);
        // Entry 9 lies just before the one written; a wrong element width in the copy would
        // disturb it.
        const DWORD untouched = c.indexFormat == D3DFMT_INDEX32 ? static_cast<const DWORD*>(data)[9]
                                                                : static_cast<const WORD*>(data)[9];
        EXPECT_EQ(untouched, 1u) << "face 3 is (1, 5, 2)";
        indexBuffer->Unlock();
        indexBuffer->Release();
        mesh->Release();
    }
}

TEST_F(MeshObjectTest, DrawSubsetDrawsEachRunOfTheIdOrEachTableRange)
{
    // Rows alternate ids 0 and 1 through the attribute buffer: ids 0 0 1 1 0 0 (two faces a row).
    Shape shape = MakeGrid(1, 3, 1);
    // MakeGrid with one band gives every face id 0. This pattern splits id 0 into two runs, faces
    // 0-1 and 4-5, with id 1 between them.
    shape.attributes = {0, 0, 1, 1, 0, 0};
    ID3DXMesh* mesh = MakeMesh(device, shape);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    // With no table set, each run is one draw: face 4 starts at index 4 × 3 = 12. The vertex span
    // is the whole mesh, 8 vertices, since no range narrows it.
    EXPECT_EQ(Draws(), (std::vector<std::vector<DWORD>>{{0, 2, 0, 8}, {12, 2, 0, 8}}));
    // This ends up at the last draw and points into the device's log, so it is used before
    // ClearCalls below.
    const RecordedCall* draw = nullptr;
    for (const RecordedCall& call : device->Calls())
        if (std::strcmp(call.name, "DrawIndexedPrimitive") == 0)
            draw = &call;
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(device->DrawState(*draw).fvf, kShapeFvf);
    EXPECT_EQ(device->DrawState(*draw).streamStride, 32u);

    device->ClearCalls();
    // Listing id 1 first shows that ranges are found by AttribId, not by position. Its range
    // covers faces 2-3 and vertices 2-5, hence the draw {6, 2, 2, 4}; id 7 has no range and draws
    // nothing.
    const D3DXATTRIBUTERANGE table[] = {{1, 2, 2, 2, 4}, {0, 0, 2, 0, 4}};
    ASSERT_EQ(mesh->SetAttributeTable(table, 2), S_OK);
    mesh->DrawSubset(1);
    mesh->DrawSubset(7);
    EXPECT_EQ(Draws(), (std::vector<std::vector<DWORD>>{{6, 2, 2, 4}}));
    DWORD size = 0;
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &size), S_OK);
    EXPECT_EQ(size, 2u);

    // Faces 5 and 6 are named, but the mesh has only faces 0 to 5.
    const D3DXATTRIBUTERANGE outside[] = {{0, 5, 2, 0, 4}};
    EXPECT_EQ(mesh->SetAttributeTable(outside, 1), D3DERR_INVALIDCALL);
    mesh->Release();
    // The buffers the last draw left bound must not keep the device (and themselves) alive.
    EXPECT_EQ(RefCount(device), 1u);
}

TEST_F(MeshObjectTest, DrawSubsetRefusesIndicesBeyondTheVertices)
{
    Shape shape = MakeGrid(2, 1, 1);
    // Index 4 belongs to face 1, so the bad index lies in subset 0 while subset 1 has only good
    // ones.
    shape.attributes = {0, 0, 1, 1};
    ID3DXMesh* mesh = MakeMesh(device, shape);
    ASSERT_NE(mesh, nullptr);
    WORD* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
    indices[4] = 6; // the grid has vertices 0..5
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    EXPECT_EQ(mesh->DrawSubset(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->DrawSubset(1), D3DERR_INVALIDCALL) << "the whole mesh is refused, not just the face";
    EXPECT_EQ(device->CountCalls("DrawIndexedPrimitive"), 0u);

    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
    // In range, though not the original 4. The draw must succeed again, so a refusal may not
    // outlast the next unlock of the indices.
    indices[4] = 5;
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    EXPECT_EQ(mesh->DrawSubset(0), S_OK);
    EXPECT_EQ(device->CountCalls("DrawIndexedPrimitive"), 1u);
    mesh->Release();
}

TEST_F(MeshObjectTest, CloneKeepsEachBlendIndexBetweenByteAndColourPacking)
{
    // One weight and indices 1, 2, 3, 4, packed as bytes; as a D3DCOLOR, index 0 is the red byte (2).
    const DWORD bytesFvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4;
    // Both formats take 20 bytes a vertex: position 12, one weight 4, then the four indices at
    // offset 16. Only the order of those last bytes differs.
    const DWORD colourFvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_D3DCOLOR;
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, bytesFvf, device, &mesh), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&data)), S_OK);
    const BYTE indices[4] = {1, 2, 3, 4};
    for (DWORD v = 0; v < 3; ++v)
        std::memcpy(data + v * 20 + 16, indices, 4);
    mesh->UnlockVertexBuffer();

    ID3DXMesh* colour = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, colourFvf, device, &colour), S_OK);
    ASSERT_EQ(colour->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data)), S_OK);
    // As a little-endian word the source bytes 1, 2, 3, 4 are 0x04030201, so a plain copy would
    // fail the check below. Bytes 0 and 2 have to change places.
    DWORD word = 0;
    std::memcpy(&word, data + 16, 4);
    EXPECT_EQ(word, 0x04010203u); // alpha 4, red 1, green 2, blue 3
    colour->UnlockVertexBuffer();
    ID3DXMesh* back = nullptr;
    ASSERT_EQ(colour->CloneMeshFVF(D3DXMESH_MANAGED, bytesFvf, device, &back), S_OK);
    ASSERT_EQ(back->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(std::memcmp(data + 16, indices, 4), 0);
    back->UnlockVertexBuffer();
    back->Release();
    colour->Release();
    mesh->Release();
}

TEST_F(MeshObjectTest, CloneAddsAndDropsVertexComponents)
{
    ID3DXMesh* mesh = MakeMesh(device, MakeGrid(2, 2, 2));
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* bare = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_TEX1, device, &bare), S_OK);
    ID3DXMesh* coloured = nullptr;
    // Cloned from `bare` and not from `mesh`, so the normal and colour have no source and must be
    // filled in. The indices are also widened to 32 bits.
    ASSERT_EQ(bare->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT,
                                 D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, device,
                                 &coloured),
              S_OK);
    // 12 + 8 bytes here, and 12 + 12 + 4 + 8 for the coloured clone.
    EXPECT_EQ(bare->GetNumBytesPerVertex(), 20u);
    EXPECT_EQ(coloured->GetNumBytesPerVertex(), 36u);
    EXPECT_EQ(coloured->GetNumFaces(), mesh->GetNumFaces());

    const Shape original = ReadMesh(mesh);
    void* data = nullptr;
    coloured->LockVertexBuffer(D3DLOCK_READONLY, &data);
    for (DWORD v = 0; v < coloured->GetNumVertices(); ++v)
    {
        // Within the 36 bytes the position is at 0, the normal at 12, the colour at 24 and the
        // texture pair at 28.
        const BYTE* vertex = static_cast<const BYTE*>(data) + v * 36;
        float position[3], normal[3], uv[2];
        DWORD diffuse;
        std::memcpy(position, vertex, 12);
        std::memcpy(normal, vertex + 12, 12);
        std::memcpy(&diffuse, vertex + 24, 4);
        std::memcpy(uv, vertex + 28, 8);
        EXPECT_EQ(position[0], original.vertices[v].x);
        EXPECT_EQ(position[1], original.vertices[v].y);
        // The grid's own normals have z = -1, so 0 can only be the fill value.
        EXPECT_EQ(normal[2], 0.0f) << "the normal was dropped on the way";
        EXPECT_EQ(diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(uv[0], original.vertices[v].u);
        EXPECT_EQ(uv[1], original.vertices[v].v);
    }
    // ReadMesh takes its own lock, and locks do not nest.
    coloured->UnlockVertexBuffer();
    // Only indices and attributes are compared: ReadMesh copies the first 32 bytes of each vertex
    // as a ShapeVertex, which puts the colour where u belongs.
    const Shape cloned = ReadMesh(coloured);
    EXPECT_EQ(cloned.indices, original.indices);
    EXPECT_EQ(cloned.attributes, original.attributes);
    coloured->Release();
    bare->Release();
    mesh->Release();
}

TEST_F(MeshObjectTest, AnswersForTheMeshInterfacesOnly)
{
    ID3DXMesh* mesh = MakeMesh(device, MakeGrid(1, 1, 1));
    ASSERT_NE(mesh, nullptr);
    void* object = nullptr;
    EXPECT_EQ(mesh->QueryInterface(IID_ID3DXMesh, &object), S_OK);
    EXPECT_EQ(object, mesh);
    // A successful query adds a reference. Each is returned at once, so that the final Release can
    // reach 0.
    mesh->Release();
    EXPECT_EQ(mesh->QueryInterface(IID_ID3DXBaseMesh, &object), S_OK);
    mesh->Release();
    EXPECT_EQ(mesh->QueryInterface(IID_ID3DXPMesh, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(mesh->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    EXPECT_EQ(mesh->Release(), 0u);
}
} // namespace
