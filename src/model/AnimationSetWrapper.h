#pragma once
// The program's own animation set: a copy of a keyframed set's keys, sampled with a search that
// resumes where the previous sample of the same key list stopped, so playing a long key list
// forward costs a few comparisons per sample.

#include "platform/d3dx/anim/D3DXAnimation.h"

#include <optional>
#include <string>
#include <vector>

// {5B23B100-E885-4F63-B02E-50FC99BA03DD}
inline constexpr GUID IID_AnimationSetWrapper = {
    0x5B23B100, 0xE885, 0x4F63, {0xB0, 0x2E, 0x50, 0xFC, 0x99, 0xBA, 0x03, 0xDD}};

// The keys of one animation (one frame) with the search position of each key list.
struct AnimationTrack
{
    std::string name;
    std::vector<D3DXKEY_VECTOR3> scaleKeys;
    std::vector<D3DXKEY_VECTOR3> translationKeys;
    std::vector<D3DXKEY_QUATERNION> rotationKeys; // the conjugates, as the keyframed set stores them
    double ticksPerSecond = 0.0;
    UINT scaleCursor = 0;
    UINT rotationCursor = 0;
    UINT translationCursor = 0;
    double lastTime = 0.0;

    // Scale, rotation and translation at `time` seconds; D3DERR_INVALIDCALL for a null output.
    HRESULT Sample(double time, D3DXVECTOR3* scale, D3DXQUATERNION* rotation, D3DXVECTOR3* translation);
};

class AnimationSetWrapper final : public RefCounted<ID3DXAnimationSet>
{
public:
    // Copies a set that offers the keyframed interface. A set without it gives that query's
    // error; a failed copy gives E_OUTOFMEMORY or the set's own error. On failure *wrapper is
    // null and the source is untouched.
    static HRESULT Create(ID3DXAnimationSet* source, AnimationSetWrapper** wrapper);

    // Answers IUnknown, ID3DXAnimationSet and IID_AnimationSetWrapper.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    LPCSTR GetName() override;
    DOUBLE GetPeriod() override;
    // Loops: fmod(position, period), moved into [0, period) when negative; 0 without a period.
    DOUBLE GetPeriodicPosition(DOUBLE position) override;
    UINT GetNumAnimations() override;
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) override;
    // Compares names without regard to letter case.
    HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) override;
    HRESULT GetSRT(DOUBLE periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override;
    HRESULT GetCallback(DOUBLE position, DWORD flags, DOUBLE* callbackPosition,
                        LPVOID* callbackData) override;

private:
    AnimationSetWrapper() = default;
    ~AnimationSetWrapper() override = default;

    HRESULT CopyFrom(ID3DXKeyframedAnimationSet* source);

    std::optional<std::string> name;
    std::vector<AnimationTrack> tracks;
    std::vector<D3DXKEY_CALLBACK> callbackKeys;
    double period = 0.0;
    double ticksPerSecond = 0.0;
};
