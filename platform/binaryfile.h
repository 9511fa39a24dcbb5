#pragma once
// The file of the program or shared library that holds a given address, so that a library can
// find what is built beside it (a plugin, a layer opened on first use, its own version record).

#include "platform/export.h"

#include <string>

namespace plat {

// The path of the binary holding address (the main program's real file when the loader knows it
// only by a bare name); empty when the loader cannot tell.
QZVPLATFORM_EXPORT std::string binaryFileOf(const void *address);

} // namespace plat
