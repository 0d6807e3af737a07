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

// Calls visit(node) for every node below and beside `node`, each parent before its children and
// its children before its next sibling. The walk climbs back through the parent links, so it needs
// no stack however deep the tree is; `visit` must leave the links as they are.
template <typename Visit> void VisitSkeleton(SkeletonNode* node, Visit&& visit)
{
    if (!node)
        return;
    const SkeletonNode* const above = node->parent;
    for (;;)
    {
        visit(node);
        if (node->firstChild)
        {
            node = node->firstChild;
            continue;
        }
        while (!node->nextSibling)
        {
            node = node->parent;
            if (node == above)
                return;
        }
        node = node->nextSibling;
    }
}
