#pragma once
// The records of a model's frame hierarchy: frames that keep their combined matrix beside the
// local one, mesh containers that draw through a MeshBuilder (skinned ones through a blended mesh
// and its bone combinations).

#include "mesh/MeshBuilder.h"
#include "platform/core/RefPtr.h"
#include "platform/d3dx/anim/D3DXFrame.h"
#include "platform/d3dx/skin/D3DXSkin.h"

#include <memory>
#include <string>
#include <vector>

// How a container's mesh is blended; 0 for an unskinned container.
enum SkinningMethod : DWORD
{
    NoSkinning = 0,
    IndexedBlending = 1,
    NonIndexedBlending = 2,
};

// A frame whose `combinedMatrix` is its transformation matrix times those of all its ancestors
// times the matrix given at the root. Made zero-filled by FrameAllocator; `Name` points into
// `nameStorage` (or is null).
struct ModelFrame : D3DXFRAME
{
    D3DXMATRIX combinedMatrix;
    std::string nameStorage;
};

// A mesh container whose `builder` holds what is drawn: the plain mesh, or the blended mesh of a
// skinned container. Made zero-filled by FrameAllocator, which also fills the skinning fields;
// `Name` points into `nameStorage`, `pAdjacency` into `adjacencyStorage`, and `MeshData.pMesh` and
// `pSkinInfo` are the objects `meshReference` and `skinInfoReference` hold a reference on (or are
// null). `pMaterials` and `pEffects` stay null: materials reach the owner as resolved attribute ids.
struct ModelMeshContainer : D3DXMESHCONTAINER
{
    std::unique_ptr<MeshBuilder> builder;
    DWORD skinningMethod = NoSkinning;
    std::vector<D3DXMATRIX> boneOffsets;         // per bone: mesh space to bone space
    std::vector<D3DXMATRIX*> boneMatrixPointers; // per bone: the combined matrix of its frame
    DWORD boneCombinationCount = 0;
    DWORD maxFaceInfluences = 0;
    RefPtr<ID3DXBuffer> boneCombinations; // D3DXBONECOMBINATION entries
    DWORD paletteSize = 0;
    bool softwareVertexProcessing = false;
    std::vector<DWORD> groupOrder; // combination indices in drawing order (non-indexed)
    DWORD hardwareGroupCount = 0;  // leading entries of groupOrder the device can blend
    // The attribute ids an unskinned mesh's faces carry, ascending: what drawing every subset
    // draws, since the builder's table stays empty when the owner resolves the materials.
    std::vector<DWORD> subsetIds;
    // Per material of the file, the attribute id its faces draw with: what a skinned container's
    // unblended mesh (whose faces keep the file's material numbers) draws each face with.
    std::vector<DWORD> materialIds;
    std::string nameStorage;
    std::vector<DWORD> adjacencyStorage;
    RefPtr<ID3DXMesh> meshReference;
    RefPtr<ID3DXSkinInfo> skinInfoReference;

    // The bone combination table of a skinned container, boneCombinationCount entries.
    D3DXBONECOMBINATION* BoneCombinations() const
    {
        return boneCombinations ? static_cast<D3DXBONECOMBINATION*>(boneCombinations->GetBufferPointer())
                                : nullptr;
    }
};
