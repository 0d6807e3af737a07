/*
 * Copies a keyframed set's names, keys and timing into vectors and answers the animation-set
 * interface from that copy. Create asks the source for its keyframed interface, CopyFrom fills the
 * tracks, and GetSRT passes the position to one track, which turns seconds into ticks and searches
 * its three key lists. Each track keeps its own cursors and last time, so sampling changes the set
 * even though it reads like a query.
 */
#include "model/AnimationSetWrapper.h"

#include "platform/d3dx/anim/KeyInterpolation.h"

#include <cmath>
#include <new>
#include <strings.h>

namespace
{
// Looks for the interval holding `ticks` from the one found last. Where no interval holds it
// (before the first key, past the last, or with a single key) the last key holds and the cursor
// rests there. A cursor ahead of `ticks` starts over from the first key, so time that moves
// forward from before the first key into an interval finds that interval.
template <class Key, class Value>
void SampleFromCursor(const std::vector<Key>& keys, double ticks, UINT& cursor, Value* value)
{
    const UINT count = UINT(keys.size());
    // With no keys *value stays untouched, which lets the defaults Sample wrote beforehand stand.
    if (count == 0)
        return;
    if (cursor >= count || ticks < double(keys[cursor].Time))
        cursor = 0;
    // With keys at ticks 0, 10 and 20 and the cursor at 0, tick 15 fails the first interval and
    // matches the second, leaving the cursor at 1. A single key skips the loop.
    for (UINT i = cursor; i + 1 < count; ++i)
    {
        if (double(keys[i].Time) <= ticks && ticks <= double(keys[i + 1].Time))
        {
            cursor = i;
            *value = InterpolateKeys(keys[i], keys[i + 1], ticks);
            return;
        }
    }
    cursor = count - 1;
    *value = KeyValue(keys[count - 1]);
}

// Copies the keys `count` and `get` report; an empty list is not asked for.
template <class Key, class GetKeys> HRESULT CopyKeys(UINT count, std::vector<Key>& keys, GetKeys get)
{
    // The list is sized first because `get` writes straight into it; a failed allocation throws
    // and is caught in CopyFrom.
    keys.resize(count);
    return count > 0 ? get(keys.data()) : S_OK;
}
} // namespace

HRESULT AnimationTrack::Sample(double time, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                               D3DXVECTOR3* translation)
{
    // A NaN would fail every interval test and then be remembered as lastTime, so it is refused
    // before anything is written.
    if (!scale || !rotation || !translation || !std::isfinite(time))
        return D3DERR_INVALIDCALL;
    *scale = D3DXVECTOR3(1, 1, 1);
    *rotation = D3DXQUATERNION(0, 0, 0, 1);
    *translation = D3DXVECTOR3(0, 0, 0);
    // Time that runs backwards, as when a loop wraps, restarts all three searches at the first
    // key; equal or later time resumes from the cursors.
    if (time < lastTime)
        scaleCursor = rotationCursor = translationCursor = 0;
    lastTime = time;
    // Key times are in ticks: 0.5 seconds at 4800 ticks per second looks for tick 2400.
    const double ticks = time * ticksPerSecond;
    SampleFromCursor(scaleKeys, ticks, scaleCursor, scale);
    SampleFromCursor(rotationKeys, ticks, rotationCursor, rotation);
    SampleFromCursor(translationKeys, ticks, translationCursor, translation);
    return S_OK;
}

HRESULT AnimationSetWrapper::Create(ID3DXAnimationSet* source, AnimationSetWrapper** wrapper)
{
    if (!wrapper)
        return D3DERR_INVALIDCALL;
    *wrapper = nullptr;
    if (!source)
        return D3DERR_INVALIDCALL;
    ID3DXKeyframedAnimationSet* keyframed = nullptr;
    HRESULT result =
        source->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(&keyframed));
    if (FAILED(result))
        return result;
    AnimationSetWrapper* made = new (std::nothrow) AnimationSetWrapper();
    // The keyframed reference is needed only while copying and is released whether or not that
    // succeeds.
    result = made ? made->CopyFrom(keyframed) : E_OUTOFMEMORY;
    keyframed->Release();
    if (FAILED(result))
    {
        // `made` is null here when the allocation itself failed.
        SafeRelease(made);
        return result;
    }
    *wrapper = made;
    return S_OK;
}

HRESULT AnimationSetWrapper::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXAnimationSet, &IID_AnimationSetWrapper});
}

LPCSTR AnimationSetWrapper::GetName()
{
    // A source without a name gives null, which stays distinct from an empty name.
    return name ? name->c_str() : nullptr;
}

