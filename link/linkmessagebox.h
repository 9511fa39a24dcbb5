#pragma once
// How the controller connection code shows its messages: texts from the program's string table,
// shown through the application's message-box routine.

#include "platform/wintypes.h"

#include <string>

enum : UINT {
    IDS_LINK_INCOMPLETE_LIBRARY = 5181,
    IDS_LINK_LIBRARY_BUSY = 5182,
    IDS_LINK_INVALID_PARAMETER = 5183,
    IDS_LINK_CANNOT_OPEN_PORT = 5184,
    IDS_LINK_UNEXPECTED_ERROR = 5185,
    IDS_LINK_CANNOT_LOAD_LIBRARY = 5186,
};

constexpr UINT LINK_MB_ICONERROR = 0x10;

// The text of a message number; the built-in English text when the table lacks it.
std::string LinkString(UINT id);
// text is Windows-1252; returns the button pressed.
int LinkMessageBox(const std::string &text, UINT type, UINT helpId = 0);
