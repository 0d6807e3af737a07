// Batched drawing on the recording device: whatever mix of containers an attribute has, the
// triangles that reach the device, each corner placed as the vertex pipeline blends it from the
// matrices in force at its draw, are the same and in the same order as one container at a time,
// in fewer draws.

#include "ModelTestSupport.h"

#include "platform/d3d9/FvfLayout.h"
#include "support/CallResolver.h"

namespace
{
constexpr DWORD kBlendedFvf = D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1;

class ModelBatchesTest : public ModelFixture
{
protected:
    // Every corner of every triangle the draws since the calls were cleared put through the
    // pipeline, as the fixed-function vertex blend places it in world space.
    std::vector<D3DXVECTOR3> PlacedCorners() const
    {
        std::vector<D3DXVECTOR3> corners;
        for (const RecordedCall* call : IndexedDraws())
        {
            const DeviceState& state = device->DrawState(*call);
            const FvfLayout layout = DescribeFvf(state.fvf);
            const BYTE* vertices = nullptr;
            const BYTE* indices = nullptr;
            EXPECT_EQ(state.streamSource->Lock(0, 0, (void**)&vertices, D3DLOCK_READONLY), S_OK);
            EXPECT_EQ(state.indices->Lock(0, 0, (void**)&indices, D3DLOCK_READONLY), S_OK);
            D3DINDEXBUFFER_DESC desc{};
            state.indices->GetDesc(&desc);
            const DWORD start = call->args[4];
            const DWORD count = call->args[5] * 3;
            for (DWORD i = start; i < start + count; ++i)
            {
                DWORD index = 0;
                std::memcpy(&index, indices + i * (desc.Format == D3DFMT_INDEX32 ? 4 : 2),
                            desc.Format == D3DFMT_INDEX32 ? 4 : 2);
                const BYTE* vertex =
                    vertices + state.streamOffset + (INT(index) + INT(call->args[1])) * layout.size;
                D3DXVECTOR3 position;
                std::memcpy(&position, vertex, sizeof position);
                corners.push_back(Blend(state, layout, vertex, position));
            }
            state.indices->Unlock();
            state.streamSource->Unlock();
        }
        return corners;
    }

    static D3DXVECTOR3 Blend(const DeviceState& state, const FvfLayout& layout, const BYTE* vertex,
                             const D3DXVECTOR3& position)
    {
        const DWORD blend = state.renderStates[D3DRS_VERTEXBLEND];
        const bool indexed = state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] != FALSE;
        auto place = [&](DWORD matrix)
        {
            D3DXVECTOR3 out;
            D3DXVec3TransformCoord(&out, &position,
                                   reinterpret_cast<const D3DXMATRIX*>(&state.world[matrix]));
            return out;
        };
        if (blend == D3DVBF_DISABLE)
            return place(0);
        const DWORD weights = blend == D3DVBF_0WEIGHTS ? 0 : blend;
        auto matrixOf = [&](DWORD k) { return indexed ? DWORD(vertex[layout.packedBeta + k]) : k; };
        D3DXVECTOR3 sum(0, 0, 0);
        float remaining = 1.0f;
        for (DWORD k = 0; k < weights; ++k)
        {
            float weight;
            std::memcpy(&weight, vertex + layout.blendWeights + k * 4, 4);
            sum += weight * place(matrixOf(k));
            remaining -= weight;
        }
        return sum + remaining * place(matrixOf(weights));
    }

    // A skinned container of `quads` quads on `frame` whose blended vertices carry blend indices:
    // every vertex names palette slots 0 and 1 with a weight that varies from vertex to vertex.
    ModelMeshContainer* AddBlended(ModelFrame* frame, DWORD quads, DWORD influences,
                                   std::vector<FakeCombination> combinations)
    {
        FakeSkin* skin = FakeSkin::Create();
        skin->SetBones(4);
        for (DWORD b = 0; b < 4; ++b)
            D3DXMatrixRotationY(&skin->offsets[b], 0.3f * float(b + 1));
        skin->faceInfluences = influences;
        skin->reportedInfluences = influences;
        skin->combinations = std::move(combinations);
        skin->blendedFvf = kBlendedFvf;
        ModelMeshContainer* container = AddContainer(frame, std::vector<DWORD>(quads, 0), skin);
        skin->Release();
        EXPECT_EQ(container->skinningMethod, IndexedBlending);
        const RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(container->builder->GetMesh());
        const FvfLayout layout = DescribeFvf(kBlendedFvf);
        BYTE* vertices = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, (void**)&vertices), S_OK);
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
        {
            BYTE* vertex = vertices + v * layout.size;
            const float weights[2] = {0.2f + 0.15f * float(v % 4), 0.0f};
            std::memcpy(vertex + layout.blendWeights, weights, sizeof weights);
            const BYTE slots[4] = {0, 1, 0, 0};
            std::memcpy(vertex + layout.packedBeta, slots, sizeof slots);
        }
        mesh->UnlockVertexBuffer();
        return container;
    }
};

