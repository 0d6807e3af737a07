#pragma once
// The D3DX animation objects: animation sets (the sampled interface and the keyframed kind that
// stores keys), the controller that plays sets on tracks into registered output matrices, and
// their creation functions. Positions and periods are in seconds, key times in ticks.

#include "platform/core/D3DXMath.h"
#include "platform/core/Unknown.h"

enum D3DXPLAYBACK_TYPE : DWORD
{
    D3DXPLAY_LOOP = 0,
    D3DXPLAY_ONCE = 1,
    D3DXPLAY_PINGPONG = 2,
};

enum D3DXPRIORITY_TYPE : DWORD
{
    D3DXPRIORITY_LOW = 0,
    D3DXPRIORITY_HIGH = 1,
};

enum D3DXCALLBACK_SEARCH_FLAGS : DWORD
{
    D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION = 0x01,
    D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION = 0x02,
};

enum D3DXEVENT_TYPE : DWORD
{
    D3DXEVENT_TRACKSPEED = 0,
    D3DXEVENT_TRACKWEIGHT = 1,
    D3DXEVENT_TRACKPOSITION = 2,
    D3DXEVENT_TRACKENABLE = 3,
    D3DXEVENT_PRIORITYBLEND = 4,
};

enum D3DXTRANSITION_TYPE : DWORD
{
    D3DXTRANSITION_LINEAR = 0,
    D3DXTRANSITION_EASEINEASEOUT = 1,
};

struct D3DXKEY_VECTOR3
{
    FLOAT Time; // ticks
    D3DXVECTOR3 Value;
};

struct D3DXKEY_QUATERNION
{
    FLOAT Time; // ticks
    // The conjugate of the rotation the key stands for.
    D3DXQUATERNION Value;
};

struct D3DXKEY_CALLBACK
{
    FLOAT Time; // ticks
    LPVOID pCallbackData;
};

struct D3DXTRACK_DESC
{
    D3DXPRIORITY_TYPE Priority;
    FLOAT Weight;
    FLOAT Speed;
    DOUBLE Position; // seconds of the track's own time line
    BOOL Enable;
};

using D3DXEVENTHANDLE = DWORD;

struct D3DXEVENT_DESC
{
    D3DXEVENT_TYPE Type;
    UINT Track;
    DOUBLE StartTime;
    DOUBLE Duration;
    D3DXTRANSITION_TYPE Transition;
    union
    {
        FLOAT Weight;
        FLOAT Speed;
        DOUBLE Position;
        BOOL Enable;
    };
};

// {698CFB3F-9289-4D95-9A57-33A94B5A65F9}
inline constexpr GUID IID_ID3DXAnimationSet = {
    0x698CFB3F, 0x9289, 0x4D95, {0x9A, 0x57, 0x33, 0xA9, 0x4B, 0x5A, 0x65, 0xF9}};
// {FA4E8E3A-9786-407D-8B4C-5995893764AF}
inline constexpr GUID IID_ID3DXKeyframedAnimationSet = {
    0xFA4E8E3A, 0x9786, 0x407D, {0x8B, 0x4C, 0x59, 0x95, 0x89, 0x37, 0x64, 0xAF}};
// {3E54B2C6-41D7-4F0A-9C1B-7A2D58E6F013}
inline constexpr GUID IID_ID3DXAnimationController = {
    0x3E54B2C6, 0x41D7, 0x4F0A, {0x9C, 0x1B, 0x7A, 0x2D, 0x58, 0xE6, 0xF0, 0x13}};

