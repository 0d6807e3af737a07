// Skeleton growth. The number and order of the random draws is part of the tree's identity:
// every change here changes every grown tree.

#include "platform/core/Clock.h"
#include "tree/TreeModel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{
// D3DXMatrixRotationAxis normalises the axis itself, so the unnormalised result of SideOf can
// serve as one.
D3DXMATRIX RotationDegrees(const D3DXVECTOR3& axis, float degrees)
{
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &axis, degrees * kDegreesToRadians);
    return rotation;
}

D3DXVECTOR3 Transformed(const D3DXVECTOR3& v, const D3DXMATRIX& rotation)
{
    D3DXVECTOR3 out;
    return *D3DXVec3TransformNormal(&out, &v, &rotation);
}

// direction × the unit axis of the direction's smallest absolute component (ties keep the
// earlier axis); not normalised.
D3DXVECTOR3 SideOf(const D3DXVECTOR3& direction)
{
    // The axis least aligned with the direction keeps the cross product away from zero. For (0, 1,
    // 0), x and z tie, x stays, and the side is (0, 0, -1).
    D3DXVECTOR3 axis(1, 0, 0);
    float smallest = std::fabs(direction.x);
    if (smallest > std::fabs(direction.y))
    {
        axis = D3DXVECTOR3(0, 1, 0);
        smallest = std::fabs(direction.y);
    }
    if (smallest > std::fabs(direction.z))
        axis = D3DXVECTOR3(0, 0, 1);
    D3DXVECTOR3 side;
    return *D3DXVec3Cross(&side, &direction, &axis);
}

float NonNegative(float value)
{
    return value < 0.0f ? 0.0f : value;
}

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}
} // namespace

HRESULT TreeModel::GrowSkeleton(const D3DXVECTOR3* baseSize, const D3DXVECTOR3* growDirection, DWORD seed)
{
    if (!params.IsUsable() || !IsFiniteVector(*baseSize) || !IsFiniteVector(*growDirection))
        return D3DERR_INVALIDCALL;
    FreeSkeleton();
    this->seed = seed != 0 ? seed : timeGetTime();
    random.Seed(this->seed);
    grownNodes = grownVertices = 0;
    refusal = S_OK;
    droppedNodes = false;

    int nextId = 0;
    SkeletonNode* lastTrunk = nullptr;
    for (int trunk = 0; trunk < params.trunkCount && SUCCEEDED(refusal); ++trunk)
    {
        SkeletonNode* root = NewNode(&nextId, params.ringVertices);
        if (!root)
            continue;
        (lastTrunk ? lastTrunk->nextSibling : rootNode) = root;
        lastTrunk = root;
        root->type = BranchStart;
        root->direction = *growDirection;
        root->radiusX = baseSize->x;
        root->radiusY = baseSize->y;
        root->length = baseSize->z;
        root->side = SideOf(root->direction);
        if (params.trunkCount > 1)
            TurnNode(root, 0.0f, 180.0f, 360.0f);
        if (CheckFinite(root))
            GrowNode(root, &nextId, 0);
    }
    if (FAILED(refusal))
    {
        // A refused tree keeps nothing: storage that reached the budget is not worth holding on to.
        FreeSkeleton();
        nodeBlocks.clear();
        return refusal;
    }
    if (!rootNode)
        return E_OUTOFMEMORY;
    return droppedNodes ? S_FALSE : S_OK;
}

// What GrowNode's recursion would keep for one node while the subtrees below it grow: the node
// waits first for its continuation, then for each split branch.
struct TreeModel::GrowthStep
{
    SkeletonNode* node;
    int depth;
    bool ends;
    int splitCount;
    float stepX, stepY, stepLength;
    SkeletonNode* previous; // the child the next split branch is linked after
    int branch;             // split branches made so far, or -1 while the continuation grows
};

// The recursion is kept on a stack of its own: a tree is as deep as maxDepth, which may exceed what
// the call stack holds. The draws and the nodes come out in the recursion's order.
void TreeModel::GrowNode(SkeletonNode* node, int* nextId, int depth)
{
    std::vector<GrowthStep> steps;
    try
    {
        BeginGrowthStep(node, nextId, depth, steps);
        while (!steps.empty())
        {
            GrowthStep& step = steps.back();
            SkeletonNode* grown = ContinueGrowthStep(step, nextId);
            const int childDepth = step.depth + 1;
            if (!grown)
                steps.pop_back();
            else
                BeginGrowthStep(grown, nextId, childDepth, steps);
        }
    }
    catch (const std::bad_alloc&)
    {
        droppedNodes = true;
    }
}

