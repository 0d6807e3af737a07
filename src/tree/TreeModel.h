#pragma once
// A procedurally grown tree: a random branch skeleton from a seed and growth parameters, the tube
// geometry of its branches, a frame hierarchy whose frames each branch mesh is skinned to, and on
// request a looping sway animation. The same non-zero seed and parameters always give the same
// skeleton, vertices and frames, bit for bit. Once built it is drawn and animated as any
// HierarchyModel.

#include "model/HierarchyModel.h"
#include "platform/core/D3DXMath.h"
#include "platform/d3d9/D3D9Types.h"
#include "tree/SkeletonNode.h"
#include "tree/TreeCancel.h"
#include "tree/TreeFoliage.h"
#include "tree/TreeGrowthParams.h"
#include "tree/TreeRandom.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FrameAllocator;
class MeshBuilder;

// The vertex every branch mesh is staged with (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct TreeVertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
static_assert(sizeof(TreeVertex) == 32);

inline constexpr DWORD kTreeVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The most one tree may grow to. The split chances compound per level, so a few bytes of
// parameters can ask for more nodes than any machine holds; growth stops at this budget instead of
// at the end of memory. The largest tree of the default world has about 3 200 vertices and 500
// nodes, so the budget stands a thousand times above any tree meant to be looked at, while a
// skeleton at the budget still takes only about a hundred megabytes. Vertices are counted as the
// branch meshes will hold them: ringVertices per ring, one per tip.
inline constexpr std::size_t kMaxTreeVertices = 4'000'000;
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;

// Growth stopped at kMaxTreeVertices or kMaxTreeNodes: the tree is refused, not cut short.
inline constexpr HRESULT TREE_E_OVERBUDGET = MakeResult(0x80047201u);
// Finite parameters made a node, a vertex or a frame matrix that is not (a length that overflows,
// a texture coordinate past the largest float): the tree is refused rather than drawn as garbage.
inline constexpr HRESULT TREE_E_NOTFINITE = MakeResult(0x80047202u);
// The build saw its TreeCancel set and stopped; what it made so far is kept until the next Release.
inline constexpr HRESULT TREE_E_CANCELLED = MakeResult(0x80047203u);

// Why growth or a build refused a tree with one of the codes of its own above, in words for a
// message; empty for every other code.
std::string DescribeTreeRefusal(HRESULT result);

class TreeModel : public HierarchyModel
{
public:
    TreeModel();
    ~TreeModel() override;
    TreeModel(const TreeModel&) = delete;
    TreeModel& operator=(const TreeModel&) = delete;

    // Grows the skeleton, makes its frames and skinned branch meshes on `device` and binds the bone
    // matrices. D3DERR_INVALIDCALL for a null device, size or direction, changing nothing;
    // otherwise earlier content is released first and the first failing step's code is returned,
    // with what was made so far kept until the next Release. S_FALSE when everything was built but
    // growth left out nodes it could not allocate.
    HRESULT Build(DWORD meshOptions, IDirect3DDevice9* device, const D3DXVECTOR3* baseSize,
                  const D3DXVECTOR3* growDirection, DWORD seed);
    // The base release (frames, meshes, controller, device), then the skeleton. The bark texture
    // name and material and the growth parameters stay.
    void Release() override;

    // Makes the controller and the looping "SwaySet" that bends every frame about the horizontal
    // axis across `windDirection` by up to `swayAngle` degrees, replacing any earlier controller;
    // with `wrapSets` the set is then held through the model's own animation set. S_FALSE, with no
    // controller, for a wind along the vertical axis: there is no axis across it to sway about.
    // D3DERR_INVALIDCALL before a build or for a wind or angle that is not finite; otherwise the
    // first failing call's code, with the controller made so far kept.
    HRESULT CreateSwayAnimation(D3DXVECTOR3 windDirection, float swayAngle, bool wrapSets);

    void SetGrowthParams(const TreeGrowthParams& growthParams);
    // Later builds and sways poll `token` (null: none), which must outlive them.
    void SetCancel(const TreeCancel* token) { cancel = token; }
    // The budget later growths are held to: kMaxTreeNodes and kMaxTreeVertices until changed.
    void SetGrowthBudget(std::size_t nodes, std::size_t vertices);
    // Replaces the bark texture name (null or empty for none; `textureName` may be this model's own
    // current name); a null material keeps the current one.
    void SetBarkMaterial(const char* textureName, const D3DMATERIAL9* material);

