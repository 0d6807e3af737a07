/*
 * Checks AnimationSetWrapper against the keyframed animation set it is made from. A test builds a
 * source set, registers keys on it, wraps it, then compares sampled poses with the source or with
 * values worked out by hand. Keys must be registered before wrapping, because the wrapper answers
 * from copies that outlast the source. Rotation keys are registered as conjugates, since a pose
 * comes back with the conjugate of the stored key. The order of sampling matters as well: one
 * wrapper answers a whole series of positions, so jumps and backward steps are tested along with
 * forward play.
 */
#include "model/AnimationSetWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Lets a unique_ptr own one COM reference: the deleter gives that reference back instead of
// deleting the object. A null pointer never reaches the deleter.
template <class T> struct Releaser
{
    void operator()(T* object) const { object->Release(); }
};
template <class T> using Ref = std::unique_ptr<T, Releaser<T>>;

// D3DXQuaternionRotationAxis returns its output pointer, so the result is copied out of q before q
// goes away.
D3DXQUATERNION Rotation(const D3DXVECTOR3& axis, float angle)
{
    D3DXQUATERNION q;
    return *D3DXQuaternionRotationAxis(&q, &axis, angle);
}

// For a unit quaternion the conjugate is the inverse rotation. Applying it twice gives the
// original back, which is why a key registered as a conjugate is read from GetSRT as the plain
// rotation.
D3DXQUATERNION Conjugate(const D3DXQUATERNION& q)
{
    return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w);
}

// Makes a looping set with room for the given number of animations and takes over the reference
// the call hands out. EXPECT is used because ASSERT needs a void function; if creation fails, the
// failure is recorded and the caller goes on with whatever pointer was left, null at the start.
Ref<ID3DXKeyframedAnimationSet> MakeSet(const char* name, double ticksPerSecond, UINT animations,
                                        UINT callbackCount = 0, const D3DXKEY_CALLBACK* callbacks = nullptr)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, ticksPerSecond, D3DXPLAY_LOOP, animations, callbackCount,
                                              callbacks, &set),
              S_OK);
    return Ref<ID3DXKeyframedAnimationSet>(set);
}

// Wraps a set and owns the new wrapper's reference. The source stays owned by the caller, who may
// drop it afterwards.
Ref<AnimationSetWrapper> Wrap(ID3DXAnimationSet* set)
{
    AnimationSetWrapper* wrapper = nullptr;
    EXPECT_EQ(AnimationSetWrapper::Create(set, &wrapper), S_OK);
    return Ref<AnimationSetWrapper>(wrapper);
}

// The sway set's shape: 20 rotation keys over 600 ticks at 60 per second, the last equal to
// the first, and two translation keys that hold the frame in place.
Ref<ID3DXKeyframedAnimationSet> MakeSwayLikeSet()
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet("SwaySet", 60.0, 1);
    std::vector<D3DXKEY_QUATERNION> rotations;
    for (int i = 0; i < 20; ++i)
    {
        // The factor is 1/19, so key 19 completes the sine's full turn and returns to about zero,
        // like key 0. Key 5 is at 0.263 of the turn, which gives an angle of about 0.299.
        const float angle = 0.3f * std::sin(6.2831855f * (i * 0.05263158f));
        // The step is 600/19 ticks, so key 19 falls at 600 ticks, which is 10 seconds at 60 ticks
        // a second.
        rotations.push_back({i * 31.578947f, Conjugate(Rotation({1, 0, 0}, angle))});
    }
    const D3DXKEY_VECTOR3 translations[] = {{0, {0, 2, 0}}, {600, {0, 2, 0}}};
    EXPECT_EQ(
        set->RegisterAnimationSRTKeys("Branch_3", 0, 20, 2, nullptr, rotations.data(), translations, nullptr),
        S_OK);
    return set;
}

