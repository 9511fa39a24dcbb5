#pragma once
// Start and end of the library: settings from "jqx.ini", the 55 ms tick, the sockets and the
// hidden message target on the loading thread.

#include "platform/wintypes.h"

namespace corvane {

// Private message of the library's own target: a command timer expired (wParam: generation).
constexpr UINT kTimeoutMessage = 0x0401;

// Runs the start once, on the first export called (normally on the thread that loaded the
// library); the end runs when the library is unloaded.
void EnsureLibraryStarted();
HWND LibraryWindow();
// Reads section CORVANE of the settings file in folder into the connection record.
void ReadLibrarySettings(const char *folder);

} // namespace corvane
