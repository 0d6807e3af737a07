// The frame allocator on the recording device: frames, which mesh a container draws (kept or
// cloned with normals), attribute ids through the resolver, and every branch of the skinning
// choice as the device's caps steer it, with a skin whose conversions the test controls.

#include "ModelTestSupport.h"

#include "platform/d3dx/skin/D3DXSkin.h"

namespace
{
using FrameAllocatorTest = ModelFixture;

// D3DXMESHDATA is a union whose Type tells which pointer is valid. No reference is added here, so
// the mesh must outlive the returned value; a null mesh is passed through for the refusal cases.
D3DXMESHDATA MeshData(ID3DXMesh* mesh)
{
    D3DXMESHDATA data{};
    data.Type = D3DXMESHTYPE_MESH;
    data.pMesh = mesh;
    return data;
}

// Reads the first vertex's normal from any format that puts it straight after an untransformed
// position. If the lock fails the zero vector comes back, which matches none of the normals
// expected below.
D3DXVECTOR3 FirstNormal(ID3DXMesh* mesh)
{
    const BYTE* vertices = nullptr;
    D3DXVECTOR3 normal(0, 0, 0);
    if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices)))
    {
        // The position takes three floats, 12 bytes. Copying from a byte pointer keeps this
        // independent of the vertex size.
        std::memcpy(&normal, vertices + 12, sizeof normal);
        mesh->UnlockVertexBuffer();
    }
    return normal;
}

TEST_F(FrameAllocatorTest, FramesCopyTheirNameAndStartFromTheIdentity)
{
    char name[] = "Hip";
    D3DXFRAME* frame = nullptr;
    ASSERT_EQ(allocator.CreateFrame(name, &frame), S_OK);
    // Changing the caller's buffer after the call shows whether the frame kept a copy or just the
    // pointer.
    name[0] = 'L';
    EXPECT_STREQ(frame->Name, "Hip");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(MatricesNear(frame->TransformationMatrix, identity));
    allocator.DestroyFrame(frame);

    // A null name is allowed and stays null; it does not become an empty string.
    ASSERT_EQ(allocator.CreateFrame(nullptr, &frame), S_OK);
    EXPECT_EQ(frame->Name, nullptr);
    EXPECT_EQ(frame->pMeshContainer, nullptr);
    EXPECT_EQ(static_cast<ModelFrame*>(frame)->combinedMatrix._44, 0.0f) << "zero until the first update";
    allocator.DestroyFrame(frame);
    // Destroying null is accepted and reports success, for frames and containers alike.
    EXPECT_EQ(allocator.DestroyFrame(nullptr), S_OK);
    EXPECT_EQ(allocator.DestroyMeshContainer(nullptr), S_OK);
}

TEST_F(FrameAllocatorTest, UnsupportedMeshDataIsRefusedWithNothingMade)
{
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0});
    // Taken before the refused calls, so that the check at the end shows they left no reference on
    // the mesh.
    const ULONG meshCount = RefCount(mesh);
    // The pointer is still an ordinary mesh; the type alone must get it refused.
    D3DXMESHDATA progressive = MeshData(mesh);
    progressive.Type = D3DXMESHTYPE_PMESH;
    const D3DXMESHDATA none = MeshData(nullptr);
    const D3DXMESHDATA plain = MeshData(mesh);
    // Trouble with the mesh data gives E_FAIL, while the last case has a good mesh but counts two
    // materials without passing them, which is an invalid call.
    const struct
    {
        const D3DXMESHDATA* data;
        DWORD materials;
        HRESULT expected;
    } cases[] = {
        {&progressive, 0, E_FAIL}, {&none, 0, E_FAIL}, {nullptr, 0, E_FAIL}, {&plain, 2, D3DERR_INVALIDCALL}};
    for (const auto& c : cases)
    {
        // Starts as a non-null value, its own address, so the null checked below must have been
        // written by the refused call.
        D3DXMESHCONTAINER* made = reinterpret_cast<D3DXMESHCONTAINER*>(&made);
        EXPECT_EQ(allocator.CreateMeshContainer("M", c.data, nullptr, nullptr, c.materials, nullptr, nullptr,
                                                &made),
                  c.expected);
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_EQ(RefCount(mesh), meshCount);
    mesh->Release();
}

