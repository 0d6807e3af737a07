#pragma once
// What the two blended-mesh conversions share: reading the source mesh, the vertices' strongest
// influences, faces in attribute order, and writing the blended mesh with its bone combination
// table once a conversion has grouped the faces and knows how to write a vertex's blend part.

#include "platform/core/RefPtr.h"
#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/skin/SkinInfo.h"

#include <vector>

// The source mesh's contents, copied out through its locks.
struct BlendSource
{
    DWORD faceCount = 0;
    DWORD vertexCount = 0;
    DWORD fvf = 0;
    FvfLayout layout;
    std::vector<DWORD> indices; // three a face
    std::vector<DWORD> attributes;
    std::vector<BYTE> vertices;
    RefPtr<IDirect3DDevice9> device;
};

// Reads `mesh` for `skin`: D3DERR_INVALIDCALL for a null mesh, a position other than three floats,
// another vertex count than the skin's, a skin without bones, or an index naming no vertex.
HRESULT ReadBlendSource(ID3DXMesh* mesh, const SkinInfo& skin, BlendSource& source);

// Each vertex's strongest influences, at most kMost, with positive weights renormalised to sum 1.
// A vertex without any follows bone 0 alone.
struct StrongInfluences
{
    static constexpr DWORD kMost = 4;

    std::vector<BYTE> counts;        // 1..kMost a vertex
    std::vector<BoneWeight> entries; // kMost a vertex, strongest first

    const BoneWeight* Of(DWORD vertex) const { return entries.data() + std::size_t{vertex} * kMost; }
};
StrongInfluences KeepStrongest(const VertexBones& bones, DWORD vertexCount);

// The faces grouped by attribute id in ascending order, keeping their order within an id: for each
// new face, the old one.
std::vector<DWORD> FacesByAttribute(const std::vector<DWORD>& attributes);

struct Combination
{
    DWORD attribId = 0;
    DWORD faceStart = 0;
    DWORD faceCount = 0;
    std::vector<DWORD> bones; // bone of each used slot, in slot order
};

// How a conversion has grouped the faces: `faceOrder` (for each new face, the old one) lists each
// combination's faces in turn; every combination has `slots` bone id slots.
struct BlendPlan
{
    std::vector<DWORD> faceOrder;
    std::vector<Combination> combinations;
    DWORD slots = 0;
};

// Fills a plan's combinations face by face in new face order, greedily: a face joins the last
// combination when that has its attribute id and room within `slots` for the bones it lacks, and
// starts a new combination otherwise. Both conversions group this way and differ only in which
// bones a face needs and how many slots a combination has.
class CombinationGrouper
{
public:
    CombinationGrouper(BlendPlan& plan, DWORD boneCount) : plan(plan), marks(boneCount, 0) {}

    // `face` is the new face number (the next one); `bones` are the face's `count` distinct bones,
    // at most `slots` of them.
    void Add(DWORD face, DWORD attribId, const DWORD* bones, DWORD count);

private:
    BlendPlan& plan;
    std::vector<DWORD> marks; // per bone, the number + 1 of the combination that took it last
};

// Writes the blend part (weights and packed indices, as the blended format lays them out) of the
// copy that combination `combination` makes of source vertex `vertex`. Copies are written one
// combination after the other.
class BetaWriter
{
public:
    virtual void Write(DWORD combination, DWORD vertex, BYTE* betas) = 0;

protected:
    ~BetaWriter() = default;
};

// Where the outputs of a conversion go; any may be null.
struct BlendOutputs
{
    DWORD* adjacencyOut;
    DWORD* faceRemap;
    ID3DXBuffer** vertexRemap;
    DWORD* numBoneCombinations;
    ID3DXBuffer** boneCombinationTable;
    ID3DXMesh** blendedMesh;
};

// Makes the blended mesh in `blendedFvf`: each combination gets its own copies of the vertices its
// faces use, in the order they are first used; face i of the new mesh carries attribute id (and
// subset) i's combination number. The outputs are written only when everything succeeded.
HRESULT WriteBlendedMesh(const BlendSource& source, const BlendPlan& plan, DWORD options, DWORD blendedFvf,
                         BetaWriter& writer, const DWORD* adjacencyIn, const BlendOutputs& outputs);