    // Grows a new skeleton, freeing any earlier one. Seed 0 takes the millisecond clock; the seed
    // used is kept in `seed`. S_FALSE when nodes that could not be allocated were left out (the
    // skeleton is kept, smaller than the parameters make it). D3DERR_INVALIDCALL for unusable parameters (see
    // TreeGrowthParams::IsUsable) and for a base size or direction that is not finite,
    // E_OUTOFMEMORY when no trunk could be made, TREE_E_OVERBUDGET as soon as the tree would
    // outgrow the growth budget (no skeleton is kept, and the node storage goes back to the
    // system), TREE_E_NOTFINITE as soon as a node's numbers are not finite (no skeleton is kept).
    HRESULT GrowSkeleton(const D3DXVECTOR3* baseSize, const D3DXVECTOR3* growDirection, DWORD seed);
    void GrowNode(SkeletonNode* node, int* nextId, int depth);
    void TurnNode(SkeletonNode* node, float minAngle, float maxAngle, float rollRange);
    bool RandomChance(float percent);
    void FreeSkeleton();

    // Stages the node's ring (or tip vertex) and the faces joining it to its parent's ring into
    // the builder, in the space of the node's branch start. E_OUTOFMEMORY when the builder cannot
    // grow: no vertex or index is written and the node's ringStart is kept (vertices reserved
    // before the faces failed stay unused). TREE_E_NOTFINITE when a vertex comes out not finite:
    // the segment stays staged, and the branch is not to be built. D3DERR_INVALIDCALL, before anything is
    // staged, when the parameters are unusable, the branch start's basis cannot be inverted, the builder is
    // not laid out for TreeVertex with 16-bit indices, or the builder would then hold vertices that
    // 16-bit indices cannot reach.
    HRESULT AddSegmentGeometry(SkeletonNode* node, MeshBuilder* builder);
    // Stages a whole branch: the branch start, each continuation and the tip, in chain order;
    // stops at the first failure and returns it.
    HRESULT AddBranchGeometry(SkeletonNode* branchStart, MeshBuilder* builder);

    // Makes the frames and branch meshes of the whole skeleton.
    HRESULT BuildGeometry(FrameAllocator* allocator);
    // Makes the frames of `node` and of its siblings (each linked at the head of `parentFrame`'s
    // child list, or of the model's root list without one), stages their segments, then does the
    // same below each of them, the last sibling first, and finishes each branch start's mesh once
    // its whole branch is staged. `builder` and `parentBasis` are those of the branch and frame the
    // nodes continue.
    HRESULT BuildBranch(SkeletonNode* node, ModelFrame* parentFrame, MeshBuilder* builder,
                        const D3DXMATRIX* parentBasis, FrameAllocator* allocator);
    // The skin of a staged branch: one bone per frame on its chain, bone 0 the branch start's, every
    // vertex moved by the bone of the nearest frame at or above its node with weight 1. A chain that
    // ends without a tip gives its last vertices to its last bone. D3DERR_INVALIDCALL when a child
    // list holds no continuation of the chain or a frame's accumulated matrix cannot be inverted.
    HRESULT BuildBranchSkin(SkeletonNode* branchStart, MeshBuilder* builder, ID3DXSkinInfo** skinInfo);
    // Registers the sway keys of the frames of `node`, its siblings and everything below them into
    // `set`; `axis` is the sway axis in the space of the nodes' parent frame.
    HRESULT AddSwayKeys(SkeletonNode* node, const D3DXVECTOR3* axis, float swayAngle,
                        ID3DXKeyframedAnimationSet* set);

    // Gives later builds leaves (null: no leaves), drawn with `textureName` (null or empty for
    // none). The bark and its random sequence are the same either way.
    void SetFoliage(const TreeFoliageParams* foliageParams, const char* textureName);
    bool HasFoliage() const { return hasFoliage; }
    const TreeFoliageParams& GetFoliageParams() const { return foliage; }
    const std::string& GetLeafTextureName() const { return leafTextureName; }
    // Places the leaves of the grown skeleton into `leaves` (replacing what it held), branch by
    // branch in skeleton order, each branch's chain from its start out: per end and per segment as
    // the foliage parameters say, from the leaves' own stream seeded with seed + seedOffset.
    // D3DERR_INVALIDCALL without foliage or with unusable foliage parameters, TREE_E_OVERBUDGET
    // (nothing placed) for more than kMaxTreeLeaves, TREE_E_NOTFINITE for a leaf whose numbers are
    // not finite, E_OUTOFMEMORY.
    HRESULT PlaceFoliage(std::vector<PlacedLeaf>& leaves);
    // Makes one skinned leaf mesh container per branch that has leaves, named "Leaves_%i" with the
    // branch start's id and put after the branch's bark on its start frame; its bones are the
    // branch's frames. Called by Build after the branches; S_OK without foliage. TREE_E_OVERBUDGET
    // when one branch's leaves outgrow 16-bit indices.
    HRESULT BuildFoliage(FrameAllocator* allocator);
    // The scene attribute id the leaves draw with, kNoFoliageAttribute without leaves.
    static constexpr DWORD kNoFoliageAttribute = 0xFFFFFFFF;
    DWORD GetFoliageAttribute() const { return foliageAttribute; }
    // The leaves the last build made.
    std::size_t GetLeafCount() const { return leafCount; }

