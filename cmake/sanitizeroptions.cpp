// Built into every binary of a sanitizer build (QZV_SANITIZE=ON): the defaults the sanitizers
// start with, so that a test run by hand, by ctest or by the build's test discovery behaves the
// same. The environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still adds to them.
//
// A leak suppression matches any frame of the allocation's stack, so each one names the single
// third-party function it is for, never a whole library: a leak of ours that merely passes
// through a library (a slot, a timer, an event) is still reported.
#define QZV_SANITIZER_EXPORT extern "C" __attribute__((visibility("default"), used))

QZV_SANITIZER_EXPORT const char *__asan_default_options()
{
    return "detect_leaks=1:strict_init_order=1:check_initialization_order=1:"
           "detect_stack_use_after_return=1:abort_on_error=0:print_suppressions=0";
}

QZV_SANITIZER_EXPORT const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

QZV_SANITIZER_EXPORT const char *__lsan_default_suppressions()
{
    // The emulator that runs generated controller code (compiler_tests: StlRun, LadderRun,
    // StlCompile) keeps the translation-block lists of written code pages until the process ends.
    return "leak:tb_invalidate_phys_page_fast_x86_64\n"
#ifdef QZV_FUZZ_BUILD
           // Fuzzed replies that reach the library's login dialog make Qt load the fonts, and
           // fontconfig keeps what it parsed of its configuration (FcInitLoadConfigAndFonts)
           // unreachable for good. Its code has no frame pointers, so a fuzz run's stack ends at
           // fontconfig's first, nameless frame: only the library's name can match it. Nothing of
           // ours is allocated inside fontconfig.
           "leak:libfontconfig.so.1\n"
#endif
        ;
}
