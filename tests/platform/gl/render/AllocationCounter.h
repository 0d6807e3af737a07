#pragma once
// Counts heap allocations made anywhere in the process while a counter is alive: through the
// sanitizer's allocation hooks in sanitized builds, through a replaced operator new otherwise
// (AllocationCounter.cpp).

#include <atomic>
#include <cstddef>

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t Count() const;

private:
    std::size_t start;
};
