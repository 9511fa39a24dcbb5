#pragma once
// The library's own string tables (German, English, French) in its own resources under
// ":/corvane/". The language follows the application's default locale.

#include "platform/wintypes.h"

#include <string>

class QString;

namespace corvane {

// The text in Windows-1252 (at most 399 characters), empty when the id is unknown.
std::string LoadLibText(UINT id);
QString libText(UINT id);

} // namespace corvane
