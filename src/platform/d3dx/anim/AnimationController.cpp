/*
 * Plays animation sets on a fixed number of tracks and writes the blended scale, rotation and
 * translation through pointers that callers registered by name. AdvanceTime drives it: it moves
 * each enabled track that has a set, fires callback keys for the stretch covered, samples the set
 * and folds the result into one running blend per output and priority group. Once the tracks are
 * done, the two groups are merged and written out. Names are matched to outputs once per track and
 * cached, with a version counter telling when the cache is stale. Output pointers are borrowed, so
 * their targets must outlive their use here, while sets are held by reference.
 */
#include "platform/d3dx/anim/AnimationController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace
{
// A handler that keeps asking for keys no further on cannot stall AdvanceTime.
constexpr int kMaxCallbacksPerAdvance = 1024;

// These values index the two-element arrays in Blend, so they must stay 0 and 1.
enum PriorityGroup
{
    kLowGroup = 0,
    kHighGroup = 1,
};

bool ValidPriority(D3DXPRIORITY_TYPE priority)
{
    return priority == D3DXPRIORITY_LOW || priority == D3DXPRIORITY_HIGH;
}

// Enable is not checked because SetTrackDesc reduces it to TRUE or FALSE. NaN and infinity are
// refused because they would spread through positions and blends into the outputs.
bool ValidDesc(const D3DXTRACK_DESC& desc)
{
    return ValidPriority(desc.Priority) && std::isfinite(desc.Weight) && std::isfinite(desc.Speed) &&
           std::isfinite(desc.Position);
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float f)
{
    return a + f * (b - a);
}

D3DXQUATERNION Slerp(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float f)
{
    D3DXQUATERNION result;
    return *D3DXQuaternionSlerp(&result, &a, &b, f);
}
} // namespace

// The tracks are all created here and the vector is never resized, so a Track reference stays good
// even while a callback handler calls back into the controller. A track starts enabled with weight
// and speed 1 but no set, so it does nothing until it is given one.
AnimationController::AnimationController(UINT maxOutputs_, UINT maxSets_, UINT maxTracks, UINT maxEvents_)
    : maxOutputs(maxOutputs_), maxSets(maxSets_), maxEvents(maxEvents_), tracks(maxTracks)
{
}

// A set that is both registered and playing holds a separate reference for each use, so both lists
// are released.
AnimationController::~AnimationController()
{
    for (Track& track : tracks)
        SafeRelease(track.set);
    for (ID3DXAnimationSet*& set : sets)
        SafeRelease(set);
}

HRESULT AnimationController::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXAnimationController});
}

UINT AnimationController::GetMaxNumAnimationOutputs()
{
    return maxOutputs;
}

UINT AnimationController::GetMaxNumAnimationSets()
{
    return maxSets;
}

UINT AnimationController::GetMaxNumTracks()
{
    return UINT(tracks.size());
}

UINT AnimationController::GetMaxNumEvents()
{
    return maxEvents;
}

HRESULT AnimationController::RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                                     D3DXQUATERNION* rotation, D3DXVECTOR3* translation)
{
    if (!name)
        return D3DERR_INVALIDCALL;
    // Registering a known name again replaces its pointers in place, even when the controller is
    // full. The index does not change, so cached bindings stay right and the version is left
    // alone.
    const int existing = FindOutput(name);
    if (existing >= 0)
    {
        outputs[existing] = {name, matrix, scale, rotation, translation};
        return S_OK;
    }
    if (outputs.size() >= maxOutputs)
        return D3DERR_INVALIDCALL;
    try
    {
        // Room for the new output before the name is entered, so the push cannot fail after it;
        // grown by doubling, since room for exactly one more would copy every output each time.
        if (outputs.size() == outputs.capacity())
            outputs.reserve(std::max<std::size_t>(16, 2 * outputs.capacity()));
        // Blends grow before outputs, so there is a blend for each output index even if a later
        // step fails. The new element's weights start at zero, which marks it as empty.
        blends.resize(outputs.size() + 1);
        outputByName.emplace(name, int(outputs.size()));
        outputs.push_back({name, matrix, scale, rotation, translation});
    }
    catch (const std::bad_alloc&)
    {
        // Takes back a name that was already entered when a later step fails; otherwise it would
        // map to an index that has no output.
        outputByName.erase(name);
        return E_OUTOFMEMORY;
    }
    // Makes every track bind again at its next sampling, so an animation that had found no output
    // (-1) can pick up the new one.
    ++outputsVersion;
    return S_OK;
}