// Compares with exact equality, not a tolerance: the wrapper must arrive at the same floats as the
// source. A failed ASSERT leaves just this helper, so the calling loop goes on to the next
// position.
void ExpectSamePose(ID3DXAnimationSet* expected, ID3DXAnimationSet* actual, double position, UINT animation)
{
    D3DXVECTOR3 s1, t1, s2, t2;
    D3DXQUATERNION r1, r2;
    ASSERT_EQ(expected->GetSRT(position, animation, &s1, &r1, &t1), S_OK);
    ASSERT_EQ(actual->GetSRT(position, animation, &s2, &r2, &t2), S_OK);
    EXPECT_EQ(s1, s2) << "position " << position << " animation " << animation;
    EXPECT_EQ(r1, r2) << "position " << position << " animation " << animation;
    EXPECT_EQ(t1, t2) << "position " << position << " animation " << animation;
}
} // namespace

TEST(AnimationSetWrapper, GivesTheKeyframedSetsPoseForwardAndBackward)
{
    // Three animations: every key type with uneven spacing and a repeated time, a single key,
    // and no keys at all.
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet("Mixed", 30.0, 3);
    std::vector<D3DXKEY_VECTOR3> scales, translations;
    std::vector<D3DXKEY_QUATERNION> rotations;
    float time = 0;
    for (int i = 0; i < 40; ++i)
    {
        scales.push_back({time, {1 + 0.1f * i, 1, 2 - 0.02f * i}});
        // Translation keys run at half the time of the others, so the three tracks are in
        // different intervals at one position, and the translation has passed its last key for the
        // second half of the period.
        translations.push_back({time * 0.5f, {float(i % 7), -float(i), 0.25f * i}});
        rotations.push_back({time, Conjugate(Rotation({1, 2, 3}, 0.4f * i))});
        // After keys 2, 7, 12 and so on the time stands still, which gives two keys at one time.
        // The first times are 0, 1, 3, 3, 4: keys 2 and 3 share tick 3, an interval of zero
        // length.
        time += (i % 5 == 2) ? 0.0f : 1.0f + float(i % 3);
    }
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Spine", 40, 40, 40, scales.data(), rotations.data(),
                                            translations.data(), nullptr),
              S_OK);
    const D3DXKEY_VECTOR3 single[] = {{12, {3, 4, 5}}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Fixed", 0, 0, 1, nullptr, nullptr, single, nullptr), S_OK);
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Empty", 0, 0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    const double period = set->GetPeriod();
    ASSERT_GT(period, 0.0);

    std::vector<double> positions;
    for (double p = 0; p <= period; p += period / 997) // forward, a few samples per key
        positions.push_back(p);
    // Adding up the step rounds, so the loop may stop short of the exact end; the end is sampled
    // explicitly.
    positions.push_back(period);
    std::uint32_t state = 12345;
    for (int i = 0; i < 500; ++i) // jumps both ways
    {
        // A linear congruential generator with a fixed seed, so a failing jump comes back on the
        // next run. Unsigned overflow wraps by definition.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a fraction from 0 up to but not including 1, so the
        // position stays inside the period.
        positions.push_back(period * double(state >> 8) / double(1u << 24));
    }
    for (double p = period; p >= 0; p -= period / 301) // backward
        positions.push_back(p);
    // The positions go to one wrapper in the order they were gathered, so each lookup starts from
    // whatever the previous one left behind.
    for (double p : positions)
        for (UINT a = 0; a < 3; ++a)
            ExpectSamePose(set.get(), wrapper.get(), p, a);
}

TEST(AnimationSetWrapper, ASingleKeyHoldsAtEveryTime)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet("One", 60.0, 1);
    const D3DXKEY_QUATERNION rotation[] = {{30, Conjugate(Rotation({0, 1, 0}, 0.7f))}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Bone", 0, 1, 0, nullptr, rotation, nullptr, nullptr), S_OK);
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    // The key is at 30 ticks, or 0.5 s, so these positions fall before it, on it and after it, and
    // the last one steps back.
    for (double p : {0.0, 0.25, 0.5, 0.75, 0.1})
    {
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        ASSERT_EQ(wrapper->GetSRT(p, 0, &s, &r, &t), S_OK);
        EXPECT_EQ(r, Conjugate(rotation[0].Value)) << p;
        // Without scale or translation keys the pose falls back to unit scale and no translation.
        EXPECT_EQ(s, D3DXVECTOR3(1, 1, 1));
        EXPECT_EQ(t, D3DXVECTOR3(0, 0, 0));
    }
}

