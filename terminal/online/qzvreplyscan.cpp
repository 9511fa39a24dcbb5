/*
 * Turns the text of a reply into numbers without ever reading past its end. ReadNumber does the
 * digit work and the other readers only find the place where it starts, so they share its limits
 * and its way of failing. Failure is reported by the return value, because zero is a valid number.
 */
#include "terminal/online/qzvreplyscan.h"

#include "platform/textfold.h"

namespace QZVReply {

// On failure pos and value keep what they had. The digit limits, 16 hexadecimal or 19 decimal,
// keep v within 64 bits; further digits stay unread at pos. Sixteen hexadecimal digits fill the
// sign bit too, so "$FFFFFFFFFFFFFFFF" gives -1.
bool ReadNumber(std::string_view text, std::size_t &pos, std::int64_t &value)
{
    std::size_t p = pos;
    std::uint64_t v = 0;
    int digits = 0;
    if (p < text.size() && text[p] == '$') {
        ++p;
        for (int d; p < text.size() && (d = plat::hexDigit(text[p])) >= 0 && digits < 16; ++p, ++digits)
            v = v * 16 + unsigned(d);
        if (!digits)
            return false;
        value = std::int64_t(v);
        pos = p;
        return true;
    }
    bool negative = false;
    if (p < text.size() && text[p] == '-') {
        negative = true;
        ++p;
    }
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 19; ++p, ++digits)
        v = v * 10 + unsigned(text[p] - '0');
    if (!digits)
        return false;
    // Negated as an unsigned number: "-9223372036854775808" is the smallest value, not an overflow.
    value = negative ? std::int64_t(0 - v) : std::int64_t(v);
    pos = p;
    return true;
}

// The first character is skipped without a look at what it is.
bool FirstNumber(std::string_view reply, std::int64_t &value)
{
    std::size_t pos = 1;
    return reply.size() > 1 && ReadNumber(reply, pos, value);
}

bool FirstNumberInRange(std::string_view reply, int max, int &value)
{
    std::int64_t v;
    if (!FirstNumber(reply, v) || v < 0 || v > max)
        return false;
    value = int(v);
    return true;
}

bool NumberAfterEquals(std::string_view reply, std::int64_t &value)
{
    std::size_t pos = reply.find('=');
    if (pos == std::string_view::npos)
        return false;
    ++pos;
    return ReadNumber(reply, pos, value);
}

// For n = 2, "=5,7" gives 5 behind the "=" and 7 behind the ",". A later "=" wins over a nearer
// ",". On failure out may already hold the first numbers.
bool ReadIntroducedNumbers(std::string_view reply, int n, int max, int *out)
{
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        std::size_t next = reply.find('=', pos);
        if (next == std::string_view::npos)
            next = reply.find(',', pos);
        if (next == std::string_view::npos)
            return false;
        pos = next + 1;
        std::int64_t v;
        if (!ReadNumber(reply, pos, v) || v < 0 || v > max)
            return false;
        out[i] = int(v);
    }
    return true;
}

// Text behind the n-th number is not examined. "=1, 2," with n = 3 returns 2, and out[2] stays
// untouched.
int ReadNumberList(std::string_view reply, int n, std::int64_t *out)
{
    std::size_t pos = 1;
    int count = 0;
    while (count < n) {
        while (pos < reply.size() && reply[pos] == ' ')
            ++pos;
        if (!ReadNumber(reply, pos, out[count]))
            break;
        ++count;
        while (pos < reply.size() && reply[pos] == ' ')
            ++pos;
        if (count < n) {
            if (pos >= reply.size() || reply[pos] != ',')
                break;
            ++pos;
        }
    }
    return count;
}

// "=1,2=3" gives "1,2" and "3"; text before the first "=" is dropped. The views point into the
// reply's characters, which must outlive them.
std::vector<std::string_view> Segments(std::string_view reply)
{
    std::vector<std::string_view> out;
    std::size_t pos = reply.find('=');
    while (pos != std::string_view::npos) {
        std::size_t next = reply.find('=', pos + 1);
        out.push_back(reply.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
        pos = next;
    }
    return out;
}

// "1,2" gives 1 + 2 * 65536 = 131073. Only the low 16 bits of a number count, so -1 fills its word
// with 0xFFFF. Reading stops at the first gap, and words not given stay 0.
bool ReadWords(std::string_view segment, std::int64_t &value)
{
    std::uint64_t v = 0;
    std::size_t pos = 0;
    int words = 0;
    while (words < 4) {
        while (pos < segment.size() && segment[pos] == ' ')
            ++pos;
        std::int64_t w;
        if (!ReadNumber(segment, pos, w))
            break;
        v |= (std::uint64_t(w) & 0xFFFF) << (16 * words);
        ++words;
        while (pos < segment.size() && segment[pos] == ' ')
            ++pos;
        if (pos >= segment.size() || segment[pos] != ',')
            break;
        ++pos;
    }
    if (!words)
        return false;
    value = std::int64_t(v);
    return true;
}

// The inverse of ReadWords for index 0..3: word 1 of 131073 is 2.
unsigned Word(std::int64_t value, int index)
{
    return unsigned((std::uint64_t(value) >> (16 * index)) & 0xFFFF);
}

} // namespace QZVReply