    // ---- Level of detail ----
    // What a low-detail build of the bark is made for: the tree shown at most `pixelsAcross` pixels
    // across the sphere around its skeleton's box. Each branch gets the fewest ring vertices (not
    // fewer than `fewestRingVertices`, not more than the tree's own) whose ring lies at most
    // `ringError` pixels inside the circle the tree's own rings approximate, and a branch thinner
    // than `frameRingsBelow` pixels keeps only the rings of the nodes that own frames (with its
    // start and its last ring and tip).
    struct LowDetail
    {
        float pixelsAcross = 0.0f;
        float ringError = 0.5f;
        WORD fewestRingVertices = 4;
        float frameRingsBelow = 1.0f;
    };
    // Builds, for every branch mesh of the built tree, a mesh of the same skeleton, bones and skin
    // with the rings `detail` keeps, which DrawSubset draws in the branch mesh's place while low
    // detail is chosen. The frames, containers, leaves and sway stay the full tree's, so the low
    // bark sways with them. Replaces an earlier low build. D3DERR_INVALIDCALL before a build or for
    // rings of fewer than three vertices; otherwise the first failing step's code, with no low build
    // kept.
    HRESULT BuildLowDetail(const LowDetail& detail);
    // The diameter of the sphere around the box of the skeleton's rings, in the tree's space; 0
    // without a skeleton.
    float GetSkeletonDiameter() const;
    bool HasLowDetail() const { return !lowMeshes.empty(); }
    // Whether DrawSubset draws the low-detail bark (where it was built) in place of the full bark.
    void SetLowDetail(bool low) { lowDetail = low; }
    bool IsLowDetail() const { return lowDetail; }
    // The container of the low build standing in for `full` (a container of this tree's
    // hierarchy); null when it has none.
    ModelMeshContainer* GetLowMesh(const ModelMeshContainer* full) const;
    // The faces of every mesh DrawSubset draws at the detail chosen now (bark and leaves).
    std::size_t GetDrawnFaceCount() const;
    void DrawSubset(DWORD attributeId) override;

    // The generator's state, for checking how many draws a growth made.
    const TreeRandom& GetRandom() const { return random; }

    DWORD seed = 0;
    TreeGrowthParams params;
    SkeletonNode* rootNode = nullptr;
    D3DMATERIAL9 barkMaterial;
    std::string barkTextureName;
    D3DMATERIAL9 leafMaterial;

private:
    // One vertex position around a ring: the cosine and sine of its angle and its share of U.
    struct RingStep
    {
        float cosine, sine, fraction;
    };

    // A zeroed node from the model's blocks with the next id, counted as `vertices` against the
    // growth budget; null when no block can be made or the budget would be passed (which stops
    // the whole growth).
    SkeletonNode* NewNode(int* nextId, UINT vertices);
    // Appends a block of storage for nodes; false when it cannot be made.
    bool AddNodeBlock();
    const RingStep* GetRingSteps(UINT count);
    bool GetBranchInverse(const SkeletonNode* branchStart, D3DXMATRIX* inverse);
    // Checks the parameters, makes the ring table and inverts the branch start's basis.
    HRESULT PrepareStaging(const SkeletonNode* branchStart, D3DXMATRIX* branchInverse);
    // AddSegmentGeometry once the staging is prepared for the node's branch.
    HRESULT StageSegment(SkeletonNode* node, MeshBuilder* builder, const D3DXMATRIX& branchInverse);
    struct BranchStep;
    struct BranchList;
    // BuildBranch's first pass over one sibling list: pushes the list and a step per node, makes
    // each node's frame and stages its segment.
    HRESULT StageBranchList(SkeletonNode* first, ModelFrame* parentFrame, MeshBuilder* builder,
                            const D3DXMATRIX& parentBasis, FrameAllocator* allocator,
                            std::vector<BranchStep>& steps, std::vector<BranchList>& lists);
    // Builds the staged branch of `branchStart` into its skinned mesh container on the node's frame.
    HRESULT FinishBranch(SkeletonNode* branchStart, MeshBuilder* builder, FrameAllocator* allocator);
    // The sway keys of one frame-owning node; `frameAxis` receives the sway axis in its frame.
    void AddFrameSwayKeys(SkeletonNode* node, const D3DXVECTOR3& axis, float swayAngle,
                          ID3DXKeyframedAnimationSet* set, D3DXVECTOR3* frameAxis);

