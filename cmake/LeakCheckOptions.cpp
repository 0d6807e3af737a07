// Compiled into every program of a sanitised build: LeakSanitizer reads these options at start-up,
// so the lasting allocations of the system's GL driver and desktop libraries, which no program can
// free, are suppressed however the program is started. Builds without the sanitizer never call it.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options()
{
    return "suppressions=" VERDALOOM_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