HRESULT AnimationController::RegisterAnimationSet(ID3DXAnimationSet* set)
{
    // Refusing duplicates means that one unregistration removes a set completely.
    if (!set || sets.size() >= maxSets || std::find(sets.begin(), sets.end(), set) != sets.end())
        return D3DERR_INVALIDCALL;
    try
    {
        sets.push_back(set);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // The reference is taken only after the push has succeeded, so running out of memory leaves no
    // stray count.
    set->AddRef();
    return S_OK;
}

HRESULT AnimationController::UnregisterAnimationSet(ID3DXAnimationSet* set)
{
    const auto found = std::find(sets.begin(), sets.end(), set);
    if (!set || found == sets.end())
        return D3DERR_INVALIDCALL;
    // A set that is no longer registered does not keep playing on a track.
    for (Track& track : tracks)
        if (track.set == set)
            SetTrackAnimationSet(UINT(&track - tracks.data()), nullptr);
    // The registration's reference goes last, so the set stays alive while the tracks drop theirs.
    // Later sets move down one index.
    sets.erase(found);
    set->Release();
    return S_OK;
}

UINT AnimationController::GetNumAnimationSets()
{
    return UINT(sets.size());
}

HRESULT AnimationController::GetAnimationSet(UINT index, ID3DXAnimationSet** set)
{
    if (!set)
        return D3DERR_INVALIDCALL;
    *set = nullptr;
    if (index >= sets.size())
        return D3DERR_INVALIDCALL;
    AssignRef(*set, sets[index]);
    return S_OK;
}

HRESULT AnimationController::GetAnimationSetByName(LPCSTR name, ID3DXAnimationSet** set)
{
    if (!name || !set)
        return D3DERR_INVALIDCALL;
    *set = nullptr;
    // Names are compared with case, sets without a name are passed over, and the first match in
    // registration order wins.
    for (ID3DXAnimationSet* candidate : sets)
    {
        const LPCSTR candidateName = candidate->GetName();
        if (candidateName && std::strcmp(candidateName, name) == 0)
        {
            AssignRef(*set, candidate);
            return S_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

// A negative delta plays backward at positive speed; a zero delta fires no keys but still samples
// and writes the outputs.
HRESULT AnimationController::AdvanceTime(DOUBLE timeDelta, ID3DXAnimationCallbackHandler* handler)
{
    if (!std::isfinite(timeDelta))
        return D3DERR_INVALIDCALL;
    time += timeDelta;
    // Zero weight alone marks a blend as empty. The old vectors can stay, since the first sample
    // of a group overwrites them.
    for (Blend& blend : blends)
        blend.weight[kLowGroup] = blend.weight[kHighGroup] = 0.0f;
    for (UINT i = 0; i < tracks.size(); ++i)
    {
        Track& track = tracks[i];
        if (!track.set || !track.desc.Enable)
            continue;
        const double from = track.desc.Position;
        // With position 1.0, speed 2 and a delta of 0.5, the track moves to 2.0. The new position
        // is stored before the callbacks, so a handler that sets the position has the last word on
        // what is sampled.
        track.desc.Position = from + timeDelta * double(track.desc.Speed);
        if (handler)
            FireCallbacks(i, track, from, track.desc.Position, handler);
        // The handler may have changed the track.
        if (track.set && track.desc.Enable && track.desc.Weight > 0.0f)
            SampleTrack(track);
    }
    // Writing waits until every track has been folded in, because any of them may feed the same
    // output.
    for (size_t i = 0; i < outputs.size(); ++i)
        WriteOutput(outputs[i], blends[i]);
    return S_OK;
}

HRESULT AnimationController::ResetTime()
{
    // Tracks keep their positions: they advance by the delta and never read this clock.
    time = 0.0;
    return S_OK;
}

DOUBLE AnimationController::GetTime()
{
    return time;
}

// The set need not be registered, and the track keeps its position, speed and weight. Null empties
// the track, which AdvanceTime then skips.
HRESULT AnimationController::SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set)
{
    Track* found = FindTrack(track);
    if (!found)
        return D3DERR_INVALIDCALL;
    AssignRef(found->set, set);
    // The version counter starts at 1, so 0 forces a rebind and bindings made for the previous set
    // are not reused.
    found->boundOutputsVersion = 0;
    return S_OK;
}

HRESULT AnimationController::GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set)
{
    if (!set)
        return D3DERR_INVALIDCALL;
    *set = nullptr;
    Track* found = FindTrack(track);
    if (!found)
        return D3DERR_INVALIDCALL;
    AssignRef(*set, found->set);
    return S_OK;
}

HRESULT AnimationController::SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority)
{
    return EditTrack(track, ValidPriority(priority), [&](D3DXTRACK_DESC& desc) { desc.Priority = priority; });
}

HRESULT AnimationController::SetTrackSpeed(UINT track, FLOAT speed)
{
    return EditTrack(track, std::isfinite(speed), [&](D3DXTRACK_DESC& desc) { desc.Speed = speed; });
}

HRESULT AnimationController::SetTrackWeight(UINT track, FLOAT weight)
{
    // Zero and negative weights are accepted, but such a track is not sampled; it still advances
    // and fires callbacks.
    return EditTrack(track, std::isfinite(weight), [&](D3DXTRACK_DESC& desc) { desc.Weight = weight; });
}

HRESULT AnimationController::SetTrackPosition(UINT track, DOUBLE position)
{
    return EditTrack(track, std::isfinite(position), [&](D3DXTRACK_DESC& desc) { desc.Position = position; });
}

HRESULT AnimationController::SetTrackEnable(UINT track, BOOL enable)
{
    return EditTrack(track, true, [&](D3DXTRACK_DESC& desc) { desc.Enable = enable ? TRUE : FALSE; });
}

HRESULT AnimationController::SetTrackDesc(UINT track, D3DXTRACK_DESC* desc)
{
    // The null test comes first, and the edit runs only when the whole check passed, so desc is
    // not read when null.
    return EditTrack(track, desc && ValidDesc(*desc),
                     [&](D3DXTRACK_DESC& stored)
                     {
                         stored = *desc;
                         stored.Enable = desc->Enable ? TRUE : FALSE;
                     });
}

HRESULT AnimationController::GetTrackDesc(UINT track, D3DXTRACK_DESC* desc)
{
    Track* found = FindTrack(track);
    if (!found || !desc)
        return D3DERR_INVALIDCALL;
    *desc = found->desc;
    return S_OK;
}

HRESULT AnimationController::SetPriorityBlend(FLOAT blendWeight)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(blendWeight >= 0.0f && blendWeight <= 1.0f))
        return D3DERR_INVALIDCALL;
    priorityBlend = blendWeight;
    return S_OK;
}

