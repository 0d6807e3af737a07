#pragma once
// HierarchyModel: one frame hierarchy with its mesh containers and one animation controller. It
// advances the animation, recomputes the combined frame matrices and draws the subsets of one
// attribute at a time, skinned meshes through vertex blending; a debug view draws the bones as
// line figures. Materials are the owner's: a resolver registered before loading or building turns
// each mesh material into the owner's attribute id.

#include "model/MaterialResolver.h"
#include "model/ModelBatches.h"
#include "model/ModelFrame.h"
#include "model/ModelPose.h"
#include "platform/d3dx/anim/D3DXAnimation.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FrameAllocator;

class HierarchyModel
{
public:
    // The longest file name kept, in characters.
    static constexpr std::size_t kMaxFileName = 259;

    HierarchyModel();
    HierarchyModel(const HierarchyModel&) = delete;
    HierarchyModel& operator=(const HierarchyModel&) = delete;
    virtual ~HierarchyModel();

    // Drops the hierarchy (through a FrameAllocator), the controller and the device, and clears
    // the mesh options and file name; the resolver, world matrix and controller minimums stay. Safe
    // to repeat.
    virtual void Release();
    // Copies `world` (identity for null) and, with `updateFrames` and a hierarchy, recomputes the
    // combined matrices with `world` as the parent of the roots (none for null).
    virtual void SetWorldMatrix(const D3DXMATRIX* world, bool updateFrames);
    // Without a hierarchy nothing happens; otherwise the controller's time goes to 0 and, if asked,
    // the combined matrices are recomputed from the world matrix.
    virtual void ResetTime(bool updateFrames);
    // Without a hierarchy nothing happens; otherwise the controller (if any) advances and, if
    // asked, the combined matrices are recomputed from the world matrix.
    virtual void AdvanceTime(double seconds, bool updateFrames, ID3DXAnimationCallbackHandler* handler);
    // Every subset of every container.
    virtual void Draw();
    // The subsets whose attribute id is `attributeId`, in every container.
    virtual void DrawSubset(DWORD attributeId);
    // Line markers from each bone of the skinned containers of `frame`, its siblings and everything
    // below them, to the bone frame's first child; null means the root frame.
    virtual void DrawSkeleton(ModelFrame* frame);

    // Loads a mesh file's hierarchy and controller onto `device`. D3DERR_INVALIDCALL for a null
    // name or device, leaving the model as it was; otherwise the model is released first, and a
    // failure of the load, of binding bones or of preparing the controller is returned with
    // whatever was made kept until the next Release.
    HRESULT LoadFromFile(const char* fileName, DWORD meshOptions, IDirect3DDevice9* device, bool wrapSets);

    // Puts the drawn mesh of every container on `target` (a copy made there, the old one let go),
    // and draws on `target` from then on: a model built on a device without a display (a
    // MemoryDevice off the frame thread) is moved onto the device that shows it. Meshes that are
    // not drawn (the unblended original of a skinned container) stay where they were made.
    // D3DERR_INVALIDCALL for a null device; the first failing copy is returned, with the
    // containers before it moved and the model still drawing on its old device.
    HRESULT MoveToDevice(IDirect3DDevice9* target);
    // MoveToDevice a part at a time, so that the frames of a large model share the copy: each call
    // moves containers until `vertexBudget` vertices have moved (at least one container; 0 for
    // all); *done is set once every container is on `target`, which the model then draws on. Until then the
    // model is not to be drawn. A failure is returned as MoveToDevice's, and the next call starts over.
    HRESULT MoveToDevice(IDirect3DDevice9* target, DWORD vertexBudget, bool* done);

    // The resolver (not owned; it must outlive the model's meshes being made) that turns each mesh
    // material into the owner's attribute id. False, nothing stored, for a resolver once a
    // hierarchy exists; clearing (null) is always allowed.
    bool SetMaterialResolver(MaterialResolver* resolver);
    // The resolver, or null.
    MaterialResolver* GetMaterialResolver() const { return materialResolver; }
    // Hands a built model to `resolver` when the resolver it was built through gave the ids this one
    // gives for the same materials (a worker's stand-in for the owner's): later builds of the model
    // (its lower detail) resolve through it.
    void TakeOverMaterialResolver(MaterialResolver* resolver) { materialResolver = resolver; }

    // Holds `controller` (a reference added; null clears) in place of the current one; with
    // `applyAtTimeZero`, advances it by 0 seconds so its state reaches the frames' local matrices.
    void SetController(ID3DXAnimationController* controller, bool applyAtTimeZero);
    // The controller with the model's reference, which the caller now owns; the model has none.
    ID3DXAnimationController* DetachController();
    // D3DERR_INVALIDCALL without a controller, else the controller's answer.
    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set);

    // The model keeps its frames listed in walk order, with its bone matrices and its containers by
    // attribute id; code that links frames or containers in or out by hand (not through a
    // FrameAllocator) calls this afterwards, so the lists are made again.
    void HierarchyChanged() { pose.Clear(); }
    // With batching on, DrawSubset draws runs of indexed blended subsets that need nothing set
    // between them as one draw each (see ModelBatches), made on the device the first time each
    // attribute is drawn; the picture is the same. The batches hold copies of the drawn meshes:
    // code that replaces or reduces a container's drawn mesh in place calls HierarchyChanged, so
    // they are made again. Off after construction.
    void SetBatchedDrawing(bool on) { batchedDrawing = on; }
    bool GetBatchedDrawing() const { return batchedDrawing; }
    // The batches made so far and the draws they stand for.
    ModelBatches::Counts GetBatchCounts() const { return batches.GetCounts(); }
    // False when no subset of the model has `attributeId`, so drawing it would draw nothing.
    bool DrawsAttribute(DWORD attributeId);
    // The world-space box holding every vertex of the model as the last frame update placed them
    // (the current pose under the world matrix); false when the model cannot tell, and then it
    // must be taken as seen.
    bool GetPoseBounds(D3DXVECTOR3* low, D3DXVECTOR3* high);

    // The file the hierarchy came from; empty for built models.
    const char* GetFileName() const { return fileName.c_str(); }
    ModelFrame* GetRootFrame() const { return rootFrame; }
    // The controller or device with a reference added for the caller, or null.
    ID3DXAnimationController* GetController() const;
    IDirect3DDevice9* GetDevice() const;
    const D3DXMATRIX& GetWorldMatrix() const { return worldMatrix; }
    DWORD GetMeshOptions() const { return meshOptions; }

