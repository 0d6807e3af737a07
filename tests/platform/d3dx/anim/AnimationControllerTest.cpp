/*
 * Drives a D3DX animation controller with small keyframed sets and compares the matrices and
 * vectors it writes with poses taken from the same sets or worked out by hand. The fixture binds
 * two outputs, registers two sets and puts one of them on track 0; tests then change tracks and
 * call AdvanceTime. Outputs are written only during AdvanceTime, so each check of a pose follows
 * such a call, and a step of 0 rewrites the pose without moving any track. Later tests bind
 * outputs late and collect the callback keys that a track passes.
 */
#include "platform/d3dx/anim/D3DXAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Lets unique_ptr give back a reference with Release; these objects count their references and
// must not be deleted directly.
template <class T> struct Releaser
{
    void operator()(T* object) const { object->Release(); }
};
// Takes over the reference a create call returns and adds none of its own. Pointers from getters
// such as GetAnimationSet carry their own reference and are released by hand in the tests.
template <class T> using Ref = std::unique_ptr<T, Releaser<T>>;

D3DXQUATERNION RotationY(float angle)
{
    D3DXQUATERNION q;
    const D3DXVECTOR3 y(0, 1, 0);
    // The function returns the address of `q`, and the dereference copies the value out before `q`
    // goes away.
    return *D3DXQuaternionRotationAxis(&q, &y, angle);
}

// For a unit quaternion this is the inverse rotation. Rotation keys are stored this way round, and
// sampling turns them back: the late-binding test below expects a plain RotationY.
D3DXQUATERNION Conjugate(const D3DXQUATERNION& q)
{
    return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w);
}

// A looping 10 s set (60 ticks per second) whose one animation "Bone" turns about y by
// `turn` radians and moves along x by `distance` over the period.
Ref<ID3DXKeyframedAnimationSet> MakeSet(const char* name, float turn, float distance)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    // One animation and no callback keys. EXPECT is used because ASSERT needs a function that
    // returns void.
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, 60.0, D3DXPLAY_LOOP, 1, 0, nullptr, &set), S_OK);
    // Key times are in ticks: 600 / 60 per second = 10 s.
    const D3DXKEY_QUATERNION rotation[] = {{0, Conjugate(RotationY(0))}, {600, Conjugate(RotationY(turn))}};
    const D3DXKEY_VECTOR3 translation[] = {{0, {0, 0, 0}}, {600, {distance, 0, 0}}};
    // The counts are 0 scale, 2 rotation and 2 translation keys. Without scale keys the scale
    // comes out as 1.
    EXPECT_EQ(set->RegisterAnimationSRTKeys("Bone", 0, 2, 2, nullptr, rotation, translation, nullptr), S_OK);
    return Ref<ID3DXKeyframedAnimationSet>(set);
}

// The defaults leave little room on purpose for the limit checks below: two sets, two tracks and
// four outputs. The 30 is the number of events.
Ref<ID3DXAnimationController> MakeController(UINT outputs = 4, UINT sets = 2, UINT tracks = 2)
{
    ID3DXAnimationController* controller = nullptr;
    EXPECT_EQ(D3DXCreateAnimationController(outputs, sets, tracks, 30, &controller), S_OK);
    return Ref<ID3DXAnimationController>(controller);
}

// Folds the position into the period, samples animation 0 and builds the matrix from its parts.
// Because the set itself supplies the values, this tests how the controller uses a set, not how
// the keys are interpolated; separate checks on _41 cover that.
D3DXMATRIX ExpectedPose(ID3DXAnimationSet* set, double position)
{
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    EXPECT_EQ(set->GetSRT(set->GetPeriodicPosition(position), 0, &s, &r, &t), S_OK);
    D3DXMATRIX m;
    return *D3DXMatrixTransformation(&m, &s, &r, &t);
}

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
}

// Walk and run turn in opposite directions and travel different distances, so a mix of the two
// cannot be mistaken for either one.
struct ControllerFixture : testing::Test
{
    Ref<ID3DXAnimationController> controller = MakeController();
    Ref<ID3DXKeyframedAnimationSet> walk = MakeSet("Walk", D3DX_PI / 2, 10);
    Ref<ID3DXKeyframedAnimationSet> run = MakeSet("Run", -D3DX_PI / 2, -20);
    // The controller writes to these addresses on later calls, so both matrices have to live as
    // long as the tests use it.
    D3DXMATRIX bone;
    D3DXMATRIX untouched;

