// Built into every binary of a sanitizer build (QZV_SANITIZE=ON): the defaults the sanitizers
// start with, so that a test run by hand, by ctest or by the build's test discovery behaves the
// same. The environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still adds to them.
//
// The leak suppressions name third-party libraries only: Qt, fontconfig and the graphics stack
// keep caches for the life of the process (font database, plugin loaders, fontconfig's config),
// which LeakSanitizer reports at exit. A leak in our own code is never suppressed here.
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
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libQt6Network.so\n"
           "leak:libQt6SerialPort.so\n"
           "leak:libQt6PrintSupport.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libunicorn.so\n";
}
