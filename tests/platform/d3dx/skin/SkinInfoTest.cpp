// Skin information: creation limits, bone names and offsets, influences and their counts, cloning,
// remapping and software skinning.

#include "platform/d3dx/mesh/MeshShapes.h"
#include "platform/d3dx/skin/D3DXSkin.h"
#include "support/RecordingFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Drives ID3DXSkinInfo through its interface and compares what it reads back with values worked
// out by hand. Skins come from one helper that creates them, and a second helper flattens a bone's
// influences into pairs in stored order, so an equality check covers order and repeats as well as
// weights. The fixture adds a device for meshes and index buffers and one fixed binding of four
// bones to four vertices, which the counting, cloning and remapping tests share. A refused call is
// usually followed by a read of the earlier state, to show that it changed nothing. Tests release
// their own skins, since no fixture does it for them.
ID3DXSkinInfo* MakeSkin(DWORD vertices, DWORD bones, DWORD fvf = kShapeFvf)
{
    ID3DXSkinInfo* skin = nullptr;
    EXPECT_EQ(D3DXCreateSkinInfoFVF(vertices, fvf, bones, &skin), S_OK);
    return skin;
}

// The count sizes both arrays before the read, because the skin fills as many entries as the bone
// has. A bone without influences skips the read and gives an empty list.
std::vector<std::pair<DWORD, float>> Influences(ID3DXSkinInfo* skin, DWORD bone)
{
    const DWORD count = skin->GetNumBoneInfluences(bone);
    std::vector<DWORD> vertices(count);
    std::vector<float> weights(count);
    if (count > 0)
    {
        EXPECT_EQ(skin->GetBoneInfluence(bone, vertices.data(), weights.data()), S_OK);
    }
    std::vector<std::pair<DWORD, float>> pairs;
    for (DWORD i = 0; i < count; ++i)
        pairs.emplace_back(vertices[i], weights[i]);
    return pairs;
}

// One creation attempt. The expected result also chooses the branch: a failure must leave a null
// skin, a success is inspected bone by bone.
struct CreateCase
{
    DWORD vertices;
    DWORD fvf;
    DWORD bones;
    HRESULT expected;
};

TEST(SkinInfoTest, CreationGivesUnnamedIdentityBonesAndRefusesWhatNoSkinCanBe)
{
    // Zero vertices and zero bones are both accepted. The format must hold an untransformed
    // position, with or without blend weights, so XYZRHW, XYZW and a lone normal are refused.
    const CreateCase cases[] = {
        {4, kShapeFvf, 3, S_OK},
        {4, D3DFVF_XYZ, 0, S_OK},
        {0, D3DFVF_XYZB2 | D3DFVF_NORMAL, 1, S_OK},
        {4, D3DFVF_XYZRHW, 1, D3DERR_INVALIDCALL},
        {4, D3DFVF_XYZW, 1, D3DERR_INVALIDCALL},
        {4, D3DFVF_NORMAL, 1, D3DERR_INVALIDCALL},
        {4, kShapeFvf, 65537, D3DERR_INVALIDCALL},
        {4, kShapeFvf, 0xFFFFFFFF, D3DERR_INVALIDCALL},
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const CreateCase& c : cases)
    {
        // Starts non-null so that the null check after a refusal proves the call cleared the
        // pointer.
        ID3DXSkinInfo* skin = reinterpret_cast<ID3DXSkinInfo*>(1);
        // Fatal on purpose: going on after an unexpected result could dereference the placeholder
        // address 1.
        ASSERT_EQ(D3DXCreateSkinInfoFVF(c.vertices, c.fvf, c.bones, &skin), c.expected) << std::hex << c.fvf;
        if (FAILED(c.expected))
        {
            EXPECT_EQ(skin, nullptr);
            continue;
        }
        EXPECT_EQ(skin->GetNumBones(), c.bones);
        EXPECT_EQ(skin->GetFVF(), c.fvf);
        EXPECT_EQ(skin->GetMinBoneInfluence(), 0.0f);
        for (DWORD b = 0; b < c.bones; ++b)
        {
            EXPECT_EQ(skin->GetBoneName(b), nullptr);
            ASSERT_NE(skin->GetBoneOffsetMatrix(b), nullptr);
            EXPECT_EQ(*skin->GetBoneOffsetMatrix(b), identity);
            EXPECT_EQ(skin->GetNumBoneInfluences(b), 0u);
        }
        // The bone count is the first index past the end, and these getters answer it with null.
        // For the skin of zero bones this is index 0.
        EXPECT_EQ(skin->GetBoneName(c.bones), nullptr);
        EXPECT_EQ(skin->GetBoneOffsetMatrix(c.bones), nullptr);
        // The 99 shows that the call writes its zero even when no bone has an influence.
        DWORD most = 99;
        EXPECT_EQ(skin->GetMaxVertexInfluences(&most), S_OK);
        EXPECT_EQ(most, 0u);
        skin->Release();
    }
    EXPECT_EQ(D3DXCreateSkinInfoFVF(4, kShapeFvf, 1, nullptr), D3DERR_INVALIDCALL);
}

