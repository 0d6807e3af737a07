// The blended-mesh conversions on small strips: every vertex copy is decoded here, as the device would
// read it, back into (bone, weight) pairs and compared with the skin's strongest influences; the
// combinations are checked for contiguous faces of one attribute, vertex ranges, palette limits and
// the outputs that map the new mesh back to the old one.

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/MeshShapes.h"
#include "platform/d3dx/skin/D3DXSkin.h"
#include "support/RecordingFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
using Blend = std::map<DWORD, float>; // bone → weight

// What one conversion made.
struct Converted
{
    HRESULT result = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* combinations = nullptr;
    ID3DXBuffer* vertexRemap = nullptr;
    DWORD influences = 0;
    DWORD combinationCount = 0;
    std::vector<DWORD> faceRemap;
    std::vector<DWORD> adjacency;

    Converted() = default;
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
    ~Converted()
    {
        SafeRelease(mesh);
        SafeRelease(combinations);
        SafeRelease(vertexRemap);
    }

    const D3DXBONECOMBINATION* Combination(DWORD i) const
    {
        return static_cast<const D3DXBONECOMBINATION*>(combinations->GetBufferPointer()) + i;
    }
};

// A strip of `columns` quads along x, two rows of vertices (bottom row 0..columns, top row after it).
struct Strip
{
    Shape shape;
    DWORD columns;

    DWORD Bottom(DWORD x) const { return x; }
    DWORD Top(DWORD x) const { return columns + 1 + x; }
};

Strip MakeStrip(DWORD columns, std::vector<DWORD> attributes = {})
{
    Strip strip{MakeGrid(columns, 1, 1), columns};
    if (!attributes.empty())
        strip.shape.attributes = std::move(attributes);
    return strip;
}

class BlendedMeshTest : public RecordingFixture
{
protected:
    void TearDown() override
    {
        SafeRelease(skin);
        SafeRelease(mesh);
        RecordingFixture::TearDown();
    }

    // The skin of `strip` with `bones` bones and the influences `blends` (one per vertex, in order).
    void MakeSkinned(const Strip& strip, DWORD bones, const std::vector<Blend>& blends)
    {
        mesh = MakeMesh(device, strip.shape);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(D3DXCreateSkinInfoFVF(mesh->GetNumVertices(), kShapeFvf, bones, &skin), S_OK);
        for (DWORD b = 0; b < bones; ++b)
        {
            std::vector<DWORD> vertices;
            std::vector<float> weights;
            for (DWORD v = 0; v < blends.size(); ++v)
                if (auto found = blends[v].find(b); found != blends[v].end())
                {
                    vertices.push_back(v);
                    weights.push_back(found->second);
                }
            ASSERT_EQ(skin->SetBoneInfluence(b, DWORD(vertices.size()), vertices.data(), weights.data()),
                      S_OK);
        }
    }

    void Convert(Converted& out, bool indexed, DWORD palette = 0, const DWORD* adjacencyIn = nullptr)
    {
        out.faceRemap.assign(mesh->GetNumFaces(), 0xDEADBEEF);
        out.adjacency.assign(mesh->GetNumFaces() * 3, 0xDEADBEEF);
        out.result = indexed
                         ? skin->ConvertToIndexedBlendedMesh(
                               mesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE, palette, adjacencyIn,
                               out.adjacency.data(), out.faceRemap.data(), &out.vertexRemap, &out.influences,
                               &out.combinationCount, &out.combinations, &out.mesh)
                         : skin->ConvertToBlendedMesh(mesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE,
                                                      adjacencyIn, out.adjacency.data(), out.faceRemap.data(),
                                                      &out.vertexRemap, &out.influences,
                                                      &out.combinationCount, &out.combinations, &out.mesh);
    }