void TreeModel::BeginGrowthStep(SkeletonNode* node, int* nextId, int depth, std::vector<GrowthStep>& steps)
{
    if (node->type == Tip || FAILED(refusal))
        return;
    const TreeGrowthParams& p = params;
    int splitCount = 1;
    bool ends = depth == p.maxDepth;
    if (depth < p.maxDepth && depth >= p.minSplitDepth && depth <= p.maxSplitDepth &&
        InRange(node->radiusX, p.splitMinRadius, p.splitMaxRadius) &&
        InRange(node->radiusY, p.splitMinRadius, p.splitMaxRadius))
    {
        // All three rolls are always made; a later success overrides an earlier one.
        if (RandomChance(p.split2Chance))
            splitCount = 2;
        if (RandomChance(p.split3Chance))
            splitCount = 3;
        if (RandomChance(p.split4Chance))
            splitCount = 4;
        if (splitCount > 1 && RandomChance(p.splitEndChance))
            ends = true;
    }

    // The per-level steps always come from the first trunk's root.
    const float levelStep = 1.0f / static_cast<float>(p.maxDepth);
    const float stepX = levelStep * rootNode->radiusX;
    const float stepY = levelStep * rootNode->radiusY;
    const float stepLength = levelStep * rootNode->length * p.lengthFalloff;
    if (node->radiusX < stepX || node->radiusY < stepY || node->length < stepLength)
        ends = true;

    SkeletonNode* child = NewNode(nextId, ends ? 1 : p.ringVertices);
    if (!child)
        return;
    child->parent = node;
    child->radiusX = NonNegative(node->radiusX - stepX);
    child->radiusY = NonNegative(node->radiusY - stepY);
    child->length = NonNegative(node->length - stepLength);
    child->position = node->position + node->length * node->direction;
    child->direction = node->direction;
    child->side = node->side;
    child->type = ends ? Tip : Continuation;
    child->parentDepth = static_cast<WORD>(depth);
    child->segmentIndex = static_cast<WORD>(node->segmentIndex + 1);
    node->firstChild = child;

    // Rolled even for a tip, so that ending a branch does not shift the draws after it.
    if (RandomChance(p.turnChance))
    {
        TurnNode(child, p.turnMinAngle, p.turnMaxAngle, p.turnRollRange);
        const D3DXVECTOR3 pulled =
            child->direction + p.parentDirWeight * node->direction + p.tropismWeight * p.tropismDirection;
        D3DXVec3Normalize(&child->direction, &pulled);
    }
    if (!CheckFinite(child))
        return;
    steps.push_back({node, depth, ends, splitCount, stepX, stepY, stepLength, child, -1});
}

// The node's next child to grow below, once the one before it has grown: the continuation first,
// then each split branch; null when none is left.
SkeletonNode* TreeModel::ContinueGrowthStep(GrowthStep& step, int* nextId)
{
    if (FAILED(refusal))
        return nullptr;
    const TreeGrowthParams& p = params;
    SkeletonNode* node = step.node;
    if (step.branch < 0)
    {
        step.branch = 0;
        step.stepX *= 4.0f;
        step.stepY *= 4.0f;
        step.stepLength *= 4.0f;
        if (step.ends || node->radiusX < step.stepX || node->radiusY < step.stepY ||
            node->length < step.stepLength)
            step.splitCount = 1;
        return step.previous;
    }
    while (step.branch < step.splitCount - 1)
    {
        ++step.branch;
        SkeletonNode* split = NewNode(nextId, p.ringVertices);
        if (!split)
            continue;
        split->parent = node;
        split->radiusX = node->radiusX - step.stepX;
        split->radiusY = node->radiusY - step.stepY;
        split->length = node->length - step.stepLength;
        split->position = node->firstChild->position;
        split->direction = node->direction;
        split->side = node->side;
        split->parentDepth = static_cast<WORD>(step.depth);
        split->type = BranchStart;
        TurnNode(split, p.splitMinAngle, p.splitMaxAngle, p.splitRollRange);
        step.previous->nextSibling = split;
        if (!CheckFinite(split))
            return nullptr;
        step.previous = split;
        return split;
    }
    return nullptr;
}