TEST(SkinInfoTest, NamesAndOffsetsAreTheSkinsOwnCopies)
{
    ID3DXSkinInfo* skin = MakeSkin(4, 2);
    // A writable array, so the caller's text can change after the call: index 7 is the final 1,
    // and the skin must still answer Branch_1 once it reads Branch_9 here.
    char name[] = "Branch_1";
    ASSERT_EQ(skin->SetBoneName(1, name), S_OK);
    name[7] = '9';
    EXPECT_STREQ(skin->GetBoneName(1), "Branch_1");
    EXPECT_EQ(skin->GetBoneName(0), nullptr);
    // An empty name differs from no name: the getter returns an empty string afterwards, where it
    // returned null before.
    ASSERT_EQ(skin->SetBoneName(0, ""), S_OK);
    EXPECT_STREQ(skin->GetBoneName(0), "");
    // The argument points at the skin's own stored name, so the setter has to copy it before it
    // frees or overwrites the old text.
    ASSERT_EQ(skin->SetBoneName(1, skin->GetBoneName(1)), S_OK);
    EXPECT_STREQ(skin->GetBoneName(1), "Branch_1");
    EXPECT_EQ(skin->SetBoneName(2, "x"), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneName(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_STREQ(skin->GetBoneName(0), "");

    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, 1, 2, 3);
    ASSERT_EQ(skin->SetBoneOffsetMatrix(1, &offset), S_OK);
    // Changes the caller's matrix only; the skin must keep the x translation of 1 it was given.
    offset._41 = 7;
    EXPECT_EQ(skin->GetBoneOffsetMatrix(1)->_41, 1.0f);
    EXPECT_EQ(skin->GetBoneOffsetMatrix(1)->_43, 3.0f);
    EXPECT_EQ(skin->SetBoneOffsetMatrix(2, &offset), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneOffsetMatrix(0, nullptr), D3DERR_INVALIDCALL);
    skin->Release();
}

// One call that must be refused. Both vectors need the same length, because only the vertex count
// is passed on.
struct BadInfluence
{
    const char* what;
    DWORD bone;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
};

TEST(SkinInfoTest, InfluencesReadBackAsSetAndBadOnesChangeNothing)
{
    ID3DXSkinInfo* skin = MakeSkin(4, 2);
    // Deliberately not ascending, so a skin that sorted its influences would fail the comparison
    // below.
    const DWORD vertices[] = {3, 0, 2};
    const float weights[] = {0.5f, 1.0f, 0.25f};
    ASSERT_EQ(skin->SetBoneInfluence(1, 3, vertices, weights), S_OK);
    const std::vector<std::pair<DWORD, float>> expected = {{3, 0.5f}, {0, 1.0f}, {2, 0.25f}};
    EXPECT_EQ(Influences(skin, 1), expected);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The out-of-range vertex 4 follows a valid vertex 0, so a setter that stored entries while
    // still checking them would be caught by the read after each case.
    const BadInfluence bad[] = {
        {"bone out of range", 2, {0}, {1}},
        {"vertex out of range", 1, {0, 4}, {1, 1}},
        {"not-a-number weight", 1, {0}, {nan}},
        {"infinite weight", 1, {1}, {infinity}},
    };
    for (const BadInfluence& c : bad)
    {
        EXPECT_EQ(
            skin->SetBoneInfluence(c.bone, DWORD(c.vertices.size()), c.vertices.data(), c.weights.data()),
            D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(Influences(skin, 1), expected) << c.what;
    }
    // A null array is refused only with a count above zero; the call with count 0 further down
    // passes two nulls and succeeds.
    EXPECT_EQ(skin->SetBoneInfluence(1, 1, nullptr, weights), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneInfluence(1, 1, vertices, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Influences(skin, 1), expected);

    DWORD index = 99;
    // The index is a position in the bone's list, not a vertex number. Vertex 2 was set third, so
    // it is at position 2; vertex 1 is not in the list and is refused.
    ASSERT_EQ(skin->FindBoneVertexInfluenceIndex(1, 2, &index), S_OK);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(skin->FindBoneVertexInfluenceIndex(1, 1, &index), D3DERR_INVALIDCALL);
    // Addresses the influence by list position: with three entries, position 2 is the last and
    // position 3 is refused.
    ASSERT_EQ(skin->SetBoneVertexInfluence(1, 2, 0.75f), S_OK);
    EXPECT_EQ(skin->SetBoneVertexInfluence(1, 3, 0.75f), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneVertexInfluence(1, 0, nan), D3DERR_INVALIDCALL);
    float weight = 0;
    DWORD vertex = 0;
    ASSERT_EQ(skin->GetBoneVertexInfluence(1, 2, &weight, &vertex), S_OK);
    EXPECT_EQ(weight, 0.75f);
    EXPECT_EQ(vertex, 2u);
    EXPECT_EQ(skin->GetBoneVertexInfluence(1, 3, &weight, &vertex), D3DERR_INVALIDCALL);
    // Bone 0 was never given influences, so even position 0 is past its end.
    EXPECT_EQ(skin->GetBoneVertexInfluence(0, 0, &weight, &vertex), D3DERR_INVALIDCALL);

    // Setting zero influences clears the bone's list.
    ASSERT_EQ(skin->SetBoneInfluence(1, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(skin->GetNumBoneInfluences(1), 0u);
    // An out-of-range bone counts as having no influences; this getter has no error result.
    EXPECT_EQ(skin->GetNumBoneInfluences(5), 0u);
    skin->Release();
}

class SkinCountTest : public RecordingFixture
{
protected:
    // Two faces (0, 1, 2) and (0, 2, 3) over four vertices.
    ID3DXMesh* MakeQuad(DWORD options)
    {
        // The grid supplies the four vertices, but its triangles are replaced so that the expected
        // counts can be worked out from known corners.
        Shape shape = MakeGrid(1, 1, 1);
        shape.indices = {0, 1, 2, 0, 2, 3};
        return MakeMesh(device, shape, options);
    }

    // Bone 0 on vertices 0 and 1, bone 1 on 1 (twice) and 2, bone 2 on vertex 3, bone 3 on vertex 0
    // with a small weight.
    static void Bind(ID3DXSkinInfo* skin)
    {
        const DWORD v0[] = {0, 1};
        const float w0[] = {0.9f, 0.25f};
        // The repeated vertex 1 separates influences from bones: with bone 0 it has three
        // influences but only two distinct bones.
        const DWORD v1[] = {1, 2, 1};
        const float w1[] = {0.5f, 1.0f, 0.25f};
        const DWORD v2[] = {3};
        const float w2[] = {1.0f};
        const DWORD v3[] = {0};
        const float w3[] = {0.1f};
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_EQ(skin->SetBoneInfluence(0, 2, v0, w0), S_OK);
        ASSERT_EQ(skin->SetBoneInfluence(1, 3, v1, w1), S_OK);
        ASSERT_EQ(skin->SetBoneInfluence(2, 1, v2, w2), S_OK);
        ASSERT_EQ(skin->SetBoneInfluence(3, 1, v3, w3), S_OK);
    }
};

TEST_F(SkinCountTest, FaceAndVertexCountsAreDistinctBonesAboveTheMinimum)
{
    // Face counting reads the index buffer directly, so both 16-bit and 32-bit indices are
    // covered.
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)})
    {
        ID3DXMesh* mesh = MakeQuad(options);
        ASSERT_NE(mesh, nullptr);
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(mesh->GetIndexBuffer(&indices), S_OK);
        ID3DXSkinInfo* skin = MakeSkin(4, 4);
        Bind(skin);

        DWORD vertexMost = 0;
        DWORD faceMost = 0;
        ASSERT_EQ(skin->GetMaxVertexInfluences(&vertexMost), S_OK);
        EXPECT_EQ(vertexMost, 2u); // vertex 0: bones 0 and 3; vertex 1: bone 0 and bone 1 twice
        ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 2, &faceMost), S_OK);
        EXPECT_EQ(faceMost, 4u); // face (0, 2, 3): bones 0, 3, 1, 2
        ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 1, &faceMost), S_OK);
        EXPECT_EQ(faceMost, 3u); // face (0, 1, 2): bones 0, 3, 1

        // Drops bone 3, whose only weight is 0.1. Face (0, 2, 3) falls from four bones to 0, 1 and
        // 2, while vertex 1 still has bones 0 and 1 at 0.25 and 0.5.
        ASSERT_EQ(skin->SetMinBoneInfluence(0.2f), S_OK);
        ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 2, &faceMost), S_OK);
        EXPECT_EQ(faceMost, 3u);
        ASSERT_EQ(skin->GetMaxVertexInfluences(&vertexMost), S_OK);
        EXPECT_EQ(vertexMost, 2u);
        ASSERT_EQ(skin->SetMinBoneInfluence(0.6f), S_OK);
        ASSERT_EQ(skin->GetMaxVertexInfluences(&vertexMost), S_OK);
        EXPECT_EQ(vertexMost, 1u); // the minimum applies to each influence as set, before repeats add up

        // Three faces need nine indices and the buffer holds six.
        EXPECT_EQ(skin->GetMaxFaceInfluences(indices, 3, &faceMost), D3DERR_INVALIDCALL);
        EXPECT_EQ(skin->GetMaxFaceInfluences(nullptr, 1, &faceMost), D3DERR_INVALIDCALL);
        EXPECT_EQ(skin->GetMaxFaceInfluences(indices, 1, nullptr), D3DERR_INVALIDCALL);
        ID3DXSkinInfo* small = MakeSkin(3, 1);
        // Only the corners of the faces asked for are checked against the vertex count, so the
        // first face passes on a skin of three vertices.
        EXPECT_EQ(small->GetMaxFaceInfluences(indices, 1, &faceMost), S_OK);
        EXPECT_EQ(small->GetMaxFaceInfluences(indices, 2, &faceMost), D3DERR_INVALIDCALL); // names vertex 3
        small->Release();
        skin->Release();
        indices->Release();
        mesh->Release();
    }
}

