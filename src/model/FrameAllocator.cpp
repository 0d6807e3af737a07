/*
 * Builds the frames and mesh containers of a model hierarchy and frees them again. A container
 * starts either from a plain mesh, which is given normals, skinned, remapped and optimised here,
 * or from a mesh already converted for indexed blending. Both routes run inside MakeContainer,
 * which cleans up after any failure, and share StartContainer and ResolveMaterials.
 * ResolveMaterials refills the allocator's remapTable for each container, so it has to run before
 * the attribute ids of that container are remapped. Device limits come from DeviceCaps and decide
 * the skinning method and palette size.
 */
#include "model/FrameAllocator.h"

#include <algorithm>
#include <new>

namespace
{
constexpr DWORD kHardwareSkinOptions = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
constexpr DWORD kSoftwareSkinOptions =
    D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SOFTWAREPROCESSING | D3DXMESH_SYSTEMMEM;
// The most influences one face can need from a palette, and the most palette entries software
// vertex processing offers.
constexpr DWORD kMaxFaceInfluences = 12;
constexpr DWORD kSoftwarePaletteSize = 256;

// The most distinct bones on the corners of one face of `mesh`, or the skin's error.
HRESULT MaxFaceInfluences(ID3DXSkinInfo* skin, ID3DXMesh* mesh, DWORD* influences)
{
    RefPtr<IDirect3DIndexBuffer9> indices;
    const HRESULT got = mesh->GetIndexBuffer(indices.Receive());
    if (FAILED(got))
        return got;
    *influences = 0;
    return skin->GetMaxFaceInfluences(indices.Get(), mesh->GetNumFaces(), influences);
}

// Palette entries the device offers for indexed blending: MaxVertexBlendMatrixIndex + 1, kept
// within the 256 world matrices there are.
DWORD HardwarePaletteEntries(const D3DCAPS9& caps)
{
    // Clamping comes before the addition so that a huge index cannot wrap to 0: 37 gives 38
    // entries, 255 or more gives 256. An index of 0 gives 1, so callers test for it separately.
    return std::min(caps.MaxVertexBlendMatrixIndex, kSoftwarePaletteSize - 1) + 1;
}
} // namespace

HRESULT FrameAllocator::CreateFrame(LPCSTR name, D3DXFRAME** newFrame)
{
    NoteChange();
    if (!newFrame)
        return D3DERR_INVALIDCALL;
    *newFrame = nullptr;
    auto* frame = new (std::nothrow) ModelFrame();
    if (!frame)
        return E_OUTOFMEMORY;
    if (name)
    {
        try
        {
            // Name points into the frame's own string, so the string must not change while the
            // frame is in use, and the name goes when the frame does.
            frame->nameStorage = name;
        }
        catch (const std::bad_alloc&)
        {
            delete frame;
            return E_OUTOFMEMORY;
        }
        frame->Name = frame->nameStorage.data();
    }
    // Until it is given another matrix, the frame adds no transform of its own.
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    *newFrame = frame;
    return S_OK;
}

HRESULT FrameAllocator::CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                            const D3DXMATERIAL* materials,
                                            const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                            const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                            D3DXMESHCONTAINER** newMeshContainer)
{
    NoteChange();
    if (!newMeshContainer)
        return D3DERR_INVALIDCALL;
    *newMeshContainer = nullptr;
    // Progressive and patch meshes are refused, and so is a mesh without an FVF code, since
    // BuildMeshContainer reads the format and clones by that code.
    if (!meshData || meshData->Type != D3DXMESHTYPE_MESH || !meshData->pMesh ||
        meshData->pMesh->GetFVF() == 0)
        return E_FAIL;
    if (!model || (numMaterials != 0 && !materials))
        return D3DERR_INVALIDCALL;

    // The lambda runs before MakeContainer returns, so capturing the arguments by reference is
    // enough.
    return MakeContainer(newMeshContainer,
                         [&](ModelMeshContainer* container)
                         {
                             return BuildMeshContainer(container, name, meshData->pMesh, materials,
                                                       effectInstances, numMaterials, adjacency, skinInfo);
                         });
}

