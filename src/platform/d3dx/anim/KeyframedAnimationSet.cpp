/*
 * Stores scale, rotation and translation keys per animation plus one list of callback keys for the
 * whole set, and samples them by time. Every list is sorted when it is copied in and edits keep it
 * sorted, because sampling, callback search and the period all rely on that order. The accessors
 * reach a key list through one lookup that yields null for a bad index, and shared helpers turn
 * that null into a count of 0 or an error. Changes to keys end by bringing the cached period up to
 * date, which position folding and callback search then read.
 */
#include "platform/d3dx/anim/KeyframedAnimationSet.h"

#include "platform/d3dx/anim/KeyInterpolation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
template <class Key> bool KeysBefore(const Key& a, const Key& b)
{
    return a.Time < b.Time;
}

// Copies `count` keys sorted by time (stable, so keys sharing a time keep their order);
// false for a missing array or a time that is not a finite number.
template <class Key> bool CopySortedKeys(const Key* keys, UINT count, std::vector<Key>& out)
{
    if (count > 0 && !keys)
        return false;
    // Times are checked before sorting because a NaN would break the ordering that stable_sort and
    // the later binary searches depend on, and an infinite time would make the period infinite.
    for (UINT i = 0; i < count; ++i)
        if (!std::isfinite(keys[i].Time))
            return false;
    out.assign(keys, keys + count);
    std::stable_sort(out.begin(), out.end(), KeysBefore<Key>);
    return true;
}

// A null list means the animation index was out of range, which is reported as no keys.
template <class Key> UINT CountOf(const std::vector<Key>* keys)
{
    return keys ? UINT(keys->size()) : 0;
}

// The caller's array must hold the whole list, since no size is passed to check against. A null
// array is an error even when the list is empty.
template <class Key> HRESULT CopyAllKeys(const std::vector<Key>* keys, Key* out)
{
    if (!keys || !out)
        return D3DERR_INVALIDCALL;
    std::copy(keys->begin(), keys->end(), out);
    return S_OK;
}

template <class Key> HRESULT CopyOneKey(const std::vector<Key>* keys, UINT index, Key* out)
{
    if (!keys || !out || index >= keys->size())
        return D3DERR_INVALIDCALL;
    *out = (*keys)[index];
    return S_OK;
}

// Replaces one key; its time must stay between its neighbours' so the keys stay sorted.
template <class Key> HRESULT ReplaceKey(std::vector<Key>* keys, UINT index, const Key* key)
{
    if (!keys || !key || index >= keys->size() || !std::isfinite(key->Time))
        return D3DERR_INVALIDCALL;
    // Equal times are allowed on both sides: with times 0, 10 and 20 the middle key may move
    // anywhere from 0 to 20 inclusive. The first and last keys are bounded on one side only, so
    // replacing the last one can lengthen or shorten the period.
    if (index > 0 && key->Time < (*keys)[index - 1].Time)
        return D3DERR_INVALIDCALL;
    if (index + 1 < keys->size() && key->Time > (*keys)[index + 1].Time)
        return D3DERR_INVALIDCALL;
    (*keys)[index] = *key;
    return S_OK;
}

template <class Key> HRESULT RemoveKey(std::vector<Key>* keys, UINT index)
{
    if (!keys || index >= keys->size())
        return D3DERR_INVALIDCALL;
    // Later keys move down by one, so key indices held by a caller past this one no longer match.
    keys->erase(keys->begin() + index);
    return S_OK;
}

// Binary search for the interval that holds `ticks`; outside the keys the nearest end key
// holds. Leaves `value` as it is when there are no keys.
template <class Key, class Value> void SampleKeys(const std::vector<Key>& keys, double ticks, Value* value)
{
    if (keys.empty())
        return;
    // Finds the first key at or after `ticks`. With keys at 0, 10 and 20, ticks 15 interpolates
    // between 10 and 20, and ticks 10 lands on the end of the interval from 0 to 10. When two keys
    // share time 10, ticks 10 gives the first one's value and anything later starts from the
    // second, so the value jumps there.
    const auto after = std::lower_bound(keys.begin(), keys.end(), ticks,
                                        [](const Key& key, double t) { return double(key.Time) < t; });
    if (after == keys.begin())
        *value = KeyValue(keys.front());
    else if (after == keys.end())
        *value = KeyValue(keys.back());
    else
        *value = InterpolateKeys(*(after - 1), *after, ticks);
}

// Relies on the list being sorted, so the last element is the latest. An empty list counts as time
// 0 and cannot extend the period.
template <class Key> float LastKeyTime(const std::vector<Key>& keys)
{
    return keys.empty() ? 0.0f : keys.back().Time;
}
} // namespace

