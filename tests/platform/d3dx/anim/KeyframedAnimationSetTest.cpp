/*
 * Checks keyframed animation sets: sampling of scale, rotation and translation, mapping of time to
 * a periodic position, key storage, argument checks, interfaces and callback search. Most tests
 * create a set through MakeSet, which hands over its reference in a smart pointer, and fill it
 * with the two-second ramp of RegisterRamp or with keys of their own. Key and callback times are
 * given in ticks, while positions and periods are in seconds, so expected values depend on the
 * tick rate. Keys must be registered before the period means anything, because it follows from the
 * last key.
 */
#include "platform/d3dx/anim/D3DXAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Converts between the two time scales used here: a key at tick 120 lies at 120 / 60 = 2 s.
constexpr double kTicksPerSecond = 60.0;

// The set is a reference-counted COM object, so the smart pointer gives up its reference with
// Release instead of deleting it.
struct SetDeleter
{
    void operator()(ID3DXKeyframedAnimationSet* set) const { set->Release(); }
};
using SetPtr = std::unique_ptr<ID3DXKeyframedAnimationSet, SetDeleter>;

SetPtr MakeSet(D3DXPLAYBACK_TYPE playback, UINT numAnimations = 2, UINT numCallbacks = 0,
               const D3DXKEY_CALLBACK* callbacks = nullptr)
{
    // EXPECT is used because ASSERT returns without a value and so only compiles in void
    // functions. After a failed creation the pointer returned is empty.
    ID3DXKeyframedAnimationSet* set = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("Walk", kTicksPerSecond, playback, numAnimations, numCallbacks,
                                              callbacks, &set),
              S_OK);
    return SetPtr(set);
}

D3DXQUATERNION RotationZ(float angle)
{
    D3DXQUATERNION q;
    const D3DXVECTOR3 z(0, 0, 1);
    return *D3DXQuaternionRotationAxis(&q, &z, angle);
}

// For a unit quaternion this is the inverse rotation. Rotation keys are registered in this form,
// and GetSRT gives back the rotation itself.
D3DXQUATERNION Conjugate(const D3DXQUATERNION& q)
{
    return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w);
}

// Keys over 0..120 ticks (2 s): scale 1 → 3, rotation 0 → 90° about z, translation (0,0,0) → (6,0,0).
void RegisterRamp(ID3DXKeyframedAnimationSet* set, const char* name)
{
    const D3DXKEY_VECTOR3 scale[] = {{0, {1, 1, 1}}, {120, {3, 3, 3}}};
    const D3DXKEY_QUATERNION rotation[] = {{0, Conjugate(RotationZ(0))},
                                           {120, Conjugate(RotationZ(D3DX_PI / 2))}};
    const D3DXKEY_VECTOR3 translation[] = {{0, {0, 0, 0}}, {120, {6, 0, 0}}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys(name, 2, 2, 2, scale, rotation, translation, nullptr), S_OK);
}
} // namespace

TEST(KeyframedAnimationSet, SamplesLinearScaleAndTranslationAndSlerpedRotationItself)
{
    SetPtr set = MakeSet(D3DXPLAY_LOOP);
    RegisterRamp(set.get(), "Arm");
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);

    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    // 0.5 s is tick 30 of 120, a fraction of 0.25: scale 1 + 0.25 × 2 = 1.5, translation 0.25 × 6
    // = 1.5, angle 0.25 × 90° = 22.5°.
    ASSERT_EQ(set->GetSRT(0.5, 0, &scale, &rotation, &translation), S_OK); // a quarter of the way
    EXPECT_FLOAT_EQ(scale.x, 1.5f);
    EXPECT_FLOAT_EQ(translation.x, 1.5f);
    // The stored conjugates come back as the rotation itself: +22.5° about z.
    const D3DXQUATERNION expected = RotationZ(D3DX_PI / 8);
    EXPECT_NEAR(rotation.z, expected.z, 1e-6f);
    EXPECT_NEAR(rotation.w, expected.w, 1e-6f);
}