// Allocates a container, lets `fill` build it and hands it out only when that succeeds. The build
// steps may throw bad_alloc from their strings and vectors, because it is turned into an error
// here.
template <class Fill>
HRESULT FrameAllocator::MakeContainer(D3DXMESHCONTAINER** newMeshContainer, const Fill& fill)
{
    auto* container = new (std::nothrow) ModelMeshContainer();
    if (!container)
        return E_OUTOFMEMORY;
    HRESULT result;
    try
    {
        result = fill(container);
    }
    catch (const std::bad_alloc&)
    {
        result = E_OUTOFMEMORY;
    }
    if (FAILED(result))
    {
        // Frees whatever the build had taken so far; the caller's output is still null, as it was
        // set before this call.
        DestroyMeshContainer(container);
        return result;
    }
    *newMeshContainer = container;
    return S_OK;
}

// Works out the palette for a mesh blended beforehand, with 0 meaning that the device cannot hold
// it. A highest index of 37 gives 38 matrices and 19 entries, so 50 bones get a palette of 19 and
// 12 bones one of 12. An index of 9 gives 10 matrices, enough for 8 influences, but only 5
// entries, so the result is 0.
DWORD FrameAllocator::HardwarePaletteSize(DWORD bones, DWORD faceInfluences) const
{
    const D3DCAPS9 caps = DeviceCaps();
    // As ChooseSkinningMethod and GenerateSkinnedMesh decide: each entry with normals takes two of
    // the device's matrices.
    if (caps.MaxVertexBlendMatrixIndex == 0 || HardwarePaletteEntries(caps) < faceInfluences)
        return 0;
    const DWORD offered = HardwarePaletteEntries(caps) / 2;
    // Three corners with up to four influences each make 12 the most a face can use, so a larger
    // reported number is cut to that.
    if (offered < std::min(faceInfluences, kMaxFaceInfluences))
        return 0;
    return std::min(offered, bones);
}

HRESULT FrameAllocator::CreateBlendedMeshContainer(LPCSTR name, const BlendedMesh& blended,
                                                   const D3DXMATERIAL* materials, DWORD numMaterials,
                                                   D3DXMESHCONTAINER** newMeshContainer)
{
    NoteChange();
    if (!newMeshContainer)
        return D3DERR_INVALIDCALL;
    *newMeshContainer = nullptr;
    // A skin without bones is refused here, although StartContainer would accept it as unskinned,
    // because this route goes on to set a palette and combinations.
    if (!model || !blended.mesh || !blended.skin || blended.skin->GetNumBones() == 0 || !blended.blended ||
        !blended.combinations || (numMaterials != 0 && !materials))
        return D3DERR_INVALIDCALL;
    return MakeContainer(newMeshContainer,
                         [&](ModelMeshContainer* container) {
                             return BuildBlendedContainer(container, name, blended, materials, numMaterials);
                         });
}

// Does the part both routes share: name, builder, and the skin with a copy of its bone offsets.
// pSkinInfo stays unset for a missing or boneless skin, and BuildMeshContainer takes that as the
// sign of an unskinned mesh.
HRESULT FrameAllocator::StartContainer(ModelMeshContainer* container, LPCSTR name, ID3DXSkinInfo* skinInfo)
{
    if (name)
    {
        container->nameStorage = name;
        container->Name = container->nameStorage.data();
    }
    container->builder.reset(new (std::nothrow) MeshBuilder());
    if (!container->builder)
        return E_OUTOFMEMORY;
    // A skin without bones moves nothing: the mesh is drawn unskinned.
    if (!skinInfo || skinInfo->GetNumBones() == 0)
        return S_OK;
    // The counted reference keeps the skin alive for as long as the raw pSkinInfo beside it is in
    // use.
    container->skinInfoReference = RefPtr<ID3DXSkinInfo>::Share(skinInfo);
    container->pSkinInfo = skinInfo;
    const DWORD bones = skinInfo->GetNumBones();
    container->boneOffsets.resize(bones);
    for (DWORD bone = 0; bone < bones; ++bone)
    {
        // Drawing needs an offset for every bone, so one missing matrix fails the whole container.
        const D3DXMATRIX* offset = skinInfo->GetBoneOffsetMatrix(bone);
        if (!offset)
            return D3DERR_INVALIDCALL;
        container->boneOffsets[bone] = *offset;
    }
    return S_OK;
}

