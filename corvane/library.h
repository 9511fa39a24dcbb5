#pragma once
// Start and end of the library: settings from "jqx.ini", the 55 ms tick, the sockets and the
// hidden message target on the loading thread.

#include "platform/wintypes.h"

#include <functional>

namespace corvane {

// Private message of the library's own target: a command timer expired (wParam: generation).
constexpr UINT kTimeoutMessage = 0x0401;

// Runs the start once, on the first export called (normally on the thread that loaded the
// library); the end runs when the library is unloaded.
void EnsureLibraryStarted();
HWND LibraryWindow();
// Reads section CORVANE of the settings file in folder into the connection record.
void ReadLibrarySettings(const char *folder);

// The library's process-wide state is freed when the library is unloaded (the program unloads it
// whenever its last link closes) or the process ends: after the end above has closed the
// connection, in the reverse order of creation.
void FreeAtLibraryEnd(std::function<void()> free);
template<class T>
T *OwnedByLibrary(T *object)
{
    FreeAtLibraryEnd([object] { delete object; });
    return object;
}

} // namespace corvane