FLOAT AnimationController::GetPriorityBlend()
{
    return priorityBlend;
}

HRESULT AnimationController::CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                                      UINT maxNumTracks, UINT maxNumEvents,
                                                      ID3DXAnimationController** clone)
{
    if (!clone)
        return D3DERR_INVALIDCALL;
    *clone = nullptr;
    // Outputs and sets must all fit in the clone, whereas surplus tracks are silently dropped
    // below.
    if (maxNumAnimationOutputs < outputs.size() || maxNumAnimationSets < sets.size())
        return D3DERR_INVALIDCALL;
    AnimationController* copy = nullptr;
    try
    {
        copy =
            new AnimationController(maxNumAnimationOutputs, maxNumAnimationSets, maxNumTracks, maxNumEvents);
        // The clone writes through the same caller pointers as this controller, so whichever
        // advances last determines the values there.
        copy->outputs = outputs;
        copy->outputByName = outputByName;
        copy->blends.resize(blends.size());
        // Reserving here means the pushes below cannot fail once references have been added.
        copy->sets.reserve(sets.size());
    }
    catch (const std::exception&)
    {
        if (copy)
            copy->Release();
        return E_OUTOFMEMORY;
    }
    for (ID3DXAnimationSet* set : sets)
    {
        set->AddRef();
        copy->sets.push_back(set);
    }
    for (size_t i = 0; i < std::min(tracks.size(), copy->tracks.size()); ++i)
    {
        // Bindings are not copied; the clone's track still has version 0 and binds when it is
        // first sampled.
        copy->tracks[i].desc = tracks[i].desc;
        AssignRef(copy->tracks[i].set, tracks[i].set);
    }
    copy->time = time;
    copy->priorityBlend = priorityBlend;
    *clone = copy;
    return S_OK;
}