void FrameAllocator::RemapCombinations(ModelMeshContainer* container) const
{
    D3DXBONECOMBINATION* combinations = container->BoneCombinations();
    // Each id is looked up once, so a table of {1, 0} swaps two ids rather than chaining them. Ids
    // beyond the table keep their value.
    for (DWORD i = 0; i < container->boneCombinationCount; ++i)
        if (combinations[i].AttribId < remapTable.size())
            combinations[i].AttribId = remapTable[combinations[i].AttribId];
}

HRESULT FrameAllocator::BuildBlendedContainer(ModelMeshContainer* container, LPCSTR name,
                                              const BlendedMesh& blended, const D3DXMATERIAL* materials,
                                              DWORD numMaterials)
{
    HRESULT result = StartContainer(container, name, blended.skin);
    // The mesh is attached with its attributes not kept, before ResolveMaterials adds entries to
    // the builder's table.
    if (FAILED(result) || FAILED(result = container->builder->AttachMesh(blended.blended, nullptr, false)))
        return result;
    bool remapNeeded = false;
    if (FAILED(result = ResolveMaterials(container, materials, nullptr, numMaterials, &remapNeeded)))
        return result;
    container->skinningMethod = IndexedBlending;
    // No conversion runs on this route, so the palette size is derived again from the device
    // limits and the recorded influences.
    container->paletteSize = HardwarePaletteSize(blended.skin->GetNumBones(), blended.maxFaceInfluences);
    container->maxFaceInfluences = blended.maxFaceInfluences;
    container->boneCombinationCount = blended.combinationCount;
    container->boneCombinations = RefPtr<ID3DXBuffer>::Share(blended.combinations);
    if (remapNeeded)
        RemapCombinations(container);
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    // The container publishes the unblended mesh while the builder holds the blended one that is
    // drawn.
    container->meshReference = RefPtr<ID3DXMesh>::Share(blended.mesh);
    container->MeshData.pMesh = blended.mesh;
    container->NumMaterials = numMaterials;
    return S_OK;
}

