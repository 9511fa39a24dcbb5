#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for pictures embedded in HTML reports.

#include <string>

// Replaces out with the encoding of length bytes and returns its length, 4 * ceil(length / 3).
int Base64Encode(const unsigned char *data, int length, std::wstring &out);
