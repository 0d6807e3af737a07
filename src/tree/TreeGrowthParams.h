#pragma once
// The growth parameters of one tree. World files store them in a tree entity's record, which the
// scene maps to these fields one by one, so this layout is the program's own. Chances are
// percentages, angles degrees.

#include "platform/core/D3DXMath.h"
#include "platform/core/WinTypes.h"

#include <cmath>
#include <string>
#include <type_traits>

// True when no component is infinite or not a number.
inline bool IsFiniteVector(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct TreeGrowthParams
{
    WORD maxDepth = 21;
    WORD trunkCount = 1;
    WORD minSplitDepth = 2;
    WORD maxSplitDepth = 20;
    float splitMinRadius = 0.8f;
    float splitMaxRadius = 20.0f;
    float split2Chance = 15.0f;
    float split3Chance = 5.0f;
    float split4Chance = 1.0f;
    float splitEndChance = 5.0f;
    float turnChance = 60.0f;
    float turnMinAngle = 0.0f;
    float turnMaxAngle = 30.0f;
    float turnRollRange = 10.0f;
    float lengthFalloff = 0.1f;
    float splitMinAngle = 10.0f;
    float splitMaxAngle = 70.0f;
    float splitRollRange = 360.0f;
    float parentDirWeight = 0.0f;
    float tropismWeight = 0.4f;
    WORD ringVertices = 8;
    WORD segmentsPerFrame = 3;
    float uScale = 1.0f;
    float vScale = 1.0f;
    D3DXVECTOR3 tropismDirection{0.0f, 1.0f, 0.0f};

    // False for the values that would divide by zero later (no growth levels, rings of fewer
    // than two vertices, no continuation segments per sway frame), when the longest possible
    // branch (maxDepth + 1 rings and a tip) outgrows 16-bit indices, and
    // for a float that is not finite (every number a tree is made of would follow it).
    bool IsUsable() const
    {
        return maxDepth != 0 && ringVertices >= 2 && segmentsPerFrame != 0 &&
               (maxDepth + 1) * ringVertices + 1 <= 0x10000 && !NonFiniteField();
    }
    // Why IsUsable is false, naming the fields, for a message; empty when it is true.
    std::string Problem() const;
    // The name of the first float field that is infinite or not a number; null when all are finite.
    const char* NonFiniteField() const;
};

static_assert(std::is_standard_layout_v<TreeGrowthParams> && std::is_trivially_copyable_v<TreeGrowthParams>);