AnimationController::Track* AnimationController::FindTrack(UINT index)
{
    return index < tracks.size() ? &tracks[index] : nullptr;
}

// The caller works out `valid` beforehand; on failure the edit is not run and the description
// stays as it was.
template <class Edit> HRESULT AnimationController::EditTrack(UINT track, bool valid, Edit edit)
{
    Track* found = FindTrack(track);
    if (!found || !valid)
        return D3DERR_INVALIDCALL;
    edit(found->desc);
    return S_OK;
}

int AnimationController::FindOutput(LPCSTR name) const
{
    // The lookup builds a string from the name, so callers must rule out null first.
    const auto found = outputByName.find(name);
    return found == outputByName.end() ? -1 : found->second;
}

bool AnimationController::BindingsCurrent(const Track& track) const
{
    if (track.boundOutputsVersion != outputsVersion || track.bindings.size() != track.set->GetNumAnimations())
        return false;
    for (UINT a = 0; a < track.bindings.size(); ++a)
    {
        LPCSTR name = nullptr;
        track.set->GetAnimationNameByIndex(a, &name);
        // Compares pointers rather than text, which keeps this check cheap enough to run at every
        // sampling.
        if (name != track.bindings[a].animationName)
            return false;
    }
    return true;
}

void AnimationController::Rebind(Track& track)
{
    try
    {
        track.bindings.resize(track.set->GetNumAnimations());
    }
    catch (const std::bad_alloc&)
    {
        // Without bindings the track contributes nothing this time, and version 0 makes the next
        // sampling try again.
        track.bindings.clear();
        track.boundOutputsVersion = 0;
        return;
    }
    for (UINT a = 0; a < track.bindings.size(); ++a)
    {
        LPCSTR name = nullptr;
        track.set->GetAnimationNameByIndex(a, &name);
        track.bindings[a] = {name, name ? FindOutput(name) : -1};
    }
    track.boundOutputsVersion = outputsVersion;
}

void AnimationController::FireCallbacks(UINT trackIndex, Track& track, double from, double to,
                                        ID3DXAnimationCallbackHandler* handler)
{
    if (to == from)
        return;
    // Keys in [from, to) moving forward, in (to, from] moving backward.
    const bool forward = to > from;
    ID3DXAnimationSet* set = track.set;
    set->AddRef(); // the handler may take the set off the track
    double position = from;
    // The first search may return a key exactly at the start; later ones exclude it. Moving from
    // 1.0 to 2.0 fires keys at 1.0 and 1.5, and leaves one at 2.0 to the next forward advance, so
    // no key fires twice.
    DWORD flags = forward ? 0u : DWORD(D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION);
    for (int i = 0; i < kMaxCallbacksPerAdvance; ++i)
    {
        double keyPosition = 0.0;
        LPVOID data = nullptr;
        if (FAILED(set->GetCallback(position, flags, &keyPosition, &data)))
            break;
        const bool inRange = forward ? keyPosition >= position && keyPosition < to
                                     : keyPosition <= position && keyPosition > to;
        if (!inRange)
            break;
        handler->HandleCallback(trackIndex, data);
        position = keyPosition;
        flags |= D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
    }
    set->Release();
}

