#pragma once
// Inside the platform library: a socket watch attached straight to the GLib main context of the
// calling thread. Only for a thread whose Qt event loop runs on GLib; attach gives nullptr where
// the library was built without GLib.

namespace plat::watchglib {

void *attach(int fd, void (*run)(void *), void *context);
void detach(void *handle);

} // namespace plat::watchglib
