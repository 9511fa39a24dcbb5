#pragma once
// Small text and number helpers shared by the subsystems: numbers in the program's text formats,
// dotted IP addresses, tab indentation, UTF-8 for the exports, integer lists, find and replace.
// Texts are Windows-1252 bytes.

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// "$" and hexadecimal digits, or an optional "-" and decimal digits (no digits give 0; leading
// blanks are not skipped). Returns the position after the number.
const char *ParseNumber(unsigned *value, const char *text);

// "a.b.c.d", the lowest byte first.
void FormatIpAddress(std::string &text, DWORD address);
std::string FormatIpAddress(DWORD address);
// The four dot-separated numbers, the first in the lowest byte; 0 for malformed text (fewer than
// four parts, a part above 255 or below 0).
DWORD ParseIpAddress(std::string_view text);

std::string MakeTabString(int count);
void WriteTabs(std::FILE *stream, int count);

// Windows-1252 to UTF-8.
std::string AnsiToUtf8(std::string_view text);

// "1,,3" gives 1, 0, 3; a trailing comma adds nothing.
void SplitIntList(std::vector<int> &values, std::string_view text);

// Counts (replace == nullptr) or replaces find in text, as a whole or every occurrence, with or
// without regard to case. Replacing writes the result, cut to bufferSize - 1, into buffer.
// Returns 1 when *count grew. find must not be empty.
int FindReplaceText(char *buffer, std::size_t bufferSize, std::string_view text, std::string_view find,
                    const char *replace, bool matchCase, bool wholeText, int *count);