// A mesh is drawn as it is when it has normals and also the model's options. If either is missing,
// a copy with computed normals takes its place.
TEST_F(FrameAllocatorTest, AMeshWithNormalsAndTheModelsOptionsIsDrawnAsGivenOtherwiseNormalsAreComputed)
{
    const struct
    {
        const char* name;
        DWORD fvf;
        DWORD options;
        bool kept;
    } cases[] = {
        {"normals, same options", kPlainFvf, D3DXMESH_MANAGED, true},
        {"normals, other options", kPlainFvf, D3DXMESH_SYSTEMMEM, false},
        {"no normals", D3DFVF_XYZ | D3DFVF_TEX1, D3DXMESH_MANAGED, false},
    };
    for (const auto& c : cases)
    {
        ID3DXMesh* mesh = MakeQuadStrip(device, c.fvf, c.options, {0});
        if (c.fvf & D3DFVF_NORMAL)
        {
            // A normal no face would give, so a kept mesh shows.
            BYTE* vertices = nullptr;
            mesh->LockVertexBuffer(0, (void**)&vertices);
            // The comma operator joins both assignments into the one statement of the loop. With x
            // at 1 and z at 0 the normal lies in the plane of the quad, at right angles to the one
            // its faces would give.
            for (DWORD v = 0; v < 4; ++v)
                reinterpret_cast<PlainVertex*>(vertices)[v].nx = 1,
                reinterpret_cast<PlainVertex*>(vertices)[v].nz = 0;
            mesh->UnlockVertexBuffer();
        }
        const D3DXMESHDATA data = MeshData(mesh);
        D3DXMESHCONTAINER* made = nullptr;
        ASSERT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, nullptr, nullptr, &made),
                  S_OK)
            << c.name;
        auto* container = static_cast<ModelMeshContainer*>(made);
        ID3DXMesh* drawn = container->builder->GetMesh();
        // Comparing pointers tells a kept mesh from a copy, even if their contents were equal.
        EXPECT_EQ(drawn == mesh, c.kept) << c.name;
        // The container and its builder must show the same mesh, whichever way it was obtained.
        EXPECT_EQ(container->MeshData.pMesh, drawn) << c.name;
        EXPECT_EQ(drawn->GetFVF(), c.fvf | D3DFVF_NORMAL) << c.name;
        // D3DXMESH_MANAGED combines a vertex buffer flag and an index buffer flag, so the whole
        // mask is compared; a test for non-zero would pass with one of the two.
        EXPECT_EQ(drawn->GetOptions() & D3DXMESH_MANAGED, DWORD(D3DXMESH_MANAGED)) << c.name;
        const D3DXVECTOR3 normal = FirstNormal(drawn);
        // Clockwise faces seen from -z face -z.
        const D3DXVECTOR3 expected = c.kept ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 0, -1);
        EXPECT_NEAR(normal.x, expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(normal.z, expected.z, 1e-5f) << c.name;
        EXPECT_EQ(container->pAdjacency, nullptr) << "the adjacency copy is dropped once welded";
        // GetMesh handed out a reference. It has to go back before the count below, because a kept
        // mesh is the very object being counted.
        drawn->Release();
        allocator.DestroyMeshContainer(made);
        // One reference is left, the one MakeQuadStrip gave this test, so the container has let go
        // of the mesh.
        EXPECT_EQ(RefCount(mesh), 1u) << c.name;
        mesh->Release();
    }
}

// What one resolver call was given. Texture and material are copied so they can be checked after
// the call; the effect stays a pointer because its identity is what gets compared.
struct ResolverCall
{
    std::string texture;
    D3DMATERIAL9 material;
    const D3DXEFFECTINSTANCE* effect;
};

// Records each call and answers with ids prepared in advance. Passing both lists to the
// constructor lets a single assignment replace the answers and empty the record between two
// meshes.
struct Resolver final : MaterialResolver
{
    Resolver(std::vector<DWORD> answers, std::vector<ResolverCall> made)
        : ids(std::move(answers)), calls(std::move(made))
    {
    }

    std::vector<DWORD> ids; // answered by material index
    std::vector<ResolverCall> calls;

    // The answer is picked by the number of calls so far and not by looking at the material. This
    // relies on materials being resolved once each in index order, on the record starting empty,
    // and on there being an id for every call.
    DWORD ResolveMaterial(const char* texture, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE* effect) override
    {
        calls.push_back({texture ? texture : "(null)", *material, effect});
        // The call was stored just above, so the first one sees a size of 1 and takes ids[0].
        return ids[calls.size() - 1];
    }
};

