/*
 * Exercises the functions that search, count, register and destroy a tree of D3DX frames. A
 * recording allocator creates the frames and mesh containers and keeps the live ones in sets, so
 * the tests can tell what was freed and whether it was freed once. The fixture links five frames
 * and three containers before a test and afterwards destroys the tree through the same allocator,
 * unless the test has done so and cleared the root. The last test builds its own chain of frames
 * instead.
 */
#include "platform/d3dx/anim/D3DXFrame.h"
#include "platform/d3dx/anim/D3DXAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// Makes frames and containers as a program would, and records what it is asked to free.
struct RecordingAllocator : ID3DXAllocateHierarchy
{
    // A pointer enters these sets on creation and leaves on destruction, so whatever remains after
    // a destroy was leaked.
    std::set<D3DXFRAME*> liveFrames;
    std::set<D3DXMESHCONTAINER*> liveContainers;
    int destroyedFrames = 0;
    int destroyedContainers = 0;

    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override
    {
        // The empty braces zero the child, sibling and container pointers, so a new frame starts
        // unlinked.
        auto* frame = new D3DXFRAME{};
        // The copy belongs to the frame and is freed in DestroyFrame. A null name stays null,
        // which is what makes a frame unnamed.
        frame->Name = name ? strdup(name) : nullptr;
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        liveFrames.insert(frame);
        *newFrame = frame;
        return S_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR, const D3DXMESHDATA*, const D3DXMATERIAL*, const D3DXEFFECTINSTANCE*,
                                DWORD, const DWORD*, ID3DXSkinInfo*,
                                D3DXMESHCONTAINER** newContainer) override
    {
        auto* container = new D3DXMESHCONTAINER{};
        liveContainers.insert(container);
        *newContainer = container;
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* frame) override
    {
        // erase returns 1 for a live frame and 0 for one already destroyed or never made here.
        EXPECT_EQ(liveFrames.erase(frame), 1u);
        free(frame->Name);
        delete frame;
        ++destroyedFrames;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override
    {
        EXPECT_EQ(liveContainers.erase(container), 1u);
        delete container;
        ++destroyedContainers;
        return S_OK;
    }

    D3DXFRAME* Frame(const char* name)
    {
        D3DXFRAME* frame = nullptr;
        CreateFrame(name, &frame);
        return frame;
    }
    void AddContainer(D3DXFRAME* frame)
    {
        D3DXMESHCONTAINER* container = nullptr;
        CreateMeshContainer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &container);
        // Pushes at the front of the frame's list: after two calls the second container points to
        // the first, and the first to null.
        container->pNextMeshContainer = frame->pMeshContainer;
        frame->pMeshContainer = container;
    }
};

// root ─ child "Arm" ─ grandchild "Hand"; root's sibling "Tail" with an unnamed child.
struct FrameFixture : testing::Test
{
    // Must stay above the frames: members are initialised in declaration order, and the frame
    // initialisers call the allocator.
    RecordingAllocator allocator;
    D3DXFRAME* root = allocator.Frame("Root");
    D3DXFRAME* arm = allocator.Frame("Arm");
    D3DXFRAME* hand = allocator.Frame("Hand");
    D3DXFRAME* tail = allocator.Frame("Tail");
    D3DXFRAME* unnamed = allocator.Frame(nullptr);

    void SetUp() override
    {
        root->pFrameFirstChild = arm;
        arm->pFrameFirstChild = hand;
        root->pFrameSibling = tail;
        tail->pFrameFirstChild = unnamed;
        // Two containers on one frame and one in the sibling's branch make a destroy follow both
        // the container list and the sibling link.
        allocator.AddContainer(arm);
        allocator.AddContainer(arm);
        allocator.AddContainer(unnamed);
    }
    void TearDown() override
    {
        // Null when a test has already destroyed the tree, which must not happen twice.
        if (root)
            D3DXFrameDestroy(root, &allocator);
    }
};
} // namespace

TEST_F(FrameFixture, FindLooksThroughChildrenAndSiblingsByExactName)
{
    EXPECT_EQ(D3DXFrameFind(root, "Root"), root);
    EXPECT_EQ(D3DXFrameFind(root, "Hand"), hand);
    EXPECT_EQ(D3DXFrameFind(root, "Tail"), tail);
    // Differs from "Hand" only in case.
    EXPECT_EQ(D3DXFrameFind(root, "hand"), nullptr);
    EXPECT_EQ(D3DXFrameFind(arm, "Tail"), nullptr); // not below or beside arm
    EXPECT_EQ(D3DXFrameFind(nullptr, "Root"), nullptr);
    EXPECT_EQ(D3DXFrameFind(root, nullptr), nullptr);
}

