#pragma once
// Nearly all text the program reads is plain ASCII; parsers look for the first byte that is not,
// eight bytes at a time, and take the plain run as it is.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace plat {

// The length of the leading run of bytes below 0x80.
inline std::size_t asciiPrefix(std::string_view text)
{
    const char *p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

} // namespace plat
