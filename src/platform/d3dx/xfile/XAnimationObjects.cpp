// Builds the animation controller and keyframed sets of a .x file.

#include "platform/d3dx/xfile/XLoaderObjects.h"

#include <algorithm>
#include <new>
#include <string>

namespace
{

// Tracks and events are not in the file; these are enough to play and blend two sets.
constexpr UINT kTracks = 2;
constexpr UINT kEvents = 30;

// The three lists are independent: each key carries its own time, and the lengths may differ.
struct SrtKeys
{
    std::vector<D3DXKEY_VECTOR3> scale;
    std::vector<D3DXKEY_QUATERNION> rotation;
    std::vector<D3DXKEY_VECTOR3> translation;
};

// Gathers an animation's keys by kind, starting with the ones stored separately and filling the
// kinds that have none from the matrix keys.
SrtKeys KeysOf(const XAnimationData& animation)
{
    SrtKeys keys{animation.scaleKeys, animation.rotationKeys, animation.positionKeys};
    // Noted before the loop, because the first key added makes a list non-empty and later matrix
    // keys would then be dropped. With 2 rotation keys and 3 matrix keys, the result is 3 scale, 2
    // rotation and 3 translation keys.
    const bool scale = keys.scale.empty(), rotation = keys.rotation.empty(),
               translation = keys.translation.empty();
    for (const XMatrixKey& key : animation.matrixKeys)
    {
        D3DXVECTOR3 s, t;
        D3DXQUATERNION q;
        if (FAILED(D3DXMatrixDecompose(&s, &q, &t, &key.value)))
        {
            // A matrix that has no rotation part (a zero scale) keeps its translation.
            s = D3DXVECTOR3(0, 0, 0);
            // The identity rotation, which the conjugation below leaves as it is.
            q = D3DXQUATERNION(0, 0, 0, 1);
            t = D3DXVECTOR3(key.value._41, key.value._42, key.value._43);
        }
        // Keyframed sets store the conjugate of the rotation, as files do.
        D3DXQuaternionConjugate(&q, &q);
        if (scale)
            keys.scale.push_back({key.time, s});
        if (rotation)
            keys.rotation.push_back({key.time, q});
        if (translation)
            keys.translation.push_back({key.time, t});
    }
    return keys;
}

// On success the caller owns the one reference in `*set`.
HRESULT CreateSet(const XAnimationSetData& data, double ticksPerSecond, ID3DXKeyframedAnimationSet** set)
{
    // all_of is true for an empty list, so the separate check makes a set without animations loop.
    // One animation that is not open among several open ones also makes the whole set loop.
    const bool open = !data.animations.empty() && std::all_of(data.animations.begin(), data.animations.end(),
                                                              [](const XAnimationData& a) { return a.open; });
    HRESULT result = D3DXCreateKeyframedAnimationSet(data.name.c_str(), ticksPerSecond,
                                                     open ? D3DXPLAY_ONCE : D3DXPLAY_LOOP,
                                                     UINT(data.animations.size()), 0, nullptr, set);
    if (FAILED(result))
        return result;
    for (const XAnimationData& animation : data.animations)
    {
        const SrtKeys keys = KeysOf(animation);
        // Registered under the target frame's name, the same name the controller's outputs use,
        // which is how the two are joined. A kind without keys passes a count of 0.
        result = (*set)->RegisterAnimationSRTKeys(animation.target.c_str(), UINT(keys.scale.size()),
                                                  UINT(keys.rotation.size()), UINT(keys.translation.size()),
                                                  keys.scale.data(), keys.rotation.data(),
                                                  keys.translation.data(), nullptr);
        if (FAILED(result))
        {
            SafeRelease(*set);
            return result;
        }
    }
    return S_OK;
}

} // namespace

HRESULT CreateXAnimationController(const XSceneData& scene, D3DXFRAME* root,
                                   ID3DXAnimationController** controller)
{
    *controller = nullptr;
    // Success with a null controller: a file without sets is no error.
    if (scene.sets.empty())
        return S_OK;
    try
    {
        // The frames the animations move, each once, in the order they are first named.
        std::vector<D3DXFRAME*> outputs;
        // A target missing under `root` gets no output, though its animation still goes into its
        // set. Two sets that both move "Arm" share one output.
        for (const XAnimationSetData& set : scene.sets)
            for (const XAnimationData& animation : set.animations)
                if (D3DXFRAME* frame = D3DXFrameFind(root, animation.target.c_str()))
                    if (std::find(outputs.begin(), outputs.end(), frame) == outputs.end())
                        outputs.push_back(frame);

        // Holds the controller until everything is registered, so each early return and an
        // exception release it.
        RefPtr<ID3DXAnimationController> made;
        // The output and set counts are capacities fixed at creation, which is why the frames are
        // collected first.
        HRESULT result = D3DXCreateAnimationController(UINT(outputs.size()), UINT(scene.sets.size()), kTracks,
                                                       kEvents, made.Receive());
        if (FAILED(result))
            return result;
        // The controller writes straight into each frame's matrix, so the frames must stay alive
        // while it is advanced. The three nulls decline separate scale, rotation and translation
        // outputs.
        for (D3DXFRAME* frame : outputs)
            if (FAILED(result = made->RegisterAnimationOutput(frame->Name, &frame->TransformationMatrix,
                                                              nullptr, nullptr, nullptr)))
                return result;
        for (std::size_t i = 0; i < scene.sets.size(); ++i)
        {
            // This reference ends with each pass; the controller keeps its own once the set is
            // registered.
            RefPtr<ID3DXKeyframedAnimationSet> set;
            // The conditions run left to right and stop at the first failure, so a set is created,
            // then registered, then put on a track. Sets after the first are registered but play
            // on no track yet.
            if (FAILED(result = CreateSet(scene.sets[i], double(scene.ticksPerSecond), set.Receive())) ||
                FAILED(result = made->RegisterAnimationSet(set.Get())) ||
                (i == 0 && FAILED(result = made->SetTrackAnimationSet(0, set.Get()))))
                return result;
        }
        *controller = made.Detach();
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
