#pragma once
// What the model tests share: a model that opens its internal steps to the test, frames and small
// meshes made in code, and a skin whose conversions hand back bone combinations the test chose,
// so that every drawing and skinning branch of the model can be reached on the recording device.

#include "model/FrameAllocator.h"
#include "model/HierarchyModel.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// A HierarchyModel whose hierarchy a test builds directly.
class TestModel : public HierarchyModel
{
public:
    using HierarchyModel::DrawFrame;
    using HierarchyModel::EnsureControllerCapacity;
    using HierarchyModel::minAnimationSets;
    using HierarchyModel::minEvents;
    using HierarchyModel::minOutputs;
    using HierarchyModel::minTracks;
    using HierarchyModel::SetupBoneMatrixPointers;
    using HierarchyModel::UpdateFrameMatrices;
    using HierarchyModel::WrapAnimationSets;

    // What a build does before its first container: keep the device and the mesh options.
    void Begin(IDirect3DDevice9* target, DWORD options)
    {
        device = RefPtr<IDirect3DDevice9>::Share(target);
        meshOptions = options;
    }
    void SetRoot(ModelFrame* root) { rootFrame = root; }
};

struct PlainVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
inline constexpr DWORD kPlainFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// A frame made by `allocator` with `name` and a translation as its local matrix, hung below
// `parent` as its newest child (or left alone when `parent` is null).
inline ModelFrame* AddFrame(FrameAllocator& allocator, const char* name, float x, float y, float z,
                            ModelFrame* parent)
{
    D3DXFRAME* made = nullptr;
    EXPECT_EQ(allocator.CreateFrame(name, &made), S_OK);
    auto* frame = static_cast<ModelFrame*>(made);
    D3DXMatrixTranslation(&frame->TransformationMatrix, x, y, z);
    if (parent)
    {
        frame->pFrameSibling = parent->pFrameFirstChild;
        parent->pFrameFirstChild = frame;
    }
    return frame;
}

// A strip of `attributes.size()` unit quads along +x (two faces each, four vertices of their own,
// facing -z), quad q carrying attribute id attributes[q]; vertices are in `fvf` (positions,
// and normals and texture coordinates where the format has them), 16-bit indices.
inline ID3DXMesh* MakeQuadStrip(IDirect3DDevice9* device, DWORD fvf, DWORD options,
                                const std::vector<DWORD>& attributes)
{
    const DWORD quads = static_cast<DWORD>(attributes.size());
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(quads * 2, quads * 4, options, fvf, device, &mesh), S_OK);
    if (!mesh)
        return nullptr;
    const DWORD stride = mesh->GetNumBytesPerVertex();
    BYTE* vertices = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (DWORD q = 0; q < quads; ++q)
    {
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int c = 0; c < 4; ++c)
        {
            BYTE* vertex = vertices + (q * 4 + c) * stride;
            const float position[3] = {float(q) + corners[c][0], corners[c][1], 0.0f};
            std::memcpy(vertex, position, sizeof position);
            if (fvf & D3DFVF_NORMAL)
            {
                const float normal[3] = {0, 0, -1};
                std::memcpy(vertex + 12, normal, sizeof normal);
            }
        }
    }
    mesh->UnlockVertexBuffer();
    WORD* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    for (DWORD q = 0; q < quads; ++q)
    {
        const WORD first = WORD(q * 4);
        const WORD face[6] = {first, WORD(first + 1), WORD(first + 2),
                              first, WORD(first + 2), WORD(first + 3)};
        std::memcpy(indices + q * 6, face, sizeof face);
    }
    mesh->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    mesh->LockAttributeBuffer(0, &ids);
    for (DWORD q = 0; q < quads; ++q)
        ids[q * 2] = ids[q * 2 + 1] = attributes[q];
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// The attribute id of every face of `mesh`.
inline std::vector<DWORD> AttributeIds(ID3DXMesh* mesh)
{
    DWORD* ids = nullptr;
    std::vector<DWORD> copy;
    if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids)))
    {
        copy.assign(ids, ids + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
    }
    return copy;
}

// One bone combination a FakeSkin hands out: its source attribute id, its faces of the mesh and
// its bone ids by slot (missing slots are unused).
struct FakeCombination
{
    DWORD attribute;
    DWORD faceStart;
    DWORD faceCount;
    std::vector<DWORD> bones;
};

