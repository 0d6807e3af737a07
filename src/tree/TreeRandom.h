#pragma once
// The tree's own random source: a 32-bit linear congruential generator that nothing else draws
// from, so a seed fixes the whole sequence of a growth.

#include "platform/core/WinTypes.h"

#include <bit>

// The float nearest 1/32767: turns a draw of 0..32767 into a fraction of 0..1.
inline constexpr float kDrawToFraction = std::bit_cast<float>(0x38000100u);

class TreeRandom
{
public:
    void Seed(DWORD seed) { state = seed; }
    // The next value in 0..32767.
    int Draw();
    // The next draw as a fraction of 0..1, in double precision.
    double DrawFraction();
    DWORD State() const { return state; }

private:
    DWORD state = 0;
};
