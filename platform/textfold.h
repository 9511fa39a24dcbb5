#pragma once
// Comparison of Windows-1252 text without regard to case, as the system's names (INI sections and
// keys, atoms, message and mutex names, file names) are compared; hexadecimal digits of either case.

#include "platform/export.h"

#include <string>
#include <string_view>

namespace plat {

// The lower-case form of one Windows-1252 byte (ASCII and the accented letters).
QZVPLATFORM_EXPORT unsigned char foldByte(unsigned char c);
QZVPLATFORM_EXPORT std::string foldCase(std::string_view text);
QZVPLATFORM_EXPORT bool equalNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, without regard to case.
QZVPLATFORM_EXPORT int compareNoCase(std::string_view a, std::string_view b);
// The value of a hexadecimal digit in either case, -1 for any other character.
QZVPLATFORM_EXPORT int hexDigit(char c);

} // namespace plat
