/*
 * Computes the value between two neighbouring keys and finds callback keys on a time line that may
 * repeat. Vector and rotation keys share one time fraction, and rotations, which are stored
 * conjugated, are turned back before they are blended or returned. The callback lookup runs a
 * binary search over one period's sorted keys, wraps into the neighbouring period when a repeating
 * set has none left, and converts the key found to the caller's seconds.
 */
#include "platform/d3dx/anim/KeyInterpolation.h"

#include <algorithm>

namespace
{
// The fraction is not clamped, so the caller must pick the right interval: start 10, end 20 and
// ticks 15 give 0.5. Keys sharing a time give 0, which avoids a division by zero.
float IntervalFraction(float startTime, float endTime, double ticks)
{
    const double length = double(endTime) - double(startTime);
    if (length <= 0.0)
        return 0.0f;
    return float((ticks - double(startTime)) / length);
}

D3DXQUATERNION Conjugate(const D3DXQUATERNION& q)
{
    D3DXQUATERNION result;
    return *D3DXQuaternionConjugate(&result, &q);
}

// Excluding uses upper_bound to step over every key at exactly `ticks`. With keys at 5 and 15 and
// ticks 5, excluding finds 15 and the plain search finds 5.
const D3DXKEY_CALLBACK* FindForward(const CallbackTimeline& timeline, double ticks, bool excluding)
{
    const D3DXKEY_CALLBACK* end = timeline.keys + timeline.count;
    const D3DXKEY_CALLBACK* found =
        excluding ? std::upper_bound(timeline.keys, end, ticks,
                                     [](double t, const D3DXKEY_CALLBACK& key) { return t < key.Time; })
                  : std::lower_bound(timeline.keys, end, ticks,
                                     [](const D3DXKEY_CALLBACK& key, double t) { return key.Time < t; });
    return found == end ? nullptr : found;
}

const D3DXKEY_CALLBACK* FindBackward(const CallbackTimeline& timeline, double ticks, bool excluding)
{
    const D3DXKEY_CALLBACK* end = timeline.keys + timeline.count;
    // The first key past the position (or at it, when excluding); the one before it is the answer.
    const D3DXKEY_CALLBACK* after =
        excluding ? std::lower_bound(timeline.keys, end, ticks,
                                     [](const D3DXKEY_CALLBACK& key, double t) { return key.Time < t; })
                  : std::upper_bound(timeline.keys, end, ticks,
                                     [](double t, const D3DXKEY_CALLBACK& key) { return t < key.Time; });
    return after == timeline.keys ? nullptr : after - 1;
}
} // namespace

D3DXVECTOR3 InterpolateKeys(const D3DXKEY_VECTOR3& a, const D3DXKEY_VECTOR3& b, double ticks)
{
    const float u = IntervalFraction(a.Time, b.Time, ticks);
    return a.Value + u * (b.Value - a.Value);
}

D3DXQUATERNION InterpolateKeys(const D3DXKEY_QUATERNION& a, const D3DXKEY_QUATERNION& b, double ticks)
{
    const float u = IntervalFraction(a.Time, b.Time, ticks);
    const D3DXQUATERNION from = Conjugate(a.Value);
    const D3DXQUATERNION to = Conjugate(b.Value);
    D3DXQUATERNION result;
    D3DXQuaternionSlerp(&result, &from, &to, u);
    return result;
}

D3DXVECTOR3 KeyValue(const D3DXKEY_VECTOR3& key)
{
    return key.Value;
}

D3DXQUATERNION KeyValue(const D3DXKEY_QUATERNION& key)
{
    return Conjugate(key.Value);
}

HRESULT FindCallbackKey(const CallbackTimeline& timeline, double position, double periodicPosition,
                        DWORD flags, double* callbackPosition, LPVOID* callbackData)
{
    if (timeline.count == 0 || !timeline.keys || timeline.ticksPerSecond <= 0.0)
        return D3DERR_NOTFOUND;
    const double ticks = periodicPosition * timeline.ticksPerSecond;
    // The offset from periodic ticks to the caller's time line. At 10 ticks per second and a
    // period of 20 ticks, position 4.7 with periodic position 0.7 gives ticks 7 and base 40, so a
    // key at 15 is reported at 5.5 seconds.
    double base = position * timeline.ticksPerSecond - ticks;
    const bool excluding = (flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION) != 0;
    const bool behind = (flags & D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION) != 0;

    const D3DXKEY_CALLBACK* key =
        behind ? FindBackward(timeline, ticks, excluding) : FindForward(timeline, ticks, excluding);
    if (!key)
    {
        if (!timeline.repeats)
            return D3DERR_NOTFOUND;
        key = behind ? &timeline.keys[timeline.count - 1] : &timeline.keys[0];
        // The wrapped key lies one period away. In the same set, searching forward from tick 18
        // wraps to a first key at 5 and raises base from 40 to 60, giving 6.5 seconds.
        base += behind ? -timeline.periodTicks : timeline.periodTicks;
    }
    if (callbackPosition)
        *callbackPosition = (double(key->Time) + base) / timeline.ticksPerSecond;
    if (callbackData)
        *callbackData = key->pCallbackData;
    return S_OK;
}
