/*
 * Steps the generator modulo 2^32 and returns bits 16 to 30.
 */
#include "tree/TreeRandom.h"

int TreeRandom::Draw()
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

double TreeRandom::DrawFraction()
{
    return Draw() * static_cast<double>(kDrawToFraction);
}