TEST_F(FrameAllocatorTest, MaterialsAreResolvedToTheOwnersAttributeIds)
{
    // The ids differ from the material indices and are not in rising order, so mixing up index and
    // id, or sorting the ids, would show.
    Resolver resolver{{12, 1, 40}, {}};
    ASSERT_TRUE(model.SetMaterialResolver(&resolver));
    char bark[] = "bark.jpg";
    std::vector<D3DXMATERIAL> materials(3);
    // Red carries the material's index, so each recorded call can be matched with its material.
    for (int i = 0; i < 3; ++i)
        materials[i].MatD3D.Diffuse = {float(i), 0.5f, 0.5f, 1.0f};
    // One material gets a file name and the others keep null, which covers both branches of the
    // recorded text.
    materials[0].pTextureFilename = bark;
    const D3DXEFFECTINSTANCE effects[3] = {};

    // Quads of attributes 2, 0, 1, 0: material i's faces end up with resolver id i.
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {2, 0, 1, 0});
    const D3DXMESHDATA data = MeshData(mesh);
    D3DXMESHCONTAINER* made = nullptr;
    ASSERT_EQ(
        allocator.CreateMeshContainer("M", &data, materials.data(), effects, 3, nullptr, nullptr, &made),
        S_OK);
    ASSERT_EQ(resolver.calls.size(), 3u);
    EXPECT_EQ(resolver.calls[0].texture, "bark.jpg");
    EXPECT_EQ(resolver.calls[1].texture, "(null)");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(resolver.calls[i].material.Diffuse.r, float(i));
        EXPECT_EQ(resolver.calls[i].material.Ambient.r, 1.0f) << "ambient follows the scene's ambient light";
        EXPECT_EQ(resolver.calls[i].material.Ambient.a, 1.0f);
        // The address must point into the caller's array, at the element belonging to this
        // material.
        EXPECT_EQ(resolver.calls[i].effect, &effects[i]);
    }
    // The table maps material index to attribute id and can still be read after the container has
    // been made.
    EXPECT_EQ(allocator.RemapTable(), (std::vector<DWORD>{12, 1, 40}));
    std::vector<DWORD> ids = AttributeIds(made->MeshData.pMesh);
    // Sorting makes the check independent of the order of the faces in the finished mesh. The
    // quads 2, 0, 1, 0 become 40, 12, 1, 12 with two faces each: 1 twice, 12 four times and 40
    // twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<DWORD>{1, 1, 12, 12, 12, 12, 40, 40}));
    EXPECT_EQ(made->NumMaterials, 3u);
    // The container keeps the number of materials but no material array, so code that reads
    // pMaterials must not rely on the count alone.
    EXPECT_EQ(made->pMaterials, nullptr);
    allocator.DestroyMeshContainer(made);
    mesh->Release();

    // Ids equal to the indices leave the given mesh's ids as they were; no effects means null.
    resolver = {{0, 1, 2}, {}};
    mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {2, 0, 1});
    const D3DXMESHDATA same = MeshData(mesh);
    ASSERT_EQ(
        allocator.CreateMeshContainer("M", &same, materials.data(), nullptr, 3, nullptr, nullptr, &made),
        S_OK);
    // Index 0 is the first call for the second mesh, because the assignment above emptied the
    // record.
    EXPECT_EQ(resolver.calls[0].effect, nullptr);
    // Reads the ids from the mesh passed in, not from the container, to show that the caller's
    // mesh was not rewritten.
    ids = AttributeIds(mesh);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<DWORD>{0, 0, 1, 1, 2, 2}));
    allocator.DestroyMeshContainer(made);
    EXPECT_EQ(RefCount(mesh), 1u);
    mesh->Release();
}