// The order matters: normals come before skinning so that the blended mesh has them, materials are
// resolved before ids are remapped, and welding and optimising come after remapping. The subset
// list is taken last, from the mesh as it will be drawn.
HRESULT FrameAllocator::BuildMeshContainer(ModelMeshContainer* container, LPCSTR name, ID3DXMesh* mesh,
                                           const D3DXMATERIAL* materials,
                                           const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                           const DWORD* adjacency, ID3DXSkinInfo* skinInfo)
{
    HRESULT result = StartContainer(container, name, skinInfo);
    if (FAILED(result))
        return result;
    MeshBuilder& builder = *container->builder;

    // The mesh is drawn as given when it already has normals and the model's options; otherwise a
    // copy with normals computed from the faces. A mesh too large for 16-bit indices keeps its
    // 32-bit ones whatever the model's options say.
    RefPtr<ID3DXMesh> working;
    const DWORD fvf = mesh->GetFVF();
    const DWORD options = model->meshOptions | (mesh->GetOptions() & D3DXMESH_32BIT);
    if ((fvf & D3DFVF_NORMAL) && mesh->GetOptions() == options)
        working = RefPtr<ID3DXMesh>::Share(mesh);
    else
    {
        RefPtr<IDirect3DDevice9> meshDevice;
        const HRESULT gotDevice = mesh->GetDevice(meshDevice.Receive());
        if (FAILED(gotDevice))
            return gotDevice;
        // The copy goes on the mesh's own device, so this step does not depend on the model having
        // one.
        const HRESULT cloned =
            mesh->CloneMeshFVF(options, fvf | D3DFVF_NORMAL, meshDevice.Get(), working.Receive());
        if (FAILED(cloned))
            return cloned;
        // Cloning keeps the order of the faces, so the adjacency given for the source mesh also
        // fits the copy.
        const HRESULT normals = D3DXComputeNormals(working.Get(), adjacency);
        if (FAILED(normals))
            return normals;
    }
    result = builder.AttachMesh(working.Get(), nullptr, false);
    if (FAILED(result))
        return result;

    bool remapNeeded = false;
    result = ResolveMaterials(container, materials, effectInstances, numMaterials, &remapNeeded);
    if (FAILED(result))
        return result;

    if (adjacency)
    {
        // Three neighbours are kept per face, so 100 faces take 300 entries. The copy serves the
        // skinning conversion below.
        container->adjacencyStorage.assign(adjacency, adjacency + std::size_t{working->GetNumFaces()} * 3);
        container->pAdjacency = container->adjacencyStorage.data();
    }

    const bool skinned = container->pSkinInfo != nullptr;
    if (skinned)
    {
        RefPtr<ID3DXMesh> blended;
        result = GenerateSkinnedMesh(container, working.Get(), blended.Receive());
        if (FAILED(result))
            return result;
        // The attributes are kept this time; otherwise the table entries ResolveMaterials has just
        // added would be lost.
        result = builder.AttachMesh(blended.Get(), nullptr, true);
        if (FAILED(result))
            return result;
        working = std::move(blended);
    }

    // In a blended mesh the face ids number the bone combinations, and the material id sits in
    // each combination. A skinned mesh is therefore remapped there and its face ids are left
    // alone.
    if (remapNeeded && skinned)
        RemapCombinations(container);
    else if (remapNeeded)
    {
        DWORD* ids = nullptr;
        result = working->LockAttributeBuffer(0, &ids);
        if (FAILED(result))
            return result;
        const DWORD faces = working->GetNumFaces();
        // A table of {2, 2, 0} turns face ids 0, 1, 2 into 2, 2, 0, so faces whose materials
        // resolve to the same id end up in one subset.
        for (DWORD face = 0; face < faces; ++face)
            if (ids[face] < remapTable.size())
                ids[face] = remapTable[ids[face]];
        working->UnlockAttributeBuffer();
    }

    // Welding and vertex-cache order only make drawing cheaper; a mesh they cannot improve is
    // drawn as it is.
    builder.WeldVertices(0, nullptr);
    builder.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
    // Optimising may reorder the faces, which the stored neighbours would no longer match, so the
    // list and the pointer into it are dropped together.
    container->adjacencyStorage = {};
    container->pAdjacency = nullptr;

    if (!skinned)
    {
        result = ListSubsets(container);
        if (FAILED(result))
            return result;
    }

    container->MeshData.Type = D3DXMESHTYPE_MESH;
    // A skinned container publishes the source mesh, while an unskinned one publishes the
    // builder's mesh as welding and optimising left it. Adopt takes over the reference GetMesh
    // returns.
    if (skinned)
        container->meshReference = RefPtr<ID3DXMesh>::Share(mesh);
    else
        container->meshReference = RefPtr<ID3DXMesh>::Adopt(builder.GetMesh());
    container->MeshData.pMesh = container->meshReference.Get();
    container->NumMaterials = numMaterials;
    return S_OK;
}

HRESULT FrameAllocator::ListSubsets(ModelMeshContainer* container)
{
    RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(container->builder->GetMesh());
    DWORD* ids = nullptr;
    const HRESULT locked = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids);
    if (FAILED(locked))
        return locked;
    // The ids are copied out so that the mesh can be unlocked before sorting. Face ids 2, 0, 2, 5,
    // 0 sort to 0, 0, 2, 2, 5 and shrink to 0, 2, 5.
    container->subsetIds.assign(ids, ids + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    std::sort(container->subsetIds.begin(), container->subsetIds.end());
    container->subsetIds.erase(std::unique(container->subsetIds.begin(), container->subsetIds.end()),
                               container->subsetIds.end());
    return S_OK;
}

