#pragma once
// Character classes shared by the statement-list scanner and the token-file reader.

namespace stlchars {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A set of ASCII characters made when compiling from a string literal: these tests run for every
// character of a compile.
struct CharSet
{
    unsigned long long bits[2] = {};
    consteval CharSet(const char *set)
    {
        for (; *set; ++set)
            bits[static_cast<unsigned char>(*set) >> 6] |= 1ULL << (static_cast<unsigned char>(*set) & 63);
    }
};

// c is one of the characters of set (never the terminating zero).
inline bool isOneOf(char c, CharSet set)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 128 && ((set.bits[u >> 6] >> (u & 63)) & 1) != 0;
}

} // namespace stlchars