// A skin whose bones, offsets and face influences the test sets, and whose conversions copy the
// mesh (same format, faces of combination i given attribute id i) and hand out `combinations`,
// remembering what they were asked for.
class FakeSkin final : public RefCounted<ID3DXSkinInfo>
{
public:
    static FakeSkin* Create() { return new FakeSkin(); }

    std::vector<std::string> names;
    std::vector<D3DXMATRIX> offsets;
    DWORD faceInfluences = 1;
    DWORD reportedInfluences = 1; // what the conversions give as the most influences
    std::vector<FakeCombination> combinations;
    // The format of the blended mesh; 0 keeps the mesh's own.
    DWORD blendedFvf = 0;
    HRESULT conversionResult = S_OK;

    const char* conversion = "";
    DWORD conversionOptions = 0;
    DWORD conversionPalette = 0;
    std::vector<DWORD> conversionAdjacency;

    // Bones "Bone0".. with identity offsets.
    void SetBones(DWORD count)
    {
        names.clear();
        offsets.assign(count, D3DXMATRIX());
        for (DWORD b = 0; b < count; ++b)
        {
            names.push_back("Bone" + std::to_string(b));
            D3DXMatrixIdentity(&offsets[b]);
        }
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryAmong(riid, object, {&IID_ID3DXSkinInfo});
    }
    HRESULT SetBoneInfluence(DWORD, DWORD, const DWORD*, const FLOAT*) override { return E_NOTIMPL; }
    HRESULT SetBoneVertexInfluence(DWORD, DWORD, FLOAT) override { return E_NOTIMPL; }
    DWORD GetNumBoneInfluences(DWORD) override { return 0; }
    HRESULT GetBoneInfluence(DWORD, DWORD*, FLOAT*) override { return E_NOTIMPL; }
    HRESULT GetBoneVertexInfluence(DWORD, DWORD, FLOAT*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetMaxVertexInfluences(DWORD* influences) override
    {
        *influences = faceInfluences;
        return S_OK;
    }
    DWORD GetNumBones() override { return static_cast<DWORD>(names.size()); }
    HRESULT FindBoneVertexInfluenceIndex(DWORD, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD, DWORD* influences) override
    {
        if (!indexBuffer || !influences)
            return D3DERR_INVALIDCALL;
        *influences = faceInfluences;
        return S_OK;
    }
    HRESULT SetMinBoneInfluence(FLOAT) override { return E_NOTIMPL; }
    FLOAT GetMinBoneInfluence() override { return 0.0f; }
    HRESULT SetBoneName(DWORD, LPCSTR) override { return E_NOTIMPL; }
    LPCSTR GetBoneName(DWORD bone) override { return bone < names.size() ? names[bone].c_str() : nullptr; }
    HRESULT SetBoneOffsetMatrix(DWORD, const D3DXMATRIX*) override { return E_NOTIMPL; }
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override
    {
        return bone < offsets.size() ? &offsets[bone] : nullptr;
    }
    HRESULT Clone(ID3DXSkinInfo**) override { return E_NOTIMPL; }
    HRESULT Remap(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetFVF(DWORD) override { return E_NOTIMPL; }
    HRESULT SetDeclaration(const D3DVERTEXELEMENT9*) override { return E_NOTIMPL; }
    DWORD GetFVF() override { return 0; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9*) override { return E_NOTIMPL; }
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX*, const D3DXMATRIX*, const void*, void*) override
    {
        return E_NOTIMPL;
    }

    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn, DWORD*, DWORD*,
                                 ID3DXBuffer**, DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                 ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) override
    {
        conversion = "blended";
        return Convert(mesh, options, reportedInfluences, adjacencyIn, maxFaceInfl, numBoneCombinations,
                       boneCombinationTable, blendedMesh);
    }
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                        const DWORD* adjacencyIn, DWORD*, DWORD*, ID3DXBuffer**,
                                        DWORD* maxVertexInfl, DWORD* numBoneCombinations,
                                        ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) override
    {
        conversion = "indexed";
        conversionPalette = paletteSize;
        return Convert(mesh, options, paletteSize, adjacencyIn, maxVertexInfl, numBoneCombinations,
                       boneCombinationTable, blendedMesh);
    }

