// Hierarchy loading: the file's frames and meshes handed to the caller's allocator in file order,
// then the animation controller over the frames made.

#include "platform/d3dx/xfile/D3DXLoadHierarchy.h"

#include "platform/d3dx/xfile/XLoaderObjects.h"

#include <new>

namespace
{

// Walks the parsed scene depth first and makes its D3DX counterparts through the caller's
// allocator. BuildRoot picks what becomes the root, BuildFrame recurses, and BuildContainer turns
// one mesh into a container. Nothing is undone here on failure: a frame is reachable from the root
// before anything below it is attempted, so the caller can destroy the partial tree from there.
class HierarchyBuilder
{
public:
    HierarchyBuilder(DWORD options, IDirect3DDevice9* device, ID3DXAllocateHierarchy* allocator)
        : options(options), device(device), allocator(allocator)
    {
    }

    // Makes the frame, links it at `*link` at once (so a later failure destroys it with the rest),
    // then its meshes and children in file order.
    HRESULT BuildFrame(const XFrameData& data, D3DXFRAME** link)
    {
        D3DXFRAME* frame = nullptr;
        HRESULT result = allocator->CreateFrame(data.name.c_str(), &frame);
        if (FAILED(result))
            return result;
        // A callback may report success yet deliver no frame. Stopping here keeps the promise
        // BuildFrame's callers rely on: after success `*link` is not null.
        if (!frame)
            return E_FAIL;
        *link = frame;
        frame->TransformationMatrix = data.matrix;
        // Cleared before anything below is built, since the loops write these slots only when
        // there is something to link and a destroy after a failure follows all three.
        frame->pMeshContainer = nullptr;
        frame->pFrameSibling = nullptr;
        frame->pFrameFirstChild = nullptr;

        // Points at the slot the next container goes into. It moves on only when a container was
        // made, so meshes A, an empty one and B give the chain A, B without a gap.
        D3DXMESHCONTAINER** nextContainer = &frame->pMeshContainer;
        for (const XMeshData& mesh : data.meshes)
        {
            D3DXMESHCONTAINER* container = nullptr;
            if (FAILED(result = BuildContainer(mesh, &container)))
                return result;
            if (container)
            {
                *nextContainer = container;
                nextContainer = &container->pNextMeshContainer;
            }
        }
        D3DXFRAME** nextChild = &frame->pFrameFirstChild;
        for (const XFrameData& child : data.children)
        {
            if (FAILED(result = BuildFrame(child, nextChild)))
                return result;
            // Dereferencing is sound because the successful call above filled the slot. Children a
            // and b end up as pFrameFirstChild = a and a's pFrameSibling = b.
            nextChild = &(*nextChild)->pFrameSibling;
        }
        return S_OK;
    }

    HRESULT BuildRoot(const XSceneData& scene, D3DXFRAME** root)
    {
        // The root stays null here, so the caller has nothing to destroy.
        if (scene.frames.empty())
            return E_FAIL;
        if (scene.frames.size() == 1)
            return BuildFrame(scene.frames[0], root);
        // Several top-level frames become the children of an unnamed identity frame.
        const XFrameData top;
        // `top` has no meshes or children, so this makes just the one frame. The real frames are
        // linked below it afterwards, which spares copying them into `top.children`.
        HRESULT result = BuildFrame(top, root);
        if (FAILED(result))
            return result;
        D3DXFRAME** next = &(*root)->pFrameFirstChild;
        for (const XFrameData& frame : scene.frames)
        {
            if (FAILED(result = BuildFrame(frame, next)))
                return result;
            next = &(*next)->pFrameSibling;
        }
        return S_OK;
    }

private:
    // Leaves `*container` null and still succeeds for a mesh that yields no objects, which
    // BuildFrame takes as nothing to link.
    HRESULT BuildContainer(const XMeshData& data, D3DXMESHCONTAINER** container)
    {
        // Owns the mesh, skin and arrays until this method returns, so the raw pointers passed to
        // the allocator are good for that call only.
        XMeshObjects objects;
        HRESULT result = CreateXMeshObjects(data, options, device, objects);
        if (FAILED(result) || result == S_FALSE)
            return FAILED(result) ? result : S_OK;
        D3DXMESHDATA meshData{};
        meshData.Type = D3DXMESHTYPE_MESH;
        meshData.pMesh = objects.mesh.Get();
        result = allocator->CreateMeshContainer(
            data.name.c_str(), &meshData, objects.materials.empty() ? nullptr : objects.materials.data(),
            nullptr, DWORD(objects.materials.size()), objects.adjacency.data(), objects.skin.Get(),
            container);
        // The next pointer is reset on success so that the chain ends at this container until
        // BuildFrame appends another.
        if (FAILED(result))
            *container = nullptr;
        else if (*container)
            (*container)->pNextMeshContainer = nullptr;
        return result;
    }

    DWORD options;
    IDirect3DDevice9* device;
    ID3DXAllocateHierarchy* allocator;
};

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData*,
                                    D3DXFRAME** frameHierarchy, ID3DXAnimationController** animController)
{
    if (!fileName || !device || !allocator || !frameHierarchy)
        return D3DERR_INVALIDCALL;
    *frameHierarchy = nullptr;
    if (animController)
        *animController = nullptr;

    // The tree lives in an inner scope so that the file's bytes and values are freed before any
    // meshes are made. What `scene` keeps must therefore not point into the tree.
    XSceneData scene;
    {
        XFileTree tree;
        HRESULT result = ReadXFile(fileName, tree);
        if (SUCCEEDED(result))
            result = ReadXScene(tree, scene);
        if (FAILED(result))
            return result;
    }

    D3DXFRAME* root = nullptr;
    HierarchyBuilder builder(options, device, allocator);
    HRESULT result = builder.BuildRoot(scene, &root);
    ID3DXAnimationController* controller = nullptr;
    // Comes after the frames because animations are matched to them by name under `root`.
    if (SUCCEEDED(result) && animController)
        result = CreateXAnimationController(scene, root, &controller);
    if (FAILED(result))
    {
        // Only frames need destroying: the controller is the last thing made, and its creation
        // hands one out only on success.
        if (root)
            D3DXFrameDestroy(root, allocator);
        return result;
    }
    *frameHierarchy = root;
    if (animController)
        *animController = controller;
    return S_OK;
}