// With no resolver set, the materials go into the builder's own attribute table. Diffuse is taken
// over unchanged while ambient is set to full, the same change a resolver gets to see.
TEST_F(FrameAllocatorTest, WithoutAResolverTheMeshDrawsWithItsOwnMaterials)
{
    std::vector<D3DXMATERIAL> materials(2);
    materials[1].MatD3D.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0, 1});
    const D3DXMESHDATA data = MeshData(mesh);
    D3DXMESHCONTAINER* made = nullptr;
    ASSERT_EQ(
        allocator.CreateMeshContainer("M", &data, materials.data(), nullptr, 2, nullptr, nullptr, &made),
        S_OK);
    MeshBuilder& builder = *static_cast<ModelMeshContainer*>(made)->builder;
    ASSERT_EQ(builder.GetAttributeCount(), 2u);
    EXPECT_EQ(builder.GetAttributeTable()[1].material.Diffuse.b, 0.75f);
    EXPECT_EQ(builder.GetAttributeTable()[1].material.Ambient.g, 1.0f);
    // Drops the calls made while building, so that the count below is down to Draw alone.
    device->ClearCalls();
    builder.Draw();
    // One draw for each of the two attributes.
    EXPECT_EQ(IndexedDraws().size(), 2u);
    allocator.DestroyMeshContainer(made);
    mesh->Release();
}

// One row of caps and skin with the choice it must lead to. The influences are counted per face,
// over its three vertices together, so they can exceed the four bones of a single vertex.
struct ChoiceCase
{
    const char* name;
    DWORD maxIndex; // caps: MaxVertexBlendMatrixIndex
    DWORD bones;
    DWORD influences; // the most bones on one face
    SkinningMethod method;
    DWORD palette; // indexed only
    bool software;
    DWORD options; // asked of the conversion
};

// The cap is the highest matrix index, so the palette has one entry more, and normals halve it.
// Hardware blending needs the halved palette to hold the bones of one face; if just the full
// palette can, indexed blending runs in software; otherwise blending is not indexed. A chosen
// palette is never larger than the number of bones.
TEST_F(FrameAllocatorTest, TheDevicesPaletteDecidesBetweenIndexedHardwareIndexedSoftwareAndNonIndexed)
{
    constexpr DWORD hardware = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
    constexpr DWORD software = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SOFTWAREPROCESSING | D3DXMESH_SYSTEMMEM;
    // Stops the build if the combined flags do not have these numeric values, so the options
    // compared below are pinned as numbers as well as names.
    static_assert(hardware == 0x4000220 && software == 0x4018110);
    // In the last row 23 gives 24 entries, halved to 12. That holds the 20 influences because they
    // count as 12, so hardware is still chosen. In the third row 8 entries halve to 4, too few for
    // 5 influences, yet the full 8 are enough for software.
    const ChoiceCase cases[] = {
        {"palette of 256 halves to 128 with normals", 255, 300, 4, IndexedBlending, 128, false, hardware},
        {"no more entries than bones", 255, 10, 3, IndexedBlending, 10, false, hardware},
        {"8 entries halve to 4, fewer than 5 influences", 7, 300, 5, IndexedBlending, 256, true, software},
        {"software palettes stop at the bones", 7, 20, 5, IndexedBlending, 20, true, software},
        {"8 entries cannot index 9 bones a face", 7, 30, 9, NonIndexedBlending, 0, false, hardware},
        {"no palette at all", 0, 30, 2, NonIndexedBlending, 0, false, hardware},
        {"20 influences count as 12", 23, 30, 20, IndexedBlending, 12, false, hardware},
    };
    for (const ChoiceCase& c : cases)
    {
        // Must be set before the container is made, since the choice happens inside
        // CreateMeshContainer.
        device->Caps().MaxVertexBlendMatrixIndex = c.maxIndex;
        FakeSkin* skin = FakeSkin::Create();
        skin->SetBones(c.bones);
        skin->faceInfluences = c.influences;
        // The conversion reports at most 4 here while the face figure may be higher. Keeping the
        // two apart shows which one feeds the choice and which one ends up in the container.
        skin->reportedInfluences = std::min<DWORD>(c.influences, 4);
        skin->combinations = {{0, 0, 2, {0}}};
        ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0});
        // Three entries per face, one for each edge. The two triangles share the quad's diagonal,
        // which is the third edge of face 0 and the first edge of face 1; the other edges are
        // open.
        const DWORD adjacency[6] = {kNoNeighbour, kNoNeighbour, 1, 0, kNoNeighbour, kNoNeighbour};
        const D3DXMESHDATA data = MeshData(mesh);
        D3DXMESHCONTAINER* made = nullptr;
        ASSERT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, adjacency, skin, &made),
                  S_OK)
            << c.name;
        auto* container = static_cast<ModelMeshContainer*>(made);
        EXPECT_EQ(container->skinningMethod, DWORD(c.method)) << c.name;
        EXPECT_STREQ(skin->conversion, c.method == IndexedBlending ? "indexed" : "blended") << c.name;
        EXPECT_EQ(skin->conversionOptions, c.options) << c.name;
        // The adjacency must reach the conversion unchanged, as the caller passed it.
        EXPECT_EQ(skin->conversionAdjacency, std::vector<DWORD>(adjacency, adjacency + 6)) << c.name;
        // A non-indexed mesh has no palette, so these fields are left out of its check.
        if (c.method == IndexedBlending)
        {
            EXPECT_EQ(container->paletteSize, c.palette) << c.name;
            EXPECT_EQ(skin->conversionPalette, c.palette) << c.name;
            EXPECT_EQ(container->softwareVertexProcessing, c.software) << c.name;
        }
        // The container stores the figure the conversion reported, not the face figure the choice
        // was made with: 4 for the row with 9 influences.
        EXPECT_EQ(container->maxFaceInfluences, skin->reportedInfluences) << c.name;
        // What a caller that blends a mesh itself is told must be the hardware palette chosen here.
        EXPECT_EQ(allocator.HardwarePaletteSize(c.bones, c.influences),
                  c.method == IndexedBlending && !c.software ? c.palette : 0u)
            << c.name;
        // One offset for each bone of the skin, even where the palette is smaller.
        EXPECT_EQ(container->boneOffsets.size(), c.bones) << c.name;
        EXPECT_EQ(container->MeshData.pMesh, mesh) << "a skinned container shows the mesh it was given";
        EXPECT_EQ(container->pSkinInfo, skin) << c.name;
        allocator.DestroyMeshContainer(made);
        // The container held its own references to skin and mesh, and destroying it gives them
        // back; the caller's one remains.
        EXPECT_EQ(RefCount(skin), 1u) << c.name;
        EXPECT_EQ(RefCount(mesh), 1u) << c.name;
        skin->Release();
        mesh->Release();
    }
}