// A set of animations, one per named output, sampled by position.
struct ID3DXAnimationSet : IUnknown
{
    // The set's name as stored, or null.
    virtual LPCSTR GetName() = 0;
    // Seconds from 0 to the latest key; 0 for a set without keys.
    virtual DOUBLE GetPeriod() = 0;
    // Maps a track position (seconds, any sign) onto the set's time line [0, period].
    virtual DOUBLE GetPeriodicPosition(DOUBLE position) = 0;
    virtual UINT GetNumAnimations() = 0;
    // The name stays valid while the set lives; D3DERR_INVALIDCALL for index >= the count.
    virtual HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) = 0;
    // The first animation of that name; D3DERR_NOTFOUND when there is none.
    virtual HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) = 0;
    // Scale, rotation (the rotation itself, not the stored conjugate) and translation of
    // `animation` at a periodic position; D3DERR_INVALIDCALL for a bad index or null output.
    virtual HRESULT GetSRT(DOUBLE periodicPosition, UINT animation, D3DXVECTOR3* scale,
                           D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;
    // The nearest callback key from `position` in the direction the flags ask for, with its
    // position on the caller's (non-periodic) time line; D3DERR_NOTFOUND when there is none.
    virtual HRESULT GetCallback(DOUBLE position, DWORD flags, DOUBLE* callbackPosition,
                                LPVOID* callbackData) = 0;
};

// An animation set that holds scale, rotation and translation keys per animation.
struct ID3DXKeyframedAnimationSet : ID3DXAnimationSet
{
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual DOUBLE GetSourceTicksPerSecond() = 0;

    // Key counts are 0 for an animation index past the count. The array getters copy every key,
    // sorted by time, into caller storage of at least that count. A replaced key's time must
    // stay between its neighbours' times (D3DERR_INVALIDCALL otherwise).
    virtual UINT GetNumScaleKeys(UINT animation) = 0;
    virtual HRESULT GetScaleKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual HRESULT GetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey) = 0;
    virtual HRESULT SetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey) = 0;

    virtual UINT GetNumRotationKeys(UINT animation) = 0;
    virtual HRESULT GetRotationKeys(UINT animation, D3DXKEY_QUATERNION* keys) = 0;
    virtual HRESULT GetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey) = 0;
    virtual HRESULT SetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey) = 0;

    virtual UINT GetNumTranslationKeys(UINT animation) = 0;
    virtual HRESULT GetTranslationKeys(UINT animation, D3DXKEY_VECTOR3* keys) = 0;
    virtual HRESULT GetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey) = 0;
    virtual HRESULT SetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey) = 0;

    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) = 0;
    virtual HRESULT GetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey) = 0;
    virtual HRESULT SetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey) = 0;

    virtual HRESULT UnregisterScaleKey(UINT animation, UINT key) = 0;
    virtual HRESULT UnregisterRotationKey(UINT animation, UINT key) = 0;
    virtual HRESULT UnregisterTranslationKey(UINT animation, UINT key) = 0;

    // Adds one animation named `name` with copies of the keys (any count may be 0); the
    // animation's index goes to `animationIndex` when it is not null.
    virtual HRESULT RegisterAnimationSRTKeys(LPCSTR name, UINT numScaleKeys, UINT numRotationKeys,
                                             UINT numTranslationKeys, const D3DXKEY_VECTOR3* scaleKeys,
                                             const D3DXKEY_QUATERNION* rotationKeys,
                                             const D3DXKEY_VECTOR3* translationKeys,
                                             DWORD* animationIndex) = 0;
    virtual HRESULT UnregisterAnimation(UINT index) = 0;
};

// Receives the callback keys a track passes during AdvanceTime. Not a counted object.
struct ID3DXAnimationCallbackHandler
{
    virtual HRESULT HandleCallback(UINT track, LPVOID callbackData) = 0;

protected:
    ~ID3DXAnimationCallbackHandler() = default;
};

// Plays animation sets on tracks and writes the blended result into registered outputs.
struct ID3DXAnimationController : IUnknown
{
    virtual UINT GetMaxNumAnimationOutputs() = 0;
    virtual UINT GetMaxNumAnimationSets() = 0;
    virtual UINT GetMaxNumTracks() = 0;
    virtual UINT GetMaxNumEvents() = 0;

    // Binds the animations named `name` to caller-owned storage: the matrix receives
    // Scale · Rotation · Translation, the other pointers (each may be null) the parts. A name
    // already registered is pointed at the new storage. D3DERR_INVALIDCALL for a null name or
    // an output past the maximum.
    virtual HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                            D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;

