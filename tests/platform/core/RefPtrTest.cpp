#include "platform/core/RefPtr.h"
#include "support/RefCount.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// A counted object that notes its own deletion.
class Counted final : public RefCounted<IUnknown>
{
public:
    explicit Counted(int* deleted) : deleted(deleted) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return QueryAmong(riid, object, {}); }
    // Out of line, as the Release of an object made elsewhere is: seen through, the optimiser
    // warns of deletions that the counts in these tests rule out.
    [[gnu::noinline]] ULONG Release() override { return RefCounted::Release(); }

private:
    ~Counted() override { ++*deleted; }
    int* deleted;
};

// Stands for a Create function: hands out a new object with the one reference its caller owns.
HRESULT Create(int* deleted, IUnknown** out)
{
    *out = new Counted(deleted);
    return S_OK;
}

TEST(RefPtr, AdoptTakesTheCallersReferenceAndShareAddsOne)
{
    int deleted = 0;
    IUnknown* raw = nullptr;
    Create(&deleted, &raw);
    {
        RefPtr<IUnknown> adopted = RefPtr<IUnknown>::Adopt(raw);
        EXPECT_EQ(RefCount(raw), 1u);
        {
            RefPtr<IUnknown> shared = RefPtr<IUnknown>::Share(raw);
            EXPECT_EQ(RefCount(raw), 2u);
            EXPECT_EQ(shared, adopted);
        }
        EXPECT_EQ(RefCount(raw), 1u);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(RefPtr, CopiesCountAndMovesHandOver)
{
    int deleted = 0;
    RefPtr<IUnknown> first;
    ASSERT_EQ(Create(&deleted, first.Receive()), S_OK);
    IUnknown* raw = first.Get();
    {
        std::vector<RefPtr<IUnknown>> copies(3, first);
        EXPECT_EQ(RefCount(raw), 4u);
        RefPtr<IUnknown> moved = std::move(copies[0]);
        EXPECT_EQ(copies[0], nullptr);
        EXPECT_EQ(RefCount(raw), 4u);
        copies[1] = copies[2];
        copies[2] = copies[2]; // assigning a holder to itself keeps its reference
        EXPECT_EQ(RefCount(raw), 4u);
        copies[1] = std::move(copies[1]);
        EXPECT_EQ(copies[1], raw);
    }
    EXPECT_EQ(RefCount(raw), 1u);
    first = nullptr;
    EXPECT_EQ(deleted, 1);
}

TEST(RefPtr, AssigningReceivingAndResettingReleaseWhatWasHeld)
{
    int deletedA = 0, deletedB = 0;
    RefPtr<IUnknown> a, b;
    Create(&deletedA, a.Receive());
    Create(&deletedB, b.Receive());

    RefPtr<IUnknown> holder = a;
    holder = b;
    EXPECT_EQ(RefCount(a.Get()), 1u);
    EXPECT_EQ(RefCount(b.Get()), 2u);

    // An out-parameter written through Receive replaces the reference held before.
    Create(&deletedA, holder.Receive());
    EXPECT_EQ(RefCount(b.Get()), 1u);
    holder.Reset();
    EXPECT_FALSE(holder);
    EXPECT_EQ(deletedA, 1) << "the object made through Receive is released by Reset";

    IUnknown* detached = b.Detach();
    EXPECT_FALSE(b);
    EXPECT_EQ(deletedB, 0);
    EXPECT_EQ(detached->Release(), 0u);
    EXPECT_EQ(deletedB, 1);
    a.Reset();
    EXPECT_EQ(deletedA, 2);
}
} // namespace