KeyframedAnimationSet::KeyframedAnimationSet(LPCSTR name_, double ticksPerSecond_,
                                             D3DXPLAYBACK_TYPE playback_, UINT maxAnimations_,
                                             std::vector<D3DXKEY_CALLBACK> callbackKeys_)
    : ticksPerSecond(ticksPerSecond_), playback(playback_), maxAnimations(maxAnimations_),
      callbackKeys(std::move(callbackKeys_))
{
    // A null name leaves `name` unset, so GetName returns null rather than an empty string.
    if (name_)
        name = name_;
    // Needs the tick rate and the callback keys already in place; with no animations yet, the
    // callback keys alone decide the first period.
    UpdatePeriod();
}

HRESULT KeyframedAnimationSet::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXAnimationSet, &IID_ID3DXKeyframedAnimationSet});
}

LPCSTR KeyframedAnimationSet::GetName()
{
    return name ? name->c_str() : nullptr;
}

DOUBLE KeyframedAnimationSet::GetPeriod()
{
    return period;
}

DOUBLE KeyframedAnimationSet::GetPeriodicPosition(DOUBLE position)
{
    // Without a period there is nothing to fold into, and fmod by zero would give NaN.
    if (period <= 0.0 || !std::isfinite(position))
        return 0.0;
    switch (playback)
    {
    case D3DXPLAY_ONCE:
        return std::clamp(position, 0.0, period);
    case D3DXPLAY_PINGPONG:
    {
        // One full cycle is a forward and a backward pass, so the phase runs over two periods and
        // its second half is mirrored. With period 2, position 3 gives 1, and position -0.5
        // becomes phase 3.5 and then 0.5.
        double phase = std::fmod(position, 2.0 * period);
        if (phase < 0.0)
            phase += 2.0 * period;
        return phase > period ? 2.0 * period - phase : phase;
    }
    case D3DXPLAY_LOOP:
    default:
    {
        // fmod keeps the sign of its first argument, so negative phases are moved up by one
        // period: with period 2, position -0.5 gives 1.5. Position 2 gives 0, so the end of a loop
        // reads as its start.
        const double phase = std::fmod(position, period);
        return phase < 0.0 ? phase + period : phase;
    }
    }
}

UINT KeyframedAnimationSet::GetNumAnimations()
{
    return UINT(animations.size());
}

HRESULT KeyframedAnimationSet::GetAnimationNameByIndex(UINT index, LPCSTR* name_)
{
    const Animation* animation = FindAnimation(index);
    if (!animation || !name_)
        return D3DERR_INVALIDCALL;
    *name_ = animation->name.c_str();
    return S_OK;
}

HRESULT KeyframedAnimationSet::GetAnimationIndexByName(LPCSTR name_, UINT* index)
{
    if (!name_ || !index)
        return D3DERR_INVALIDCALL;
    // Registration does not reject duplicate names, so several animations may match; the lowest
    // index wins.
    for (UINT i = 0; i < animations.size(); ++i)
        if (animations[i].name == name_)
        {
            *index = i;
            return S_OK;
        }
    return D3DERR_NOTFOUND;
}

// The outputs are first set to the identity transform, and each kind of key then overwrites its
// own part. An animation with rotation keys only therefore returns scale 1 and translation 0. The
// position is not folded here: one outside the keys holds the nearest end key, so callers map it
// through GetPeriodicPosition first.
HRESULT KeyframedAnimationSet::GetSRT(DOUBLE periodicPosition, UINT animationIndex, D3DXVECTOR3* scale,
                                      D3DXQUATERNION* rotation, D3DXVECTOR3* translation)
{
    const Animation* animation = FindAnimation(animationIndex);
    if (!animation || !scale || !rotation || !translation || !std::isfinite(periodicPosition))
        return D3DERR_INVALIDCALL;
    *scale = D3DXVECTOR3(1, 1, 1);
    *rotation = D3DXQUATERNION(0, 0, 0, 1);
    *translation = D3DXVECTOR3(0, 0, 0);
    const double ticks = periodicPosition * ticksPerSecond;
    SampleKeys(animation->scaleKeys, ticks, scale);
    SampleKeys(animation->rotationKeys, ticks, rotation);
    SampleKeys(animation->translationKeys, ticks, translation);
    return S_OK;
}

HRESULT KeyframedAnimationSet::GetCallback(DOUBLE position, DWORD flags, DOUBLE* callbackPosition,
                                           LPVOID* callbackData)
{
    if (!std::isfinite(position))
        return D3DERR_INVALIDCALL;
    // Ping-pong folds like a loop here and is not mirrored as in GetPeriodicPosition. That keeps
    // the difference between position and periodic position a whole number of periods, which
    // FindCallbackKey adds back to the key it finds.
    const bool repeats = playback != D3DXPLAY_ONCE;
    double periodic = 0.0;
    if (period > 0.0)
    {
        periodic = repeats ? std::fmod(position, period) : std::clamp(position, 0.0, period);
        if (periodic < 0.0)
            periodic += period;
    }
    const CallbackTimeline timeline{callbackKeys.data(), UINT(callbackKeys.size()), period * ticksPerSecond,
                                    ticksPerSecond, repeats};
    return FindCallbackKey(timeline, position, periodic, flags, callbackPosition, callbackData);
}

