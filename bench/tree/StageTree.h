#pragma once
// What the tree benchmarks share: staging a grown tree the way the scene does.

#include "mesh/MeshBuilder.h"
#include "tree/TreeModel.h"

#include <benchmark/benchmark.h>

#include <cstddef>

// Stages every branch into a builder of its own, a whole branch at a time; returns the vertex
// count.
inline std::size_t StageTree(TreeModel& tree)
{
    std::size_t vertices = 0;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      if (node->type != BranchStart)
                          return;
                      MeshBuilder builder;
                      builder.SetVertexFormat(kTreeVertexFormat, 2);
                      tree.AddBranchGeometry(node, &builder);
                      benchmark::DoNotOptimize(builder.GetVertexArray());
                      vertices += builder.GetVertexCount();
                  });
    return vertices;
}