HRESULT FrameAllocator::ResolveMaterials(ModelMeshContainer* container, const D3DXMATERIAL* materials,
                                         const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                         bool* remapNeeded)
{
    // The table belongs to the allocator and is overwritten for each container.
    remapTable.resize(numMaterials);
    MaterialResolver* const resolver = model->GetMaterialResolver();
    // Without a resolver the mesh keeps its own attribute ids and draws with its own materials,
    // through the builder's table; there is nothing that would load its textures.
    if (!resolver && numMaterials != 0 && container->builder->AddAttributes(numMaterials) < 0)
        return E_OUTOFMEMORY;
    *remapNeeded = false;
    for (DWORD i = 0; i < numMaterials; ++i)
    {
        D3DMATERIAL9 material = materials[i].MatD3D;
        // Ambient is set to white on a local copy, whatever the source material holds; the
        // caller's materials are not changed.
        material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        if (resolver)
            remapTable[i] = resolver->ResolveMaterial(materials[i].pTextureFilename, &material,
                                                      effectInstances ? &effectInstances[i] : nullptr);
        else
        {
            remapTable[i] = i;
            // Entry i is expected at position i, which holds because the container's builder is
            // new and its table was empty before AddAttributes.
            container->builder->GetAttributeTable()[i].material = material;
        }
        *remapNeeded = *remapNeeded || remapTable[i] != i;
    }
    // The container keeps its own copy, since the next container reuses remapTable.
    container->materialIds = remapTable;
    return S_OK;
}

// Picks indexed blending when the device has at least as many matrices as the neediest face has
// influences. The count is not halved for normals here: with 10 matrices and 8 influences the
// answer is indexed, and GenerateSkinnedMesh then finds only 5 entries and turns to software
// processing.
SkinningMethod FrameAllocator::ChooseSkinningMethod(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh,
                                                    DWORD* influences)
{
    const D3DCAPS9 caps = DeviceCaps();
    *influences = 0;
    // An index of 0 means no indexed blending; the test comes first, so the skin is not asked and
    // *influences stays 0.
    if (caps.MaxVertexBlendMatrixIndex == 0 || FAILED(MaxFaceInfluences(skinInfo, mesh, influences)))
        return NonIndexedBlending;
    return HardwarePaletteEntries(caps) >= *influences ? IndexedBlending : NonIndexedBlending;
}

HRESULT FrameAllocator::GenerateSkinnedMesh(ModelMeshContainer* container, ID3DXMesh* mesh,
                                            ID3DXMesh** blended)
{
    *blended = nullptr;
    // The device supplies the limits below and is the one OrderGroups clones on.
    if (!model->device)
        return D3DERR_INVALIDCALL;
    ID3DXSkinInfo* skin = container->pSkinInfo;
    DWORD influences = 0;
    const SkinningMethod method = ChooseSkinningMethod(skin, mesh, &influences);
    container->skinningMethod = method;
    if (method == IndexedBlending)
    {
        influences = std::min(influences, kMaxFaceInfluences);
        // Each palette entry with normals takes two of the device's matrices.
        DWORD offered = HardwarePaletteEntries(DeviceCaps());
        if (mesh->GetFVF() & D3DFVF_NORMAL)
            offered /= 2;
        const DWORD bones = skin->GetNumBones();
        DWORD options;
        // The hardware palette cannot hold the neediest face, so the mesh is built for software
        // processing, whose palette is limited only by 256 entries and the number of bones.
        if (offered < influences)
        {
            container->paletteSize = std::min(bones, kSoftwarePaletteSize);
            container->softwareVertexProcessing = true;
            options = kSoftwareSkinOptions;
        }
        else
        {
            container->paletteSize = std::min(offered, bones);
            container->softwareVertexProcessing = false;
            options = kHardwareSkinOptions;
        }
        return skin->ConvertToIndexedBlendedMesh(mesh, options, container->paletteSize, container->pAdjacency,
                                                 nullptr, nullptr, nullptr, &container->maxFaceInfluences,
                                                 &container->boneCombinationCount,
                                                 container->boneCombinations.Receive(), blended);
    }
    // This conversion takes no palette limit, so some combinations may need more matrices than the
    // device blends; OrderGroups sorts those out.
    const HRESULT converted =
        skin->ConvertToBlendedMesh(mesh, kHardwareSkinOptions, container->pAdjacency, nullptr, nullptr,
                                   nullptr, &container->maxFaceInfluences, &container->boneCombinationCount,
                                   container->boneCombinations.Receive(), blended);
    if (FAILED(converted))
        return converted;
    return OrderGroups(container, blended);
}