// Uses three draws, in the order pitch, roll, sign. Angles of 10 to 70 with a fraction of 0.5 give
// a pitch of 40; a roll range of 10 spans -5 to 5.
void TreeModel::TurnNode(SkeletonNode* node, float minAngle, float maxAngle, float rollRange)
{
    const D3DXVECTOR3 before = node->direction;
    float pitch =
        static_cast<float>(minAngle + random.DrawFraction() * (static_cast<double>(maxAngle) - minAngle));
    const float roll = static_cast<float>(random.DrawFraction() * rollRange - rollRange * 0.5);
    if (random.DrawFraction() * 100.0 < 50.0)
        pitch = -pitch;
    node->direction = Transformed(before, RotationDegrees(node->side, pitch));
    // Direction and side both roll about the direction from before the pitch.
    const D3DXMATRIX rollRotation = RotationDegrees(before, roll);
    node->direction = Transformed(node->direction, rollRotation);
    node->side = Transformed(node->side, rollRotation);
    // The double cross product removes any part of side that lies along direction, keeping its
    // sense, so rounding does not build up from turn to turn.
    D3DXVECTOR3 across, side;
    D3DXVec3Cross(&across, &node->direction, &node->side);
    D3DXVec3Cross(&side, &across, &node->direction);
    D3DXVec3Normalize(&node->side, &side);
}

bool TreeModel::CheckFinite(const SkeletonNode* node)
{
    if (IsFiniteVector(node->position) && IsFiniteVector(node->direction) && IsFiniteVector(node->side) &&
        std::isfinite(node->radiusX) && std::isfinite(node->radiusY) && std::isfinite(node->length))
        return true;
    refusal = TREE_E_NOTFINITE;
    return false;
}

bool TreeModel::RandomChance(float percent)
{
    return random.DrawFraction() * 100.0 < percent;
}

// The blocks stay with the model, so growing again reuses memory that is already mapped instead
// of handing it back to the system and faulting it in afresh.
void TreeModel::FreeSkeleton()
{
    // Nodes handed out before this are overwritten by the next growth, so pointers to them must
    // not be kept.
    rootNode = nullptr;
    blockInUse = 0;
    nodesInBlockInUse = 0;
}

SkeletonNode* TreeModel::NewNode(int* nextId, UINT vertices)
{
    if (FAILED(refusal))
        return nullptr;
    if (Cancelled())
    {
        refusal = TREE_E_CANCELLED;
        return nullptr;
    }
    if (grownNodes >= nodeBudget || grownVertices > vertexBudget || vertexBudget - grownVertices < vertices)
    {
        refusal = TREE_E_OVERBUDGET;
        return nullptr;
    }
    if (nodeBlocks.empty() || nodesInBlockInUse == nodeBlocks[blockInUse].capacity)
    {
        const std::size_t next = nodeBlocks.empty() ? 0 : blockInUse + 1;
        if (next == nodeBlocks.size() && !AddNodeBlock())
        {
            droppedNodes = true;
            return nullptr;
        }
        blockInUse = next;
        nodesInBlockInUse = 0;
    }
    SkeletonNode* node = new (nodeBlocks[blockInUse].nodes.get() + nodesInBlockInUse++) SkeletonNode{};
    node->id = (*nextId)++;
    ++grownNodes;
    grownVertices += vertices;
    return node;
}

bool TreeModel::AddNodeBlock()
{
    // Capacity doubles up to the cap. Existing blocks never move, so node pointers survive new
    // ones.
    const std::size_t capacity =
        nodeBlocks.empty() ? kFirstNodeBlock : std::min(2 * nodeBlocks.back().capacity, kLargestNodeBlock);
    std::unique_ptr<SkeletonNode, FreeNodeStorage> nodes(
        static_cast<SkeletonNode*>(::operator new(capacity * sizeof(SkeletonNode), std::nothrow)));
    if (!nodes)
        return false;
    try
    {
        nodeBlocks.push_back({std::move(nodes), capacity});
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// Nodes are trivially destructible, so a block's storage is freed without ending each node.
void TreeModel::FreeNodeStorage::operator()(SkeletonNode* nodes) const
{
    ::operator delete(nodes);
}