TEST_F(ModelBatchesTest, EveryMixOfContainersPlacesTheSameTrianglesInTheSameOrderInFewerDraws)
{
    // Palettes of four entries with normals, so the bones of two containers overflow one batch;
    // every material resolved to attribute 0, as a scene resolves them.
    device->Caps().MaxVertexBlendMatrixIndex = 7;
    CallResolver resolver([](const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) -> DWORD
                          { return 0; });
    ASSERT_TRUE(model.SetMaterialResolver(&resolver));
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    ModelFrame* bones[4];
    for (int b = 0; b < 4; ++b)
    {
        bones[b] = AddFrame(allocator, ("Bone" + std::to_string(b)).c_str(), float(b), 1, 0, root);
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, 0.2f * float(b + 1));
        bones[b]->TransformationMatrix = turn * bones[b]->TransformationMatrix;
    }
    model.SetRoot(root);
    // Two combinations in one container; an unskinned container on the same frame, drawn with
    // what they leave in the first world matrix; a container whose bones overflow the palette;
    // one that blends with one matrix; and one more with two influences.
    AddBlended(bones[0], 4, 2, {{0, 0, 4, {0, 1}}, {0, 4, 4, {2, 3}}});
    AddContainer(bones[0], {0, 0});
    AddBlended(bones[1], 2, 2, {{0, 0, 4, {1, 2}}});
    AddBlended(bones[2], 2, 1, {{0, 0, 4, {3}}});
    AddBlended(bones[3], 3, 2, {{0, 0, 6, {2, 0}}});
    ASSERT_EQ(model.SetupBoneMatrixPointers(root), S_OK);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 5, 0, -3);
    model.SetWorldMatrix(&world, true);

    for (const char* round : {"first", "again"})
    {
        SCOPED_TRACE(round);
        device->ClearCalls();
        model.SetBatchedDrawing(false);
        model.DrawSubset(0);
        const std::vector<D3DXVECTOR3> oneByOne = PlacedCorners();
        const size_t unbatchedDraws = IndexedDraws().size();
        ASSERT_EQ(unbatchedDraws, 6u);

        device->ClearCalls();
        model.SetBatchedDrawing(true);
        model.DrawSubset(0);
        const std::vector<D3DXVECTOR3> batched = PlacedCorners();
        EXPECT_EQ(IndexedDraws().size(), 5u) << "the first container's two draws become one";
        ASSERT_EQ(batched.size(), oneByOne.size());
        for (size_t i = 0; i < batched.size(); ++i)
            EXPECT_TRUE(batched[i] == oneByOne[i]) << "corner " << i;
        DWORD value = 0;
        device->GetRenderState(D3DRS_VERTEXBLEND, &value);
        EXPECT_EQ(value, DWORD(D3DVBF_DISABLE));
        device->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &value);
        EXPECT_EQ(value, DWORD(FALSE));
    }
    const ModelBatches::Counts counts = model.GetBatchCounts();
    EXPECT_EQ(counts.replacedDraws, 5u);
    EXPECT_EQ(counts.batches, 4u);

    // A moved pose is drawn from the batches already made.
    D3DXMatrixRotationZ(&bones[1]->TransformationMatrix, 1.0f);
    model.SetWorldMatrix(&world, true);
    device->ClearCalls();
    model.SetBatchedDrawing(false);
    model.DrawSubset(0);
    const std::vector<D3DXVECTOR3> moved = PlacedCorners();
    device->ClearCalls();
    model.SetBatchedDrawing(true);
    model.DrawSubset(0);
    EXPECT_TRUE(PlacedCorners() == moved);
    EXPECT_EQ(model.GetBatchCounts().batches, 4u);
}
} // namespace
