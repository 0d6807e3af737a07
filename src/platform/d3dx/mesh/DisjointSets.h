#pragma once
// Sets of the numbers 0..count-1 (vertices or corners), joined pair by pair. Whatever the order of
// the joins, each set ends up under its smallest member.

#include "platform/core/WinTypes.h"

#include <algorithm>
#include <numeric>
#include <vector>

class DisjointSets
{
public:
    explicit DisjointSets(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0u); }

    // The smallest member of `member`'s set.
    DWORD Find(DWORD member)
    {
        while (parent[member] != member)
            member = parent[member] = parent[parent[member]];
        return member;
    }

    void Join(DWORD a, DWORD b)
    {
        a = Find(a);
        b = Find(b);
        parent[std::max(a, b)] = std::min(a, b);
    }

    // For each number, the smallest member of its set; the sets are used up.
    std::vector<DWORD> TakeRoots()
    {
        for (DWORD member = 0; member < parent.size(); ++member)
            parent[member] = Find(member);
        return std::move(parent);
    }

private:
    std::vector<DWORD> parent;
};
