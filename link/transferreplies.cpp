/*
 * Reads the text answers of the far end and builds the commands and data blocks sent to it. The
 * parsers walk the text from left to right with a shared position that readNumber() and expect()
 * move forward, and they write their result only after the whole check has passed, so a caller's
 * variable keeps its old value on failure. Hex blocks carry a checksum over their characters,
 * binary frames one over their bytes. The functions keep no state between calls.
 */
#include "link/transferreplies.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits from text[at]; false without one or on overflow of limit. at moves past them.
bool readNumber(const std::string &text, std::size_t &at, std::uint64_t limit, std::uint64_t *value)
{
    if (at >= text.size() || !isDigit(text[at]))
        return false;
    std::uint64_t v = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const unsigned digit = unsigned(text[at] - '0');
        // Tests before multiplying, so v never passes the limit. With the limit 4294967295 and v
        // at 429496729, a digit 5 gives (4294967295 - 5) / 10 = 429496729 and is accepted, while a
        // 6 gives 429496728 and is refused. The limit must be at least 9, or the subtraction would
        // wrap.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

bool readUnsigned(const std::string &text, std::size_t &at, unsigned *value)
{
    std::uint64_t v = 0;
    if (!readNumber(text, at, 0xFFFFFFFFu, &v))
        return false;
    *value = unsigned(v);
    return true;
}

// Moves the position only on a match; at the end of the text it returns false.
bool expect(const std::string &text, std::size_t &at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The answer without the blanks and line ends a far end may leave behind it.
std::string trimmed(const std::string &text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(0, end);
}

// Accepts capital letters only; a lower-case digit gives -1 and makes the block invalid.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// Exactly one space counts; an empty answer does not.
bool IsBlankAnswer(const std::string &text)
{
    return text == " ";
}

bool ParseRemoteFileSize(const std::string &text, std::uint32_t *size)
{
    std::size_t at = 0;
    std::uint64_t value = 0;
    if (!expect(text, at, '=') || !readNumber(text, at, 0xFFFFFFFFu, &value))
        return false;
    // The comma may stand anywhere after the number, and what follows it is not examined:
    // "=1234,x" gives 1234, "=1234" fails.
    if (text.find(',', at) == std::string::npos)
        return false;
    *size = std::uint32_t(value);
    return true;
}

// The shortest valid answer is "=C:\", which gives "C:\".
bool ParseVolumeAnswer(const std::string &text, std::string *volume)
{
    const std::string t = trimmed(text);
    if (t.size() < 4 || t[0] != '=' || !std::isalpha(static_cast<unsigned char>(t[1])) || t[2] != ':' || t[3] != '\\')
        return false;
    *volume = t.substr(1);
    return true;
}

bool ParseFlagAnswer(const std::string &text, int *flag)
{
    const std::string t = trimmed(text);
    if (t == "=0" || t == "=1") {
        *flag = t[1] - '0';
        return true;
    }
    return false;
}

// Allows the full 64-bit range and ignores text after the digits.
bool ParseNumberAnswer(const std::string &text, std::uint64_t *value)
{
    std::size_t at = 0;
    return expect(text, at, '=') && readNumber(text, at, ~std::uint64_t(0), value);
}

// Reads size, date and time in the form "=1234,5.6.2024,7:08:09", day before month. The && chain
// matters: each step starts where the one before stopped, and the first mismatch ends it. The
// numbers are not checked against the calendar, and text after the seconds is ignored.
bool ParseRemoteFileInfo(const std::string &text, RemoteFileInfo *info)
{
    RemoteFileInfo r;
    std::size_t at = 0;
    const bool ok = expect(text, at, '=') && readUnsigned(text, at, &r.size) && expect(text, at, ',')
                    && readUnsigned(text, at, &r.day) && expect(text, at, '.') && readUnsigned(text, at, &r.month)
                    && expect(text, at, '.') && readUnsigned(text, at, &r.year) && expect(text, at, ',')
                    && readUnsigned(text, at, &r.hour) && expect(text, at, ':') && readUnsigned(text, at, &r.minute)
                    && expect(text, at, ':') && readUnsigned(text, at, &r.second);
    if (!ok)
        return false;
    *info = r;
    return true;
}

// Trimming comes first, so "= " shrinks to "=" and is refused as having no name.
bool ParseListEntry(const std::string &text, std::string *name)
{
    const std::string t = trimmed(text);
    if (t.size() < 2 || t[0] != '=')
        return false;
    *name = t.substr(1);
    return true;
}

bool IsDriveListAnswer(const std::string &text)
{
    return !text.empty() && text[0] >= 'A' && text[0] <= 'Z';
}

// The range check keeps a character such as ':' from matching a separator in the list. A small
// letter is raised first, so 'c' is found in "ACD".
bool DriveListHas(const std::string &text, char drive)
{
    drive = char(std::toupper(static_cast<unsigned char>(drive)));
    return IsDriveListAnswer(text) && drive >= 'A' && drive <= 'Z' && text.find(drive) != std::string::npos;
}

// The last two characters are the checksum, and it adds the character codes of the digits, not the
// decoded bytes. "4165" holds the byte 0x41: '4' is 0x34 and '1' is 0x31, together 0x65. "00" is a
// valid block without data.
bool DecodeHexBlock(const std::string &text, std::string *bytes)
{
    if (text.size() < 2 || text.size() % 2 != 0)
        return false;
    const std::size_t digits = text.size() - 2;
    unsigned sum = 0;
    std::string out;
    out.reserve(digits / 2);
    for (std::size_t i = 0; i < digits; i += 2) {
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        sum += static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(text[i + 1]);
        out += char(hi * 16 + lo);
    }
    const int hi = hexValue(text[digits]);
    const int lo = hexValue(text[digits + 1]);
    if (hi < 0 || lo < 0 || unsigned(hi * 16 + lo) != (sum & 0xFF))
        return false;
    *bytes = std::move(out);
    return true;
}

// Counterpart of DecodeHexBlock() with the command "FXW" in front, which the checksum leaves out.
// The byte 0x41 becomes "FXW4165".
std::string EncodeHexBlock(const unsigned char *bytes, std::size_t count)
{
    std::string text = "FXW";
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char hi = kHexDigits[bytes[i] >> 4];
        const char lo = kHexDigits[bytes[i] & 0xF];
        text += hi;
        text += lo;
        sum += static_cast<unsigned char>(hi) + static_cast<unsigned char>(lo);
    }
    text += kHexDigits[(sum >> 4) & 0xF];
    text += kHexDigits[sum & 0xF];
    return text;
}

namespace {

// Must come last, since it sums the bytes already in the frame, the leading '%' included, and
// keeps the low eight bits.
void appendCheck(std::vector<unsigned char> &frame)
{
    unsigned sum = 0;
    for (unsigned char b : frame)
        sum += b;
    frame.push_back(static_cast<unsigned char>(sum & 0xFF));
}

} // namespace

std::vector<unsigned char> BinaryWriteFrame(unsigned block, const unsigned char *bytes, std::size_t count)
{
    std::vector<unsigned char> frame{'%'};
    // A single length byte can't hold 256, so a full block has its own letter and no length byte.
    // It makes a frame of 261 bytes, and bytes beyond 256 are dropped, so the caller has to split
    // longer data.
    if (count >= 256) {
        count = 256;
        frame.push_back('W');
    } else {
        frame.push_back('L');
        frame.push_back(static_cast<unsigned char>(count));
    }
    // The block number goes out as 16 bits with the low byte first: 0x1234 is sent as 0x34, 0x12.
    frame.push_back(static_cast<unsigned char>(block & 0xFF));
    frame.push_back(static_cast<unsigned char>((block >> 8) & 0xFF));
    frame.insert(frame.end(), bytes, bytes + count);
    appendCheck(frame);
    return frame;
}

// For block 1 the frame is 0x25 0x50 0x01 0x00 and the check byte 0x76.
std::vector<unsigned char> BinaryPositionFrame(unsigned block)
{
    std::vector<unsigned char> frame{'%', 'P', static_cast<unsigned char>(block & 0xFF),
                                     static_cast<unsigned char>((block >> 8) & 0xFF)};
    appendCheck(frame);
    return frame;
}

// Splits at the last dot, cuts to eight and three characters and raises both parts, so
// "notes.text" becomes "NOTES.TEX". A name ending in a dot loses it.
std::string ShortName83(const std::string &name)
{
    const auto dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    base = base.substr(0, 8);
    // A base cut inside a second extension must not end in its dot ("archive.data.bin").
    while (!base.empty() && base.back() == '.')
        base.pop_back();
    extension = extension.substr(0, 3);
    for (char &c : base)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char &c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension.empty() ? base : base + "." + extension;
}

std::string FileTimeCommand(const std::string &remoteName, std::int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    ::localtime_r(&t, &local);
    char fields[64];
    // Writes local time without leading zeros, in the field order ParseRemoteFileInfo() reads.
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 are sent as 3 and 2024.
    std::snprintf(fields, sizeof fields, ",%u.%u.%u,%u:%u:%u", unsigned(local.tm_mday), unsigned(local.tm_mon + 1),
                  unsigned(local.tm_year + 1900), unsigned(local.tm_hour), unsigned(local.tm_min),
                  unsigned(local.tm_sec));
    return "FT" + remoteName + fields;
}
