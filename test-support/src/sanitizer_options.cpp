// Sanitizer defaults for every test program, compiled in rather than passed
// through the environment, so a test run by hand behaves as under ctest.
// The runtimes look these functions up; without sanitizers they are unused.

extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

}
