/*
 * Checks the memory behind vertex buffers, index buffers and textures: which ranges may be locked,
 * which address a lock gives, and what creation refuses. The first tests use BufferMemory alone,
 * where locks nest and the last unlock reports the written range; the rest go through a recording
 * device. Every accepted lock is paired with an unlock, because a lock left open would change what
 * later unlocks return.
 */
#include "support/RecordingFixture.h"

#include "platform/d3d9/BufferMemory.h"

namespace
{
// A byte range to lock in a buffer of 64 bytes; size 0 asks for everything from the offset to the
// end.
struct LockCase
{
    const char* what;
    UINT offset;
    UINT size;
    bool expectOk;
};

TEST(BufferMemoryTest, LocksStayInsideTheBuffer)
{
    BufferMemory memory;
    ASSERT_TRUE(memory.Allocate(64));
    // Offset 60 with size 0 gives the last 4 bytes, but offset 64 is refused since nothing is left
    // there. In the last row 8 + 0xFFFFFFFC wraps to 4, so a check on the 32-bit sum would wrongly
    // accept it.
    const LockCase cases[] = {
        {"whole by size 0", 0, 0, true},
        {"tail by size 0", 60, 0, true},
        {"exact end", 32, 32, true},
        {"one past end", 33, 32, false},
        {"offset at end, size 0", 64, 0, false},
        {"offset past end", 65, 1, false},
        {"wrapping size", 8, 0xFFFFFFFCu, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A non-null start value, never dereferenced, makes it visible that a refused lock clears
        // the pointer.
        void* data = reinterpret_cast<void*>(1);
        EXPECT_EQ(memory.Lock(c.offset, c.size, &data, 0), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (!c.expectOk)
        {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        EXPECT_EQ(data, memory.Bytes() + c.offset);
        bool last = false;
        UINT begin = 0;
        UINT end = 0;
        EXPECT_EQ(memory.Unlock(&last, &begin, &end), S_OK);
        // True for each row only because the row before it was fully unlocked.
        EXPECT_TRUE(last);
    }
    EXPECT_EQ(memory.Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST(BufferMemoryTest, NestedLocksReportTheUnionOfWrittenRangesOnce)
{
    BufferMemory memory;
    ASSERT_TRUE(memory.Allocate(100));
    void* data = nullptr;
    // Writes 40 to 50, then 10 to 15. The result is one span, 10 to 50, which also covers the
    // untouched bytes between them.
    ASSERT_EQ(memory.Lock(40, 10, &data, 0), S_OK);
    ASSERT_EQ(memory.Lock(10, 5, &data, 0), S_OK);
    ASSERT_EQ(memory.Lock(0, 100, &data, D3DLOCK_READONLY), S_OK);
    // Starts as true so that the first unlock has to write false; two locks are still open then.
    bool last = true;
    UINT begin = 0;
    UINT end = 0;
    EXPECT_EQ(memory.Unlock(&last, &begin, &end), S_OK);
    EXPECT_FALSE(last);
    EXPECT_EQ(memory.Unlock(&last, &begin, &end), S_OK);
    EXPECT_FALSE(last);
    EXPECT_EQ(memory.Unlock(&last, &begin, &end), S_OK);
    EXPECT_TRUE(last);
    EXPECT_EQ(begin, 10u);
    EXPECT_EQ(end, 50u) << "the read-only lock of everything adds nothing";
    EXPECT_EQ(memory.Unlock(&last, &begin, &end), D3DERR_INVALIDCALL) << "not locked";
}

using DeviceBufferTest = RecordingFixture;

TEST_F(DeviceBufferTest, BuffersDescribeThemselvesAndKeepTheirContents)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vertices, nullptr),
              S_OK);
    D3DVERTEXBUFFER_DESC vertexDesc{};
    ASSERT_EQ(vertices->GetDesc(&vertexDesc), S_OK);
    EXPECT_EQ(vertexDesc.Size, 64u);
    EXPECT_EQ(vertexDesc.FVF, 0x112u);
    EXPECT_EQ(vertexDesc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vertexDesc.Type, D3DRTYPE_VERTEXBUFFER);

    BYTE* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, reinterpret_cast<void**>(&data), 0), S_OK);
    data[63] = 0xAB;
    ASSERT_EQ(vertices->Unlock(), S_OK);
    ASSERT_EQ(vertices->Lock(60, 4, reinterpret_cast<void**>(&data), D3DLOCK_READONLY), S_OK);
    // The lock starts at byte 60, so index 3 is byte 63, written under the earlier lock.
    EXPECT_EQ(data[3], 0xAB);
    ASSERT_EQ(vertices->Unlock(), S_OK);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);

    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(vertices->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    void* asResource = nullptr;
    EXPECT_EQ(vertices->QueryInterface(IID_IDirect3DResource9, &asResource), S_OK);
    // Returns the reference the successful query added. The failed query below adds none, so the
    // release after it drops the last one.
    vertices->Release();
    EXPECT_EQ(vertices->QueryInterface(IID_IDirect3DIndexBuffer9, &asResource), E_NOINTERFACE);
    vertices->Release();

    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices, nullptr), S_OK);
    D3DINDEXBUFFER_DESC indexDesc{};
    ASSERT_EQ(indices->GetDesc(&indexDesc), S_OK);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(indexDesc.Size, 12u);
    indices->Release();
}