D3DXPLAYBACK_TYPE KeyframedAnimationSet::GetPlaybackType()
{
    return playback;
}

DOUBLE KeyframedAnimationSet::GetSourceTicksPerSecond()
{
    return ticksPerSecond;
}

UINT KeyframedAnimationSet::GetNumScaleKeys(UINT animation)
{
    return CountOf(KeysOf(animation, &Animation::scaleKeys));
}

HRESULT KeyframedAnimationSet::GetScaleKeys(UINT animation, D3DXKEY_VECTOR3* keys)
{
    return CopyAllKeys(KeysOf(animation, &Animation::scaleKeys), keys);
}

HRESULT KeyframedAnimationSet::GetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey)
{
    return CopyOneKey(KeysOf(animation, &Animation::scaleKeys), key, scaleKey);
}

HRESULT KeyframedAnimationSet::SetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey)
{
    // Moving the last key can change the period, so the replacement goes through
    // UpdatePeriodAfter.
    return UpdatePeriodAfter(ReplaceKey(KeysOf(animation, &Animation::scaleKeys), key, scaleKey));
}

UINT KeyframedAnimationSet::GetNumRotationKeys(UINT animation)
{
    return CountOf(KeysOf(animation, &Animation::rotationKeys));
}

HRESULT KeyframedAnimationSet::GetRotationKeys(UINT animation, D3DXKEY_QUATERNION* keys)
{
    return CopyAllKeys(KeysOf(animation, &Animation::rotationKeys), keys);
}

HRESULT KeyframedAnimationSet::GetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey)
{
    return CopyOneKey(KeysOf(animation, &Animation::rotationKeys), key, rotationKey);
}

HRESULT KeyframedAnimationSet::SetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey)
{
    return UpdatePeriodAfter(ReplaceKey(KeysOf(animation, &Animation::rotationKeys), key, rotationKey));
}

UINT KeyframedAnimationSet::GetNumTranslationKeys(UINT animation)
{
    return CountOf(KeysOf(animation, &Animation::translationKeys));
}

HRESULT KeyframedAnimationSet::GetTranslationKeys(UINT animation, D3DXKEY_VECTOR3* keys)
{
    return CopyAllKeys(KeysOf(animation, &Animation::translationKeys), keys);
}

HRESULT KeyframedAnimationSet::GetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey)
{
    return CopyOneKey(KeysOf(animation, &Animation::translationKeys), key, translationKey);
}

HRESULT KeyframedAnimationSet::SetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey)
{
    return UpdatePeriodAfter(ReplaceKey(KeysOf(animation, &Animation::translationKeys), key, translationKey));
}

UINT KeyframedAnimationSet::GetNumCallbackKeys()
{
    return UINT(callbackKeys.size());
}

HRESULT KeyframedAnimationSet::GetCallbackKeys(D3DXKEY_CALLBACK* keys)
{
    return CopyAllKeys(&callbackKeys, keys);
}

HRESULT KeyframedAnimationSet::GetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey)
{
    return CopyOneKey(&callbackKeys, key, callbackKey);
}

HRESULT KeyframedAnimationSet::SetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey)
{
    // Callback keys count towards the period too, so moving the last one can change how long the
    // whole set plays.
    return UpdatePeriodAfter(ReplaceKey(&callbackKeys, key, callbackKey));
}

HRESULT KeyframedAnimationSet::UnregisterScaleKey(UINT animation, UINT key)
{
    return UpdatePeriodAfter(RemoveKey(KeysOf(animation, &Animation::scaleKeys), key));
}

HRESULT KeyframedAnimationSet::UnregisterRotationKey(UINT animation, UINT key)
{
    return UpdatePeriodAfter(RemoveKey(KeysOf(animation, &Animation::rotationKeys), key));
}

HRESULT KeyframedAnimationSet::UnregisterTranslationKey(UINT animation, UINT key)
{
    return UpdatePeriodAfter(RemoveKey(KeysOf(animation, &Animation::translationKeys), key));
}

