/*
 * Turns the header of a compiled module into a short text with language and version, or into an
 * error text. DescribeModuleFile reads the whole file and hands its bytes to DescribeModuleBytes,
 * which does the checking, so bytes already in memory can be described the same way. Both replace
 * the caller's text whatever the result.
 */
#include "project/modulefiledescription.h"

#include "platform/paths.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr std::uint16_t kModuleMagic = 0x7EEB;
constexpr std::size_t kHeaderSize = 128;

// Reads a little-endian word: bytes EB 7E give 0x7EEB. It checks no bounds, so the caller must
// know that offset + 1 lies inside.
std::uint16_t word16(const std::string &bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset])
                                      | (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

std::string format(const char *pattern, int a, int b)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

} // namespace

int DescribeModuleBytes(std::string &text, const std::string &path, const std::string &bytes)
{
    if (bytes.size() < kHeaderSize || word16(bytes, 0) != kModuleMagic) {
        text = "File: \t\t" + path + "\r\n" + "\r\r\n\n\tNOT A JQX MODULE\r\n";
        return 0;
    }
    static const char *const kLanguages[] = {"STL (compiled)\r\n", "Ladder (compiled)\r\n", "C (compiled)\r\n"};
    const std::uint16_t language = word16(bytes, 2);
    const int minor = static_cast<std::int16_t>(word16(bytes, 4));
    const int major = static_cast<std::int16_t>(word16(bytes, 6));
    text = "Language: \t";
    text += language < 3 ? kLanguages[language] : "unknown\r\n";
    // The mask keeps a negative minor at four hex digits; major 2 with minor 0x20 prints as
    // "2.20".
    text += format("Version: \t%d.%02X", major, minor & 0xFFFF);
    if (major > 2 || (major == 2 && minor >= 0x20)) {
        // The header holds positions plus 256; one that points outside the file names no version.
        const long minorAt = static_cast<long>(static_cast<std::int16_t>(word16(bytes, 112))) - 256;
        const long majorAt = static_cast<long>(static_cast<std::int16_t>(word16(bytes, 114))) - 256;
        // A stored 384 means position 128, the first byte after the header. The sign test comes
        // first because a negative position would turn huge as size_t.
        const auto inside = [&](long at) { return at >= 0 && static_cast<std::size_t>(at) + 2 <= bytes.size(); };
        if (inside(minorAt) && inside(majorAt)) {
            const int secondMinor = static_cast<std::int16_t>(word16(bytes, static_cast<std::size_t>(minorAt)));
            const int secondMajor = static_cast<std::int16_t>(word16(bytes, static_cast<std::size_t>(majorAt)));
            text += format(" (%d.%02X)", secondMajor, secondMinor & 0xFFFF);
        }
    }
    text += "\r\n";
    return 1;
}

int DescribeModuleFile(std::string &text, const std::string &path)
{
    std::ifstream in(plat::findFileNoCase(path), std::ios::binary);
    if (!in) {
        text = "File: \t\t" + path + "\r\n" + "\r\n\r\n\t NOT FOUND\r\n";
        return 0;
    }
    std::ostringstream bytes;
    // An empty file leaves an empty string, which the size check reports as no module.
    bytes << in.rdbuf();
    return DescribeModuleBytes(text, path, bytes.str());
}
