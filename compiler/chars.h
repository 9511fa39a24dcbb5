#pragma once
// Character classes shared by the statement-list scanner and the token-file reader.

#include <cstring>

namespace stlchars {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// c is one of the characters of set (never the terminating zero).
inline bool isOneOf(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

} // namespace stlchars