    // The blend of new vertex `vertex` of combination `c` as the device reads it: weights from the
    // floats, the last one implied, bones through the combination's bone ids.
    static Blend Decode(const Converted& out, const D3DXBONECOMBINATION& c, DWORD vertex, bool indexed)
    {
        const FvfLayout layout = DescribeFvf(out.mesh->GetFVF());
        const BYTE* data = nullptr;
        out.mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<BYTE**>(&data)));
        const BYTE* bytes = data + std::size_t{vertex} * layout.size;
        float stored[5] = {};
        std::memcpy(stored, bytes + 12, layout.blendFloats * 4);
        Blend blend;
        if (indexed)
        {
            BYTE slots[4];
            std::memcpy(slots, bytes + layout.packedBeta, 4);
            const DWORD matrices = out.influences; // VERTEXBLEND = influences - 1
            float rest = 1.0f;
            for (DWORD k = 0; k < matrices; ++k)
            {
                const float weight = k + 1 < matrices ? stored[k] : rest;
                rest -= weight;
                EXPECT_NE(c.BoneId[slots[k]], kUnusedBone) << "slot " << int(slots[k]);
                blend[c.BoneId[slots[k]]] += weight;
            }
        }
        else
        {
            // VERTEXBLEND = the highest used slot, m: weights 0..m-1 stored, slot m the rest.
            DWORD used = 0;
            while (used < out.influences && c.BoneId[used] != kUnusedBone)
                ++used;
            float rest = 1.0f;
            for (DWORD k = 0; k < used; ++k)
            {
                const float weight = k + 1 < used ? stored[k] : rest;
                rest -= weight;
                blend[c.BoneId[k]] += weight;
            }
        }
        out.mesh->UnlockVertexBuffer();
        for (auto it = blend.begin(); it != blend.end();)
            it = std::abs(it->second) < 1e-6f ? blend.erase(it) : std::next(it);
        return blend;
    }

    // Without indices a vertex copy can only use its combination's bones: `blend` on those alone,
    // renormalised.
    static Blend Restricted(const Blend& blend, const D3DXBONECOMBINATION& c, DWORD used)
    {
        Blend kept;
        float sum = 0.0f;
        for (const auto& [bone, weight] : blend)
            if (std::find(c.BoneId, c.BoneId + used, bone) != c.BoneId + used)
            {
                kept[bone] = weight;
                sum += weight;
            }
        for (auto& entry : kept)
            entry.second /= sum;
        return kept;
    }

    // Checks everything the conversion promises against the source and `expected` (the blend each
    // source vertex must come out with).
    void CheckConversion(const Converted& out, bool indexed, DWORD slots, const std::vector<Blend>& expected)
    {
        ASSERT_EQ(out.result, S_OK);
        ASSERT_NE(out.mesh, nullptr);
        const Shape source = ReadMesh(mesh);
        const Shape made = ReadMesh(out.mesh);
        const DWORD faces = mesh->GetNumFaces();
        ASSERT_EQ(out.mesh->GetNumFaces(), faces);
        ASSERT_EQ(out.combinations->GetBufferSize(),
                  out.combinationCount * (sizeof(D3DXBONECOMBINATION) + slots * sizeof(DWORD)));
        const DWORD* vertexRemap = static_cast<const DWORD*>(out.vertexRemap->GetBufferPointer());
        ASSERT_EQ(out.vertexRemap->GetBufferSize(), out.mesh->GetNumVertices() * 4);

        std::vector<DWORD> seen(faces, 0);
        for (DWORD f : out.faceRemap)
            ASSERT_LT(f, faces);
        for (DWORD f : out.faceRemap)
            ++seen[f];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), std::ptrdiff_t(faces)) << "a permutation";

        std::vector<D3DXATTRIBUTERANGE> table(out.combinationCount);
        DWORD entries = 0;
        out.mesh->GetAttributeTable(nullptr, &entries);
        ASSERT_EQ(entries, out.combinationCount);
        out.mesh->GetAttributeTable(table.data(), &entries);

        DWORD nextFace = 0;
        DWORD nextVertex = 0;
        DWORD previousAttribute = 0;
        for (DWORD i = 0; i < out.combinationCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << "combination " << i);
            const D3DXBONECOMBINATION& c = *out.Combination(i);
            EXPECT_EQ(c.FaceStart, nextFace);
            EXPECT_EQ(c.VertexStart, nextVertex);
            EXPECT_GT(c.FaceCount, 0u);
            EXPECT_GE(c.AttribId, previousAttribute) << "attribute ids ascend";
            previousAttribute = c.AttribId;
            nextFace += c.FaceCount;
            nextVertex += c.VertexCount;
            EXPECT_EQ(table[i].AttribId, i);
            EXPECT_EQ(table[i].FaceStart, c.FaceStart);
            EXPECT_EQ(table[i].FaceCount, c.FaceCount);
            DWORD used = 0;
            while (used < slots && c.BoneId[used] != kUnusedBone)
                ++used;
            for (DWORD k = used; k < slots; ++k)
                EXPECT_EQ(c.BoneId[k], kUnusedBone) << "used slots come first";
            EXPECT_LE(used, slots);
            for (DWORD f = c.FaceStart; f < c.FaceStart + c.FaceCount; ++f)
            {
                const DWORD old = out.faceRemap[f];
                EXPECT_EQ(source.attributes[old], c.AttribId) << "face " << f;
                EXPECT_EQ(made.attributes[f], i);
                for (DWORD corner = 0; corner < 3; ++corner)
                {
                    const DWORD vertex = made.indices[f * 3 + corner];
                    ASSERT_GE(vertex, c.VertexStart);
                    ASSERT_LT(vertex, c.VertexStart + c.VertexCount);
                    const DWORD from = vertexRemap[vertex];
                    EXPECT_EQ(from, source.indices[old * 3 + corner]);
                    const ShapeVertex& a = made.vertices[vertex];
                    const ShapeVertex& b = source.vertices[from];
                    EXPECT_EQ(std::tie(a.x, a.y, a.z), std::tie(b.x, b.y, b.z));
                    const Blend blend = Decode(out, c, vertex, indexed);
                    const Blend wanted = indexed ? expected[from] : Restricted(expected[from], c, used);
                    ASSERT_EQ(blend.size(), wanted.size()) << "vertex " << from;
                    for (const auto& [bone, weight] : wanted)
                    {
                        ASSERT_EQ(blend.count(bone), 1u) << "vertex " << from << " bone " << bone;
                        EXPECT_NEAR(blend.at(bone), weight, 1e-5f) << "vertex " << from << " bone " << bone;
                    }
                }
            }
        }
        EXPECT_EQ(nextFace, faces);
        EXPECT_EQ(nextVertex, out.mesh->GetNumVertices());
    }

    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
};