// A request for an index buffer that must fail; each row has one fault and is otherwise valid.
struct CreateCase
{
    const char* what;
    UINT length;
    D3DFORMAT format;
    D3DPOOL pool;
};

TEST_F(DeviceBufferTest, CreationRefusesBadRequests)
{
    const CreateCase cases[] = {
        {"zero length", 0, D3DFMT_INDEX16, D3DPOOL_MANAGED},
        {"scratch pool", 16, D3DFMT_INDEX16, D3DPOOL_SCRATCH},
        {"not an index format", 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Any non-null address will do: it is never used as a buffer and only shows that a failed
        // creation sets the output to null.
        IDirect3DIndexBuffer9* indices = reinterpret_cast<IDirect3DIndexBuffer9*>(&window);
        EXPECT_EQ(device->CreateIndexBuffer(c.length, 0, c.format, c.pool, &indices, nullptr),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(indices, nullptr);
    }
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, nullptr, nullptr), D3DERR_INVALIDCALL);
}

struct RectCase
{
    const char* what;
    D3DFORMAT format;
    // Left, top, right, bottom in texels, with right and bottom exclusive.
    RECT rect;
    bool expectOk;
    // Bytes from the start of level 0 to the rectangle's first texel or block; refused rows leave
    // it 0 and it is not read.
    size_t expectedOffset;
};

TEST_F(DeviceBufferTest, TextureLocksAddressRowsAndBlocks)
{
    // 16×8 texels: A8R8G8B8 rows of 64 bytes; DXT1 rows of 4 blocks × 8 bytes; DXT3 4 × 16 bytes.
    const RectCase cases[] = {
        {"whole", D3DFMT_A8R8G8B8, {0, 0, 16, 8}, true, 0},
        {"inner", D3DFMT_A8R8G8B8, {2, 3, 5, 4}, true, 3 * 64 + 2 * 4},
        {"past right", D3DFMT_A8R8G8B8, {0, 0, 17, 8}, false, 0},
        {"empty", D3DFMT_A8R8G8B8, {3, 3, 3, 4}, false, 0},
        {"negative", D3DFMT_A8R8G8B8, {-1, 0, 4, 4}, false, 0},
        {"dxt1 block", D3DFMT_DXT1, {4, 4, 8, 8}, true, 1 * 32 + 8},
        {"dxt3 block", D3DFMT_DXT3, {8, 4, 12, 8}, true, 1 * 64 + 2 * 16},
        {"dxt off grid", D3DFMT_DXT3, {2, 0, 6, 4}, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* texture = nullptr;
        // Level count 0 asks for the full chain: 16×8, 8×4, 4×2, 2×1 and 1×1.
        ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        EXPECT_EQ(texture->GetLevelCount(), 5u) << "16×8 down to 1×1";
        D3DLOCKED_RECT locked{};
        // Locking the whole level first gives the base address from which the offset of the second
        // lock is measured. For the inner row that is 3 · 64 + 2 · 4 = 200 bytes.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        const BYTE* origin = static_cast<const BYTE*>(locked.pBits);
        ASSERT_EQ(texture->UnlockRect(0), S_OK);
        EXPECT_EQ(texture->LockRect(0, &locked, &c.rect, 0), c.expectOk ? S_OK : D3DERR_INVALIDCALL);
        if (c.expectOk)
        {
            EXPECT_EQ(static_cast<const BYTE*>(locked.pBits) - origin, ptrdiff_t(c.expectedOffset));
            EXPECT_EQ(texture->UnlockRect(0), S_OK);
        }
        // Nothing is locked on either path by now: an accepted lock was undone above, and a
        // refused one must not count as a lock.
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
        // Levels run from 0 to 4, so 5 is the first one past the end.
        EXPECT_EQ(texture->LockRect(5, &locked, nullptr, 0), D3DERR_INVALIDCALL);
        texture->Release();
    }
}
} // namespace