TEST_F(SkinCountTest, CountsOfAHugeVertexCountFollowTheInfluencesNotTheCount)
{
    // Four thousand million vertices and three influences: the counts must not make a table over
    // every vertex (16 GB) to answer.
    const DWORD huge = 0xFFFFFFF0u;
    ID3DXSkinInfo* skin = MakeSkin(huge, 2);
    const DWORD far[] = {huge - 1, 5};
    const float weights[] = {1.0f, 0.5f};
    // Takes just the first entry of the shared arrays, while bone 1 takes both. The far vertex
    // therefore has two bones and vertex 5 has one.
    ASSERT_EQ(skin->SetBoneInfluence(0, 1, far, weights), S_OK);
    ASSERT_EQ(skin->SetBoneInfluence(1, 2, far, weights), S_OK);
    DWORD most = 0;
    ASSERT_EQ(skin->GetMaxVertexInfluences(&most), S_OK);
    EXPECT_EQ(most, 2u);

    IDirect3DIndexBuffer9* indices = nullptr;
    // 24 bytes hold six 32-bit indices, which is two faces; 16-bit indices could not name the far
    // vertex.
    ASSERT_EQ(device->CreateIndexBuffer(24, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
    DWORD* corners = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&corners), 0), S_OK);
    // In the first face only vertex 5 has a bone, giving 1. The second meets bone 1 on two corners
    // and bone 0 on one, giving 2.
    const DWORD faces[6] = {5, 7, 9, huge - 1, 5, 3};
    std::memcpy(corners, faces, sizeof(faces));
    indices->Unlock();
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 1, &most), S_OK);
    EXPECT_EQ(most, 1u);
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 2, &most), S_OK);
    EXPECT_EQ(most, 2u);
    ASSERT_EQ(skin->SetMinBoneInfluence(0.75f), S_OK);
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 2, &most), S_OK);
    EXPECT_EQ(most, 2u); // bones 0 and 1 on the far vertex at full weight
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 1, &most), S_OK);
    EXPECT_EQ(most, 0u);
    indices->Release();

    // Remapping it to three vertices needs no table over the old ones either.
    DWORD remap[] = {huge - 1, 5, huge - 1};
    // Each entry names the old vertex that a new one comes from, so the far vertex becomes 0 and 2
    // and vertex 5 becomes 1. The 0.5 weight survives although the minimum is still 0.75:
    // remapping does not filter by it.
    ASSERT_EQ(skin->Remap(3, remap), S_OK);
    EXPECT_EQ(Influences(skin, 0), (std::vector<std::pair<DWORD, float>>{{0, 1.0f}, {2, 1.0f}}));
    EXPECT_EQ(Influences(skin, 1), (std::vector<std::pair<DWORD, float>>{{0, 1.0f}, {2, 1.0f}, {1, 0.5f}}));
    skin->Release();
}