// Five bones along a strip of four quads, some vertices on two or three bones, weights not summing
// to 1; the faces' attribute ids interleave.
struct StripSkin
{
    Strip strip = MakeStrip(4, {1, 1, 0, 0, 1, 1, 0, 0});
    std::vector<Blend> blends = {
        {{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}},
        {{1, 2.0f}}, {{2, 0.25f}, {3, 0.5f}, {1, 0.25f}},
        {{4, 1.0f}}, {{0, 1.0f}},
        {{1, 1.0f}}, {{1, 0.5f}, {2, 0.5f}},
        {{3, 1.0f}}, {{3, 0.25f}, {4, 0.75f}},
    };
    // What the blends come out as: renormalised.
    std::vector<Blend> expected = {
        {{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}},
        {{1, 1.0f}}, {{2, 0.25f}, {3, 0.5f}, {1, 0.25f}},
        {{4, 1.0f}}, {{0, 1.0f}},
        {{1, 1.0f}}, {{1, 0.5f}, {2, 0.5f}},
        {{3, 1.0f}}, {{3, 0.25f}, {4, 0.75f}},
    };
};

struct PaletteCase
{
    DWORD palette;
    // Greedy over faces 2, 3, 6, 7 (id 0: bones 0, 1, 2, then 3 and 4 with face 6) and 0, 1, 4, 5
    // (id 1: bones 0, 1, then 2 and 3 with face 4).
    DWORD combinations;
};

