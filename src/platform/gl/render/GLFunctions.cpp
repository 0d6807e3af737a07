/*
 * Builds the tables by expanding the one function list, so entry, name and counter share a
 * position. A call through a counting table enters CountingEntry::Call, which bumps the shared
 * counter and then either forwards to System() or returns. Active() picks the table from a single
 * process-wide pointer.
 */
#include "platform/gl/render/GLFunctions.h"

#include <type_traits>

namespace
{
GLCallCounts counts = {};
const GLFunctions* active = nullptr;

// A stand-in with the signature of the entry point `Member` that counts the call as `Index` and
// then, when `Forward`, calls the system's entry point.
template <auto Member, unsigned Index, bool Forward, class Pointer> struct CountingEntry;

// Matching on the pointer type splits it into Result and Args, so Call gets exactly the signature
// its table slot requires.
template <auto Member, unsigned Index, bool Forward, class Result, class... Args>
struct CountingEntry<Member, Index, Forward, Result (*)(Args...)>
{
    static Result Call(Args... args)
    {
        ++counts.calls[Index];
        // Without Forward, output parameters stay unwritten: GenBuffers leaves the caller's array
        // as it was, and only returned values become zero.
        if constexpr (Forward)
            return (GLFunctions::System().*Member)(args...);
        else if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

// Each value of Forward has its own static table, yet both add to the same counts.
template <bool Forward> const GLFunctions& CountingTable()
{
#define VL_GL_COUNTING_POINTER(name)                                                                         \
    &CountingEntry<&GLFunctions::name, kGL##name, Forward, decltype(&gl##name)>::Call,
    static const GLFunctions functions = {VL_GL_RENDERER_FUNCTIONS(VL_GL_COUNTING_POINTER)};
#undef VL_GL_COUNTING_POINTER
    return functions;
}
} // namespace

unsigned long long GLCallCounts::Total() const
{
    unsigned long long total = 0;
    for (unsigned long long count : calls)
        total += count;
    return total;
}

void GLCallCounts::Reset()
{
    *this = {};
}

const char* GLCallCounts::Name(unsigned index)
{
#define VL_GL_NAME(name) "gl" #name,
    static const char* const names[] = {VL_GL_RENDERER_FUNCTIONS(VL_GL_NAME)};
#undef VL_GL_NAME
    // The bound check keeps kGLFunctionCount itself, one past the last name, from reading outside
    // the array.
    return index < kGLFunctionCount ? names[index] : "";
}

const GLFunctions& GLFunctions::System()
{
#define VL_GL_SYSTEM_POINTER(name) &gl##name,
    static const GLFunctions functions = {VL_GL_RENDERER_FUNCTIONS(VL_GL_SYSTEM_POINTER)};
#undef VL_GL_SYSTEM_POINTER
    return functions;
}

const GLFunctions& GLFunctions::Counting()
{
    return CountingTable<true>();
}

const GLFunctions& GLFunctions::CountingOnly()
{
    return CountingTable<false>();
}

GLCallCounts& GLFunctions::Counts()
{
    return counts;
}

const GLFunctions& GLFunctions::Active()
{
    return active ? *active : System();
}

void GLFunctions::SetActive(const GLFunctions* functions)
{
    active = functions;
}