DOUBLE AnimationSetWrapper::GetPeriod()
{
    return period;
}

DOUBLE AnimationSetWrapper::GetPeriodicPosition(DOUBLE position)
{
    // Written as a negated comparison so that a NaN period is caught along with zero and negative
    // ones.
    if (!(period > 0.0) || !std::isfinite(position))
        return 0.0;
    // fmod keeps the sign of `position`: with a period of 2, 5 gives 1, while -0.5 stays -0.5 and
    // is moved to 1.5.
    const double phase = std::fmod(position, period);
    return phase < 0.0 ? phase + period : phase;
}

UINT AnimationSetWrapper::GetNumAnimations()
{
    return UINT(tracks.size());
}

HRESULT AnimationSetWrapper::GetAnimationNameByIndex(UINT index, LPCSTR* name_)
{
    if (!name_ || index >= tracks.size())
        return D3DERR_INVALIDCALL;
    *name_ = tracks[index].name.c_str();
    return S_OK;
}

HRESULT AnimationSetWrapper::GetAnimationIndexByName(LPCSTR name_, UINT* index)
{
    if (!name_ || !index)
        return D3DERR_INVALIDCALL;
    // Where names repeat, the lowest index wins.
    for (UINT i = 0; i < tracks.size(); ++i)
        if (strcasecmp(tracks[i].name.c_str(), name_) == 0)
        {
            *index = i;
            return S_OK;
        }
    return D3DERR_NOTFOUND;
}

HRESULT AnimationSetWrapper::GetSRT(DOUBLE periodicPosition, UINT animation, D3DXVECTOR3* scale,
                                    D3DXQUATERNION* rotation, D3DXVECTOR3* translation)
{
    if (animation >= tracks.size())
        return D3DERR_INVALIDCALL;
    return tracks[animation].Sample(periodicPosition, scale, rotation, translation);
}

HRESULT AnimationSetWrapper::GetCallback(DOUBLE position, DWORD flags, DOUBLE* callbackPosition,
                                         LPVOID* callbackData)
{
    if (callbackKeys.empty())
        return D3DERR_NOTFOUND;
    if (!std::isfinite(position))
        return D3DERR_INVALIDCALL;
    // The period goes in as ticks, the unit of the key times, while the position is passed both as
    // given and folded into one period.
    const CallbackTimeline timeline{callbackKeys.data(), UINT(callbackKeys.size()), period * ticksPerSecond,
                                    ticksPerSecond, true};
    return FindCallbackKey(timeline, position, GetPeriodicPosition(position), flags, callbackPosition,
                           callbackData);
}

HRESULT AnimationSetWrapper::CopyFrom(ID3DXKeyframedAnimationSet* source)
{
    // The vectors and strings can throw; the exception ends here so that callers see only an
    // HRESULT.
    try
    {
        if (const LPCSTR sourceName = source->GetName())
            name = sourceName;
        period = source->GetPeriod();
        ticksPerSecond = source->GetSourceTicksPerSecond();
        HRESULT result = CopyKeys(source->GetNumCallbackKeys(), callbackKeys,
                                  [&](D3DXKEY_CALLBACK* keys) { return source->GetCallbackKeys(keys); });
        if (FAILED(result))
            return result;
        tracks.resize(source->GetNumAnimations());
        // The first error stops the loop and is returned; Create then discards the partly filled
        // set.
        for (UINT i = 0; i < tracks.size() && SUCCEEDED(result); ++i)
        {
            AnimationTrack& track = tracks[i];
            LPCSTR animationName = nullptr;
            result = source->GetAnimationNameByIndex(i, &animationName);
            if (FAILED(result))
                break;
            track.name = animationName ? animationName : "";
            // Each track carries the rate itself, so Sample needs nothing from the set.
            track.ticksPerSecond = ticksPerSecond;
            result = CopyKeys(source->GetNumScaleKeys(i), track.scaleKeys,
                              [&](D3DXKEY_VECTOR3* keys) { return source->GetScaleKeys(i, keys); });
            if (SUCCEEDED(result))
                result = CopyKeys(source->GetNumRotationKeys(i), track.rotationKeys,
                                  [&](D3DXKEY_QUATERNION* keys) { return source->GetRotationKeys(i, keys); });
            if (SUCCEEDED(result))
                result = CopyKeys(source->GetNumTranslationKeys(i), track.translationKeys,
                                  [&](D3DXKEY_VECTOR3* keys) { return source->GetTranslationKeys(i, keys); });
        }
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