TEST_F(FrameAllocatorTest, NonIndexedGroupsTheDeviceCannotBlendComeLastOnASoftwareMesh)
{
    // No indexed palette at all, which forces non-indexed blending for both cases.
    device->Caps().MaxVertexBlendMatrixIndex = 0;
    // The groups use 3, 1, 4 and 2 bones. With 2 matrices the device can draw groups 1 and 3,
    // which come first, followed by 0 and 2; both halves keep their original order. With 4
    // matrices every group fits and the order stays as it was.
    const struct
    {
        DWORD maxMatrices;
        std::vector<DWORD> order;
        DWORD hardwareGroups;
        bool softwareMesh;
    } cases[] = {{2, {1, 3, 0, 2}, 2, true}, {4, {0, 1, 2, 3}, 4, false}};
    for (const auto& c : cases)
    {
        device->Caps().MaxVertexBlendMatrices = c.maxMatrices;
        FakeSkin* skin = FakeSkin::Create();
        skin->SetBones(4);
        skin->faceInfluences = skin->reportedInfluences = 4;
        // Each row is an attribute id, a first face, a face count and the bones. The last row has
        // unused slots before and between its two bones, so a count that stopped at the first
        // unused slot would find none.
        skin->combinations = {{0, 0, 2, {0, 1, 2}},
                              {0, 2, 2, {1}},
                              {0, 4, 2, {0, 1, 2, 3}},
                              {0, 6, 2, {kUnusedBone, 2, kUnusedBone, 3}}};
        ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0, 0, 0, 0});
        const D3DXMESHDATA data = MeshData(mesh);
        D3DXMESHCONTAINER* made = nullptr;
        ASSERT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, nullptr, skin, &made), S_OK);
        auto* container = static_cast<ModelMeshContainer*>(made);
        EXPECT_EQ(container->groupOrder, c.order) << c.maxMatrices;
        EXPECT_EQ(container->hardwareGroupCount, c.hardwareGroups) << c.maxMatrices;
        ID3DXMesh* drawn = container->builder->GetMesh();
        // The software flag is made of a vertex buffer bit and an index buffer bit, so both must
        // be set for the mesh to count as a software one.
        EXPECT_EQ((drawn->GetOptions() & D3DXMESH_SOFTWAREPROCESSING) == D3DXMESH_SOFTWAREPROCESSING,
                  c.softwareMesh)
            << c.maxMatrices;
        drawn->Release();
        allocator.DestroyMeshContainer(made);
        skin->Release();
        mesh->Release();
    }
}