TEST(KeyframedAnimationSet, PositionsOutsideTheKeysHoldTheEndKeys)
{
    SetPtr set = MakeSet(D3DXPLAY_LOOP);
    // The keys lie at 0.5 s and 1.5 s, leaving time before the first one uncovered.
    const D3DXKEY_VECTOR3 translation[] = {{30, {1, 0, 0}}, {90, {2, 0, 0}}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Late", 0, 0, 2, nullptr, nullptr, translation, nullptr), S_OK);
    D3DXVECTOR3 scale, t;
    D3DXQUATERNION rotation;
    ASSERT_EQ(set->GetSRT(0.1, 0, &scale, &rotation, &t), S_OK);
    EXPECT_EQ(t, D3DXVECTOR3(1, 0, 0));
    // Tick 96 is past the last key at 90. GetSRT must not wrap here: with a period of 1.5 s, 1.6
    // would become 0.1 and give the first key.
    ASSERT_EQ(set->GetSRT(1.6, 0, &scale, &rotation, &t), S_OK);
    EXPECT_EQ(t, D3DXVECTOR3(2, 0, 0));
    // Types without keys keep their defaults.
    EXPECT_EQ(scale, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(rotation, D3DXQUATERNION(0, 0, 0, 1));
}

TEST(KeyframedAnimationSet, PeriodicPositionFollowsThePlaybackType)
{
    struct Case
    {
        D3DXPLAYBACK_TYPE playback;
        double position;
        double expected;
    };
    // The period is 2 s. Looping wraps, so -0.5 becomes 1.5; playing once clamps to 0..2;
    // ping-pong runs back after each period, so 2.5 gives 4 - 2.5 = 1.5, and 4.5 is 0.5 into the
    // next round trip of 4 s.
    const Case cases[] = {
        {D3DXPLAY_LOOP, 2.5, 0.5},     {D3DXPLAY_LOOP, -0.5, 1.5},    {D3DXPLAY_LOOP, 4.0, 0.0},
        {D3DXPLAY_ONCE, 2.5, 2.0},     {D3DXPLAY_ONCE, -1.0, 0.0},    {D3DXPLAY_ONCE, 1.25, 1.25},
        {D3DXPLAY_PINGPONG, 2.5, 1.5}, {D3DXPLAY_PINGPONG, 4.5, 0.5}, {D3DXPLAY_PINGPONG, -0.5, 0.5},
    };
    for (const Case& c : cases)
    {
        SetPtr set = MakeSet(c.playback);
        // The keys give the set its period of 2 s; the expected positions rest on it.
        RegisterRamp(set.get(), "Arm");
        EXPECT_NEAR(set->GetPeriodicPosition(c.position), c.expected, 1e-12)
            << "playback " << c.playback << " position " << c.position;
    }
}

TEST(KeyframedAnimationSet, KeysAreSortedAndReadBackAsStored)
{
    SetPtr set = MakeSet(D3DXPLAY_LOOP);
    // Registered latest first, so reading them back in time order shows the sorting.
    const D3DXKEY_QUATERNION rotation[] = {{60, Conjugate(RotationZ(1))}, {0, Conjugate(RotationZ(0))}};
    // Starts at a value other than the expected 0, so the check below proves that the call wrote
    // it.
    DWORD index = 99;
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Head", 0, 2, 0, nullptr, rotation, nullptr, &index), S_OK);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(set->GetNumRotationKeys(0), 2u);
    D3DXKEY_QUATERNION keys[2];
    ASSERT_EQ(set->GetRotationKeys(0, keys), S_OK);
    EXPECT_EQ(keys[0].Time, 0.0f);
    EXPECT_EQ(keys[1].Time, 60.0f);
    // Reading a key returns the stored conjugate unchanged, unlike sampling with GetSRT.
    EXPECT_EQ(keys[1].Value, rotation[0].Value);
    D3DXKEY_QUATERNION one;
    EXPECT_EQ(set->GetRotationKey(0, 1, &one), S_OK);
    EXPECT_EQ(set->GetRotationKey(0, 2, &one), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetNumScaleKeys(0), 0u);
    // There is no animation 5. The function returns a count and not an HRESULT, so the answer is
    // 0.
    EXPECT_EQ(set->GetNumScaleKeys(5), 0u);
    // A replaced key may not overtake its neighbour.
    D3DXKEY_QUATERNION late{61, rotation[0].Value};
    EXPECT_EQ(set->SetRotationKey(0, 0, &late), D3DERR_INVALIDCALL);
    // Only the key at tick 0 remains, so the period shrinks to 0.
    EXPECT_EQ(set->UnregisterRotationKey(0, 1), S_OK);
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 0.0);
}

TEST(KeyframedAnimationSet, RefusesBadArgumentsAndAnimationsPastItsCapacity)
{
    // Stays null through three refusals: a tick rate of 0, an unknown playback type, and two
    // callbacks announced without an array.
    ID3DXKeyframedAnimationSet* raw = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("x", 0.0, D3DXPLAY_LOOP, 1, 0, nullptr, &raw),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("x", 60.0, D3DXPLAYBACK_TYPE(7), 1, 0, nullptr, &raw),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("x", 60.0, D3DXPLAY_LOOP, 1, 2, nullptr, &raw),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(raw, nullptr);

    SetPtr set = MakeSet(D3DXPLAY_LOOP, 1);
    // A key time that is not a number has no place in the sorted order.
    const D3DXKEY_VECTOR3 bad[] = {{NAN, {0, 0, 0}}};
    EXPECT_EQ(set->RegisterAnimationSRTKeys("A", 1, 0, 0, bad, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->RegisterAnimationSRTKeys("A", 1, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->RegisterAnimationSRTKeys(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // An animation without keys is accepted and takes the only slot, so "B" is refused. It also
    // shows that the refused calls above used up no slot.
    EXPECT_EQ(set->RegisterAnimationSRTKeys("A", 0, 0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(set->RegisterAnimationSRTKeys("B", 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetNumAnimations(), 1u);

    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    EXPECT_EQ(set->GetSRT(0, 1, &s, &r, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetSRT(0, 0, nullptr, &r, &t), D3DERR_INVALIDCALL);
    LPCSTR name = nullptr;
    EXPECT_EQ(set->GetAnimationNameByIndex(1, &name), D3DERR_INVALIDCALL);
    UINT index = 0;
    EXPECT_EQ(set->GetAnimationIndexByName("a", &index), D3DERR_NOTFOUND); // exact names here
    EXPECT_EQ(set->GetAnimationIndexByName("A", &index), S_OK);
}

TEST(KeyframedAnimationSet, AnswersItsInterfacesOnly)
{
    SetPtr set = MakeSet(D3DXPLAY_LOOP);
    for (const GUID* iid : {&IID_IUnknown, &IID_ID3DXAnimationSet, &IID_ID3DXKeyframedAnimationSet})
    {
        void* object = nullptr;
        ASSERT_EQ(set->QueryInterface(*iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<void*>(set.get()));
        // Balances the reference that QueryInterface added; the smart pointer still holds its own.
        set->Release();
    }
    // A non-null start value shows that a failed query clears the output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(set->QueryInterface(IID_ID3DXAnimationController, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(KeyframedAnimationSet, CallbackSearchWrapsAcrossPeriods)
{
    int first = 1, second = 2;
    const D3DXKEY_CALLBACK callbacks[] = {{90, &second}, {30, &first}}; // sorted on creation
    SetPtr set = MakeSet(D3DXPLAY_LOOP, 1, 2, callbacks);
    RegisterRamp(set.get(), "Arm"); // period 2 s; callbacks at 0.5 s and 1.5 s

    struct Case
    {
        double position;
        DWORD flags;
        double expectedPosition;
        void* expectedData;
    };
    // Expected positions stay on the running time line and are not wrapped. From 4.6, which is 0.6
    // into the third period, the next callback is at 4 + 1.5 = 5.5. Searching back from 2.5
    // without the start skips the callback there and reaches 1.5.
    const Case cases[] = {
        {0.2, 0, 0.5, &first},
        {0.5, 0, 0.5, &first},
        {0.5, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, 1.5, &second},
        {1.8, 0, 2.5, &first}, // next period
        {4.6, 0, 5.5, &second},
        {1.0, D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION, 0.5, &first},
        {2.2, D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION, 1.5, &second}, // previous period
        {2.5, D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION | D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION,
         1.5, &second},
    };
    for (const Case& c : cases)
    {
        double at = -1;
        void* data = nullptr;
        ASSERT_EQ(set->GetCallback(c.position, c.flags, &at, &data), S_OK) << c.position;
        EXPECT_NEAR(at, c.expectedPosition, 1e-9) << c.position << " flags " << c.flags;
        EXPECT_EQ(data, c.expectedData) << c.position << " flags " << c.flags;
    }
    // A set without callbacks has nothing to find, and the call accepts null for both outputs.
    SetPtr none = MakeSet(D3DXPLAY_LOOP);
    EXPECT_EQ(none->GetCallback(0.0, 0, nullptr, nullptr), D3DERR_NOTFOUND);
}
