#pragma once
// Where the transfer engines report to: a window when there is one that still exists, else a
// thread's message queue.

#include "platform/messages.h"

inline bool PostToWindowOrThread(HWND window, DWORD thread, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && plat::IsWindow(window))
        return plat::PostMessage(window, message, wParam, lParam);
    if (thread)
        return plat::PostThreadMessage(thread, message, wParam, lParam);
    return false;
}
