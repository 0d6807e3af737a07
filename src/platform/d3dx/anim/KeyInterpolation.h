#pragma once
// What every key search shares once it has found its key interval: the interpolated value
// between two neighbouring keys, and the callback-key lookup over one period's sorted keys.
// Sampling code that agrees on these gives bit-identical poses whatever search it uses.

#include "platform/d3dx/anim/D3DXAnimation.h"

// Linear value between keys `a` and `b` at `ticks`, a.Time <= ticks <= b.Time; a's value
// when the two keys share their time.
D3DXVECTOR3 InterpolateKeys(const D3DXKEY_VECTOR3& a, const D3DXKEY_VECTOR3& b, double ticks);

// The rotation (not the stored conjugate) between two rotation keys, slerped along the
// shorter arc.
D3DXQUATERNION InterpolateKeys(const D3DXKEY_QUATERNION& a, const D3DXKEY_QUATERNION& b, double ticks);

// The value a single key stands for: the vector itself, the rotation for a rotation key.
D3DXVECTOR3 KeyValue(const D3DXKEY_VECTOR3& key);
D3DXQUATERNION KeyValue(const D3DXKEY_QUATERNION& key);

// The time line of one set as the callback search sees it.
struct CallbackTimeline
{
    const D3DXKEY_CALLBACK* keys; // sorted by time
    UINT count;
    double periodTicks;
    double ticksPerSecond;
    bool repeats; // false for a set that plays once: no keys before or after its one period
};

// Finds the callback key nearest `position` (seconds) whose periodic position is
// `periodicPosition`, forward or, with D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION, backward;
// D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION skips a key at the position itself. Writes
// the key's position on the caller's time line (may be null) and its data (may be null);
// D3DERR_NOTFOUND when the time line has no such key.
HRESULT FindCallbackKey(const CallbackTimeline& timeline, double position, double periodicPosition,
                        DWORD flags, double* callbackPosition, LPVOID* callbackData);
