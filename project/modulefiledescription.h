#pragma once
// Recognises a compiled module file of the programming environment by its header and describes
// its language and version for the module export and import dialogs.

#include <string>

// 1 with "Language: ...\r\nVersion: ..." when the file is a compiled module; 0 with an error text
// ("NOT FOUND", "NOT A JQX MODULE") otherwise.
int DescribeModuleFile(std::string &text, const std::string &path);
// The same on the file's bytes (the header and what it points to).
int DescribeModuleBytes(std::string &text, const std::string &path, const std::string &bytes);
