// The sway animation: every frame bends about the horizontal axis across the wind, more toward
// the tips, with a phase that travels up the tree. The constants are the float values the keys are
// defined with, so that every build makes the same keys.

#include "tree/TreeModel.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace
{
constexpr double kTicksPerSecond = 60.0;
constexpr int kRotationKeys = 20;
// 600 ticks (ten seconds) over 19 steps, so the last key lands on the period and repeats the first.
constexpr float kKeySpacing = 31.578947f;
constexpr float kPeriodTicks = 600.0f;
constexpr float kPhaseStep = 0.05263158f; // 1/19
constexpr float kTwoPi = 6.2831855f;
} // namespace

HRESULT TreeModel::CreateSwayAnimation(D3DXVECTOR3 windDirection, float swayAngle, bool wrapSets)
{
    controller.Reset();
    if (!rootFrame || !rootNode || !params.IsUsable() || !IsFiniteVector(windDirection) ||
        !std::isfinite(swayAngle))
        return D3DERR_INVALIDCALL;
    // (0, 1, 0) × wind: horizontal and across the wind. A vertical wind has no such axis, and an
    // axis-angle rotation about a zero axis is not a rotation.
    D3DXVECTOR3 axis(windDirection.z, 0.0f, -windDirection.x);
    if (axis.x == 0.0f && axis.z == 0.0f)
        return S_FALSE;
    if (Cancelled())
        return TREE_E_CANCELLED;

    const UINT outputs = D3DXFrameNumNamedMatrices(rootFrame);
    HRESULT result = D3DXCreateAnimationController(outputs, 1, 2, 30, controller.Receive());
    if (FAILED(result))
        return result;
    if (FAILED(result = D3DXFrameRegisterNamedMatrices(rootFrame, controller.Get())))
        return result;
    RefPtr<ID3DXKeyframedAnimationSet> set;
    if (FAILED(result = D3DXCreateKeyframedAnimationSet("SwaySet", kTicksPerSecond, D3DXPLAY_LOOP, outputs, 0,
                                                        nullptr, set.Receive())))
        return result;
    if (FAILED(result = AddSwayKeys(rootNode, &axis, swayAngle, set.Get())))
        return result;
    if (FAILED(result = controller->RegisterAnimationSet(set.Get())))
        return result;
    SetTrackAnimationSet(0, set.Get());
    D3DXTRACK_DESC track{D3DXPRIORITY_LOW, 1.0f, 1.0f, 0.0, TRUE};
    controller->SetTrackDesc(0, &track);
    set.Reset();
    if (wrapSets)
        WrapAnimationSets();
    return S_OK;
}

void TreeModel::AddFrameSwayKeys(SkeletonNode* node, const D3DXVECTOR3& axis, float swayAngle,
                                 ID3DXKeyframedAnimationSet* set, D3DXVECTOR3* frameAxis)
{
    const D3DXMATRIX& local = node->frame->TransformationMatrix;
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &local))
        D3DXMatrixIdentity(&inverse);
    D3DXVec3TransformNormal(frameAxis, &axis, &inverse);

    const float phase = static_cast<float>(node->parentDepth) / static_cast<float>(params.maxDepth);
    const float amplitude = phase * swayAngle;
    D3DXKEY_QUATERNION rotations[kRotationKeys];
    for (int i = 0; i < kRotationKeys; ++i)
    {
        D3DXQUATERNION rest, sway, keyed;
        D3DXQuaternionRotationMatrix(&rest, &local);
        const float share =
            (std::cos(kTwoPi * (static_cast<float>(i) * kPhaseStep - phase)) + 1.0f) * 0.5f - 0.25f;
        D3DXQuaternionRotationAxis(&sway, frameAxis, share * amplitude * kDegreesToRadians);
        D3DXQuaternionMultiply(&keyed, &rest, &sway);
        // A frame whose basis is skewed (its side not re-aligned after the tropism pull) gives a rest
        // quaternion that is not of unit length; keys are rotations, so they are made unit.
        D3DXQuaternionNormalize(&keyed, &keyed);
        rotations[i].Time = static_cast<float>(i) * kKeySpacing;
        rotations[i].Value = D3DXQUATERNION(-keyed.x, -keyed.y, -keyed.z, keyed.w);
    }
    const D3DXVECTOR3 rest(local._41, local._42, local._43);
    const D3DXKEY_VECTOR3 translations[2] = {{0.0f, rest}, {kPeriodTicks, rest}};
    set->RegisterAnimationSRTKeys(node->frame->Name, 0, kRotationKeys, 2, nullptr, rotations, translations,
                                  nullptr);
}

// Kept on stacks of its own as in BuildBranch: the keys of each sibling in list order, then what
// lies below each from the last sibling back, so the animations are registered in the order the
// recursion over siblings and children would register them, however deep the tree is.
HRESULT TreeModel::AddSwayKeys(SkeletonNode* first, const D3DXVECTOR3* axis, float swayAngle,
                               ID3DXKeyframedAnimationSet* set)
{
    if (!axis || !set)
        return D3DERR_INVALIDCALL;
    // Each node with the sway axis in its frame's space, which its children sway about.
    using Step = std::pair<SkeletonNode*, D3DXVECTOR3>;
    std::vector<Step> steps;
    // Each sibling list's first step and the next step to go below, counting down to the first.
    std::vector<std::pair<std::size_t, std::size_t>> lists;
    auto addList = [&](SkeletonNode* node, const D3DXVECTOR3& listAxis)
    {
        const std::size_t begin = steps.size();
        for (; node; node = node->nextSibling)
            steps.emplace_back(node, listAxis);
        for (std::size_t i = begin; i < steps.size(); ++i)
            if (steps[i].first->hasFrame && steps[i].first->frame)
                AddFrameSwayKeys(steps[i].first, listAxis, swayAngle, set, &steps[i].second);
        lists.emplace_back(begin, steps.size());
    };
    try
    {
        addList(first, *axis);
        while (!lists.empty())
        {
            if (Cancelled())
                return TREE_E_CANCELLED;
            auto& [begin, next] = lists.back();
            if (next == begin)
            {
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(begin), steps.end());
                lists.pop_back();
                continue;
            }
            const Step step = steps[--next];
            if (step.first->firstChild)
                addList(step.first->firstChild, step.second);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