TEST_F(SkinCountTest, CloneIsIndependentAndAnswersAsASkin)
{
    ID3DXSkinInfo* skin = MakeSkin(4, 4);
    Bind(skin);
    skin->SetBoneName(2, "Hand");
    skin->SetMinBoneInfluence(0.05f);
    ID3DXSkinInfo* copy = nullptr;
    ASSERT_EQ(skin->Clone(&copy), S_OK);
    // The original is changed after cloning, in its name and its influences; the copy must still
    // show Hand and the first binding.
    skin->SetBoneName(2, "Foot");
    const DWORD v[] = {2};
    const float w[] = {0.5f};
    skin->SetBoneInfluence(0, 1, v, w);

    EXPECT_EQ(copy->GetNumBones(), 4u);
    EXPECT_EQ(copy->GetFVF(), kShapeFvf);
    EXPECT_EQ(copy->GetMinBoneInfluence(), 0.05f);
    EXPECT_STREQ(copy->GetBoneName(2), "Hand");
    EXPECT_EQ(Influences(copy, 0), (std::vector<std::pair<DWORD, float>>{{0, 0.9f}, {1, 0.25f}}));
    EXPECT_EQ(RefCount(copy), 1u);

    ID3DXSkinInfo* asked = nullptr;
    // A successful query adds a reference, so each is released at once. The final release of the
    // copy returns 0 only if they balance.
    ASSERT_EQ(copy->QueryInterface(IID_ID3DXSkinInfo, reinterpret_cast<void**>(&asked)), S_OK);
    EXPECT_EQ(asked, copy);
    asked->Release();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(copy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(copy->QueryInterface(IID_ID3DXMesh, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(copy->Release(), 0u);
    skin->Release();
}

TEST_F(SkinCountTest, RemapFollowsSplitAndDroppedVertices)
{
    ID3DXSkinInfo* skin = MakeSkin(4, 4);
    Bind(skin);
    // New vertices: old 1, old 0, old 1 again, none; old 2 and 3 are dropped.
    DWORD remap[] = {1, 0, 1, 0xFFFFFFFF};
    // The value 0xFFFFFFFF marks a new vertex with no source, which ends up with no influences.
    ASSERT_EQ(skin->Remap(4, remap), S_OK);
    using Pairs = std::vector<std::pair<DWORD, float>>;
    // The old list is walked in order and each influence is written once per copy, copies
    // ascending. Old vertex 0 became 1, and old vertex 1 became 0 and 2.
    EXPECT_EQ(Influences(skin, 0), (Pairs{{1, 0.9f}, {0, 0.25f}, {2, 0.25f}}));
    // The two influences of bone 1 on old vertex 1 stay separate, 0.5 and 0.25 for each copy, and
    // the one on dropped vertex 2 disappears.
    EXPECT_EQ(Influences(skin, 1), (Pairs{{0, 0.5f}, {2, 0.5f}, {0, 0.25f}, {2, 0.25f}}));
    EXPECT_EQ(Influences(skin, 2), Pairs{});

    // The first entry is valid and the second is one past the four vertices, so the unchanged list
    // afterwards shows that nothing was applied halfway.
    DWORD beyond[] = {0, 4};
    EXPECT_EQ(skin->Remap(2, beyond), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->Remap(2, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Influences(skin, 0), (Pairs{{1, 0.9f}, {0, 0.25f}, {2, 0.25f}}));
    DWORD shrink[] = {2};
    ASSERT_EQ(skin->Remap(1, shrink), S_OK);
    const DWORD vertex[] = {1};
    const float weight[] = {1};
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, vertex, weight), D3DERR_INVALIDCALL); // one vertex left
    skin->Release();
}

TEST(SkinInfoTest, SoftwareSkinningBlendsPositionsAndNormalsByWeight)
{
    ID3DXSkinInfo* skin = MakeSkin(3, 2);
    const DWORD v0[] = {0, 1};
    const float w0[] = {0.25f, 1.0f};
    const DWORD v1[] = {0};
    const float w1[] = {0.75f};
    skin->SetBoneInfluence(0, 2, v0, w0);
    skin->SetBoneInfluence(1, 1, v1, w1); // vertex 2 has no bone and follows bone 0

    D3DXMATRIX bones[2];
    D3DXMatrixTranslation(&bones[0], 10, 0, 0);
    D3DXMatrixRotationZ(&bones[1], 1.5707964f); // +x to +y
    // Adds a translation after the rotation, so bone 1 takes (1, 0, 0) to (0, 5, 0). The normals
    // must not pick it up.
    bones[1]._42 = 4;
    const ShapeVertex source[3] = {
        {1, 0, 0, 1, 0, 0, 0.5f, 0.25f},
        {2, 3, 4, 0, 0, -1, 1, 1},
        {-1, -2, 0, 0, 1, 0, 0, 0},
    };
    ShapeVertex target[3] = {};
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, target), S_OK);

    // Vertex 0: 0.25·(11, 0, 0) + 0.75·(0, 1 + 4, 0); normal 0.25·(1, 0, 0) + 0.75·(0, 1, 0).
    EXPECT_NEAR(target[0].x, 2.75f, 1e-5f);
    EXPECT_NEAR(target[0].y, 3.75f, 1e-5f);
    // The blended normal is left at its weighted sum, shorter than unit length, and is not
    // normalised.
    EXPECT_NEAR(target[0].nx, 0.25f, 1e-5f);
    EXPECT_NEAR(target[0].ny, 0.75f, 1e-5f);
    // Texture coordinates are copied through unchanged.
    EXPECT_EQ(target[0].u, 0.5f);
    EXPECT_EQ(target[0].v, 0.25f);
    EXPECT_EQ(target[1].x, 12.0f);
    EXPECT_EQ(target[1].nz, -1.0f);
    // Vertex 2 has no influence and moves fully with bone 0: -1 + 10 = 9.
    EXPECT_EQ(target[2].x, 9.0f);
    EXPECT_EQ(target[2].ny, 1.0f);

    // Given inverse transposes move the normals instead of the bone matrices.
    D3DXMATRIX normals[2];
    D3DXMatrixScaling(&normals[0], 2, 2, 2);
    D3DXMatrixScaling(&normals[1], 2, 2, 2);
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, normals, source, target), S_OK);
    // Both weights scale the same source normal: 0.25·2 + 0.75·2 = 2. A y of 0 shows that bone 1's
    // rotation was not applied to it.
    EXPECT_NEAR(target[0].nx, 2.0f, 1e-5f);
    EXPECT_NEAR(target[0].ny, 0.0f, 1e-5f);
    EXPECT_EQ(skin->UpdateSkinnedMesh(nullptr, nullptr, source, target), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, nullptr, target), D3DERR_INVALIDCALL);
    skin->Release();
}
} // namespace

