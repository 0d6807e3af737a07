#pragma once
// The leaves of a tree: how many grow where, how large, at what angle and in what colour, and the
// cards they are drawn as. Leaves are placed from a grown skeleton by a random stream of their
// own, so a tree's bark is the same with or without them, and each leaf follows the frame of the
// segment it grows on.

#include "platform/core/D3DXMath.h"
#include "platform/core/WinTypes.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstddef>
#include <string>
#include <type_traits>

struct ModelFrame;
struct SkeletonNode;

enum TreeLeafShape : BYTE
{
    LeafCard = 0,         // one card along the leaf
    LeafCrossedCards = 1, // two cards crossed along the leaf's axis
};

// The most leaves one branch end or one segment may carry, and the most one tree may grow: more
// would take the memory of a forest for one tree and no longer look like leaves.
inline constexpr WORD kMaxLeavesPerNode = 256;
inline constexpr std::size_t kMaxTreeLeaves = 1'000'000;
// One branch's leaves are one mesh with 16-bit indices, so they hold at most this many vertices;
// a branch that needs more fails its tree's build.
inline constexpr std::size_t kMaxBranchLeafVertices = 0xFFFF;

// The leaf texture is an atlas of kLeafAtlasColumns × kLeafAtlasRows leaf shapes, each cell with
// its stalk at the middle of its bottom edge and its tip at the middle of its top edge; a leaf
// picks one cell.
inline constexpr int kLeafAtlasColumns = 2;
inline constexpr int kLeafAtlasRows = 2;

struct TreeFoliageParams
{
    WORD leavesPerEnd = 10;    // around each branch end
    WORD leavesPerSegment = 3; // along each segment from startDepth out
    float startDepth = 0.45f;  // where along the tree's depth segments start carrying leaves (0 to 1)
    float leafSize = 1.3f;     // length and width of a leaf's card
    float sizeVariance = 0.3f; // each leaf's size varies by up to this share of leafSize (0 to 1)
    float leafAngle = 50.0f;   // degrees between a leaf and its branch (0 to 180)
    BYTE shape = LeafCard;
    D3DXVECTOR3 tint{0.40f, 0.64f, 0.22f}; // red, green, blue (0 to 1)
    float tintVariance = 0.2f;             // each leaf's brightness varies by up to this share (0 to 1)
    int seedOffset = 1;                    // the leaves' stream starts from the tree's seed plus this

    // False for counts above kMaxLeavesPerNode, a shape that is not one of TreeLeafShape, numbers
    // that are not finite or lie outside their ranges above, and a size that is not above zero.
    bool IsUsable() const { return Problem().empty(); }
    // Why IsUsable is false, naming the field; empty when it is true.
    std::string Problem() const;
};

static_assert(std::is_trivially_copyable_v<TreeFoliageParams>);

// The vertex leaves are staged with (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1):
// the colour carries each leaf's tint.
struct LeafVertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(LeafVertex) == 36);

inline constexpr DWORD kLeafVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One leaf as placed, in the tree's own space. A card spans base ± width · size / 2 at its stalk
// and the same plus axis · size at its tip; crossed cards add a second card across the first.
struct PlacedLeaf
{
    const SkeletonNode* branch; // the branch start of the chain it grows on
    const SkeletonNode* node;   // the node whose segment or end it grows on
    ModelFrame* frame;          // the frame it follows: that of the segment (the node's parent's)
    bool atEnd;                 // one of the leaves around a branch end
    D3DXVECTOR3 base;           // the stalk, on the bark
    D3DXVECTOR3 axis;           // unit, from the stalk to the tip
    D3DXVECTOR3 width;          // unit, across the card, at right angles to axis
    D3DXVECTOR3 normal;         // unit, the lit normal: out of the crown, toward a viewer outside it
    float size;
    D3DCOLOR color;
    BYTE cell; // the atlas cell
};

// Card `card` (0, or 1 for the second of crossed cards) of `leaf` in the tree's space: its corners
// stalk left, tip left, tip right, stalk right, and its lit normal.
void GetLeafCard(const PlacedLeaf& leaf, int card, D3DXVECTOR3 corners[4], D3DXVECTOR3* normal);
