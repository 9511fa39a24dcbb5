#pragma once
// printf-style formatting into a string of any length.

#include "platform/export.h"

#include <string>

namespace plat {

// The text printf would write; empty when the format cannot be applied.
QZVPLATFORM_EXPORT std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace plat
