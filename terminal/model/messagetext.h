#pragma once
// A message of the string table with its placeholders ("%d", "%u", "%s") filled in order. The
// texts come from our own tables; filling them by hand keeps a stray placeholder harmless.

#include <initializer_list>
#include <string>

std::string LoadMessageText(unsigned id, std::initializer_list<std::string> args = {});
std::string FillMessageText(const std::string &format, std::initializer_list<std::string> args);
// The string table's text, or the fallback where the table has none.
std::string LoadTextOr(unsigned id, const char *fallback);
