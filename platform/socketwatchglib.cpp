// The socket watch as a source of the thread's own GLib main context, where Qt's event loop runs
// on GLib: the loop polls the descriptor with its others and calls the watch straight from its
// dispatch, without the socket notifier's event, its delivery through the application object and
// its signal. Kept out of the unity build: GLib's macros must not meet the other sources.

#include "platform/socketwatchglib.h"

#ifdef QZV_HAVE_GLIB

#include <glib.h>

namespace plat::watchglib {

namespace {

struct WatchSource
{
    GSource source;
    void (*run)(void *);
    void *context;
};

gboolean dispatchWatch(GSource *source, GSourceFunc, gpointer)
{
    auto *watch = reinterpret_cast<WatchSource *>(source);
    watch->run(watch->context);
    return G_SOURCE_CONTINUE;
}

// No prepare or check of its own: the source is ready whenever its descriptor is.
GSourceFuncs g_watchFuncs = {nullptr, nullptr, &dispatchWatch, nullptr, nullptr, nullptr};

} // namespace

void *attach(int fd, void (*run)(void *), void *context)
{
    GMainContext *loop = g_main_context_ref_thread_default();
    auto *watch = reinterpret_cast<WatchSource *>(g_source_new(&g_watchFuncs, sizeof(WatchSource)));
    watch->run = run;
    watch->context = context;
    g_source_add_unix_fd(&watch->source, fd, G_IO_IN);
    // As the socket notifiers: same priority, and a nested event loop in a handler still reads.
    g_source_set_priority(&watch->source, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(&watch->source, TRUE);
    g_source_attach(&watch->source, loop);
    g_main_context_unref(loop);
    return watch;
}

void detach(void *handle)
{
    auto *source = static_cast<GSource *>(handle);
    // Safe inside its own dispatch: GLib holds a reference until that returns.
    g_source_destroy(source);
    g_source_unref(source);
}

} // namespace plat::watchglib

#else

namespace plat::watchglib {

void *attach(int, void (*)(void *), void *)
{
    return nullptr;
}

void detach(void *) {}

} // namespace plat::watchglib

#endif
