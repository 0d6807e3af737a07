#include "platform/d3dx/anim/D3DXFrame.h"

#include "platform/d3dx/anim/D3DXAnimation.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{
// Visits the hierarchy in preorder (a frame, its children, then its next sibling) with a stack
// of its own, so a deep hierarchy from a file cannot exhaust the call stack. `visit` returns
// false to stop. Returns false when the walk was stopped or the stack could not grow.
template <class Visit> bool WalkFrames(D3DXFRAME* root, Visit visit)
{
    try
    {
        std::vector<D3DXFRAME*> pending;
        if (root)
            pending.push_back(root);
        while (!pending.empty())
        {
            D3DXFRAME* frame = pending.back();
            pending.pop_back();
            if (!visit(frame))
                return false;
            if (frame->pFrameSibling)
                pending.push_back(frame->pFrameSibling);
            if (frame->pFrameFirstChild)
                pending.push_back(frame->pFrameFirstChild);
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

void DestroyMeshContainers(D3DXMESHCONTAINER* container, ID3DXAllocateHierarchy* allocator)
{
    while (container)
    {
        D3DXMESHCONTAINER* next = container->pNextMeshContainer;
        allocator->DestroyMeshContainer(container);
        container = next;
    }
}
} // namespace

D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, LPCSTR name)
{
    if (!root || !name)
        return nullptr;
    D3DXFRAME* found = nullptr;
    WalkFrames(const_cast<D3DXFRAME*>(root),
               [&](D3DXFRAME* frame)
               {
                   if (frame->Name && std::strcmp(frame->Name, name) == 0)
                       found = frame;
                   return found == nullptr;
               });
    return found;
}

HRESULT D3DXFrameRegisterNamedMatrices(D3DXFRAME* root, ID3DXAnimationController* controller)
{
    if (!root || !controller)
        return D3DERR_INVALIDCALL;
    HRESULT result = S_OK;
    const bool walked =
        WalkFrames(root,
                   [&](D3DXFRAME* frame)
                   {
                       if (frame->Name)
                           result = controller->RegisterAnimationOutput(
                               frame->Name, &frame->TransformationMatrix, nullptr, nullptr, nullptr);
                       return SUCCEEDED(result);
                   });
    return walked || FAILED(result) ? result : E_OUTOFMEMORY;
}

UINT D3DXFrameNumNamedMatrices(const D3DXFRAME* root)
{
    UINT count = 0;
    WalkFrames(const_cast<D3DXFRAME*>(root),
               [&](D3DXFRAME* frame)
               {
                   count += frame->Name ? 1 : 0;
                   return true;
               });
    return count;
}

HRESULT D3DXFrameDestroy(D3DXFRAME* root, ID3DXAllocateHierarchy* allocator)
{
    if (!root || !allocator)
        return D3DERR_INVALIDCALL;
    // The child and sibling links form a binary tree. Rotating each first child up into the
    // sibling chain flattens it as it goes, so every frame is reached without a stack and freed
    // once nothing below it is left.
    D3DXFRAME* frame = root;
    while (frame)
    {
        D3DXFRAME* child = frame->pFrameFirstChild;
        if (child)
        {
            frame->pFrameFirstChild = child->pFrameSibling;
            child->pFrameSibling = frame;
            frame = child;
            continue;
        }
        D3DXFRAME* next = frame->pFrameSibling;
        DestroyMeshContainers(frame->pMeshContainer, allocator);
        allocator->DestroyFrame(frame);
        frame = next;
    }
    return S_OK;
}