void AnimationController::SampleTrack(Track& track)
{
    if (!BindingsCurrent(track))
        Rebind(track);
    // Only sampling uses the periodic position; the track's own position keeps running on.
    const double periodic = track.set->GetPeriodicPosition(track.desc.Position);
    const int group = track.desc.Priority == D3DXPRIORITY_HIGH ? int(kHighGroup) : int(kLowGroup);
    for (UINT a = 0; a < track.bindings.size(); ++a)
    {
        const int output = track.bindings[a].output;
        if (output < 0)
            continue;
        D3DXVECTOR3 scale, translation;
        D3DXQUATERNION rotation;
        // A failed read adds no weight, so the other tracks share the output as if this one were
        // absent.
        if (SUCCEEDED(track.set->GetSRT(periodic, a, &scale, &rotation, &translation)))
            Accumulate(blends[output], group, track.desc.Weight, scale, rotation, translation);
    }
}

void AnimationController::Accumulate(Blend& blend, int group, float weight, const D3DXVECTOR3& scale,
                                     const D3DXQUATERNION& rotation, const D3DXVECTOR3& translation)
{
    const float total = blend.weight[group] + weight;
    if (blend.weight[group] == 0.0f)
    {
        blend.scale[group] = scale;
        blend.rotation[group] = rotation;
        blend.translation[group] = translation;
    }
    else
    {
        // Folding each sample in by its share of the weight so far gives the weighted mean.
        const float share = weight / total;
        blend.scale[group] = Lerp(blend.scale[group], scale, share);
        blend.rotation[group] = Slerp(blend.rotation[group], rotation, share);
        blend.translation[group] = Lerp(blend.translation[group], translation, share);
    }
    blend.weight[group] = total;
}

void AnimationController::WriteOutput(const Output& output, const Blend& blend) const
{
    const bool low = blend.weight[kLowGroup] > 0.0f;
    const bool high = blend.weight[kHighGroup] > 0.0f;
    // An output that no track drove keeps what was last written to it.
    if (!low && !high)
        return;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    if (low && high && priorityBlend > 0.0f && priorityBlend < 1.0f)
    {
        // With a blend of 0.25, a low value of 0 and a high value of 8 give 2.
        scale = Lerp(blend.scale[kLowGroup], blend.scale[kHighGroup], priorityBlend);
        rotation = Slerp(blend.rotation[kLowGroup], blend.rotation[kHighGroup], priorityBlend);
        translation = Lerp(blend.translation[kLowGroup], blend.translation[kHighGroup], priorityBlend);
    }
    else
    {
        // A group that is alone is used in full whatever the priority blend. When both are
        // present, a blend of 1 takes high and 0 takes low.
        const int group = high && (!low || priorityBlend >= 1.0f) ? int(kHighGroup) : int(kLowGroup);
        scale = blend.scale[group];
        rotation = blend.rotation[group];
        translation = blend.translation[group];
    }
    if (output.matrix)
        D3DXMatrixTransformation(output.matrix, &scale, &rotation, &translation);
    if (output.scale)
        *output.scale = scale;
    if (output.rotation)
        *output.rotation = rotation;
    if (output.translation)
        *output.translation = translation;
}

HRESULT D3DXCreateAnimationController(UINT maxNumMatrices, UINT maxNumAnimationSets, UINT maxNumTracks,
                                      UINT maxNumEvents, ID3DXAnimationController** controller)
{
    if (!controller)
        return D3DERR_INVALIDCALL;
    *controller = nullptr;
    try
    {
        *controller =
            new AnimationController(maxNumMatrices, maxNumAnimationSets, maxNumTracks, maxNumEvents);
    }
    catch (const std::exception&) // bad_alloc, or length_error for a track count past any vector
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
