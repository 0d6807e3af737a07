/*
 * Loads a frame hierarchy with its meshes and animation, poses it and draws it through the
 * fixed-function pipeline. Loading builds the frame tree and ties each skin's bones to frame
 * matrices by name. After that, advancing the controller changes the frames' local matrices, an
 * update turns those into combined matrices, and drawing reads only the combined ones. Most work
 * has two routes: a cached listing (the pose, and batches built on it) and a plain walk over the
 * tree when no listing can be had. Code that replaces meshes or bone pointers must clear the pose,
 * which is listed again on next use.
 */
#include "model/HierarchyModel.h"

#include "model/AnimationSetWrapper.h"
#include "model/FrameAllocator.h"
#include "platform/d3dx/xfile/D3DXLoadHierarchy.h"

#include <strings.h>

#include <algorithm>
#include <new>

namespace
{
// Marker geometry: position and colour, as D3DFVF_XYZ | D3DFVF_DIFFUSE lays them out.
struct LineVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
// The marker is drawn with sizeof(LineVertex) as its stride, so the struct must match the vertex
// format exactly: 12 bytes of position and 4 of colour, with no padding.
static_assert(sizeof(LineVertex) == 16);
constexpr DWORD kLineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kBlue = 0xFF0000FF;
// In the same units as the frame positions, and not scaled with the bone, so short bones get
// markers wider than they are long.
constexpr float kMarkerRadius = 0.7f;

// The translation is in the fourth row because D3DX matrices multiply row vectors.
D3DXVECTOR3 Position(const D3DXMATRIX& m)
{
    return D3DXVECTOR3(m._41, m._42, m._43);
}
} // namespace

