/*
 * Turns numbers, addresses, tabs and lists into text and back, and finds or replaces text.
 * ParseIpAddress and SplitIntList cut their input into fields, trim each one and hand it to the
 * same lenient decimal reader, so a field without digits counts as 0 in both. ParseNumber is
 * separate: it works on a terminated string and returns where it stopped, so calls can be chained
 * along one line.
 */
#include "appservices/texthelpers.h"

#include "platform/codepage.h"
#include "platform/textfold.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The standard decimal conversion: optional sign, leading digits, 0 when there are none.
long long leadingDecimal(std::string_view s)
{
    // Digits are read up to the first other character, so "12ab" gives 12 and "ab" gives 0.
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long long v = 0;
    // Once v has reached the limit, further digits are passed over without being added, which
    // keeps a long run of digits from overflowing v.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v < 0x7FFFFFFFFFFLL)
            v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

} // namespace

const char *ParseNumber(unsigned *value, const char *text)
{
    // Unsigned arithmetic wraps on overflow, so an overlong number keeps its low bits.
    unsigned v = 0;
    if (*text == '$') {
        ++text;
        for (int d; (d = plat::hexDigit(*text)) >= 0; ++text)
            v = v * 16 + static_cast<unsigned>(d);
    } else {
        const bool negative = *text == '-';
        if (negative)
            ++text;
        for (; *text >= '0' && *text <= '9'; ++text)
            v = v * 10 + static_cast<unsigned>(*text - '0');
        // Negation in unsigned form gives the two's complement pattern: "-1" is stored as
        // 0xFFFFFFFF, ready for a caller that reads it as a signed value.
        if (negative)
            v = 0u - v;
    }
    *value = v;
    return text;
}

void FormatIpAddress(std::string &text, DWORD address)
{
    text = std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "."
        + std::to_string((address >> 16) & 0xFF) + "." + std::to_string((address >> 24) & 0xFF);
}

std::string FormatIpAddress(DWORD address)
{
    std::string text;
    FormatIpAddress(text, address);
    return text;
}

DWORD ParseIpAddress(std::string_view text)
{
    DWORD address = 0;
    for (int part = 0; part < 4; ++part) {
        std::string_view field;
        if (part < 3) {
            const auto dot = text.find('.');
            if (dot == std::string_view::npos)
                return 0;
            field = text.substr(0, dot);
            text.remove_prefix(dot + 1);
        } else {
            field = text;
        }
        const long long v = leadingDecimal(trim(field));
        // A number that does not fit a byte makes the address malformed rather than another one.
        if (v < 0 || v > 255)
            return 0;
        address |= static_cast<DWORD>(v) << (8 * part);
    }
    return address;
}

std::string MakeTabString(int count)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), '\t') : std::string();
}

void WriteTabs(std::FILE *stream, int count)
{
    for (int i = 0; i < count; ++i)
        std::fputc('\t', stream);
}

std::string AnsiToUtf8(std::string_view text)
{
    return plat::ansiToUtf8(text);
}

void SplitIntList(std::vector<int> &values, std::string_view text)
{
    values.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto comma = text.find(',', pos);
        if (comma == std::string_view::npos) {
            values.push_back(static_cast<int>(leadingDecimal(trim(text.substr(pos)))));
            return;
        }
        // For "1,,3" the second comma is found at pos itself, which stores 0. With "1," pos ends
        // up equal to the size, so the loop stops without another value.
        values.push_back(comma == pos ? 0 : static_cast<int>(leadingDecimal(trim(text.substr(pos, comma - pos)))));
        pos = comma + 1;
    }
}

int FindReplaceText(char *buffer, std::size_t bufferSize, std::string_view text, std::string_view find,
                    const char *replace, bool matchCase, bool wholeText, int *count)
{
    // The count is added to and not reset, so the return value compares it with its value on
    // entry.
    const int before = *count;
    if (find.empty())
        return 0;
    // Searching is done in the folded copies, while the output is taken from text. Positions are
    // shared between the two, so folding has to keep the length.
    const std::string lowText = matchCase ? std::string(text) : plat::foldCase(text);
    const std::string lowFind = matchCase ? std::string(find) : plat::foldCase(find);

    if (!replace) {
        if (wholeText) {
            if (lowText == lowFind)
                ++*count;
        } else {
            for (auto at = lowText.find(lowFind); at != std::string::npos; at = lowText.find(lowFind, at + lowFind.size()))
                ++*count;
        }
        return *count != before ? 1 : 0;
    }

    const std::string_view with(replace);
    std::string result;
    if (wholeText) {
        if (lowText == lowFind) {
            result = std::string(with);
            ++*count;
        } else {
            result = std::string(text);
        }
    } else if (matchCase) {
        std::size_t from = 0;
        for (auto at = lowText.find(lowFind); at != std::string::npos; at = lowText.find(lowFind, from)) {
            result.append(text.substr(from, at - from));
            result.append(with);
            from = at + lowFind.size();
            ++*count;
        }
        result.append(text.substr(from));
    } else {
        // The case of the parts not replaced is kept: both copies change in step.
        std::string low = lowText;
        result = std::string(text);
        const std::string lowWith = plat::foldCase(with);
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // text is not replaced again.
        for (auto at = low.find(lowFind); at != std::string::npos; at = low.find(lowFind, at + with.size())) {
            low.replace(at, lowFind.size(), lowWith);
            result.replace(at, lowFind.size(), with);
            ++*count;
        }
    }
    if (buffer && bufferSize > 0) {
        // One byte is kept for the terminator: with bufferSize 4, "abcdef" is stored as "abc".
        const std::size_t n = result.size() < bufferSize - 1 ? result.size() : bufferSize - 1;
        std::memcpy(buffer, result.data(), n);
        buffer[n] = '\0';
    }
    return *count != before ? 1 : 0;
}
