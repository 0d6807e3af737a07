#pragma once
// The controller behind D3DXCreateAnimationController: named outputs, registered sets and a
// fixed number of tracks, blended by priority and weight on every AdvanceTime. All storage the
// blend needs is sized when outputs and sets are registered, so advancing does not allocate.

#include "platform/d3dx/anim/D3DXAnimation.h"

#include <string>
#include <unordered_map>
#include <vector>

class AnimationController final : public RefCounted<ID3DXAnimationController>
{
public:
    AnimationController(UINT maxOutputs, UINT maxSets, UINT maxTracks, UINT maxEvents);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    UINT GetMaxNumAnimationOutputs() override;
    UINT GetMaxNumAnimationSets() override;
    UINT GetMaxNumTracks() override;
    UINT GetMaxNumEvents() override;

    HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                    D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override;

    HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) override;
    HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) override;
    UINT GetNumAnimationSets() override;
    HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) override;
    HRESULT GetAnimationSetByName(LPCSTR name, ID3DXAnimationSet** set) override;

    HRESULT AdvanceTime(DOUBLE timeDelta, ID3DXAnimationCallbackHandler* handler) override;
    HRESULT ResetTime() override;
    DOUBLE GetTime() override;

    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) override;
    HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) override;
    HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) override;
    HRESULT SetTrackSpeed(UINT track, FLOAT speed) override;
    HRESULT SetTrackWeight(UINT track, FLOAT weight) override;
    HRESULT SetTrackPosition(UINT track, DOUBLE position) override;
    HRESULT SetTrackEnable(UINT track, BOOL enable) override;
    HRESULT SetTrackDesc(UINT track, D3DXTRACK_DESC* desc) override;
    HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) override;

    HRESULT SetPriorityBlend(FLOAT blendWeight) override;
    FLOAT GetPriorityBlend() override;

    HRESULT CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets, UINT maxNumTracks,
                                     UINT maxNumEvents, ID3DXAnimationController** clone) override;

private:
    struct Output
    {
        std::string name;
        D3DXMATRIX* matrix;
        D3DXVECTOR3* scale;
        D3DXQUATERNION* rotation;
        D3DXVECTOR3* translation;
    };

    // Which output an animation of a track's set drives; the name pointer tells when the set's
    // animations have changed since the binding was made.
    struct Binding
    {
        LPCSTR animationName;
        int output; // -1: no output of that name
    };

    struct Track
    {
        ID3DXAnimationSet* set = nullptr;
        D3DXTRACK_DESC desc{D3DXPRIORITY_LOW, 1.0f, 1.0f, 0.0, TRUE};
        std::vector<Binding> bindings;
        unsigned boundOutputsVersion = 0;
    };

    // One output's running blend within the two priority groups.
    struct Blend
    {
        float weight[2];
        D3DXVECTOR3 scale[2];
        D3DXQUATERNION rotation[2];
        D3DXVECTOR3 translation[2];
    };

    ~AnimationController() override;

    Track* FindTrack(UINT index);
    // Applies `edit` to the track's description when the track exists and the new value is valid.
    template <class Edit> HRESULT EditTrack(UINT track, bool valid, Edit edit);
    int FindOutput(LPCSTR name) const;
    bool BindingsCurrent(const Track& track) const;
    void Rebind(Track& track);
    void FireCallbacks(UINT trackIndex, Track& track, double from, double to,
                       ID3DXAnimationCallbackHandler* handler);
    void SampleTrack(Track& track);
    void Accumulate(Blend& blend, int group, float weight, const D3DXVECTOR3& scale,
                    const D3DXQUATERNION& rotation, const D3DXVECTOR3& translation);
    void WriteOutput(const Output& output, const Blend& blend) const;

    UINT maxOutputs;
    UINT maxSets;
    UINT maxEvents;
    std::vector<Output> outputs;
    std::unordered_map<std::string, int> outputByName;
    unsigned outputsVersion = 1;
    std::vector<ID3DXAnimationSet*> sets;
    std::vector<Track> tracks;
    std::vector<Blend> blends;
    double time = 0.0;
    float priorityBlend = 1.0f;
};