protected:
    friend class FrameAllocator;

    // Points each skinned container's bone matrix pointers at the combined matrices of the frames
    // its bones name (exact names, searched from the root), for `frame`, its siblings and
    // everything below. D3DERR_INVALIDCALL for a bone without a frame; the first error stops.
    HRESULT SetupBoneMatrixPointers(ModelFrame* frame);
    // combined = local × parent (a copy of local without a parent) for `frame`, its siblings and
    // everything below.
    void UpdateFrameMatrices(ModelFrame* frame, const D3DXMATRIX* parent);
    // Replaces the controller by a clone when it offers fewer outputs, sets, tracks or events than
    // the minimums; a failed clone is returned and the old controller kept.
    HRESULT EnsureControllerCapacity();
    // Replaces each keyframed set of the controller by an AnimationSetWrapper copy, keeping the
    // registration order, and puts the first set on track 0. D3DERR_INVALIDCALL without a
    // controller or without sets; a set that cannot be copied stays as it was.
    HRESULT WrapAnimationSets();
    // The pose's lists, made when they do not describe the hierarchy, for a model that draws a
    // mesh of its own in a listed container's place with the pose's bone matrices; null when
    // they cannot be made.
    const ModelPose* ListedPose() { return PoseListed() ? &pose : nullptr; }
    void DrawFrame(ModelFrame* frame, DWORD filter);
    void DrawMeshContainer(ModelMeshContainer* container, ModelFrame* frame, DWORD filter,
                           const ModelPose::Container* listed = nullptr);

    ModelFrame* rootFrame = nullptr; // owned; further roots follow through the sibling link
    RefPtr<ID3DXAnimationController> controller;
    RefPtr<IDirect3DDevice9> device;
    MaterialResolver* materialResolver = nullptr;
    std::string fileName;
    D3DXMATRIX worldMatrix;
    DWORD meshOptions = 0;
    DWORD minTracks = 2;
    DWORD minAnimationSets = 1;
    DWORD minOutputs = 1;
    DWORD minEvents = 30;

private:
    struct FrameStep
    {
        ModelFrame* frame;
        const D3DXMATRIX* parent;
    };
    // Visits `first`, its siblings and everything below in the order of the recursive walk (a
    // frame, then its sibling's walk, then its first child's walk), handing each frame its
    // parent's combined matrix, until `visit` answers false. The stack is kept, so a steady frame
    // does not allocate; false when it could not grow.
    template <class Visit>
    bool WalkFrames(std::vector<FrameStep>& stack, ModelFrame* first, const D3DXMATRIX* parent, Visit visit);
    // The first frame named `name` without regard to case, searching the root, its siblings'
    // walks, then its children's; null when there is none.
    ModelFrame* FindFrameIgnoringCase(const char* name);
    void DrawBoneMarkers(ModelFrame* frame);
    // Frames by exact name, the first in D3DXFrameFind's search order for each name.
    using FramesByName = std::unordered_map<std::string_view, ModelFrame*>;
    // Points the container's bone matrix pointers at the frames its bones name (none without skin).
    HRESULT BindBones(ModelMeshContainer* container, const FramesByName& frames);
    HRESULT MoveContainer(ModelMeshContainer* container, IDirect3DDevice9* target);
    // Lists the hierarchy when the lists do not describe it; false when they cannot be made.
    bool PoseListed();
    // The matrix of palette entry `bone` into `out` (or a pointer to the one the pose holds); null
    // when the bone has no offset or no bound frame, whose palette entry then stays as it was.
    const D3DXMATRIX* BoneMatrixOf(const ModelMeshContainer& container, const ModelPose::Container* listed,
                                   DWORD bone, D3DXMATRIX* out) const;
    void DrawIndexedBlended(ModelMeshContainer* container, DWORD filter, const ModelPose::Container* listed);
    void DrawNonIndexedBlended(ModelMeshContainer* container, DWORD filter,
                               const ModelPose::Container* listed);
    void DrawBoneMarker(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

    std::vector<FrameStep> walkStack;
    std::vector<FrameStep> searchStack;
    // The containers a MoveToDevice in parts goes through, and how many of them are on `movingTo`.
    std::vector<ModelMeshContainer*> moving;
    std::size_t movedContainers = 0;
    IDirect3DDevice9* movingTo = nullptr;
    ModelPose pose;
    ModelBatches batches;
    bool batchedDrawing = false;
};

// The filter value of DrawFrame and DrawMeshContainer that draws every subset.
inline constexpr DWORD kAllSubsets = 0xFFFFFFFF;