// The attribute ids in the bone combinations go through the resolver, but those of the blended
// mesh do not: there an id is the number of the combination to draw.
TEST_F(FrameAllocatorTest, SkinnedContainersResolveTheAttributeIdsOfTheirCombinations)
{
    Resolver resolver{{5, 9}, {}};
    model.SetMaterialResolver(&resolver);
    std::vector<D3DXMATERIAL> materials(2);
    FakeSkin* skin = FakeSkin::Create();
    skin->SetBones(2);
    // The combinations name attributes 1 and 0, the reverse of their own positions, so confusing
    // the two numberings would swap the ids 9 and 5.
    skin->combinations = {{1, 0, 2, {0}}, {0, 2, 2, {1}}};
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {1, 0});
    const D3DXMESHDATA data = MeshData(mesh);
    D3DXMESHCONTAINER* made = nullptr;
    ASSERT_EQ(allocator.CreateMeshContainer("M", &data, materials.data(), nullptr, 2, nullptr, skin, &made),
              S_OK);
    auto* container = static_cast<ModelMeshContainer*>(made);
    ASSERT_EQ(container->boneCombinationCount, 2u);
    EXPECT_EQ(container->BoneCombinations()[0].AttribId, 9u);
    EXPECT_EQ(container->BoneCombinations()[1].AttribId, 5u);
    ID3DXMesh* drawn = container->builder->GetMesh();
    std::vector<DWORD> ids = AttributeIds(drawn);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<DWORD>{0, 0, 1, 1})) << "the blended mesh's subsets stay the combinations";
    drawn->Release();
    allocator.DestroyMeshContainer(made);
    skin->Release();
    mesh->Release();
}

TEST_F(FrameAllocatorTest, ASkinWithoutBonesIsNoSkinAndAFailedConversionLeavesNothingBehind)
{
    // Counted before the mesh exists, so the final check covers every device reference taken in
    // this test.
    const ULONG deviceCount = RefCount(device);
    FakeSkin* skin = FakeSkin::Create();
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0});
    const D3DXMESHDATA data = MeshData(mesh);
    D3DXMESHCONTAINER* made = nullptr;
    // The new skin has no bones yet, so the call succeeds and gives a plain container.
    ASSERT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, nullptr, skin, &made), S_OK);
    EXPECT_EQ(made->pSkinInfo, nullptr);
    EXPECT_EQ(static_cast<ModelMeshContainer*>(made)->skinningMethod, DWORD(NoSkinning));
    // The name stays empty because no conversion was asked for.
    EXPECT_STREQ(skin->conversion, "");
    allocator.DestroyMeshContainer(made);

    skin->SetBones(2);
    // With bones set the conversion is now attempted and fails. Its error code must come through
    // unchanged, and what had been built by then must be released.
    skin->conversionResult = E_OUTOFMEMORY;
    made = nullptr;
    EXPECT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, nullptr, skin, &made),
              E_OUTOFMEMORY);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(RefCount(skin), 1u);
    EXPECT_EQ(RefCount(mesh), 1u);
    skin->Release();
    mesh->Release();
    EXPECT_EQ(RefCount(device), deviceCount);
}
// A blended mesh handed over whole needs every part; without one nothing is made or kept.
TEST_F(FrameAllocatorTest, ABlendedMeshHandedOverWithoutAPartIsRefused)
{
    FakeSkin* skin = FakeSkin::Create();
    skin->SetBones(2);
    // Gets no bones, so it stands for a skin that is present but cannot be used.
    FakeSkin* boneless = FakeSkin::Create();
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0});
    ID3DXBuffer* combinations = nullptr;
    // Room for one combination followed by two bone ids, one for each bone of the skin.
    ASSERT_EQ(D3DXCreateBuffer(sizeof(D3DXBONECOMBINATION) + 2 * sizeof(DWORD), &combinations), S_OK);
    // One mesh serves as both the original and the blended part, which is enough since these calls
    // are refused. The struct holds plain pointers and adds no references, so copying it leaves
    // the counts below untouched.
    const FrameAllocator::BlendedMesh whole{mesh, skin, mesh, 1, 1, combinations};
    auto without = [&](auto change)
    {
        // Works on a copy, so each case lacks exactly one part and the complete set stays intact
        // for the next.
        FrameAllocator::BlendedMesh parts = whole;
        change(parts);
        return parts;
    };
    const struct
    {
        const char* name;
        FrameAllocator::BlendedMesh parts;
        DWORD materials;
    } cases[] = {
        {"no mesh", without([](auto& p) { p.mesh = nullptr; }), 0},
        {"no skin", without([](auto& p) { p.skin = nullptr; }), 0},
        {"a skin without bones", without([&](auto& p) { p.skin = boneless; }), 0},
        {"no blended mesh", without([](auto& p) { p.blended = nullptr; }), 0},
        {"no combinations", without([](auto& p) { p.combinations = nullptr; }), 0},
        {"materials counted but not given", whole, 1},
    };
    // The last case passes every part but counts one material with a null array, so the refusal
    // there comes from the materials alone.
    for (const auto& c : cases)
    {
        D3DXMESHCONTAINER* made = reinterpret_cast<D3DXMESHCONTAINER*>(&made);
        EXPECT_EQ(allocator.CreateBlendedMeshContainer("M", c.parts, nullptr, c.materials, &made),
                  D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }
    EXPECT_EQ(RefCount(skin), 1u);
    EXPECT_EQ(RefCount(mesh), 1u);
    EXPECT_EQ(RefCount(combinations), 1u);
    combinations->Release();
    boneless->Release();
    skin->Release();
    mesh->Release();
}

