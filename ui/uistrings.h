#pragma once
// Message texts of the UI controls: the program's string table first, the built-in English text
// when the table does not carry the id (tests and tools run without the table).

#include "platform/wintypes.h"

#include <string>
#include <string_view>

enum : UINT {
    IDS_PROP_ENTER_INTEGER = 61712,
    IDS_PROP_INTEGER_RANGE = 61714,
    IDS_PROP_NUMBER_RANGE = 61715,
    IDS_PROP_MAX_CHARS = 61716,
    IDS_PROP_ENTER_POSITIVE = 61719,
    IDS_PROP_INFINITE = 3317,
    IDS_PROP_ENTER_FLOAT = 3318,
};

std::string UiString(UINT id);
// "%1" and "%2" replaced, as the framework's message formatting does.
std::string FormatMessage2(std::string_view text, std::string_view arg1, std::string_view arg2 = {});
