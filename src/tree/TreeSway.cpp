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

// Sibling lists are unrolled as in BuildBranch: the keys of each sibling in list order, then what
// lies below each from the last sibling back, so the animations are registered in the order the
// recursion over siblings would register them.
HRESULT TreeModel::AddSwayKeys(SkeletonNode* first, const D3DXVECTOR3* axis, float swayAngle,
                               ID3DXKeyframedAnimationSet* set)
{
    if (!axis || !set)
        return D3DERR_INVALIDCALL;
    if (!first)
        return S_OK;
    std::pair<SkeletonNode*, D3DXVECTOR3> single{first, *axis};
    std::vector<std::pair<SkeletonNode*, D3DXVECTOR3>> list;
    auto* steps = &single;
    std::size_t stepCount = 1;
    if (first->nextSibling)
    {
        try
        {
            for (SkeletonNode* node = first; node; node = node->nextSibling)
                list.emplace_back(node, *axis);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        steps = list.data();
        stepCount = list.size();
    }
    for (std::size_t i = 0; i < stepCount; ++i)
        if (steps[i].first->hasFrame && steps[i].first->frame)
            AddFrameSwayKeys(steps[i].first, *axis, swayAngle, set, &steps[i].second);
    for (std::size_t i = stepCount; i-- > 0;)
    {
        HRESULT result;
        if (steps[i].first->firstChild &&
            FAILED(result = AddSwayKeys(steps[i].first->firstChild, &steps[i].second, swayAngle, set)))
            return result;
    }
    return S_OK;
}
