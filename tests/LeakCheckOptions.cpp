// Linked into every test program: LeakSanitizer reads these options at start-up, so the leaks of
// the system's GL driver, which no program can free, are suppressed however the test is started.
// Builds without the sanitizer never call it.

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options()
{
    return "suppressions=" VERDALOOM_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
