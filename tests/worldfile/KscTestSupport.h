#pragma once
// Small helpers the world file tests share.

#include "worldfile/KscError.h"

#include <utility>

// The code the call throws, or 0 when it returns.
template <typename Call> KscErrorCode ThrownCode(Call&& call)
{
    try
    {
        std::forward<Call>(call)();
    }
    catch (KscErrorCode code)
    {
        return code;
    }
    return 0;
}