TEST_F(FrameFixture, CountsAndRegistersTheNamedFramesOnly)
{
    // Root, Arm, Hand and Tail count; the fifth frame has no name. From arm only Arm and Hand are
    // reached.
    EXPECT_EQ(D3DXFrameNumNamedMatrices(root), 4u);
    EXPECT_EQ(D3DXFrameNumNamedMatrices(arm), 2u);
    EXPECT_EQ(D3DXFrameNumNamedMatrices(nullptr), 0u);

    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(D3DXCreateAnimationController(3, 1, 1, 0, &controller), S_OK);
    EXPECT_EQ(D3DXFrameRegisterNamedMatrices(root, controller), D3DERR_INVALIDCALL); // room for 3 of 4
    controller->Release();
    ASSERT_EQ(D3DXCreateAnimationController(4, 1, 1, 0, &controller), S_OK);
    ASSERT_EQ(D3DXFrameRegisterNamedMatrices(root, controller), S_OK);
    EXPECT_EQ(D3DXFrameRegisterNamedMatrices(nullptr, controller), D3DERR_INVALIDCALL);

    // An animation of "Hand" now lands in that frame's matrix.
    ID3DXKeyframedAnimationSet* set = nullptr;
    // One tick a second makes key times equal seconds. At 1.0 s the animation is halfway between y
    // = 0 and y = 4, hence the 2 expected in _42.
    ASSERT_EQ(D3DXCreateKeyframedAnimationSet("Wave", 1.0, D3DXPLAY_LOOP, 1, 0, nullptr, &set), S_OK);
    const D3DXKEY_VECTOR3 translation[] = {{0, {0, 0, 0}}, {2, {0, 4, 0}}};
    ASSERT_EQ(set->RegisterAnimationSRTKeys("Hand", 0, 0, 2, nullptr, nullptr, translation, nullptr), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set), S_OK);
    ASSERT_EQ(controller->AdvanceTime(1.0, nullptr), S_OK);
    EXPECT_FLOAT_EQ(hand->TransformationMatrix._42, 2.0f);
    // Arm is registered too, but the set does not animate it, so it keeps the identity from
    // CreateFrame.
    EXPECT_TRUE(D3DXMatrixIsIdentity(&arm->TransformationMatrix));
    set->Release();
    controller->Release();
}

TEST_F(FrameFixture, DestroyHandsEveryContainerAndFrameToTheAllocatorOnce)
{
    ASSERT_EQ(D3DXFrameDestroy(root, &allocator), S_OK);
    // Keeps TearDown from destroying the tree again.
    root = nullptr;
    EXPECT_EQ(allocator.destroyedFrames, 5);
    EXPECT_EQ(allocator.destroyedContainers, 3);
    EXPECT_TRUE(allocator.liveFrames.empty());
    EXPECT_TRUE(allocator.liveContainers.empty());
    EXPECT_EQ(D3DXFrameDestroy(nullptr, &allocator), D3DERR_INVALIDCALL);
}

TEST(D3DXFrame, WalksAHierarchyDeeperThanTheCallStackWouldAllow)
{
    RecordingAllocator allocator;
    constexpr int kDepth = 100000;
    D3DXFRAME* root = allocator.Frame("Frame_0");
    D3DXFRAME* deepest = root;
    for (int i = 1; i < kDepth; ++i)
    {
        // Only the last of the 99999 children gets a name, so with "Frame_0" two named frames are
        // counted, and finding "Deepest" means walking the whole chain.
        D3DXFRAME* child = allocator.Frame(i == kDepth - 1 ? "Deepest" : nullptr);
        deepest->pFrameFirstChild = child;
        deepest = child;
    }
    EXPECT_EQ(D3DXFrameFind(root, "Deepest"), deepest);
    EXPECT_EQ(D3DXFrameNumNamedMatrices(root), 2u);
    ASSERT_EQ(D3DXFrameDestroy(root, &allocator), S_OK);
    EXPECT_EQ(allocator.destroyedFrames, kDepth);
}
