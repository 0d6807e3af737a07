#pragma once
// FrameAllocator: makes and destroys the frames and mesh containers of one HierarchyModel. Every
// mesh it takes is prepared for drawing: normals added when missing, material indices replaced by
// the owner's attribute ids through the model's resolver, vertices welded and put in vertex-cache
// order, and skinned meshes turned into blended meshes for the model's device.

#include "model/HierarchyModel.h"

#include <vector>

class FrameAllocator final : public ID3DXAllocateHierarchy
{
public:
    // Works for `model` (not owned), reading its device, mesh options and material resolver.
    explicit FrameAllocator(HierarchyModel* model) : model(model) {}

    // A zero-filled ModelFrame with a copy of `name` (may be null) and the identity as its
    // transformation matrix. E_OUTOFMEMORY when it cannot be made; *newFrame is null on failure.
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override;
    // A ModelMeshContainer drawing `meshData`'s mesh (D3DXMESHTYPE_MESH only, E_FAIL otherwise):
    // normals kept or computed, attribute ids resolved, welded and vertex-cache ordered; with a
    // skin of at least one bone, blended for the model's device. `materials` must be given when
    // `numMaterials` is not 0. The caller keeps its own references and arrays. On failure the
    // partly made container is destroyed and *newMeshContainer is null.
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                D3DXMESHCONTAINER** newMeshContainer) override;
    // Frees a frame this allocator's kind made; null is ignored. S_OK.
    HRESULT DestroyFrame(D3DXFRAME* frameToFree) override;
    // Frees a container this allocator's kind made with everything it holds; null is ignored. S_OK.
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) override;

    // What a caller that blended a skinned mesh itself hands CreateBlendedMeshContainer: the
    // unblended mesh (with normals and the model's mesh options) and its skin, and the indexed
    // blended mesh with its bone combinations, made as ConvertToIndexedBlendedMesh makes them for
    // the palette HardwarePaletteSize gives (combination attribute ids still the mesh's material
    // numbers). The container takes references of its own.
    struct BlendedMesh
    {
        ID3DXMesh* mesh;
        ID3DXSkinInfo* skin;
        ID3DXMesh* blended;
        DWORD maxFaceInfluences;
        DWORD combinationCount;
        ID3DXBuffer* combinations;
    };
    // The palette CreateMeshContainer blends a skinned mesh with normals of `bones` bones, whose
    // faces use at most `faceInfluences` of them, with, when it blends it with indices on the device;
    // 0 when it would blend it without indices or in software.
    DWORD HardwarePaletteSize(DWORD bones, DWORD faceInfluences) const;
    // The container CreateMeshContainer would make from `blended`'s mesh and skin, taking the
    // caller's blended mesh as it is (drawn in its order: nothing is welded or reordered) with
    // HardwarePaletteSize's palette; its materials are resolved as there. Failures as there, and
    // D3DERR_INVALIDCALL when a part is missing or the skin has no bones.
    HRESULT CreateBlendedMeshContainer(LPCSTR name, const BlendedMesh& blended, const D3DXMATERIAL* materials,
                                       DWORD numMaterials, D3DXMESHCONTAINER** newMeshContainer);

    // The attribute ids the last container's materials were resolved to, by material index.
    const std::vector<DWORD>& RemapTable() const { return remapTable; }

    // IndexedBlending when the device's palette can index every bone a face of `mesh` uses (its
    // size, MaxVertexBlendMatrixIndex + 1, at least the skin's most influences on one face),
    // otherwise NonIndexedBlending.
    // `influences` receives the mesh's face influences when they were counted (indexed blending),
    // so the conversion does not count them again.
    SkinningMethod ChooseSkinningMethod(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh, DWORD* influences);
    // The blended mesh of `mesh` for the container's skin, filling the container's skinning
    // fields; the conversion's error, or E_OUTOFMEMORY, on failure.
    HRESULT GenerateSkinnedMesh(ModelMeshContainer* container, ID3DXMesh* mesh, ID3DXMesh** blended);

private:
    // A new container filled by `fill`, or destroyed with *newMeshContainer null when it fails.
    template <class Fill> HRESULT MakeContainer(D3DXMESHCONTAINER** newMeshContainer, const Fill& fill);
    HRESULT BuildBlendedContainer(ModelMeshContainer* container, LPCSTR name, const BlendedMesh& blended,
                                  const D3DXMATERIAL* materials, DWORD numMaterials);
    // The container's name, its builder and, for a skin with bones, the skin and its offsets.
    HRESULT StartContainer(ModelMeshContainer* container, LPCSTR name, ID3DXSkinInfo* skinInfo);
    // Gives a skinned container's combinations the attribute ids their materials resolved to.
    void RemapCombinations(ModelMeshContainer* container) const;
    HRESULT BuildMeshContainer(ModelMeshContainer* container, LPCSTR name, ID3DXMesh* mesh,
                               const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE* effectInstances,
                               DWORD numMaterials, const DWORD* adjacency, ID3DXSkinInfo* skinInfo);
    HRESULT ResolveMaterials(ModelMeshContainer* container, const D3DXMATERIAL* materials,
                             const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                             bool* remapNeeded);
    HRESULT OrderGroups(ModelMeshContainer* container, ID3DXMesh** blended);
    HRESULT ListSubsets(ModelMeshContainer* container);
    D3DCAPS9 DeviceCaps() const;
    // A frame or container made or freed: the model's lists of them are made again when next used.
    void NoteChange()
    {
        if (model)
            model->HierarchyChanged();
    }

    HierarchyModel* model;
    std::vector<DWORD> remapTable;
};
