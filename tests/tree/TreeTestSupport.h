#pragma once
// Small helpers shared by the tree tests: parameter sets whose chances are 0 or 100, and the
// skeleton laid out by id.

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
