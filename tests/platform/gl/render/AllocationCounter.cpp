/*
 * Keeps one process-wide allocation total, which grows only while at least one counter object is
 * alive. A counter remembers the total at its construction and reports the difference, so the
 * total is never reset and counters may overlap.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Constant-initialised, so both are valid even for allocations made by other files' static
// initialisers.
std::atomic<std::size_t> allocations{0};
std::atomic<int> counters{0};

void Note()
{
    if (counters.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
void MallocHook(const volatile void*, std::size_t)
{
    Note();
}
void FreeHook(const volatile void*) {}
// A namespace-scope constant makes the installation run during static initialisation.
const int installed = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
} // namespace
#else
void* operator new(std::size_t size)
{
    Note();
    // malloc(0) may return null, which here would be taken for a failure, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Counted once, inside the single-object form.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    Note();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#endif

AllocationCounter::AllocationCounter() : start(allocations.load())
{
    counters.fetch_add(1);
}

AllocationCounter::~AllocationCounter()
{
    counters.fetch_sub(1);
}

std::size_t AllocationCounter::Count() const
{
    return allocations.load() - start;
}