TEST_F(BlendedMeshTest, IndexedCombinationsFillEachPaletteWithFacesOfOneAttribute)
{
    const StripSkin skinned;
    MakeSkinned(skinned.strip, 5, skinned.blends);
    // Face bones: 0 and 1 {0,1}, 2 and 3 {0,1,2}, 4 and 5 {1,2,3}, 6 and 7 {1,2,3,4}.
    const PaletteCase cases[] = {{4, 3}, {5, 2}, {12, 2}, {300, 2}};
    for (const PaletteCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette);
        Converted out;
        Convert(out, true, c.palette);
        CheckConversion(out, true, std::min<DWORD>(c.palette, 256), skinned.expected);
        EXPECT_EQ(out.influences, 3u);
        EXPECT_EQ(out.mesh->GetFVF(), D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1);
        EXPECT_EQ(out.combinationCount, c.combinations);
    }
}

TEST_F(BlendedMeshTest, NonIndexedCombinationsHoldNoMoreBonesThanTheMostDemandingFace)
{
    const StripSkin skinned;
    MakeSkinned(skinned.strip, 5, skinned.blends);
    Converted out;
    Convert(out, false);
    CheckConversion(out, false, 4, skinned.expected);
    EXPECT_EQ(out.influences, 4u); // faces 6 and 7
    EXPECT_EQ(out.mesh->GetFVF(), D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Id 0: faces 2, 3 {0,1,2}, face 6 would make five: {1,2,3,4} of its own with face 7. Id 1:
    // faces 0, 1 {0,1}, then 4 and 5 add 2 and 3.
    EXPECT_EQ(out.combinationCount, 3u);
}

TEST_F(BlendedMeshTest, VerticesKeepTheirFourStrongestInfluencesAboveTheMinimum)
{
    const Strip strip = MakeStrip(1);
    // Vertex 0 on six bones, vertex 1 on none (it follows bone 0), vertex 2 with a tiny and a zero
    // weight, vertex 3 on bone 5 alone.
    const std::vector<Blend> blends = {
        {{0, 0.1f}, {1, 0.3f}, {2, 0.05f}, {3, 0.2f}, {4, 0.25f}, {5, 0.1f}},
        {},
        {{1, 0.5f}, {2, 0.001f}, {3, 0.0f}},
        {{5, 1.0f}},
    };
    MakeSkinned(strip, 6, blends);
    ASSERT_EQ(skin->SetMinBoneInfluence(0.01f), S_OK);
    // Vertex 0: 0.3, 0.25, 0.2 and one of the two 0.1 (bone 0, the lower number), over 0.85.
    const std::vector<Blend> expected = {
        {{1, 0.3f / 0.85f}, {4, 0.25f / 0.85f}, {3, 0.2f / 0.85f}, {0, 0.1f / 0.85f}},
        {{0, 1.0f}},
        {{1, 1.0f}},
        {{5, 1.0f}},
    };
    Converted indexed;
    Convert(indexed, true, 8);
    CheckConversion(indexed, true, 8, expected);
    EXPECT_EQ(indexed.influences, 4u);
    EXPECT_EQ(indexed.mesh->GetFVF(), D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Without indices each face keeps the four bones strongest over its corners: face (0, 2, 3) drops
    // bone 0 (0.1 / 0.85 at vertex 0 alone), face (0, 3, 1) drops bone 3 (0.2 / 0.85), so the two
    // faces need two combinations and vertex 0 is renormalised differently in each.
    Converted plain;
    Convert(plain, false);
    CheckConversion(plain, false, 4, expected);
    ASSERT_EQ(plain.combinationCount, 2u);
    auto bones = [&](DWORD i)
    {
        std::vector<DWORD> ids(plain.Combination(i)->BoneId, plain.Combination(i)->BoneId + 4);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(bones(0), (std::vector<DWORD>{1, 3, 4, 5}));
    EXPECT_EQ(bones(1), (std::vector<DWORD>{0, 1, 4, 5}));
}

TEST_F(BlendedMeshTest, OneInfluenceGivesNoWeightsAndOneMatrix)
{
    const Strip strip = MakeStrip(2);
    MakeSkinned(strip, 2, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{0, 1}}, {{0, 1}}, {{1, 1}}});
    const std::vector<Blend> expected = {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{0, 1}}, {{0, 1}}, {{1, 1}}};
    Converted indexed;
    Convert(indexed, true, 2);
    CheckConversion(indexed, true, 2, expected);
    EXPECT_EQ(indexed.influences, 1u);
    EXPECT_EQ(indexed.mesh->GetFVF(), D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(indexed.combinationCount, 1u);

    // Each face of the second quad has bones 0 and 1 and the first only bone 0, so the most a face
    // needs is 2: two weights' worth, stored as one.
    Converted plain;
    Convert(plain, false);
    CheckConversion(plain, false, 2, expected);
    EXPECT_EQ(plain.influences, 2u);
    EXPECT_EQ(plain.mesh->GetFVF(), D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1);
}

TEST_F(BlendedMeshTest, AdjacencyComesRenumberedOrFreshlyMadeAlike)
{
    const StripSkin skinned;
    MakeSkinned(skinned.strip, 5, skinned.blends);
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    for (bool indexed : {true, false})
    {
        Converted given;
        Convert(given, indexed, 4, adjacency.data());
        ASSERT_EQ(given.result, S_OK);
        Converted fresh;
        Convert(fresh, indexed, 4, nullptr);
        ASSERT_EQ(fresh.result, S_OK);
        EXPECT_EQ(given.adjacency, fresh.adjacency) << (indexed ? "indexed" : "non-indexed");
        std::vector<DWORD> own(mesh->GetNumFaces() * 3);
        ASSERT_EQ(fresh.mesh->GenerateAdjacency(0.0f, own.data()), S_OK);
        EXPECT_EQ(fresh.adjacency, own);
    }
}

struct RefusedCase
{
    const char* what;
    bool indexed;
    DWORD palette;
    HRESULT expected;
};

TEST_F(BlendedMeshTest, ConversionsRefuseWhatTheyCannotBlendAndMakeNothing)
{
    const StripSkin skinned;
    MakeSkinned(skinned.strip, 5, skinned.blends);
    const RefusedCase cases[] = {
        {"palette of 0", true, 0, D3DERR_INVALIDCALL},
        {"faces 6 and 7 need four bones, the palette holds three", true, 3, D3DXERR_TOOMANYINFLUENCES},
    };
    for (const RefusedCase& c : cases)
    {
        Converted out;
        out.mesh = reinterpret_cast<ID3DXMesh*>(8);
        Convert(out, c.indexed, c.palette);
        EXPECT_EQ(out.result, c.expected) << c.what;
        EXPECT_EQ(out.mesh, nullptr) << c.what;
        EXPECT_EQ(out.combinations, nullptr) << c.what;
        EXPECT_EQ(out.vertexRemap, nullptr) << c.what;
    }

    // Null mesh, a skin of other vertices, a skin without bones.
    ID3DXMesh* made = nullptr;
    EXPECT_EQ(skin->ConvertToBlendedMesh(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, &made),
              D3DERR_INVALIDCALL);
    for (auto [vertices, bones] : {std::pair<DWORD, DWORD>{9, 5}, {10, 0}})
    {
        ID3DXSkinInfo* other = nullptr;
        ASSERT_EQ(D3DXCreateSkinInfoFVF(vertices, kShapeFvf, bones, &other), S_OK);
        EXPECT_EQ(other->ConvertToIndexedBlendedMesh(mesh, 0, 4, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, &made),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(other->ConvertToBlendedMesh(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, &made),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(made, nullptr);
        other->Release();
    }
    EXPECT_EQ(RefCount(mesh), 1u);
}

TEST_F(BlendedMeshTest, CopiesBeyondSixteenBitReachGetThirtyTwoBitIndices)
{
    // 120 × 300 quads of shared vertices (36 421 of them) with alternating ids per row: every
    // vertex between two rows is copied into both ids' combinations, pushing the count past 65 535.
    const DWORD columns = 120, rows = 300;
    Shape shape = MakeGrid(columns, rows, 1);
    for (std::size_t f = 0; f < shape.attributes.size(); ++f)
        shape.attributes[f] = DWORD(f / (columns * 2)) % 2;
    mesh = MakeMesh(device, shape);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(D3DXCreateSkinInfoFVF(mesh->GetNumVertices(), kShapeFvf, 1, &skin), S_OK);
    Converted out;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, 1, nullptr, nullptr, nullptr, nullptr,
                                                &out.influences, &out.combinationCount, &out.combinations,
                                                &out.mesh),
              S_OK);
    EXPECT_GT(out.mesh->GetNumVertices(), 0xFFFFu);
    EXPECT_TRUE(out.mesh->GetOptions() & D3DXMESH_32BIT);
    EXPECT_EQ(out.combinationCount, 2u);
    const Shape made = ReadMesh(out.mesh);
    EXPECT_EQ(*std::max_element(made.indices.begin(), made.indices.end()), out.mesh->GetNumVertices() - 1);
}
} // namespace

