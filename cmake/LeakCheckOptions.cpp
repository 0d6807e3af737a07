// Compiled into every program of a sanitised build: LeakSanitizer reads these options at start-up,
// so the lasting allocations of the system's GL driver and desktop libraries, which no program can
// free, are suppressed however the program is started. Builds without the sanitizer never call it.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options()
{
    return "suppressions=" VERDALOOM_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// GCC 12's sanitizer runtime keeps its own record of each thread's blocks of thread-local storage
// for libraries loaded at run time (the GL driver's); once worker threads have come and gone around
// such a load, the main thread's record can point at nothing, and the leak check at exit crashes
// reading it. Without that record those blocks are not scanned for pointers, which can only add
// reports, never hide a leak.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