    // The skeleton's nodes live in blocks owned by the model and are handed out in creation
    // order, so a tree lies in memory in the order growth, staging and every walk visit it, and
    // ending a tree frees a few blocks rather than every node. Blocks double from kFirstNodeBlock
    // nodes up to kLargestNodeBlock, which bounds the unused tail. A block is raw storage: each
    // node is made as it is handed out, so no node is written twice.
    static constexpr std::size_t kFirstNodeBlock = 8;
    static constexpr std::size_t kLargestNodeBlock = 1024;
    struct FreeNodeStorage
    {
        void operator()(SkeletonNode* nodes) const;
    };
    struct NodeBlock
    {
        std::unique_ptr<SkeletonNode, FreeNodeStorage> nodes;
        std::size_t capacity;
    };
    std::vector<NodeBlock> nodeBlocks;
    // Nodes are handed out from nodeBlocks[blockInUse]; blocks before it are full, blocks after it
    // are left from an earlier, larger skeleton.
    std::size_t blockInUse = 0;
    std::size_t nodesInBlockInUse = 0;
    std::size_t nodeBudget = kMaxTreeNodes;
    std::size_t vertexBudget = kMaxTreeVertices;
    // What the growth under way has spent of the budget, and S_OK until it is refused
    // (TREE_E_OVERBUDGET or TREE_E_NOTFINITE), which stops it.
    std::size_t grownNodes = 0;
    std::size_t grownVertices = 0;
    HRESULT refusal = S_OK;
    const TreeCancel* cancel = nullptr;
    bool Cancelled() const { return cancel && cancel->IsCancelled(); }
    // A node could not be allocated and was left out.
    bool droppedNodes = false;
    // False, refusing the growth, when a node's numbers are not all finite.
    bool CheckFinite(const SkeletonNode* node);
    struct GrowthStep;
    // GrowNode's work for one node up to its continuation child, which is made; the node is then
    // pushed to wait for the subtrees below it. Nothing is pushed for a tip or a missing child.
    void BeginGrowthStep(SkeletonNode* node, int* nextId, int depth, std::vector<GrowthStep>& steps);
    SkeletonNode* ContinueGrowthStep(GrowthStep& step, int* nextId);

    TreeRandom random;
    bool hasFoliage = false;
    TreeFoliageParams foliage;
    std::string leafTextureName;
    DWORD foliageAttribute = kNoFoliageAttribute;
    std::size_t leafCount = 0;
    // Stages one branch's leaves, skins them and puts their container on the branch's frame.
    HRESULT FinishBranchLeaves(const SkeletonNode* branchStart, const PlacedLeaf* first, std::size_t count,
                               FrameAllocator* allocator);
    // The container of one branch's leaf mesh `mesh` with `skin`, blended here for a palette of
    // `palette` entries: per leaf its bone (`leafBones`, of `boneCount`) and `cards` cards.
    HRESULT CreateBlendedLeaves(const char* name, ID3DXMesh* mesh, ID3DXSkinInfo* skin,
                                const std::vector<DWORD>& leafBones, std::size_t boneCount, DWORD palette,
                                std::size_t cards, const D3DXMATERIAL* material, FrameAllocator* allocator,
                                D3DXMESHCONTAINER** container);
    // The low-detail bark: per branch mesh (sorted by the full container), the mesh drawn in its place.
    struct LowMesh
    {
        const ModelMeshContainer* full;
        std::unique_ptr<ModelMeshContainer> low;
    };
    std::vector<LowMesh> lowMeshes;
    bool lowDetail = false;
    // The batches of the low bark's draws, as the model's own batches are of the full tree's.
    ModelBatches lowBatches;
    // Stages, skins and makes the low mesh of one branch with rings of `ringVertices`, all of
    // them or (with `frameRingsOnly`) those at its frames.
    HRESULT BuildLowBranch(SkeletonNode* branchStart, WORD ringVertices, bool frameRingsOnly,
                           FrameAllocator* allocator, std::vector<DWORD>& boneOfVertex);
    // Calls `visit` with every node of the skeleton, in creation order.
    template <class Visit> void ForEachNode(Visit visit) const;
    // Staging caches: every ring of a tree has the same angles, and consecutive nodes mostly share
    // a branch start. Both hold exactly what would be computed afresh.
    std::vector<RingStep> ringSteps;
    D3DXMATRIX cachedBasis;
    D3DXMATRIX cachedInverse;
    bool hasCachedInverse = false;
};