    void SetUp() override
    {
        // No set has an animation named "Other", so this matrix must still be the identity after
        // an advance.
        D3DXMatrixIdentity(&untouched);
        ASSERT_EQ(controller->RegisterAnimationOutput("Bone", &bone, nullptr, nullptr, nullptr), S_OK);
        ASSERT_EQ(controller->RegisterAnimationOutput("Other", &untouched, nullptr, nullptr, nullptr), S_OK);
        ASSERT_EQ(controller->RegisterAnimationSet(walk.get()), S_OK);
        ASSERT_EQ(controller->RegisterAnimationSet(run.get()), S_OK);
        // Only walk is on a track; run is registered but plays nowhere until a test assigns it.
        ASSERT_EQ(controller->SetTrackAnimationSet(0, walk.get()), S_OK);
    }
};
} // namespace

TEST_F(ControllerFixture, WritesScaleRotationTranslationOfTheTrackPosition)
{
    // Speed scales the track but not the global clock: 1.5 s at speed 2 puts the track at 3.0
    // while GetTime says 1.5.
    ASSERT_EQ(controller->SetTrackSpeed(0, 2.0f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(1.5, nullptr), S_OK);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 1.5);
    D3DXTRACK_DESC desc{};
    ASSERT_EQ(controller->GetTrackDesc(0, &desc), S_OK);
    EXPECT_DOUBLE_EQ(desc.Position, 3.0);
    // At 3 s of 10: turned 27° about y and moved 3 along x. The translation is in row 4.
    ExpectMatrixNear(bone, ExpectedPose(walk.get(), 3.0));
    EXPECT_NEAR(bone._41, 3.0f, 1e-5f);
    // 0.3 of a quarter turn is 27°. With row vectors, a turn about y puts -sin in _13.
    EXPECT_NEAR(bone._13, -std::sin(0.3f * D3DX_PI / 2), 1e-5f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&untouched)); // no animation drives it
}

TEST_F(ControllerFixture, ALoopedSetWrapsPastItsPeriod)
{
    struct Case
    {
        double advance;
        double sameAs;
    };
    // 12.5 - 10 = 2.5, exactly 10 is the start again, -2.5 + 10 = 7.5, and 25 - 2 * 10 = 5.
    for (const Case& c : {Case{12.5, 2.5}, Case{10.0, 0.0}, Case{-2.5, 7.5}, Case{25.0, 5.0}})
    {
        // Positions add up from one advance to the next, so without this the second case would
        // start at 12.5.
        ASSERT_EQ(controller->SetTrackPosition(0, 0.0), S_OK);
        ASSERT_EQ(controller->AdvanceTime(c.advance, nullptr), S_OK);
        ExpectMatrixNear(bone, ExpectedPose(walk.get(), c.sameAs), 2e-5f);
        // Walk covers 10 units in 10 s, so x equals the wrapped position in seconds.
        EXPECT_NEAR(bone._41, float(c.sameAs), 2e-5f) << c.advance;
    }
}

