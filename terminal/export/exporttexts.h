#pragma once
// The texts and formats of the exports and the report, by their string-table number. Formats are
// filled with snprintf, so they are kept here with the code that fills them rather than in a
// table a translation could change.

#include "platform/textformat.h"

#include <string>

// The text of id; an empty text for an unknown id.
const char *ExportText(unsigned id);

// Replaces every occurrence of from (not empty) in text by to, left to right.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to);