// Visits `first`, its siblings and everything below them, using an explicit stack so that deep
// trees do not use up the call stack. For A with children B and C and sibling D the order is A, D,
// B, C. A frame is visited before its children, so they may read the combined matrix it has just
// been given. The result is false only when memory runs out, including inside `visit`; a visitor
// that stops the walk still gives true. A walk nested in another needs a stack of its own.
template <class Visit>
bool HierarchyModel::WalkFrames(std::vector<FrameStep>& stack, ModelFrame* first, const D3DXMATRIX* parent,
                                Visit visit)
{
    stack.clear();
    try
    {
        if (first)
            stack.push_back({first, parent});
        while (!stack.empty())
        {
            // Copied rather than referenced, because the pushes below can overwrite or reallocate
            // the slot.
            const FrameStep step = stack.back();
            stack.pop_back();
            if (!visit(step.frame, step.parent))
                break;
            // The child's walk is pushed first so that the sibling's whole walk comes before it.
            if (step.frame->pFrameFirstChild)
                stack.push_back(
                    {static_cast<ModelFrame*>(step.frame->pFrameFirstChild), &step.frame->combinedMatrix});
            if (step.frame->pFrameSibling)
                stack.push_back({static_cast<ModelFrame*>(step.frame->pFrameSibling), step.parent});
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

HierarchyModel::HierarchyModel()
{
    D3DXMatrixIdentity(&worldMatrix);
}

HierarchyModel::~HierarchyModel()
{
    HierarchyModel::Release();
}

// The pose, the batches and the list of a move in progress are dropped before the frames because
// they point at frames or containers that are about to be freed. The world matrix and the material
// resolver are kept for the next load.
void HierarchyModel::Release()
{
    pose.Clear();
    batches.Clear();
    moving.clear();
    movedContainers = 0;
    movingTo = nullptr;
    if (rootFrame)
    {
        // A temporary allocator will do: freeing depends on the kind of allocator that made the
        // frames, not on the same object.
        FrameAllocator allocator(this);
        D3DXFrameDestroy(rootFrame, &allocator);
        rootFrame = nullptr;
    }
    controller.Reset();
    device.Reset();
    meshOptions = 0;
    fileName.clear();
}

// Null is stored as the identity. The update is given `world` itself, so with null the root's own
// matrix is taken without a multiplication, which gives the same result.
void HierarchyModel::SetWorldMatrix(const D3DXMATRIX* world, bool updateFrames)
{
    if (world)
        worldMatrix = *world;
    else
        D3DXMatrixIdentity(&worldMatrix);
    if (rootFrame && updateFrames)
        UpdateFrameMatrices(rootFrame, world);
}

void HierarchyModel::ResetTime(bool updateFrames)
{
    if (!rootFrame)
        return;
    if (controller)
        controller->ResetTime();
    if (updateFrames)
        UpdateFrameMatrices(rootFrame, &worldMatrix);
}

// The controller writes only the frames' local matrices. With `updateFrames` false the combined
// matrices, and so everything drawn, stay at the earlier pose until a later update. A model
// without a controller still has its matrices recomputed.
void HierarchyModel::AdvanceTime(double seconds, bool updateFrames, ID3DXAnimationCallbackHandler* handler)
{
    if (!rootFrame)
        return;
    if (controller)
        controller->AdvanceTime(seconds, handler);
    if (updateFrames)
        UpdateFrameMatrices(rootFrame, &worldMatrix);
}

void HierarchyModel::Draw()
{
    if (rootFrame)
        DrawFrame(rootFrame, kAllSubsets);
}

void HierarchyModel::DrawSubset(DWORD attributeId)
{
    if (!rootFrame)
        return;
    // Without a listing, or when every subset is wanted, the walk over all frames does the work.
    if (!device || attributeId == kAllSubsets || !PoseListed())
    {
        DrawFrame(rootFrame, attributeId);
        return;
    }
    // Only the containers that have the attribute, in walk order, each frame's world matrix set
    // before its first one: what each draw sees is what the walk over every frame would give it.
    const ModelFrame* last = nullptr;
    const auto drawListed = [&](const ModelPose::Container& entry)
    {
        if (entry.frame != last)
        {
            // Consecutive containers of one frame share this call; `last` remembers whose matrix
            // was set.
            device->SetTransform(D3DTS_WORLD, &entry.frame->combinedMatrix);
            last = entry.frame;
        }
        DrawMeshContainer(entry.container, entry.frame, attributeId, &entry);
    };
    // Batches draw from the bone matrices of the last update.
    if (batchedDrawing && pose.PaletteCurrent() &&
        (batches.Has(pose, attributeId) || batches.Build(pose, attributeId, device.Get())))
    {
        // A step is either a single container or a batch. DrawBatch's result becomes `last`, so
        // the container after a batch sets the world matrix again unless it belongs to that same
        // frame. If the batches cannot be built, the containers are drawn one by one below.
        batches.ForEachStep(attributeId,
                            [&](const ModelBatches::Step& step)
                            {
                                if (step.container)
                                    drawListed(*step.container);
                                else
                                    last = batches.DrawBatch(pose, step.batch, device.Get());
                            });
        return;
    }
    pose.ForEachContainerOf(attributeId, drawListed);
}

// Answers true when the pose cannot be listed, so a caller that skips drawing on false never loses
// a subset; true is therefore not proof that something has the attribute.
bool HierarchyModel::DrawsAttribute(DWORD attributeId)
{
    if (!rootFrame)
        return false;
    return !PoseListed() || pose.HasAttribute(attributeId);
}

bool HierarchyModel::GetPoseBounds(D3DXVECTOR3* low, D3DXVECTOR3* high)
{
    return rootFrame && PoseListed() && pose.Bounds(low, high);
}

// Lists the pose on demand: an existing listing of the current root is reused, and one that was
// cleared is built again here. False means that callers must take the slower walk.
bool HierarchyModel::PoseListed()
{
    if (pose.Describes(rootFrame))
        return true;
    return rootFrame && pose.Build(rootFrame);
}

// Null means the whole model. A given frame's siblings are marked as well as its children, because
// the walk follows both.
void HierarchyModel::DrawSkeleton(ModelFrame* frame)
{
    if (!frame)
        frame = rootFrame;
    if (!frame || !device)
        return;
    WalkFrames(walkStack, frame, nullptr,
               [this](ModelFrame* each, const D3DXMATRIX*)
               {
                   DrawBoneMarkers(each);
                   return true;
               });
}

// Bad arguments are refused before Release, so they leave the current model untouched. Any later
// failure comes after the old model is gone, and whatever was loaded by then stays until the next
// Release or load.
HRESULT HierarchyModel::LoadFromFile(const char* name, DWORD options, IDirect3DDevice9* target, bool wrapSets)
{
    FrameAllocator allocator(this);
    if (!name || !target)
        return D3DERR_INVALIDCALL;
    Release();
    // Device and options must be set after Release, which clears them, and before the load,
    // because the allocator reads them from this model while it makes the meshes.
    device = RefPtr<IDirect3DDevice9>::Share(target);
    meshOptions = options;

    D3DXFRAME* loadedRoot = nullptr;
    ID3DXAnimationController* loadedController = nullptr;
    const HRESULT loaded = D3DXLoadMeshHierarchyFromXA(name, options, target, &allocator, nullptr,
                                                       &loadedRoot, &loadedController);
    // Every record came from this model's allocator, so the root is a ModelFrame.
    rootFrame = static_cast<ModelFrame*>(loadedRoot);
    controller = RefPtr<ID3DXAnimationController>::Adopt(loadedController);
    if (FAILED(loaded))
        return loaded;
    if (rootFrame)
    {
        const HRESULT bound = SetupBoneMatrixPointers(rootFrame);
        if (FAILED(bound))
            return bound;
    }
    fileName.assign(name, std::min(std::char_traits<char>::length(name), kMaxFileName));
    if (controller)
    {
        // Capacity comes before wrapping because it may replace the controller with a clone; the
        // sets are then wrapped in the controller that stays.
        const HRESULT capacity = EnsureControllerCapacity();
        if (FAILED(capacity))
            return capacity;
        if (wrapSets)
        {
            const HRESULT wrapped = WrapAnimationSets();
            if (FAILED(wrapped))
                return wrapped;
        }
    }
    return S_OK;
}

// A budget of 0 sets no limit, so one call moves everything that is left. A move to the same
// target already begun in slices is finished, not restarted.
HRESULT HierarchyModel::MoveToDevice(IDirect3DDevice9* target)
{
    bool done = false;
    const HRESULT result = MoveToDevice(target, 0, &done);
    return SUCCEEDED(result) && !done ? E_FAIL : result;
}

// Moves the meshes in slices; call it with the same target until *done is true. The budget is
// checked before each container, so a slice moves at least one and may overshoot. With a budget of
// 1000 and meshes of 600, 700 and 300 vertices, the first call moves two (1300) and the second
// moves the last. The work list holds plain pointers, so the containers must stay alive between
// calls.
HRESULT HierarchyModel::MoveToDevice(IDirect3DDevice9* target, DWORD vertexBudget, bool* done)
{
    if (!target || !done)
        return D3DERR_INVALIDCALL;
    *done = false;
    // Another target, or a move that has not got past its first container, starts from a fresh
    // list. Changing target midway therefore copies the containers already moved once more.
    if (movingTo != target || movedContainers == 0)
    {
        moving.clear();
        movedContainers = 0;
        movingTo = target;
        bool listed = false;
        try
        {
            listed = WalkFrames(
                walkStack, rootFrame, nullptr,
                [&](ModelFrame* frame, const D3DXMATRIX*)
                {
                    for (auto* container = static_cast<ModelMeshContainer*>(frame->pMeshContainer); container;
                         container = static_cast<ModelMeshContainer*>(container->pNextMeshContainer))
                        moving.push_back(container);
                    return true;
                });
        }
        catch (const std::bad_alloc&)
        {
            listed = false;
        }
        if (!listed)
            return E_OUTOFMEMORY;
    }
    HRESULT result = S_OK;
    for (DWORD moved = 0; movedContainers < moving.size() && (vertexBudget == 0 || moved < vertexBudget);)
    {
        ModelMeshContainer* container = moving[movedContainers];
        if (FAILED(result = MoveContainer(container, target)))
            break;
        ++movedContainers;
        if (container->MeshData.pMesh)
            moved += container->MeshData.pMesh->GetNumVertices();
    }
    // The meshes were replaced; the pose lists them again when next used.
    pose.Clear();
    batches.Clear();
    // The progress is forgotten but containers already moved keep their new meshes; the next call
    // starts from the first container again.
    if (FAILED(result))
    {
        moving.clear();
        movedContainers = 0;
        movingTo = nullptr;
        return result;
    }
    if (movedContainers < moving.size())
        return S_OK;
    moving.clear();
    moving.shrink_to_fit();
    movedContainers = 0;
    movingTo = nullptr;
    // Only a finished move changes the model's device; between slices GetDevice and the drawing
    // calls still use the old one.
    device = RefPtr<IDirect3DDevice9>::Share(target);
    *done = true;
    return S_OK;
}

// Copies the mesh the builder draws to the target device and puts the copy in its place. A
// container without a builder or a drawn mesh counts as moved.
HRESULT HierarchyModel::MoveContainer(ModelMeshContainer* container, IDirect3DDevice9* target)
{
    if (!container->builder)
        return S_OK;
    const RefPtr<ID3DXMesh> drawn = RefPtr<ID3DXMesh>::Adopt(container->builder->GetMesh());
    if (!drawn)
        return S_OK;
    RefPtr<ID3DXMesh> moved;
    HRESULT result = drawn->CloneMeshFVF(drawn->GetOptions(), drawn->GetFVF(), target, moved.Receive());
    if (FAILED(result))
        return result;
    // A copy in the same format keeps the builder's adjacency, which may not be made yet: making it
    // here would cost the frame thread more than the copy.
    if (FAILED(container->builder->ReplaceMesh(moved.Get())))
    {
        const RefPtr<ID3DXBuffer> adjacency = RefPtr<ID3DXBuffer>::Adopt(container->builder->GetAdjacency());
        result = container->builder->AttachMesh(moved.Get(), adjacency.Get(), true);
        if (FAILED(result))
            return result;
    }
    // The container's own mesh is replaced only when it is the one being drawn. When the builder
    // draws a different mesh, the container's reference is left as it is. MeshData.pMesh mirrors
    // meshReference, so the two change together.
    if (container->meshReference.Get() == drawn.Get())
    {
        container->meshReference = moved;
        container->MeshData.pMesh = moved.Get();
    }
    return S_OK;
}

// Materials are resolved while containers are being made, so a new resolver is refused once frames
// are loaded. Null is accepted at any time, which lets the resolver's owner withdraw it.
bool HierarchyModel::SetMaterialResolver(MaterialResolver* resolver)
{
    if (resolver && rootFrame)
        return false;
    materialResolver = resolver;
    return true;
}

// Advancing by zero makes the new controller write its current pose into the local matrices; the
// combined ones still need an update.
void HierarchyModel::SetController(ID3DXAnimationController* replacement, bool applyAtTimeZero)
{
    controller = RefPtr<ID3DXAnimationController>::Share(replacement);
    if (applyAtTimeZero && controller)
        controller->AdvanceTime(0.0, nullptr);
}

// The model's reference passes to the caller, and the model carries on without a controller.
ID3DXAnimationController* HierarchyModel::DetachController()
{
    return controller.Detach();
}

HRESULT HierarchyModel::SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set)
{
    if (!controller)
        return D3DERR_INVALIDCALL;
    return controller->SetTrackAnimationSet(track, set);
}

// The caller receives a reference of its own and must release it.
ID3DXAnimationController* HierarchyModel::GetController() const
{
    return AddedRef(controller.Get());
}

IDirect3DDevice9* HierarchyModel::GetDevice() const
{
    return AddedRef(device.Get());
}

// Binds the skins found from `frame` on, its siblings included, while the name table always covers
// the whole tree, since a bone may be any frame in it.
HRESULT HierarchyModel::SetupBoneMatrixPointers(ModelFrame* frame)
{
    // One table of the frames for all the bones, so binding stays linear in the frame count where a
    // search per bone would make it quadratic. Filled in D3DXFrameFind's order (a frame, its
    // children, then its next sibling), keeping the first frame of each name, as its search would.
    FramesByName framesByName;
    try
    {
        std::vector<D3DXFRAME*> pending;
        if (rootFrame)
            pending.push_back(rootFrame);
        while (!pending.empty())
        {
            D3DXFRAME* each = pending.back();
            pending.pop_back();
            if (each->Name)
                framesByName.emplace(each->Name, static_cast<ModelFrame*>(each));
            // The sibling goes on the stack first so that the children come off before it, the
            // opposite of WalkFrames. The order matters: emplace keeps the first of two frames
            // with the same name.
            if (each->pFrameSibling)
                pending.push_back(each->pFrameSibling);
            if (each->pFrameFirstChild)
                pending.push_back(each->pFrameFirstChild);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Two outcomes are kept apart: `result` holds a binding error, which stops the walk, while
    // `walked` is false only when the walk itself ran out of memory.
    HRESULT result = S_OK;
    const bool walked =
        WalkFrames(walkStack, frame, nullptr,
                   [&](ModelFrame* each, const D3DXMATRIX*)
                   {
                       // Every skinned container, not only the first: a frame holding
                       // two skinned meshes draws both with their bones.
                       for (D3DXMESHCONTAINER* container = each->pMeshContainer;
                            container && SUCCEEDED(result); container = container->pNextMeshContainer)
                           result = BindBones(static_cast<ModelMeshContainer*>(container), framesByName);
                       return SUCCEEDED(result);
                   });
    // The bone matrix pointers are part of what the pose lists; a pose that cannot be listed only
    // costs speed.
    pose.Clear();
    if (walked && SUCCEEDED(result))
        PoseListed();
    return walked ? result : E_OUTOFMEMORY;
}

// Stores pointers to the frames' combined matrices, not copies, so later updates reach the bones
// without binding again; the frames must outlive them. One bone without a matching frame fails the
// whole binding.
HRESULT HierarchyModel::BindBones(ModelMeshContainer* container, const FramesByName& frames)
{
    ID3DXSkinInfo* skin = container->pSkinInfo;
    if (!skin)
        return S_OK;
    const DWORD bones = skin->GetNumBones();
    try
    {
        // Starting from null means a binding that fails halfway leaves entries BoneMatrixOf
        // recognises as missing.
        container->boneMatrixPointers.assign(bones, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    for (DWORD bone = 0; bone < bones; ++bone)
    {
        const char* name = skin->GetBoneName(bone);
        const auto named = name ? frames.find(name) : frames.end();
        if (named == frames.end())
            return D3DERR_INVALIDCALL;
        container->boneMatrixPointers[bone] = &named->second->combinedMatrix;
    }
    return S_OK;
}

void HierarchyModel::UpdateFrameMatrices(ModelFrame* frame, const D3DXMATRIX* parent)
{
    if (frame && frame == rootFrame && PoseListed())
    {
        pose.Update(parent);
        return;
    }
    // The walk changes combined matrices behind the pose's back, so its bone matrices must not be
    // used until they are current again. Until then bones are multiplied out one at a time and
    // batches are not drawn.
    pose.MarkPaletteStale();
    WalkFrames(walkStack, frame, parent,
               [](ModelFrame* each, const D3DXMATRIX* above)
               {
                   // Local times parent, in that order, because vectors are rows: a point goes
                   // through the frame's own matrix first.
                   if (above)
                       D3DXMatrixMultiply(&each->combinedMatrix, &each->TransformationMatrix, above);
                   else
                       each->combinedMatrix = each->TransformationMatrix;
                   return true;
               });
}

// A controller's limits are fixed when it is made, so raising one means cloning. Each limit is the
// larger of what is there and the minimum, so none shrinks: 10 tracks with a minimum of 4 stay 10
// even when another limit forces the clone.
HRESULT HierarchyModel::EnsureControllerCapacity()
{
    if (!controller)
        return D3DERR_INVALIDCALL;
    const UINT outputs = controller->GetMaxNumAnimationOutputs();
    const UINT sets = controller->GetMaxNumAnimationSets();
    const UINT tracks = controller->GetMaxNumTracks();
    const UINT events = controller->GetMaxNumEvents();
    if (outputs >= minOutputs && sets >= minAnimationSets && tracks >= minTracks && events >= minEvents)
        return S_OK;
    RefPtr<ID3DXAnimationController> clone;
    const HRESULT cloned = controller->CloneAnimationController(
        std::max<UINT>(outputs, minOutputs), std::max<UINT>(sets, minAnimationSets),
        std::max<UINT>(tracks, minTracks), std::max<UINT>(events, minEvents), clone.Receive());
    if (FAILED(cloned))
        return cloned;
    controller = std::move(clone);
    return S_OK;
}

// Takes every set out, wraps it and registers the results in the old order, so a set keeps its
// index. A controller without sets is an error.
HRESULT HierarchyModel::WrapAnimationSets()
{
    if (!controller)
        return D3DERR_INVALIDCALL;
    const UINT count = controller->GetNumAnimationSets();
    if (count == 0)
        return D3DERR_INVALIDCALL;
    std::vector<RefPtr<ID3DXAnimationSet>> sets;
    try
    {
        // Reserved before anything is unregistered: running out of memory here leaves the
        // controller as it was, and the pushes below cannot reallocate.
        sets.reserve(count);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Taking the first set each time keeps the registration order in the list.
    for (UINT i = 0; i < count; ++i)
    {
        RefPtr<ID3DXAnimationSet> set;
        if (FAILED(controller->GetAnimationSet(0, set.Receive())) || !set)
            break;
        controller->UnregisterAnimationSet(set.Get());
        sets.push_back(std::move(set));
    }
    for (RefPtr<ID3DXAnimationSet>& set : sets)
    {
        AnimationSetWrapper* wrapper = nullptr;
        // A set that cannot be wrapped stays in the list as it is and is registered again
        // unwrapped.
        if (SUCCEEDED(AnimationSetWrapper::Create(set.Get(), &wrapper)))
            set = RefPtr<ID3DXAnimationSet>::Adopt(wrapper);
    }
    for (RefPtr<ID3DXAnimationSet>& set : sets)
        controller->RegisterAnimationSet(set.Get());
    sets.clear();

    RefPtr<ID3DXAnimationSet> first;
    // The controller now holds other set objects than before, so track 0 is given the first of
    // them. The other tracks are not assigned here.
    if (SUCCEEDED(controller->GetAnimationSet(0, first.Receive())))
        controller->SetTrackAnimationSet(0, first.Get());
    return S_OK;
}

void HierarchyModel::DrawFrame(ModelFrame* frame, DWORD filter)
{
    if (!device)
        return;
    WalkFrames(walkStack, frame, nullptr,
               [&](ModelFrame* each, const D3DXMATRIX*)
               {
                   device->SetTransform(D3DTS_WORLD, &each->combinedMatrix);
                   for (D3DXMESHCONTAINER* container = each->pMeshContainer; container;
                        container = container->pNextMeshContainer)
                       DrawMeshContainer(static_cast<ModelMeshContainer*>(container), each, filter);
                   return true;
               });
}

// `listed` is the pose's entry for the container, or null when it is drawn from a plain walk. An
// unskinned mesh is drawn by attribute id; a skinned one by bone combination, each of which
// carries the attribute id it stands for.
void HierarchyModel::DrawMeshContainer(ModelMeshContainer* container, ModelFrame*, DWORD filter,
                                       const ModelPose::Container* listed)
{
    if (!container->builder)
        return;
    if (!container->pSkinInfo)
    {
        if (filter != kAllSubsets)
            container->builder->DrawSubset(filter, -1);
        else
            for (DWORD subset : container->subsetIds)
                container->builder->DrawSubset(subset, -1);
        return;
    }
    if (!device || !container->BoneCombinations())
        return;
    if (container->skinningMethod == IndexedBlending)
        DrawIndexedBlended(container, filter, listed);
    else if (container->skinningMethod == NonIndexedBlending)
        DrawNonIndexedBlended(container, filter, listed);
}

// Gives the pose's ready matrix when it is current, otherwise multiplies the bone's offset by its
// frame's combined matrix into `out`. The result may point at `out`, so that must live until the
// matrix has been used. Null means an unbound or out-of-range bone, and callers then leave the
// slot's matrix unchanged.
const D3DXMATRIX* HierarchyModel::BoneMatrixOf(const ModelMeshContainer& container,
                                               const ModelPose::Container* listed, DWORD bone,
                                               D3DXMATRIX* out) const
{
    if (listed && pose.PaletteCurrent())
        return pose.BoneMatrix(*listed, bone);
    if (bone >= container.boneOffsets.size() || bone >= container.boneMatrixPointers.size() ||
        !container.boneMatrixPointers[bone])
        return nullptr;
    D3DXMatrixMultiply(out, &container.boneOffsets[bone], container.boneMatrixPointers[bone]);
    return out;
}

void HierarchyModel::DrawIndexedBlended(ModelMeshContainer* container, DWORD filter,
                                        const ModelPose::Container* listed)
{
    if (container->softwareVertexProcessing)
        device->SetSoftwareVertexProcessing(TRUE);
    // One influence blends with a single matrix (0WEIGHTS); 0 would switch blending off. A skin
    // whose faces report no influence is drawn the same way.
    const DWORD influences = container->maxFaceInfluences;
    // The last weight is implied by the others, so the state counts one fewer than the influences:
    // 3 influences give 2, which is D3DVBF_2WEIGHTS.
    device->SetRenderState(D3DRS_VERTEXBLEND, influences <= 1 ? DWORD{D3DVBF_0WEIGHTS} : influences - 1);
    if (influences != 0)
        device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);

    const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
    for (DWORD i = 0; i < container->boneCombinationCount; ++i)
    {
        const D3DXBONECOMBINATION& combination = combinations[i];
        if (filter != kAllSubsets && combination.AttribId != filter)
            continue;
        for (DWORD entry = 0; entry < container->paletteSize; ++entry)
        {
            D3DXMATRIX made;
            if (combination.BoneId[entry] == kUnusedBone)
                continue;
            if (const D3DXMATRIX* palette =
                    BoneMatrixOf(*container, listed, combination.BoneId[entry], &made))
                device->SetTransform(D3DTS_WORLDMATRIX(entry), palette);
        }
        // The blended mesh's subsets are numbered by combination, so `i` picks the geometry and
        // the attribute id is passed alongside.
        container->builder->DrawSubset(i, static_cast<int>(combination.AttribId));
    }

    // Blending must be off again, or the next unskinned mesh would be drawn as a blended one.
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (container->softwareVertexProcessing)
        device->SetSoftwareVertexProcessing(FALSE);
}

// Draws groups in groupOrder, which puts the hardwareGroupCount groups the device can blend first
// and those needing software vertex processing after them, so the mode changes at most once.
void HierarchyModel::DrawNonIndexedBlended(ModelMeshContainer* container, DWORD filter,
                                           const ModelPose::Container* listed)
{
    const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
    const DWORD count =
        std::min<DWORD>(container->boneCombinationCount, static_cast<DWORD>(container->groupOrder.size()));
    bool software = false;
    for (DWORD k = 0; k < count; ++k)
    {
        // This must stay ahead of the filter test: `k` equals the count only once, and if that
        // group were skipped first, the later ones would be drawn in hardware mode.
        if (k == container->hardwareGroupCount && !software)
        {
            device->SetSoftwareVertexProcessing(TRUE);
            software = true;
        }
        const DWORD group = container->groupOrder[k];
        const D3DXBONECOMBINATION& combination = combinations[group];
        if (filter != kAllSubsets && combination.AttribId != filter)
            continue;
        // The highest used slot is also the blend state. Bones {4, 7, unused, unused} give 1,
        // meaning one stored weight and two matrices; a single bone gives 0, which turns blending
        // off and draws with the first matrix alone.
        DWORD last = 0;
        for (DWORD slot = 0; slot < container->maxFaceInfluences; ++slot)
            if (combination.BoneId[slot] != kUnusedBone)
                last = slot;
        // The second test matters when maxFaceInfluences is 0: `last` is then still 0, and slot 0
        // must not be read.
        for (DWORD slot = 0; slot <= last && slot < container->maxFaceInfluences; ++slot)
        {
            D3DXMATRIX made;
            if (combination.BoneId[slot] == kUnusedBone)
                continue;
            if (const D3DXMATRIX* blend = BoneMatrixOf(*container, listed, combination.BoneId[slot], &made))
                device->SetTransform(D3DTS_WORLDMATRIX(slot), blend);
        }
        device->SetRenderState(D3DRS_VERTEXBLEND, last);
        container->builder->DrawSubset(group, static_cast<int>(combination.AttribId));
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (software)
        device->SetSoftwareVertexProcessing(FALSE);
}

// Gives the first match in WalkFrames order, or null. It has its own stack because DrawSkeleton
// calls it from inside a walk that is using walkStack.
ModelFrame* HierarchyModel::FindFrameIgnoringCase(const char* name)
{
    ModelFrame* found = nullptr;
    if (!name)
        return nullptr;
    WalkFrames(searchStack, rootFrame, nullptr,
               [&](ModelFrame* each, const D3DXMATRIX*)
               {
                   if (each->Name && strcasecmp(each->Name, name) == 0)
                       found = each;
                   return found == nullptr;
               });
    return found;
}

// Marks each bone of the frame's skins with a line to its first child frame; a bone without a
// child has no end point and gets no marker. Each bone costs a search of the tree.
void HierarchyModel::DrawBoneMarkers(ModelFrame* frame)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    for (D3DXMESHCONTAINER* container = frame->pMeshContainer; container;
         container = container->pNextMeshContainer)
    {
        ID3DXSkinInfo* skin = container->pSkinInfo;
        if (!skin)
            continue;
        const DWORD bones = skin->GetNumBones();
        for (DWORD bone = 0; bone < bones; ++bone)
        {
            ModelFrame* boneFrame = FindFrameIgnoringCase(skin->GetBoneName(bone));
            if (!boneFrame || !boneFrame->pFrameFirstChild)
                continue;
            const auto* child = static_cast<ModelFrame*>(boneFrame->pFrameFirstChild);
            DrawBoneMarker(Position(boneFrame->combinedMatrix), Position(child->combinedMatrix));
        }
    }
}

void HierarchyModel::DrawBoneMarker(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    const D3DXVECTOR3 span = to - from;
    // The test below is written as "not greater than zero" so that a NaN length is rejected along
    // with 0.
    const float length = D3DXVec3Length(&span);
    // A child at the bone's own position has no direction to point the marker along.
    if (!(length > 0.0f))
        return;
    const D3DXVECTOR3 direction = span / length;
    // The up vector must not be parallel to the view direction, or the look-at matrix collapses. A
    // bone along (0, 1, 0) therefore uses -Z, while (0.6, 0.8, 0) stays under the limit and uses
    // +Y.
    const D3DXVECTOR3 up = std::abs(direction.y) > 0.9f ? D3DXVECTOR3(0, 0, -1) : D3DXVECTOR3(0, 1, 0);
    D3DXMATRIX view, world;
    // The view matrix takes world space into a space with `from` at the origin and `to` on +Z. Its
    // inverse therefore places a marker modelled along +Z onto the bone: (0, 0, 0) lands on `from`
    // and (0, 0, length) on `to`.
    D3DXMatrixLookAtLH(&view, &from, &to, &up);
    if (!D3DXMatrixInverse(&world, nullptr, &view))
        return;

    const float r = kMarkerRadius;
    const float l = length;
    // Nine lines in pairs of vertices: a red axis, four blue edges from the base corners to the
    // tip, and four green sides of the base.
    const LineVertex lines[18] = {
        {0, 0, 0, kRed},    {0, 0, l, kRed},                                          //
        {0, r, 0, kBlue},   {0, 0, l, kBlue},   {r, 0, 0, kBlue},   {0, 0, l, kBlue}, //
        {0, -r, 0, kBlue},  {0, 0, l, kBlue},   {-r, 0, 0, kBlue},  {0, 0, l, kBlue}, //
        {0, r, 0, kGreen},  {r, 0, 0, kGreen},  {r, 0, 0, kGreen},  {0, -r, 0, kGreen},
        {0, -r, 0, kGreen}, {-r, 0, 0, kGreen}, {-r, 0, 0, kGreen}, {0, r, 0, kGreen},
    };
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(kLineFvf);
    // Ignoring depth keeps the skeleton visible through the meshes around it. Lighting goes off
    // because the vertices carry colours but no normals.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 9, lines, sizeof(LineVertex));
    // These are set to fixed values, not to what they were before, so a caller that uses another
    // depth test or no lighting must set it again. The world matrix and vertex format also stay
    // changed.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}
