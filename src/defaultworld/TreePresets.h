#pragma once
// The named growth parameter sets the default world's trees are grown from. They live apart
// from the world so that treegen can grow any of them on its own (`treegen --preset NAME`), the
// tree lab can apply them to any tree, and all read the same values.

#include "tree/TreeGrowthParams.h"

#include <span>
#include <string_view>

struct TreePreset
{
    const char* name;
    const char* description;
    TreeGrowthParams params;
    D3DXVECTOR3 baseSize; // radius across, radius along, length of the first trunk segment
    D3DXVECTOR3 growDirection;
};

// Every preset, in the order the world first uses them.
std::span<const TreePreset> TreePresets();

// The preset called `name` (letter case counts), or null.
const TreePreset* FindTreePreset(std::string_view name);
