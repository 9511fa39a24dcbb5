#pragma once
// Milliseconds since an arbitrary start, as a 32-bit count that wraps around.

#include "platform/export.h"
#include "platform/wintypes.h"

#include <functional>

namespace plat {

QZVPLATFORM_EXPORT DWORD GetTickCount();
// Tests replace the clock; an empty function restores the real one.
QZVPLATFORM_EXPORT void SetTickCountSource(std::function<DWORD()> source);

} // namespace plat
