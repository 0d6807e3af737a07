/*
 * Keeps a list of animations, each owning separate scale, rotation and translation keys, plus one
 * list of callback keys for the set as a whole. Per-animation calls name their target by index,
 * which FindAnimation and KeysOf turn into a pointer or null, so one range check can serve the
 * three kinds of key. The period is cached state that depends on the keys, so code that changes
 * them has to bring it up to date through UpdatePeriodAfter or UpdatePeriod.
 */
#pragma once
// The keyframed animation set behind D3DXCreateKeyframedAnimationSet: keys per animation,
// kept sorted by time, sampled with a binary search.

#include "platform/d3dx/anim/D3DXAnimation.h"

#include <optional>
#include <string>
#include <vector>

class KeyframedAnimationSet final : public RefCounted<ID3DXKeyframedAnimationSet>
{
public:
    // The callback keys arrive by value, so the set has a list of its own. No animations exist
    // yet; they come in through RegisterAnimationSRTKeys.
    KeyframedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback, UINT maxAnimations,
                          std::vector<D3DXKEY_CALLBACK> callbackKeys);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    LPCSTR GetName() override;
    DOUBLE GetPeriod() override;
    DOUBLE GetPeriodicPosition(DOUBLE position) override;
    UINT GetNumAnimations() override;
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) override;
    HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) override;
    // Expects a position already folded into the period, as GetPeriodicPosition returns it,
    // whereas GetCallback takes the unfolded position.
    HRESULT GetSRT(DOUBLE periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override;
    HRESULT GetCallback(DOUBLE position, DWORD flags, DOUBLE* callbackPosition,
                        LPVOID* callbackData) override;

    D3DXPLAYBACK_TYPE GetPlaybackType() override;
    DOUBLE GetSourceTicksPerSecond() override;

    UINT GetNumScaleKeys(UINT animation) override;
    HRESULT GetScaleKeys(UINT animation, D3DXKEY_VECTOR3* keys) override;
    HRESULT GetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey) override;
    HRESULT SetScaleKey(UINT animation, UINT key, D3DXKEY_VECTOR3* scaleKey) override;

    UINT GetNumRotationKeys(UINT animation) override;
    HRESULT GetRotationKeys(UINT animation, D3DXKEY_QUATERNION* keys) override;
    HRESULT GetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey) override;
    HRESULT SetRotationKey(UINT animation, UINT key, D3DXKEY_QUATERNION* rotationKey) override;

    UINT GetNumTranslationKeys(UINT animation) override;
    HRESULT GetTranslationKeys(UINT animation, D3DXKEY_VECTOR3* keys) override;
    HRESULT GetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey) override;
    HRESULT SetTranslationKey(UINT animation, UINT key, D3DXKEY_VECTOR3* translationKey) override;

    UINT GetNumCallbackKeys() override;
    HRESULT GetCallbackKeys(D3DXKEY_CALLBACK* keys) override;
    HRESULT GetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey) override;
    HRESULT SetCallbackKey(UINT key, D3DXKEY_CALLBACK* callbackKey) override;

    HRESULT UnregisterScaleKey(UINT animation, UINT key) override;
    HRESULT UnregisterRotationKey(UINT animation, UINT key) override;
    HRESULT UnregisterTranslationKey(UINT animation, UINT key) override;

    // The three counts are independent: an animation may have, say, 2 scale keys and 30 rotation
    // keys.
    HRESULT RegisterAnimationSRTKeys(LPCSTR name, UINT numScaleKeys, UINT numRotationKeys,
                                     UINT numTranslationKeys, const D3DXKEY_VECTOR3* scaleKeys,
                                     const D3DXKEY_QUATERNION* rotationKeys,
                                     const D3DXKEY_VECTOR3* translationKeys, DWORD* animationIndex) override;
    HRESULT UnregisterAnimation(UINT index) override;

private:
    struct Animation
    {
        std::string name;
        std::vector<D3DXKEY_VECTOR3> scaleKeys;
        std::vector<D3DXKEY_QUATERNION> rotationKeys;
        std::vector<D3DXKEY_VECTOR3> translationKeys;
    };

    // Private, so the set can't live on the stack or be deleted from outside; its lifetime follows
    // the reference count.
    ~KeyframedAnimationSet() override = default;

    // The result is good only until `animations` changes, since adding or removing an element can
    // move the others.
    Animation* FindAnimation(UINT index);
    // The key list `keys` of an animation; null for an index past the animations.
    template <class Key> std::vector<Key>* KeysOf(UINT animation, std::vector<Key> Animation::*keys);
    // Any edit of the keys may move the last key.
    HRESULT UpdatePeriodAfter(HRESULT result);
    // Takes no key, because the edited one isn't enough: removing the last key can shorten the
    // period to a time held by another animation.
    void UpdatePeriod();

    // Optional so that a set without a name stays distinct from one named with an empty string.
    std::optional<std::string> name;
    // Key times are in ticks, so dividing by this gives seconds: at 4800, a key at 2400 lies at
    // 0.5 s.
    double ticksPerSecond;
    D3DXPLAYBACK_TYPE playback;
    UINT maxAnimations;
    std::vector<D3DXKEY_CALLBACK> callbackKeys;
    std::vector<Animation> animations;
    // In seconds; stays 0 until there are keys, so it can't be used as a divisor unchecked.
    double period = 0.0;
};
