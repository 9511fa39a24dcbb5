#pragma once
// The one way the UI controls show a message. The application installs its message-box routine
// here; without one a plain Qt message box is shown. Tests install a recorder.

#include "platform/wintypes.h"

#include <functional>
#include <string>

enum : UINT {
    MB_OK = 0x0,
    MB_ICONSTOP = 0x10,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// text is Windows-1252; the handler returns the button pressed.
using UiMessageBoxHandler = std::function<int(const std::string &text, UINT type, UINT helpId)>;

// Returns the previous handler.
UiMessageBoxHandler SetUiMessageBoxHandler(UiMessageBoxHandler handler);
int UiMessageBox(const std::string &text, UINT type = MB_OK, UINT helpId = 0);