private:
    FakeSkin() = default;

    HRESULT Convert(ID3DXMesh* mesh, DWORD options, DWORD slots, const DWORD* adjacencyIn, DWORD* influences,
                    DWORD* count, ID3DXBuffer** table, ID3DXMesh** blended)
    {
        conversionOptions = options;
        conversionAdjacency.clear();
        if (adjacencyIn)
            conversionAdjacency.assign(adjacencyIn, adjacencyIn + mesh->GetNumFaces() * 3);
        if (FAILED(conversionResult))
            return conversionResult;
        IDirect3DDevice9* device = nullptr;
        mesh->GetDevice(&device);
        const HRESULT cloned = mesh->CloneMeshFVF(options & 0x000FFFFF,
                                                  blendedFvf ? blendedFvf : mesh->GetFVF(), device, blended);
        device->Release();
        if (FAILED(cloned))
            return cloned;
        DWORD* ids = nullptr;
        (*blended)->LockAttributeBuffer(0, &ids);
        for (DWORD i = 0; i < combinations.size(); ++i)
            for (DWORD f = 0; f < combinations[i].faceCount; ++f)
                ids[combinations[i].faceStart + f] = i;
        (*blended)->UnlockAttributeBuffer();

        const DWORD n = static_cast<DWORD>(combinations.size());
        D3DXCreateBuffer(n * (sizeof(D3DXBONECOMBINATION) + slots * sizeof(DWORD)), table);
        auto* entries = static_cast<D3DXBONECOMBINATION*>((*table)->GetBufferPointer());
        auto* boneIds = reinterpret_cast<DWORD*>(entries + n);
        for (DWORD i = 0; i < n; ++i)
        {
            entries[i] = {combinations[i].attribute, combinations[i].faceStart, combinations[i].faceCount, 0,
                          mesh->GetNumVertices(),    boneIds + i * slots};
            for (DWORD s = 0; s < slots; ++s)
                entries[i].BoneId[s] =
                    s < combinations[i].bones.size() ? combinations[i].bones[s] : kUnusedBone;
        }
        *influences = reportedInfluences;
        *count = n;
        return S_OK;
    }
};

// A model on a fresh recording device, with an allocator bound to it.
class ModelFixture : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        model.Begin(device, D3DXMESH_MANAGED);
    }
    void TearDown() override
    {
        model.Release();
        RecordingFixture::TearDown();
    }

    // A container for a quad strip in the common format, skinned by `skin` when given, hung at the
    // end of `frame`'s list; materials 0..n-1 (n = the largest attribute + 1) with no textures.
    ModelMeshContainer* AddContainer(ModelFrame* frame, const std::vector<DWORD>& attributes,
                                     ID3DXSkinInfo* skin = nullptr)
    {
        ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, attributes);
        const DWORD materialCount = *std::max_element(attributes.begin(), attributes.end()) + 1;
        std::vector<D3DXMATERIAL> materials(materialCount);
        D3DXMESHDATA data{};
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh;
        D3DXMESHCONTAINER* made = nullptr;
        EXPECT_EQ(allocator.CreateMeshContainer("Mesh", &data, materials.data(), nullptr, materialCount,
                                                nullptr, skin, &made),
                  S_OK);
        mesh->Release();
        D3DXMESHCONTAINER** tail = &frame->pMeshContainer;
        while (*tail)
            tail = &(*tail)->pNextMeshContainer;
        *tail = made;
        return static_cast<ModelMeshContainer*>(made);
    }

    // The indexed draws that went ahead since the calls were last cleared.
    std::vector<const RecordedCall*> IndexedDraws() const
    {
        std::vector<const RecordedCall*> draws;
        for (const RecordedCall& call : device->Calls())
            if (std::strcmp(call.name, "DrawIndexedPrimitive") == 0 &&
                call.drawIndex != RecordedCall::kNoDraw)
                draws.push_back(&call);
        return draws;
    }

    TestModel model;
    FrameAllocator allocator{&model};
};

// Element-wise comparison of two matrices within `tolerance`.
inline ::testing::AssertionResult MatricesNear(const D3DMATRIX& actual, const D3DMATRIX& expected,
                                               float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(actual.m[r][c] - expected.m[r][c]) > tolerance)
                return ::testing::AssertionFailure() << "element (" << r << ", " << c << ") is "
                                                     << actual.m[r][c] << ", expected " << expected.m[r][c];
    return ::testing::AssertionSuccess();
}