// Takes over the mesh in *blended: it is either kept, replaced by a clone, or released on failure,
// so no mesh comes back with an error.
HRESULT FrameAllocator::OrderGroups(ModelMeshContainer* container, ID3DXMesh** blended)
{
    const D3DCAPS9 caps = DeviceCaps();
    const DWORD count = container->boneCombinationCount;
    const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
    try
    {
        container->groupOrder.assign(count, 0);
    }
    catch (const std::bad_alloc&)
    {
        SafeRelease(*blended);
        return E_OUTOFMEMORY;
    }
    // Combinations the device can blend come first, so that software vertex processing, once on,
    // stays on for the rest of the draw.
    auto fits = [&](DWORD combination)
    {
        // Slots holding bones 3 and 7 and two unused ones count as 2, which fits a device that
        // blends two matrices or more.
        DWORD used = 0;
        for (DWORD slot = 0; slot < container->maxFaceInfluences; ++slot)
            used += combinations[combination].BoneId[slot] != kUnusedBone ? 1 : 0;
        return used <= caps.MaxVertexBlendMatrices;
    };
    DWORD placed = 0;
    // Two passes keep the original order within each part. If only combination 1 of four does not
    // fit, the order becomes 0, 2, 3, 1 and hardwareGroupCount is 3.
    for (DWORD i = 0; i < count; ++i)
        if (fits(i))
            container->groupOrder[placed++] = i;
    container->hardwareGroupCount = placed;
    for (DWORD i = 0; i < count; ++i)
        if (!fits(i))
            container->groupOrder[placed++] = i;
    if (container->hardwareGroupCount == count)
        return S_OK;

    // At least one group needs software vertex processing, so the mesh is cloned into buffers
    // created for it. The groups drawn in hardware use the same clone.
    RefPtr<ID3DXMesh> software;
    const HRESULT cloned =
        (*blended)->CloneMeshFVF((*blended)->GetOptions() | D3DXMESH_SOFTWAREPROCESSING, (*blended)->GetFVF(),
                                 model->device.Get(), software.Receive());
    if (FAILED(cloned))
    {
        SafeRelease(*blended);
        return cloned;
    }
    (*blended)->Release();
    *blended = software.Detach();
    return S_OK;
}

D3DCAPS9 FrameAllocator::DeviceCaps() const
{
    // Without a model or device the limits stay zero, which makes HardwarePaletteSize return 0 and
    // ChooseSkinningMethod pick non-indexed blending.
    D3DCAPS9 caps{};
    if (model && model->device)
        model->device->GetDeviceCaps(&caps);
    return caps;
}

HRESULT FrameAllocator::DestroyFrame(D3DXFRAME* frameToFree)
{
    NoteChange();
    // The cast restores the type CreateFrame allocated, so the name string is destroyed too; only
    // frames made by this allocator may be passed.
    delete static_cast<ModelFrame*>(frameToFree);
    return S_OK;
}

HRESULT FrameAllocator::DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree)
{
    NoteChange();
    // The container's holders release the skin, the mesh, the combinations and the builder.
    delete static_cast<ModelMeshContainer*>(meshContainerToFree);
    return S_OK;
}
