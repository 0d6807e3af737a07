#pragma once
// treegen's hierarchy output: the tree built as a hierarchy model on a recording device (no
// display or GL needed), its frames listed at rest or at a time of the sway.

#include "export/GltfImage.h"
#include "tree/TreeModel.h"

#include <cstdio>
#include <optional>

struct SwayRequest
{
    D3DXVECTOR3 wind;
    float angle;
};

struct HierarchyRequest
{
    bool printFrames = false;
    std::optional<SwayRequest> sway;
    std::optional<double> poseTime; // seconds
    const char* gltfPath = nullptr;
    const GltfImage* bark = nullptr;   // carried in the glTF file; null for none
    const GltfImage* leaves = nullptr; // the leaf image, likewise
};

// Builds `tree` (parameters and bark already set) from `seed` and does what `request` asks,
// printing to `out`; the process exit code: 0, or 1 after a message on standard error.
int RunHierarchy(TreeModel& tree, const D3DXVECTOR3& baseSize, const D3DXVECTOR3& growDirection, DWORD seed,
                 const HierarchyRequest& request, FILE* out);