    // Adds a reference; D3DERR_INVALIDCALL for a set already registered or past the maximum.
    virtual HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) = 0;
    // Drops the controller's reference and takes the set off every track that plays it.
    virtual HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) = 0;
    virtual UINT GetNumAnimationSets() = 0;
    // The set at `index` in registration order, with a reference added for the caller.
    virtual HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) = 0;
    virtual HRESULT GetAnimationSetByName(LPCSTR name, ID3DXAnimationSet** set) = 0;

    // Moves the global time and every enabled track with a set by timeDelta × the track's speed
    // (0 applies the current positions), hands the callback keys passed to the handler (may be
    // null), and writes each output some track with a positive weight drives: the weighted mean
    // within each priority, then the two priorities mixed by the priority blend. Outputs no
    // track drives keep their values. Does not allocate once every track has been sampled with
    // its current set and outputs. D3DERR_INVALIDCALL for a delta that is not finite.
    virtual HRESULT AdvanceTime(DOUBLE timeDelta, ID3DXAnimationCallbackHandler* handler) = 0;
    // Sets the global time to 0; track positions stay where they are.
    virtual HRESULT ResetTime() = 0;
    virtual DOUBLE GetTime() = 0;

    // Track setters give D3DERR_INVALIDCALL for a track past the maximum or a value that is not
    // finite. The track holds a reference to its set (null clears it).
    virtual HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) = 0;
    virtual HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) = 0;
    virtual HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) = 0;
    virtual HRESULT SetTrackSpeed(UINT track, FLOAT speed) = 0;
    virtual HRESULT SetTrackWeight(UINT track, FLOAT weight) = 0;
    virtual HRESULT SetTrackPosition(UINT track, DOUBLE position) = 0;
    virtual HRESULT SetTrackEnable(UINT track, BOOL enable) = 0;
    virtual HRESULT SetTrackDesc(UINT track, D3DXTRACK_DESC* desc) = 0;
    virtual HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) = 0;

    // The share of the high-priority blend in the output where both priorities drive it, 0 to 1
    // (1 when made: high priority wins). A priority no track drives is left out entirely.
    virtual HRESULT SetPriorityBlend(FLOAT blendWeight) = 0;
    virtual FLOAT GetPriorityBlend() = 0;

    // A new controller with the given maximums that shares this one's sets (added references)
    // and outputs and starts from copies of its time, tracks and priority blend; afterwards the
    // two advance independently. D3DERR_INVALIDCALL when the maximums cannot hold the outputs
    // or sets already registered; tracks past the new maximum are dropped.
    virtual HRESULT CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                             UINT maxNumTracks, UINT maxNumEvents,
                                             ID3DXAnimationController** clone) = 0;
};

using LPD3DXANIMATIONSET = ID3DXAnimationSet*;
using LPD3DXKEYFRAMEDANIMATIONSET = ID3DXKeyframedAnimationSet*;
using LPD3DXANIMATIONCONTROLLER = ID3DXAnimationController*;
using LPD3DXANIMATIONCALLBACKHANDLER = ID3DXAnimationCallbackHandler*;

// Makes an empty keyframed set with room for `numAnimations` animations and a copy of the
// callback keys (sorted by time). The period follows the latest key registered. Fails with
// D3DERR_INVALIDCALL for a null output, a ticks rate that is not positive, an unknown playback
// type, or callback keys that are missing or have times that are not finite.
HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, DOUBLE ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                                        UINT numAnimations, UINT numCallbackKeys,
                                        const D3DXKEY_CALLBACK* callbackKeys,
                                        ID3DXKeyframedAnimationSet** set);

// Makes a controller with room for the given numbers of outputs, sets, tracks and events.
// Every track starts enabled, low priority, weight 1, speed 1, position 0 and without a set.
// D3DERR_INVALIDCALL for a null output, E_OUTOFMEMORY when the tracks cannot be made.
HRESULT D3DXCreateAnimationController(UINT maxNumMatrices, UINT maxNumAnimationSets, UINT maxNumTracks,
                                      UINT maxNumEvents, ID3DXAnimationController** controller);