// Runs a real skin in place of the fake one. The container goes on showing the mesh it was given,
// without normals, while the mesh it draws has both normals and bone indices.
TEST_F(FrameAllocatorTest, ASkinnedMeshWithoutNormalsIsBlendedFromItsCopyWithNormals)
{
    // Quads 0 and 1 follow bones 0 and 1; the real conversion, as a file's skin would go through it.
    constexpr DWORD fvf = D3DFVF_XYZ | D3DFVF_TEX1;
    ID3DXMesh* mesh = MakeQuadStrip(device, fvf, D3DXMESH_MANAGED, {0, 0});
    // Taken with the mesh already alive, so the later count shows whether the copy with normals
    // and the blended mesh are gone.
    const ULONG deviceCount = RefCount(device);
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(8, fvf, 2, &skin), S_OK);
    // Each quad has four vertices of its own, so no vertex or face is shared between the two
    // bones.
    const DWORD first[4] = {0, 1, 2, 3}, second[4] = {4, 5, 6, 7};
    // Full weight on a single bone for every vertex, which is why the most influences on a face
    // come out as 1 below.
    const float ones[4] = {1, 1, 1, 1};
    skin->SetBoneName(0, "Left");
    skin->SetBoneName(1, "Right");
    skin->SetBoneInfluence(0, 4, first, ones);
    skin->SetBoneInfluence(1, 4, second, ones);

    const D3DXMESHDATA data = MeshData(mesh);
    D3DXMESHCONTAINER* made = nullptr;
    ASSERT_EQ(allocator.CreateMeshContainer("M", &data, nullptr, nullptr, 0, nullptr, skin, &made), S_OK);
    auto* container = static_cast<ModelMeshContainer*>(made);
    EXPECT_EQ(container->skinningMethod, DWORD(IndexedBlending));
    // Two bones need two entries, however many more the device could offer.
    EXPECT_EQ(container->paletteSize, 2u);
    EXPECT_EQ(container->maxFaceInfluences, 1u);
    EXPECT_EQ(container->MeshData.pMesh, mesh);
    ID3DXMesh* drawn = container->builder->GetMesh();
    // D3DFVF_LASTBETA_UBYTE4 marks the last blend value as four packed bone indices, which indexed
    // blending needs. Both bits are compared so that losing either one fails.
    EXPECT_EQ(drawn->GetFVF() & (D3DFVF_NORMAL | D3DFVF_LASTBETA_UBYTE4),
              D3DFVF_NORMAL | D3DFVF_LASTBETA_UBYTE4);
    drawn->Release();
    allocator.DestroyMeshContainer(made);
    EXPECT_EQ(RefCount(skin), 1u);
    EXPECT_EQ(RefCount(mesh), 1u);
    EXPECT_EQ(RefCount(device), deviceCount);
    skin->Release();
    mesh->Release();
}
} // namespace