TEST_F(ControllerFixture, BlendsTracksByWeightWithinAPriorityAndByPriorityBlendAcross)
{
    // Walk at 5 s: +45° and x = 5. Run at 5 s: −45° and x = −10.
    ASSERT_EQ(controller->SetTrackAnimationSet(1, run.get()), S_OK);
    // priorityBlend is the share of the high-priority result, from 0 for low only to 1 for high
    // only. The weights count only among tracks of the same priority.
    struct Case
    {
        D3DXPRIORITY_TYPE walkPriority, runPriority;
        float walkWeight, runWeight, priorityBlend;
        float expectedX, expectedAngle;
    };
    // At 3:1 the x is (3 * 5 + 1 * -10) / 4 = 1.25 and the angle (3 * 45° - 45°) / 4 = 22.5°. In
    // the quarter-high row each priority has one track, so the weights 0.2 and 5 cancel out: 0.25
    // * 5 + 0.75 * -10 = -6.25.
    const Case cases[] = {
        {D3DXPRIORITY_LOW, D3DXPRIORITY_LOW, 1, 1, 1, -2.5f, 0},                     // even mix
        {D3DXPRIORITY_LOW, D3DXPRIORITY_LOW, 3, 1, 1, 1.25f, D3DX_PI / 8},           // 3:1 for walk
        {D3DXPRIORITY_HIGH, D3DXPRIORITY_LOW, 1, 1, 1, 5, D3DX_PI / 4},              // high wins
        {D3DXPRIORITY_HIGH, D3DXPRIORITY_LOW, 1, 1, 0, -10, -D3DX_PI / 4},           // low only
        {D3DXPRIORITY_HIGH, D3DXPRIORITY_LOW, 0.2f, 5, 0.25f, -6.25f, -D3DX_PI / 8}, // quarter high
        {D3DXPRIORITY_LOW, D3DXPRIORITY_LOW, 1, 0, 1, 5, D3DX_PI / 4},               // weight 0 drops out
    };
    for (const Case& c : cases)
    {
        // After priority and weight come speed 1, position 5 and enabled. The position is part of
        // the description, so each case starts again at 5 s.
        D3DXTRACK_DESC walkDesc{c.walkPriority, c.walkWeight, 1, 5, TRUE};
        D3DXTRACK_DESC runDesc{c.runPriority, c.runWeight, 1, 5, TRUE};
        ASSERT_EQ(controller->SetTrackDesc(0, &walkDesc), S_OK);
        ASSERT_EQ(controller->SetTrackDesc(1, &runDesc), S_OK);
        ASSERT_EQ(controller->SetPriorityBlend(c.priorityBlend), S_OK);
        // A zero step keeps both tracks at 5 s but blends them with the new settings.
        ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
        EXPECT_NEAR(bone._41, c.expectedX, 1e-4f) << c.walkWeight << " " << c.runWeight;
        D3DXMATRIX turn;
        D3DXMatrixRotationY(&turn, c.expectedAngle);
        turn._41 = c.expectedX;
        ExpectMatrixNear(bone, turn, 1e-4f);
    }
}

TEST_F(ControllerFixture, DisabledTracksAndTracksWithoutASetLeaveOutputsAlone)
{
    // Gives the matrix a known value, so that any write to it shows.
    D3DXMatrixIdentity(&bone);
    ASSERT_EQ(controller->SetTrackEnable(0, FALSE), S_OK);
    ASSERT_EQ(controller->AdvanceTime(4.0, nullptr), S_OK);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&bone));
    D3DXTRACK_DESC desc{};
    ASSERT_EQ(controller->GetTrackDesc(0, &desc), S_OK);
    EXPECT_DOUBLE_EQ(desc.Position, 0.0); // a disabled track does not move
    ASSERT_EQ(controller->SetTrackEnable(0, TRUE), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, nullptr), S_OK);
    // The track is enabled again and still writes nothing, because it has no set.
    ASSERT_EQ(controller->AdvanceTime(4.0, nullptr), S_OK);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&bone));
}

TEST_F(ControllerFixture, ACloneSharesSetsAndOutputsButKeepsItsOwnTimeAndTracks)
{
    ID3DXAnimationController* raw = nullptr;
    // The arguments are the clone's own limits for outputs, sets, tracks and events. They may
    // differ from the original's but must have room for what is already registered.
    ASSERT_EQ(controller->CloneAnimationController(4, 3, 5, 40, &raw), S_OK);
    Ref<ID3DXAnimationController> clone(raw);
    EXPECT_EQ(clone->GetMaxNumAnimationOutputs(), 4u);
    EXPECT_EQ(clone->GetMaxNumAnimationSets(), 3u);
    EXPECT_EQ(clone->GetMaxNumTracks(), 5u);
    EXPECT_EQ(clone->GetMaxNumEvents(), 40u);
    ASSERT_EQ(clone->GetNumAnimationSets(), 2u);
    ID3DXAnimationSet* shared = nullptr;
    ASSERT_EQ(clone->GetAnimationSet(1, &shared), S_OK);
    // Index 1 is run, the second set registered: the clone holds the same object, not a copy.
    EXPECT_EQ(shared, static_cast<ID3DXAnimationSet*>(run.get()));
    shared->Release();

    ASSERT_EQ(controller->AdvanceTime(2.0, nullptr), S_OK);
    // Both controllers write to the same `bone`, so each result is copied before the other one
    // advances.
    const D3DXMATRIX first = bone;
    ASSERT_EQ(clone->AdvanceTime(7.0, nullptr), S_OK);
    const D3DXMATRIX second = bone;
    EXPECT_FALSE(first == second);
    ExpectMatrixNear(first, ExpectedPose(walk.get(), 2.0));
    ExpectMatrixNear(second, ExpectedPose(walk.get(), 7.0));
    EXPECT_DOUBLE_EQ(controller->GetTime(), 2.0);
    EXPECT_DOUBLE_EQ(clone->GetTime(), 7.0);

    // Changing the clone's track does not touch the original's.
    ASSERT_EQ(clone->SetTrackAnimationSet(0, run.get()), S_OK);
    // Writes the original's pose at 2 s again. It would show run if the two shared their tracks.
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    ExpectMatrixNear(bone, first);

    // Room for one output is too little for the two already bound.
    EXPECT_EQ(controller->CloneAnimationController(1, 3, 2, 30, &raw), D3DERR_INVALIDCALL); // two outputs
    // `raw` still held the clone's address, so the failed call must have written the null. The
    // clone itself belongs to the Ref.
    EXPECT_EQ(raw, nullptr);
}

