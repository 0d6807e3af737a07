#pragma once
// Small helpers shared by the tree tests: parameter sets whose chances are 0 or 100, the
// skeleton laid out by id and the generator's state after a number of draws.

#include "tree/TreeModel.h"

#include <vector>

// No splits, no turns: the skeleton is a straight chain that can be worked out by hand.
inline TreeGrowthParams StraightParams(WORD maxDepth)
{
    TreeGrowthParams params;
    params.maxDepth = maxDepth;
    params.split2Chance = params.split3Chance = params.split4Chance = 0;
    params.turnChance = 0;
    return params;
}

// StraightParams with the root alone in the split window (its chances still 0), no length falloff
// and no split ending a branch, so that split branches can be followed by hand.
inline TreeGrowthParams RootSplitParams(WORD maxDepth)
{
    TreeGrowthParams params = StraightParams(maxDepth);
    params.lengthFalloff = 0;
    params.minSplitDepth = params.maxSplitDepth = 0;
    params.splitMinRadius = 0;
    params.splitEndChance = 0;
    return params;
}

inline std::vector<SkeletonNode*> NodesById(SkeletonNode* root)
{
    std::vector<SkeletonNode*> nodes;
    VisitSkeleton(root,
                  [&](SkeletonNode* node)
                  {
                      if (node->id >= static_cast<int>(nodes.size()))
                          nodes.resize(node->id + 1, nullptr);
                      nodes[node->id] = node;
                  });
    return nodes;
}

// The generator's state after `draws` draws from `seed`.
inline DWORD StateAfter(DWORD seed, int draws)
{
    TreeRandom random;
    random.Seed(seed);
    for (int i = 0; i < draws; ++i)
        random.Draw();
    return random.State();
}
