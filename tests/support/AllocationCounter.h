#pragma once
// Heap allocations counted, and non-throwing ones refused on purpose, in the program that links
// this library: it replaces the global allocation functions (every form of operator new and
// delete, on top of malloc and free), so only programs that mean to count or refuse link it.

#include <cstddef>

// Counts the allocations made anywhere in the process while it is alive; counters may nest.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations through operator new since this counter was made (or last restarted).
    std::size_t Count() const;
    // In sanitised builds every malloc since then, operator new's and the C libraries' included
    // (through the sanitizer's allocation hook); elsewhere the same as Count().
    std::size_t CountWithCLibraries() const;
    void Restart();

private:
    std::size_t newStart;
    std::size_t mallocStart;
};

// The non-throwing forms of operator new let `passing` more allocations through and refuse the
// next one with a null result, once; a negative `passing` refuses none. The throwing forms are
// never refused.
void RefuseNothrowAllocation(int passing);

// The throwing forms let `passing` more allocations through and throw std::bad_alloc for the next
// one, once; a negative `passing` refuses none.
void RefuseAllocation(int passing);
