#pragma once
// Checksums of what a model hands the renderer, for the tests that pin a build's or a load's
// output byte for byte: FNV-1a over the frames' names and matrices and, for every mesh container,
// the drawn mesh (vertices, indices, attribute ids and table), the builder's adjacency, the bone
// combinations and palette, the mesh of the mesh data and the skin's bones, offsets and influences.

#include "mesh/MeshBuilder.h"
#include "model/ModelFrame.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// FNV-1a over everything mixed in, in order.
class ModelChecksum
{
public:
    void Mix(const void* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
    }
    template <class Value> void MixValue(const Value& value) { Mix(&value, sizeof value); }
    void MixText(const char* text)
    {
        if (text)
            Mix(text, std::strlen(text) + 1);
        else
            MixValue(0);
    }

    std::string Hex() const
    {
        char text[20];
        std::snprintf(text, sizeof text, "%016" PRIx64, hash);
        return text;
    }

private:
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

// A mesh's format, counts, vertex and index bytes, attribute ids and attribute table.
inline void MixMesh(ModelChecksum& sum, ID3DXBaseMesh* mesh)
{
    ASSERT_NE(mesh, nullptr);
    const DWORD vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
    const DWORD options = mesh->GetOptions();
    sum.MixValue(mesh->GetFVF());
    sum.MixValue(options);
    sum.MixValue(vertices);
    sum.MixValue(faces);
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
    sum.Mix(data, std::size_t{vertices} * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
    sum.Mix(data, std::size_t{faces} * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2));
    mesh->UnlockIndexBuffer();
    RefPtr<ID3DXMesh> plain;
    if (SUCCEEDED(mesh->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(plain.Receive()))))
    {
        DWORD* ids = nullptr;
        ASSERT_EQ(plain->LockAttributeBuffer(D3DLOCK_READONLY, &ids), S_OK);
        sum.Mix(ids, std::size_t{faces} * 4);
        plain->UnlockAttributeBuffer();
    }
    DWORD entries = 0;
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &entries), S_OK);
    std::vector<D3DXATTRIBUTERANGE> table(entries);
    ASSERT_EQ(mesh->GetAttributeTable(table.data(), &entries), S_OK);
    sum.Mix(table.data(), table.size() * sizeof(D3DXATTRIBUTERANGE));
}

inline void MixSkin(ModelChecksum& sum, ID3DXSkinInfo* skin)
{
    ASSERT_NE(skin, nullptr);
    const DWORD bones = skin->GetNumBones();
    sum.MixValue(bones);
    for (DWORD bone = 0; bone < bones; ++bone)
    {
        sum.MixText(skin->GetBoneName(bone));
        sum.MixValue(*skin->GetBoneOffsetMatrix(bone));
        const DWORD count = skin->GetNumBoneInfluences(bone);
        std::vector<DWORD> vertices(count);
        std::vector<float> weights(count);
        if (count)
        {
            ASSERT_EQ(skin->GetBoneInfluence(bone, vertices.data(), weights.data()), S_OK);
        }
        sum.MixValue(count);
        sum.Mix(vertices.data(), count * 4);
        sum.Mix(weights.data(), count * 4);
    }
}

// `withAdjacency` false leaves out the builder's adjacency: a mesh drawn as it is made may have
// none, and nothing drawn reads it.
inline void MixContainer(ModelChecksum& sum, ModelMeshContainer* container, bool withAdjacency = true)
{
    sum.MixText(container->Name);
    sum.MixValue(container->NumMaterials);
    sum.MixValue(container->skinningMethod);
    sum.MixValue(container->paletteSize);
    sum.MixValue(container->maxFaceInfluences);
    sum.MixValue(container->softwareVertexProcessing);
    sum.MixValue(container->boneCombinationCount);
    for (DWORD i = 0; i < container->boneCombinationCount; ++i)
    {
        const D3DXBONECOMBINATION& combination = container->BoneCombinations()[i];
        sum.MixValue(combination.AttribId);
        sum.MixValue(combination.FaceStart);
        sum.MixValue(combination.FaceCount);
        sum.MixValue(combination.VertexStart);
        sum.MixValue(combination.VertexCount);
        const DWORD slots = container->skinningMethod == IndexedBlending ? container->paletteSize
                                                                         : container->maxFaceInfluences;
        sum.Mix(combination.BoneId, std::size_t{slots} * 4);
    }
    sum.Mix(container->boneOffsets.data(), container->boneOffsets.size() * sizeof(D3DXMATRIX));
    sum.Mix(container->groupOrder.data(), container->groupOrder.size() * 4);
    sum.MixValue(container->hardwareGroupCount);
    sum.Mix(container->subsetIds.data(), container->subsetIds.size() * 4);

    MeshBuilder& builder = *container->builder;
    const RefPtr<ID3DXMesh> drawn = RefPtr<ID3DXMesh>::Adopt(builder.GetMesh());
    MixMesh(sum, drawn.Get());
    const RefPtr<ID3DXBuffer> adjacency =
        withAdjacency ? RefPtr<ID3DXBuffer>::Adopt(builder.GetAdjacency()) : RefPtr<ID3DXBuffer>();
    if (adjacency)
        sum.Mix(adjacency->GetBufferPointer(), adjacency->GetBufferSize());
    else
        sum.MixValue(0);
    MixMesh(sum, container->MeshData.pMesh);
    if (container->pSkinInfo)
        MixSkin(sum, container->pSkinInfo);
}

// Frames depth first; `meshes` counts the containers, each before its children and its later siblings.
inline void MixFrames(ModelChecksum& sum, D3DXFRAME* frame, std::size_t& meshes)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        sum.MixText(frame->Name);
        sum.MixValue(frame->TransformationMatrix);
        for (D3DXMESHCONTAINER* container = frame->pMeshContainer; container;
             container = container->pNextMeshContainer)
        {
            MixContainer(sum, static_cast<ModelMeshContainer*>(container));
            ++meshes;
        }
        MixFrames(sum, frame->pFrameFirstChild, meshes);
    }
}