namespace
{
TEST(SkinInfoTest, TheVertexFormatCanBeSetAsADeclaration)
{
    ID3DXSkinInfo* skin = MakeSkin(4, 1);
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    // B2 with a packed last beta means one float weight at offset 12 and four index bytes at 16.
    // The elements are position, weight, indices and normal, so the end marker, stream 0xFF, is
    // entry 4.
    ASSERT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, declaration),
              S_OK);
    ASSERT_EQ(skin->SetDeclaration(declaration), S_OK);
    EXPECT_EQ(skin->GetFVF(), D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL);
    D3DVERTEXELEMENT9 read[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(skin->GetDeclaration(read), S_OK);
    EXPECT_EQ(read[2].Usage, D3DDECLUSAGE_BLENDINDICES);
    EXPECT_EQ(read[2].Offset, 16);
    EXPECT_EQ(read[4].Stream, 0xFF);

    // A pretransformed position cannot be skinned, as a format or as a declaration.
    ASSERT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZRHW, declaration), S_OK);
    EXPECT_EQ(skin->SetDeclaration(declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetFVF(D3DFVF_XYZRHW), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetDeclaration(nullptr), D3DERR_INVALIDCALL);
    // The refused calls must leave the earlier format in place.
    EXPECT_EQ(skin->GetFVF(), D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL);
    ASSERT_EQ(skin->SetFVF(kShapeFvf), S_OK);
    EXPECT_EQ(skin->GetFVF(), kShapeFvf);
    skin->Release();
}
} // namespace