TEST_F(ControllerFixture, ResetTimeClearsTheGlobalTimeOnly)
{
    ASSERT_EQ(controller->AdvanceTime(3.0, nullptr), S_OK);
    ASSERT_EQ(controller->ResetTime(), S_OK);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 0.0);
    D3DXTRACK_DESC desc{};
    ASSERT_EQ(controller->GetTrackDesc(0, &desc), S_OK);
    // The track keeps its place at 3 s, so the next advance carries on from there instead of
    // jumping back.
    EXPECT_DOUBLE_EQ(desc.Position, 3.0);
}

TEST_F(ControllerFixture, ManagesSetsAndRefusesBadCalls)
{
    EXPECT_EQ(controller->RegisterAnimationSet(walk.get()), D3DERR_INVALIDCALL); // already there
    Ref<ID3DXKeyframedAnimationSet> third = MakeSet("Third", 0, 0);
    // Walk and run fill both places, so a third set is refused although it is new.
    EXPECT_EQ(controller->RegisterAnimationSet(third.get()), D3DERR_INVALIDCALL); // room for two
    EXPECT_EQ(controller->UnregisterAnimationSet(third.get()), D3DERR_INVALIDCALL);

    ID3DXAnimationSet* found = nullptr;
    ASSERT_EQ(controller->GetAnimationSetByName("Run", &found), S_OK);
    EXPECT_EQ(found, static_cast<ID3DXAnimationSet*>(run.get()));
    found->Release();
    // Names are matched with case, so "run" does not find "Run".
    EXPECT_EQ(controller->GetAnimationSetByName("run", &found), D3DERR_NOTFOUND);
    EXPECT_EQ(controller->GetAnimationSet(2, &found), D3DERR_INVALIDCALL);
    EXPECT_EQ(found, nullptr);

    // Unregistering the set takes it off the track that plays it.
    ASSERT_EQ(controller->UnregisterAnimationSet(walk.get()), S_OK);
    ASSERT_EQ(controller->GetTrackAnimationSet(0, &found), S_OK);
    // An empty track is reported as success with a null set, not as an error.
    EXPECT_EQ(found, nullptr);
    // Removing walk closes the gap: run moves from index 1 to index 0, so indices kept from before
    // are no longer valid.
    ASSERT_EQ(controller->GetAnimationSet(0, &found), S_OK);
    EXPECT_EQ(found, static_cast<ID3DXAnimationSet*>(run.get()));
    found->Release();

    D3DXTRACK_DESC desc{D3DXPRIORITY_LOW, 1, 1, 0, TRUE};
    // With two tracks, 0 and 1 are valid and 2 is the first one out of range.
    EXPECT_EQ(controller->SetTrackDesc(2, &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(controller->SetTrackSpeed(2, 1), D3DERR_INVALIDCALL);
    desc.Priority = D3DXPRIORITY_TYPE(5);
    EXPECT_EQ(controller->SetTrackDesc(0, &desc), D3DERR_INVALIDCALL);
    // Positions and time steps must be finite, and the priority blend below must lie between 0 and
    // 1.
    EXPECT_EQ(controller->SetTrackPosition(0, NAN), D3DERR_INVALIDCALL);
    EXPECT_EQ(controller->AdvanceTime(INFINITY, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(controller->SetPriorityBlend(1.5f), D3DERR_INVALIDCALL);
    EXPECT_EQ(controller->RegisterAnimationOutput(nullptr, &bone, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    D3DXMATRIX more;
    // "Bone" and "Other" already take two of the four places, so C and D fit and E does not. All
    // three may name the same matrix.
    EXPECT_EQ(controller->RegisterAnimationOutput("C", &more, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(controller->RegisterAnimationOutput("D", &more, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(controller->RegisterAnimationOutput("E", &more, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST(AnimationController, OutputsBoundAfterTheSetStillReceiveItsPartsAndMatrix)
{
    Ref<ID3DXAnimationController> controller = MakeController();
    Ref<ID3DXKeyframedAnimationSet> set = MakeSet("Walk", D3DX_PI / 2, 10);
    // Playing a set on a track works here without a RegisterAnimationSet call.
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set.get()), S_OK);
    // The track still moves to 5 s, so the output bound next gets its pose from a zero step.
    ASSERT_EQ(controller->AdvanceTime(5.0, nullptr), S_OK); // nothing to write to yet
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    // The matrix is null and the three parts are bound, so the controller writes scale, rotation
    // and translation separately.
    ASSERT_EQ(controller->RegisterAnimationOutput("Bone", nullptr, &scale, &rotation, &translation), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    EXPECT_EQ(scale, D3DXVECTOR3(1, 1, 1));
    EXPECT_NEAR(translation.x, 5.0f, 1e-5f);
    // Half of the 10 s period gives half of the quarter turn, 45°.
    const D3DXQUATERNION expected = RotationY(D3DX_PI / 4);
    EXPECT_NEAR(rotation.y, expected.y, 1e-5f);
    EXPECT_NEAR(rotation.w, expected.w, 1e-5f);
}

namespace
{
// Notes the track number and data pointer of each callback in the order they arrive, so tests can
// check the order as well as the count.
struct RecordingHandler : ID3DXAnimationCallbackHandler
{
    std::vector<std::pair<UINT, void*>> calls;
    HRESULT HandleCallback(UINT track, LPVOID data) override
    {
        calls.emplace_back(track, data);
        return S_OK;
    }
};
} // namespace

TEST(AnimationController, HandsTheCallbackKeysATrackPassesToTheHandler)
{
    // Only the addresses matter; they tell the two keys apart.
    int a = 0, b = 0;
    const D3DXKEY_CALLBACK keys[] = {{60, &a}, {300, &b}}; // 1 s and 5 s of a 10 s loop
    ID3DXKeyframedAnimationSet* raw = nullptr;
    ASSERT_EQ(D3DXCreateKeyframedAnimationSet("Steps", 60.0, D3DXPLAY_LOOP, 1, 2, keys, &raw), S_OK);
    Ref<ID3DXKeyframedAnimationSet> set(raw);
    const D3DXKEY_VECTOR3 translation[] = {{0, {0, 0, 0}}, {600, {1, 0, 0}}};
    // Only translation keys are given, and no output is bound to "Bone" in this controller. The
    // callbacks are delivered all the same.
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Bone", 0, 0, 2, nullptr, nullptr, translation, nullptr), S_OK);
    Ref<ID3DXAnimationController> controller = MakeController();
    // Uses track 1, so a handler that always received 0 would fail the checks.
    ASSERT_EQ(controller->SetTrackAnimationSet(1, set.get()), S_OK);

    RecordingHandler handler;
    ASSERT_EQ(controller->AdvanceTime(0.5, &handler), S_OK);
    EXPECT_TRUE(handler.calls.empty());
    ASSERT_EQ(controller->AdvanceTime(5.0, &handler), S_OK); // 0.5 → 5.5 passes 1 s and 5 s
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[0], std::make_pair(1u, static_cast<void*>(&a)));
    EXPECT_EQ(handler.calls[1], std::make_pair(1u, static_cast<void*>(&b)));
    handler.calls.clear();
    // In a 10 s loop the keys come round again at 11 s and 15 s, and only the first lies within
    // this step.
    ASSERT_EQ(controller->AdvanceTime(6.0, &handler), S_OK); // 5.5 → 11.5 passes 11 s only
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].second, static_cast<void*>(&a));
    handler.calls.clear();
    // 11.5 - 7 = 4.5. Going backwards, the keys are met in falling order of time, so `a` from the
    // second round comes before `b` from the first.
    ASSERT_EQ(controller->AdvanceTime(-7.0, &handler), S_OK); // back to 4.5 passes 11 s, then 5 s
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[0].second, static_cast<void*>(&a)); // 11 s
    EXPECT_EQ(handler.calls[1].second, static_cast<void*>(&b)); // 5 s
}
