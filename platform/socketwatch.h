#pragma once
// Watches a descriptor for reading on the event loop of the thread that made the watch.
//
// A reply read in the callback and posted to a target of this same thread would otherwise wait
// for another turn of the event loop (and a wake-up of the thread by itself). So the one message
// the callback posts to a target of its own thread, when nothing posted before it still waits,
// is run as soon as the callback has returned, still in posting order. A second posting, or one
// to the thread's queue, sends it ahead through the event loop as usual. It runs from here, not
// from the callback's code, so a handler may unload the library that holds the callback.

#include "platform/export.h"

class QSocketNotifier;

namespace plat {

class QZVPLATFORM_EXPORT SocketWatch
{
public:
    using Callback = void (*)(void *context);
    SocketWatch(int fd, Callback callback, void *context);
    ~SocketWatch();
    SocketWatch(const SocketWatch &) = delete;
    SocketWatch &operator=(const SocketWatch &) = delete;

    // What a GLib source calls back (inside the platform library only).
    struct Target
    {
        Callback callback;
        void *context;
    };

private:
    Target m_target;
    // Where the thread's event loop runs on GLib, a source of its main context; else a notifier.
    void *m_glibSource = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace plat