HRESULT KeyframedAnimationSet::RegisterAnimationSRTKeys(LPCSTR name_, UINT numScaleKeys, UINT numRotationKeys,
                                                        UINT numTranslationKeys,
                                                        const D3DXKEY_VECTOR3* scaleKeys,
                                                        const D3DXKEY_QUATERNION* rotationKeys,
                                                        const D3DXKEY_VECTOR3* translationKeys,
                                                        DWORD* animationIndex)
{
    // The maximum given at creation is a hard limit; unregistering an animation frees a place for
    // another.
    if (!name_ || animations.size() >= maxAnimations)
        return D3DERR_INVALIDCALL;
    try
    {
        // The animation is built in a local and added only once all three lists are accepted, so a
        // bad key array or a failed allocation leaves the set and its period as they were.
        Animation animation;
        animation.name = name_;
        if (!CopySortedKeys(scaleKeys, numScaleKeys, animation.scaleKeys) ||
            !CopySortedKeys(rotationKeys, numRotationKeys, animation.rotationKeys) ||
            !CopySortedKeys(translationKeys, numTranslationKeys, animation.translationKeys))
            return D3DERR_INVALIDCALL;
        animations.push_back(std::move(animation));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Keys were only added, so the period can only grow to the new animation's latest key; looking
    // at that one animation rather than all keeps registering n animations linear in n.
    const Animation& added = animations.back();
    const float lastTicks = std::max(
        {LastKeyTime(added.scaleKeys), LastKeyTime(added.rotationKeys), LastKeyTime(added.translationKeys)});
    // Uses the same division as UpdatePeriod, so both routes reach the same period. Latest times
    // of zero or below leave the period alone.
    if (lastTicks > 0.0f)
        period = std::max(period, double(lastTicks) / ticksPerSecond);
    if (animationIndex)
        *animationIndex = DWORD(animations.size() - 1);
    return S_OK;
}

HRESULT KeyframedAnimationSet::UnregisterAnimation(UINT index)
{
    if (index >= animations.size())
        return D3DERR_INVALIDCALL;
    // Later animations move down by one: after removing index 0 of three, the former 1 and 2 are
    // found at 0 and 1. The period may shrink, so it is recomputed from what remains.
    animations.erase(animations.begin() + index);
    return UpdatePeriodAfter(S_OK);
}

KeyframedAnimationSet::Animation* KeyframedAnimationSet::FindAnimation(UINT index)
{
    return index < animations.size() ? &animations[index] : nullptr;
}

// The member pointer selects which key list to return, letting the scale, rotation and translation
// accessors share one bounds check. Null means the animation index is out of range, and each
// helper that takes the result tests for it.
template <class Key>
std::vector<Key>* KeyframedAnimationSet::KeysOf(UINT animation, std::vector<Key> Animation::*keys)
{
    Animation* found = FindAnimation(animation);
    return found ? &(found->*keys) : nullptr;
}

// The edit is written as this call's argument, so it has finished before the period is recomputed,
// and its result is passed through. A failed edit also triggers the recomputation, which then
// arrives at the same period.
HRESULT KeyframedAnimationSet::UpdatePeriodAfter(HRESULT result)
{
    UpdatePeriod();
    return result;
}

// Scans the last key of every list, so the cost grows with the number of animations and not with
// the number of keys. At 30 ticks per second a latest key at 60 gives a period of 2 seconds. A
// latest time of zero or below gives period 0, so the period is never negative.
void KeyframedAnimationSet::UpdatePeriod()
{
    float lastTicks = LastKeyTime(callbackKeys);
    for (const Animation& animation : animations)
        lastTicks = std::max({lastTicks, LastKeyTime(animation.scaleKeys),
                              LastKeyTime(animation.rotationKeys), LastKeyTime(animation.translationKeys)});
    period = lastTicks > 0.0f ? double(lastTicks) / ticksPerSecond : 0.0;
}

HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, DOUBLE ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                        UINT numAnimations, UINT numCallbackKeys,
                                        const D3DXKEY_CALLBACK* callbackKeys,
                                        ID3DXKeyframedAnimationSet** set)
{
    if (!set)
        return D3DERR_INVALIDCALL;
    *set = nullptr;
    // Writing the test as a negated comparison also rejects NaN. The rate must be positive because
    // every conversion from ticks to seconds divides by it.
    if (!(ticksPerSecond > 0.0) || !std::isfinite(ticksPerSecond) || playback > D3DXPLAY_PINGPONG)
        return D3DERR_INVALIDCALL;
    try
    {
        std::vector<D3DXKEY_CALLBACK> sortedCallbacks;
        // The keys are sorted before the set is constructed, since the constructor takes the last
        // callback key as the latest. On any failure the caller's pointer stays null.
        if (!CopySortedKeys(callbackKeys, numCallbackKeys, sortedCallbacks))
            return D3DERR_INVALIDCALL;
        *set = new KeyframedAnimationSet(name, ticksPerSecond, playback, numAnimations,
                                         std::move(sortedCallbacks));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
