#pragma once
// The resident memory of this process, for benchmarks that report what something holds.

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

// Resident bytes of this process after returning the allocator's free memory to the system.
inline double ResidentBytes()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}