TEST(AnimationSetWrapper, BeforeTheFirstKeyTheLastKeyHoldsUntilAnIntervalIsReached)
{
    // Keys at 30 and 60 ticks, 60 ticks a second; the keyframed set holds its first key there.
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet("Late", 60.0, 1);
    const D3DXKEY_VECTOR3 scales[] = {{30, {1, 1, 1}}, {60, {3, 1, 1}}};
    const D3DXKEY_VECTOR3 translations[] = {{30, {1, 0, 0}}, {60, {2, 0, 0}}};
    const D3DXQUATERNION early = Rotation({0, 0, 1}, 0.2f), late = Rotation({0, 0, 1}, 0.6f);
    // The two rotations share the z axis, so interpolating between them just interpolates the
    // angle: halfway from 0.2 to 0.6 is 0.4.
    const D3DXKEY_QUATERNION rotations[] = {{30, Conjugate(early)}, {60, Conjugate(late)}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Bone", 2, 2, 2, scales, rotations, translations, nullptr), S_OK);
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());

    struct Sample
    {
        double ticks;
        D3DXVECTOR3 scale;
        D3DXVECTOR3 translation;
        float angle;
    };
    // At 45 ticks the fraction is (45 - 30) / (60 - 30) = 0.5, so scale x is 1 + 0.5 * 2 = 2 and
    // translation x is 1.5.
    const Sample samples[] = {
        {15, {3, 1, 1}, {2, 0, 0}, 0.6f},    // before the first key: the last key
        {20, {3, 1, 1}, {2, 0, 0}, 0.6f},    // still before it, time moving forward
        {45, {2, 1, 1}, {1.5f, 0, 0}, 0.4f}, // inside the interval, found from the start again
        {15, {3, 1, 1}, {2, 0, 0}, 0.6f},    // time going back
        {75, {3, 1, 1}, {2, 0, 0}, 0.6f},    // past the last key
    };
    for (const Sample& sample : samples)
    {
        SCOPED_TRACE(sample.ticks);
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        // GetSRT takes seconds, so ticks are divided by the 60 ticks per second of the set.
        ASSERT_EQ(wrapper->GetSRT(sample.ticks / 60.0, 0, &s, &r, &t), S_OK);
        EXPECT_NEAR(s.x, sample.scale.x, 1e-5f);
        EXPECT_EQ(s.y, 1.0f);
        EXPECT_NEAR(t.x, sample.translation.x, 1e-5f);
        EXPECT_EQ(t.y, 0.0f);
        const D3DXQUATERNION expected = Rotation({0, 0, 1}, sample.angle);
        // A turn about z leaves x and y at zero, so z and w describe the whole rotation.
        EXPECT_NEAR(r.z, expected.z, 1e-5f);
        EXPECT_NEAR(r.w, expected.w, 1e-5f);
    }

    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    ASSERT_EQ(set->GetSRT(15 / 60.0, 0, &s, &r, &t), S_OK);
    EXPECT_EQ(t, D3DXVECTOR3(1, 0, 0)) << "the keyframed set keeps its own rule";
}

