#pragma once
// Process-wide atom table. Text travels between threads and between the program and the access
// library as atoms: at most 255 characters, reference-counted, compared without regard to case.

#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

constexpr std::size_t kMaxAtomLength = 255;

// Adds a reference to the atom for text (created when new); 0 for an empty or too long text.
QZVPLATFORM_EXPORT ATOM GlobalAddAtom(std::string_view text);
// The atom of text without adding a reference; 0 when there is none.
QZVPLATFORM_EXPORT ATOM GlobalFindAtom(std::string_view text);
// Drops one reference; returns 0 on success, the atom itself when it does not exist.
QZVPLATFORM_EXPORT ATOM GlobalDeleteAtom(ATOM atom);
// Copies the atom's text into buffer (with a terminating zero, cut to size - 1); returns the length
// copied, 0 when the atom does not exist.
QZVPLATFORM_EXPORT UINT GlobalGetAtomName(ATOM atom, char *buffer, int size);
QZVPLATFORM_EXPORT bool GlobalGetAtomName(ATOM atom, std::string &text);
// Number of live atoms (tests use it to prove that nothing leaks).
QZVPLATFORM_EXPORT std::size_t GlobalAtomCount();

} // namespace plat
