#pragma once
// Which tree of a scene lies under a ray: every placed tree's branch meshes, skinned on the CPU to
// the pose the frames have now (the sway as it is drawn), are met by the ray; the nearest hit wins.

#include "platform/core/D3DXMath.h"

#include <cstddef>
#include <optional>

class HierarchyModel;
class WorldScene;

struct TreeHit
{
    std::size_t tree; // an index of WorldScene::GetTrees
    float distance;   // along the ray, in units of its direction
};

// How far along the ray (origin + t × direction, t ≥ 0) it first meets a triangle of the model's
// skinned meshes as posed by its frames' combined matrices (which the caller has brought up to
// date); none when it misses.
std::optional<float> PickModel(const HierarchyModel& model, const D3DXVECTOR3& origin,
                               const D3DXVECTOR3& direction);
// The nearest tree the ray meets, posing each tree at its placement and current animation time;
// none when it meets none.
std::optional<TreeHit> PickTree(WorldScene& scene, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction);