namespace
{
// Small grids with random influences (zero to six bones a vertex, zero weights among them), random
// attribute ids and palette sizes, from a fixed seed: every conversion either keeps all its promises
// or, for a palette, is refused exactly when some face's strongest bones do not fit it.
TEST_F(BlendedMeshTest, RandomSkinsKeepEveryPromise)
{
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    int refused = 0;
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const DWORD columns = 2 + next(4), rows = 1 + next(3), bones = 1 + next(9);
        Strip strip{MakeGrid(columns, rows, 1), columns};
        for (DWORD& id : strip.shape.attributes)
            id = next(3);
        std::vector<Blend> blends(strip.shape.vertices.size());
        for (Blend& blend : blends)
            for (std::uint32_t k = next(7); k > 0; --k)
                blend[next(bones)] = next(4) * 0.25f;
        SafeRelease(skin);
        SafeRelease(mesh);
        MakeSkinned(strip, bones, blends);

        // What each vertex must come out as: its four strongest positive weights (ties to the lower
        // bone), renormalised; bone 0 alone without any.
        std::vector<Blend> expected;
        for (const Blend& blend : blends)
        {
            std::vector<std::pair<float, DWORD>> ranked;
            for (const auto& [bone, weight] : blend)
                if (weight > 0)
                    ranked.emplace_back(-weight, bone);
            std::sort(ranked.begin(), ranked.end());
            ranked.resize(std::min<std::size_t>(ranked.size(), 4));
            float sum = 0;
            for (const auto& entry : ranked)
                sum -= entry.first;
            Blend kept;
            for (const auto& [negative, bone] : ranked)
                kept[bone] = -negative / sum;
            expected.push_back(kept.empty() ? Blend{{0, 1.0f}} : kept);
        }
        DWORD mostFaceBones = 0;
        for (std::size_t f = 0; f < strip.shape.indices.size(); f += 3)
        {
            Blend face;
            for (int corner = 0; corner < 3; ++corner)
                for (const auto& entry : expected[strip.shape.indices[f + corner]])
                    face.insert(entry);
            mostFaceBones = std::max<DWORD>(mostFaceBones, DWORD(face.size()));
        }

        const DWORD palette = 1 + next(8);
        Converted indexed;
        Convert(indexed, true, palette);
        if (mostFaceBones > palette)
        {
            EXPECT_EQ(indexed.result, D3DXERR_TOOMANYINFLUENCES);
            ++refused;
        }
        else
        {
            CheckConversion(indexed, true, palette, expected);
        }
        Converted plain;
        Convert(plain, false);
        CheckConversion(plain, false, std::min<DWORD>(mostFaceBones, 4), expected);
    }
    EXPECT_GT(refused, 0) << "the rounds cover palettes too small";
    EXPECT_LT(refused, 8) << "and palettes large enough";
}
} // namespace
