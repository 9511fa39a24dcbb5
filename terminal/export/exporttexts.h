#pragma once
// The texts and formats of the exports and the report, by their string-table number. Formats are
// filled with snprintf, so they are kept here with the code that fills them rather than in a
// table a translation could change.

#include <string>

// The text of id; an empty text for an unknown id.
const char *ExportText(unsigned id);
// snprintf into a std::string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
