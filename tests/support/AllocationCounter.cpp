/*
 * Replaces the global operator new and delete with versions over malloc and free that can count an
 * allocation or refuse it. Each form of new first checks its own refusal countdown, and only a
 * request that gets past it is counted and passed to the allocator. The totals are shared by the
 * whole process and move only while an AllocationCounter lives; each counter keeps the totals it
 * started from and reports the difference, so nested counters do not disturb one another.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> newAllocations{0};
std::atomic<std::size_t> mallocAllocations{0};
std::atomic<int> counters{0};
// Non-throwing allocations still to pass before one is refused; negative for none.
std::atomic<int> nothrowPassing{-1};
// The same for the throwing allocations.
std::atomic<int> throwingPassing{-1};

// Relaxed order is enough, as the totals publish no other data and only the additions must be
// atomic.
void Note(std::atomic<std::size_t>& allocations)
{
    if (counters.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

// Out of line, so that no caller sees a malloc inlined beside a free it cannot pair.
[[gnu::noinline]] void* Allocate(std::size_t size, std::size_t alignment)
{
    // Counted before the memory is obtained, so a request that malloc itself fails still adds one.
    Note(newAllocations);
    // The default alignment of 0 lands here too. Zero bytes become one, because operator new may
    // not answer a successful empty request with null.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size ? size : 1);
    // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become 128. A
    // size of 0 stays 0, and the next line then asks for one whole alignment unit.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

// True when `passing` has counted down to this allocation, which is then to be refused.
bool TakeRefusal(std::atomic<int>& passing)
{
    int left = passing.load();
    // A failed exchange reloads `left`, so each allocation takes its own step. From 2, two calls
    // pass, the third sees 0 and is refused, and the stored -1 ends the countdown.
    while (left >= 0 && !passing.compare_exchange_weak(left, left - 1))
    {
    }
    return left == 0;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (TakeRefusal(throwingPassing))
        throw std::bad_alloc();
    if (void* memory = Allocate(size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* AllocateOrRefuse(std::size_t size, std::size_t alignment = 0) noexcept
{
    if (TakeRefusal(nothrowPassing))
        return nullptr;
    return Allocate(size, alignment);
}

// Serves every form of delete, since free takes null and memory from both malloc and
// aligned_alloc; sizes and alignments passed to delete go unused.
[[gnu::noinline]] void Free(void* memory) noexcept
{
    std::free(memory);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
// An operator new adds to both totals in these builds, because the malloc beneath it calls this
// hook.
void MallocHook(const volatile void*, std::size_t)
{
    Note(mallocAllocations);
}
void FreeHook(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
} // namespace
#endif

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrRefuse(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrRefuse(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrRefuse(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrRefuse(size, std::size_t(alignment));
}

void operator delete(void* memory) noexcept
{
    Free(memory);
}
void operator delete[](void* memory) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    Free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    Free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(memory);
}

AllocationCounter::AllocationCounter()
{
    Restart();
    counters.fetch_add(1);
}

AllocationCounter::~AllocationCounter()
{
    // The totals are kept, not cleared, when the last counter goes.
    counters.fetch_sub(1);
}

std::size_t AllocationCounter::Count() const
{
    // With starts of 10 and 14 and a total of 17, an outer counter reads 7 and an inner one 3.
    return newAllocations.load() - newStart;
}

std::size_t AllocationCounter::CountWithCLibraries() const
{
#if defined(__SANITIZE_ADDRESS__)
    return mallocAllocations.load() - mallocStart;
#else
    return Count();
#endif
}

void AllocationCounter::Restart()
{
    // Only this counter's starting point moves; others alive keep their counts.
    newStart = newAllocations.load();
    mallocStart = mallocAllocations.load();
}

void RefuseNothrowAllocation(int passing)
{
    // Replaces whatever was left of an earlier countdown; 0 refuses the very next non-throwing
    // request, single or array.
    nothrowPassing.store(passing < 0 ? -1 : passing);
}

void RefuseAllocation(int passing)
{
    throwingPassing.store(passing < 0 ? -1 : passing);
}
