#pragma once
// A forest on the default world's meadow: its ground, sun and sky with up to kMostForestTrees trees
// of the named kinds, on a jittered grid in front of the viewer's start view, most of them swaying.
// The worlds benchmarks and people load to see how the viewer copes with many trees; the same
// options always give the same bytes.

#include "defaultworld/DefaultWorld.h"

#include <cstdint>
#include <vector>

inline constexpr const char* kForestWorldFileName = "Forest.ksc";
inline constexpr int kMostForestTrees = 10000;
// The side of the square the trees stand on, in world units; the ground is 300 across.
inline constexpr float kSmallestForestArea = 20.0f;
inline constexpr float kLargestForestArea = 280.0f;
// No tree stands nearer the start eye than this, so that the first view looks into the forest
// rather than at one trunk.
inline constexpr float kForestClearing = 6.0f;

struct ForestOptions
{
    int treeCount = 1000;
    uint32_t seed = 1;
    float area = 0.0f; // the square's side; 0 takes DefaultForestArea(treeCount)
};

// About six units between neighbours, within the smallest and largest area.
float DefaultForestArea(int treeCount);

// The forest's trees, nearest the start eye first.
std::vector<DefaultWorldTree> ForestTrees(const ForestOptions& options);

// The bytes of the forest's world file.
std::vector<uint8_t> BuildForestWorld(const ForestOptions& options);

// Forest.ksc and the pictures it names, as PNG.
std::vector<WorldOutputFile> ForestWorldFiles(const ForestOptions& options);