TEST(AnimationSetWrapper, ThePeriodsEndGivesTheLastKeyWhichEqualsTheFirst)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    EXPECT_DOUBLE_EQ(wrapper->GetPeriod(), 10.0);
    D3DXKEY_QUATERNION first, last;
    ASSERT_EQ(set->GetRotationKey(0, 0, &first), S_OK);
    ASSERT_EQ(set->GetRotationKey(0, 19, &last), S_OK);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION atEnd, atStart;
    ASSERT_EQ(wrapper->GetSRT(4.0, 0, &s, &atStart, &t), S_OK); // cursor mid-way first
    ASSERT_EQ(wrapper->GetSRT(wrapper->GetPeriod(), 0, &s, &atEnd, &t), S_OK);
    // The end of the period is not wrapped to 0: the last key itself must come back, exactly.
    EXPECT_EQ(atEnd, Conjugate(last.Value));
    ASSERT_EQ(wrapper->GetSRT(0.0, 0, &s, &atStart, &t), S_OK);
    // A tolerance is needed here because the sine of a rounded full turn is not exactly zero, so
    // the first and last keys differ slightly.
    EXPECT_NEAR(atEnd.x, atStart.x, 1e-6f);
    EXPECT_NEAR(atEnd.w, atStart.w, 1e-6f);
    EXPECT_EQ(t, D3DXVECTOR3(0, 2, 0));
}

TEST(AnimationSetWrapper, PeriodicPositionWrapsIntoThePeriod)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    struct Case
    {
        double position, expected;
    };
    // Whole periods of 10 s are added or taken away: -27 + 30 = 3 and 13 - 10 = 3. The exact
    // multiple -10 must give 0 and not 10, since the range leaves its end out.
    for (const Case& c :
         {Case{-2.5, 7.5}, Case{-10.0, 0.0}, Case{-27.0, 3.0}, Case{13.0, 3.0}, Case{4.0, 4.0}})
    {
        const double periodic = wrapper->GetPeriodicPosition(c.position);
        EXPECT_NEAR(periodic, c.expected, 1e-12) << c.position;
        EXPECT_GE(periodic, 0.0);
        EXPECT_LT(periodic, 10.0);
    }
}

