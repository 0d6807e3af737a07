#pragma once
// One segment of a tree's skeleton. Children are linked continuation first, then the split
// branches in creation order. The links do not own: the tree model owns every node of its
// skeleton.

#include "platform/core/D3DXMath.h"
#include "platform/core/WinTypes.h"

#include <type_traits>

struct ModelFrame;

enum SkeletonNodeType : int
{
    BranchStart = 1,
    Continuation = 2,
    Tip = 3,
};

struct SkeletonNode
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    D3DXVECTOR3 side;
    float radiusX = 0;
    float radiusY = 0;
    float length = 0;
    int type = 0;
    SkeletonNode* parent = nullptr;
    SkeletonNode* firstChild = nullptr;
    SkeletonNode* nextSibling = nullptr;
    WORD parentDepth = 0;
    WORD segmentIndex = 0;
    WORD ringStart = 0;
    int id = 0;
    bool hasFrame = false;
    ModelFrame* frame = nullptr;
};

static_assert(std::is_trivially_destructible_v<SkeletonNode>);

// The node's absolute basis: rows (side, 0), (direction × side, 0), (direction, 0), (position, 1).
D3DXMATRIX* GetNodeBasis(D3DXMATRIX* out, const SkeletonNode* node);

// Calls visit(node) for every node below and beside `node`, each parent before its children.
// Recurses only along child links, so the depth of the call stack is that of the tree, not the
// length of a sibling list.
template <typename Visit> void VisitSkeleton(SkeletonNode* node, Visit&& visit)
{
    for (; node; node = node->nextSibling)
    {
        visit(node);
        VisitSkeleton(node->firstChild, visit);
    }
}
