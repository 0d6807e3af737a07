// Linked into a copy of treegen for the tests: the allocation that REFUSE_NOTHROW_ALLOCATION or
// REFUSE_ALLOCATION names (counted from 0, from this program's start) is refused, the
// non-throwing one with a null result, the throwing one with std::bad_alloc.

#include "support/AllocationCounter.h"

#include <cstdlib>

namespace
{
int Passing(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::atoi(value) : -1;
}

const bool refusing = []
{
    RefuseNothrowAllocation(Passing("REFUSE_NOTHROW_ALLOCATION"));
    RefuseAllocation(Passing("REFUSE_ALLOCATION"));
    return true;
}();
} // namespace