TEST(AnimationSetWrapper, RefusesIndexesFromTheCountOnAndFindsNamesWhateverTheirCase)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    ASSERT_EQ(wrapper->GetNumAnimations(), 1u);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    // With one animation, index 1 is the first one out of range.
    EXPECT_EQ(wrapper->GetSRT(0.0, 1, &s, &r, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrapper->GetSRT(0.0, 0, &s, nullptr, &t), D3DERR_INVALIDCALL);
    LPCSTR name = nullptr;
    EXPECT_EQ(wrapper->GetAnimationNameByIndex(1, &name), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrapper->GetAnimationNameByIndex(0, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(wrapper->GetAnimationNameByIndex(0, &name), S_OK);
    EXPECT_STREQ(name, "Branch_3");

    // Starts at a value that is no valid index, so the 0 checked below must have been written by
    // the call.
    UINT index = 7;
    EXPECT_EQ(wrapper->GetAnimationIndexByName("bRANCH_3", &index), S_OK);
    EXPECT_EQ(index, 0u);
    // The registered name is a prefix of this one, so a comparison that stopped at the shorter
    // length would wrongly match.
    EXPECT_EQ(wrapper->GetAnimationIndexByName("Branch_30", &index), D3DERR_NOTFOUND);
    EXPECT_EQ(wrapper->GetAnimationIndexByName(nullptr, &index), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrapper->GetAnimationIndexByName("Branch_3", nullptr), D3DERR_INVALIDCALL);
}

TEST(AnimationSetWrapper, AnswersItsOwnInterfacesButNotTheKeyframedOne)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    for (const GUID* iid : {&IID_IUnknown, &IID_ID3DXAnimationSet, &IID_AnimationSetWrapper})
    {
        void* object = nullptr;
        ASSERT_EQ(wrapper->QueryInterface(*iid, &object), S_OK);
        // Every interface must lead to the same address, as COM identity asks for IUnknown.
        EXPECT_EQ(object, static_cast<void*>(static_cast<ID3DXAnimationSet*>(wrapper.get())));
        // Gives back the reference that QueryInterface added.
        wrapper->Release();
    }
    // Starts non-null so that the null written on refusal can be seen.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(wrapper->QueryInterface(IID_ID3DXKeyframedAnimationSet, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(AnimationSetWrapper, CannotBeMadeFromASetThatIsNotKeyframed)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    AnimationSetWrapper* second = reinterpret_cast<AnimationSetWrapper*>(1);
    // The wrapper is itself an animation set that does not answer the keyframed interface, which
    // makes it a handy source to refuse.
    EXPECT_EQ(AnimationSetWrapper::Create(wrapper.get(), &second), E_NOINTERFACE);
    EXPECT_EQ(second, nullptr);
    // AddRef returns the new count, so 2 means the refused Create left just the one reference held
    // here. The Release that follows undoes this probe.
    EXPECT_EQ(wrapper->AddRef(), 2u); // the source kept exactly its own reference
    wrapper->Release();
    EXPECT_EQ(AnimationSetWrapper::Create(nullptr, &second), D3DERR_INVALIDCALL);
}

TEST(AnimationSetWrapper, KeepsItsCopiesAfterTheSourceIsGone)
{
    int step = 0;
    const D3DXKEY_CALLBACK callbacks[] = {{300, &step}};
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet(nullptr, 60.0, 1, 1, callbacks);
    const D3DXKEY_VECTOR3 translations[] = {{0, {0, 0, 0}}, {600, {6, 0, 0}}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Root", 0, 0, 2, nullptr, nullptr, translations, nullptr), S_OK);
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    set.reset();

    EXPECT_EQ(wrapper->GetName(), nullptr);
    EXPECT_DOUBLE_EQ(wrapper->GetPeriod(), 10.0);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    // 2.5 s is 150 of 600 ticks, a quarter of the way from 0 to 6, hence 1.5.
    ASSERT_EQ(wrapper->GetSRT(2.5, 0, &s, &r, &t), S_OK);
    EXPECT_FLOAT_EQ(t.x, 1.5f);
    double at = 0;
    void* data = nullptr;
    // 12 s lies 2 s into the second period. The callback at 300 ticks, or 5 s, is still ahead in
    // that period, so it is reported at 10 + 5 = 15 s.
    ASSERT_EQ(wrapper->GetCallback(12.0, 0, &at, &data), S_OK); // the key at 5 s of the second period
    EXPECT_DOUBLE_EQ(at, 15.0);
    // The callback data is passed through as the same pointer.
    EXPECT_EQ(data, &step);
}

TEST(AnimationSetWrapper, PlaysInAControllerInPlaceOfItsSource)
{
    Ref<ID3DXKeyframedAnimationSet> set = MakeSwayLikeSet();
    Ref<AnimationSetWrapper> wrapper = Wrap(set.get());
    ID3DXAnimationController* raw = nullptr;
    ASSERT_EQ(D3DXCreateAnimationController(1, 1, 2, 30, &raw), S_OK);
    Ref<ID3DXAnimationController> controller(raw);
    D3DXMATRIX frame;
    // The controller matches outputs to animations by name, so this must be the name the set
    // registered.
    ASSERT_EQ(controller->RegisterAnimationOutput("Branch_3", &frame, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(controller->RegisterAnimationSet(wrapper.get()), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, wrapper.get()), S_OK);
    for (int i = 0; i < 700; ++i) // 11.7 s at 60 frames a second, across the loop
    {
        ASSERT_EQ(controller->AdvanceTime(1.0 / 60, nullptr), S_OK);
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        // The controller's time keeps growing past 10 s, so it is wrapped into the period before
        // the source is asked for the expected pose.
        ASSERT_EQ(set->GetSRT(set->GetPeriodicPosition(controller->GetTime()), 0, &s, &r, &t), S_OK);
        D3DXMATRIX expected;
        D3DXMatrixTransformation(&expected, &s, &r, &t);
        ASSERT_EQ(frame, expected) << "frame " << i;
    }
}
