/*
 * Converts between an in-place editor's text and a stored string or number in several notations:
 * signed and unsigned integers, octal, hex, percent and float. A Save function scans the text,
 * checks its limits and writes the caller's value only on success; otherwise it returns a message
 * with box flags and a help id. The integer kinds share one 64-bit digit scanner, and implied
 * decimals are handled on the text alone, by taking out or putting in the point. No state is kept
 * between calls.
 */
#include "ui/propexchange.h"

#include "ui/uimessagebox.h"
#include "ui/uistrings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace PropExchange {
namespace {

Result refuse(std::string message, UINT type = MB_OK, UINT helpId = 0)
{
    return Result{false, std::move(message), type, helpId};
}

Result rangeRefusal(UINT id, const std::string &low, const std::string &high)
{
    // The string's id serves as the help id too, so message and help topic stay paired.
    return refuse(FormatMessage2(UiString(id), low, high), MB_ICONEXCLAMATION, id);
}

std::size_t skipSpace(const std::string &text, std::size_t i)
{
    // isspace needs a value in the unsigned char range; a plain char above 127 may be negative,
    // which is undefined there.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

int digitValue(char c, int base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    // Letters count up to z = 35 and the base cuts them off: f is 15 in base 16 but -1 in base 10,
    // and 8 is -1 in base 8.
    return d < base ? d : -1;
}

// Digits from position i as scanf reads them; trailing text is ignored. Overflow is refused
// rather than clamped, so a long number never turns into a different value.
bool scanDigits(const std::string &text, std::size_t i, int base, std::uint64_t &out)
{
    std::uint64_t v = 0;
    std::size_t start = i;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            break;
        // Tests v * base + d against the maximum without computing it. In base 10, after
        // 1844674407370955161 a digit 5 still fits (18446744073709551615) and a 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base)
            return false;
        v = v * base + d;
    }
    // No digit at all is a failure, so an empty text is refused here.
    if (i == start)
        return false;
    out = v;
    return true;
}

// "%I64d"
bool scanSigned(const std::string &text, std::int64_t &out)
{
    std::size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    if (!scanDigits(text, i, 10, magnitude))
        return false;
    if (negative) {
        // The negative side reaches one further than the positive: 2^63 is let through and mapped
        // straight to the minimum, since it has no positive int64 form to negate.
        if (magnitude > std::uint64_t(1) << 63)
            return false;
        out = magnitude == std::uint64_t(1) << 63 ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

// "%I64u", "%I64o", "%I64x" from position i. A minus sign is refused: scanf would wrap it into
// a huge unsigned value.
bool scanUnsigned(const std::string &text, std::size_t i, int base, std::uint64_t &out)
{
    i = skipSpace(text, i);
    if (i < text.size() && text[i] == '+')
        ++i;
    // The 0x is skipped only when a hex digit follows: 0x1F reads as 1F, while 0xg reads just the
    // 0.
    if (base == 16 && i + 2 < text.size() + 0 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && digitValue(text[i + 2], 16) >= 0)
        i += 2;
    return scanDigits(text, i, base, out);
}

std::string formatInt(const char *format, std::int64_t v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<long long>(v));
    return buf;
}

std::string formatUInt(const char *format, std::uint64_t v)
{
    // A 64-bit value has at most 22 octal digits, so the buffer also holds a prefix and the
    // terminator.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned long long>(v));
    return buf;
}

// Fixed point: "0" in front until there are more than n digits, "." before the last n.
std::string insertPoint(std::string digits, int decimals)
{
    // With two decimals, "5" grows to "005" and becomes "0.05", and "1234" becomes "12.34". A sign
    // must be off beforehand, or the zeros would go in front of it.
    while (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - decimals, '.');
    return digits;
}

// The typed text with its point taken out and the fraction padded or cut to n digits.
std::string removePoint(const std::string &text, int decimals)
{
    const std::size_t point = text.find('.');
    std::string digits;
    for (char c : text)
        if (c != '.')
            digits += c;
    if (decimals <= 0)
        return digits;
    // With two decimals, "1.5" has one fraction digit and is padded to "150", "1.239" is cut to
    // "123" without rounding, and "7", having no point, becomes "700".
    std::size_t fraction = point == std::string::npos ? 0 : digits.size() - point;
    while (fraction < static_cast<std::size_t>(decimals)) {
        digits += '0';
        ++fraction;
    }
    digits.resize(digits.size() - (fraction - decimals));
    return digits;
}

bool equalsNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lowerNoBlanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char *const kOctalMessage = "Geben Sie bitte eine Octal-Zahl ein (Format 0nnn).";
const char *const kHexMessage = "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn).";
const char *const kPercentMessage = "Geben Sie bitte eine Prozent-Zahl ein (Format nn%).";

} // namespace

Result SaveText(const std::string &text, int maxChars, std::string &value)
{
    if (maxChars > 0 && text.size() > static_cast<std::size_t>(maxChars))
        return refuse(FormatMessage2(UiString(IDS_PROP_MAX_CHARS), std::to_string(maxChars)),
                      MB_ICONEXCLAMATION, IDS_PROP_MAX_CHARS);
    value = text;
    return {};
}

std::string FormatSigned(std::int64_t value, int decimals)
{
    std::string text = formatInt("%lld", value);
    if (decimals <= 0)
        return text;
    // The sign is set aside so that the padding lands behind it: -5 with two decimals gives
    // "-0.05".
    std::string prefix;
    if (!text.empty() && text[0] == '-') {
        prefix = "-";
        text.erase(0, 1);
    }
    return prefix + insertPoint(text, decimals);
}

Result SaveSigned(const std::string &text, int decimals, std::int64_t min, std::int64_t max,
                  std::int64_t &value)
{
    const std::string digits = decimals > 0 ? removePoint(text, decimals) : text;
    std::int64_t v = 0;
    if (!scanSigned(digits, v))
        return refuse(UiString(IDS_PROP_ENTER_INTEGER));
    if (min < max) {
        // Without decimals the text must also equal the value's own formatting, so in an active
        // range "007" and "+7" are refused although both scan as 7.
        const bool inside = v >= min && v <= max;
        if (!inside || (decimals <= 0 && text != formatInt("%lld", v)))
            return rangeRefusal(decimals > 0 ? IDS_PROP_NUMBER_RANGE : IDS_PROP_INTEGER_RANGE,
                                FormatSigned(min, decimals), FormatSigned(max, decimals));
    }
    value = v;
    return {};
}

std::string FormatUnsigned(std::uint64_t value, int decimals)
{
    const std::string text = formatUInt("%llu", value);
    return decimals > 0 ? insertPoint(text, decimals) : text;
}

Result SaveUnsigned(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
                    std::int64_t &value)
{
    const std::string digits = decimals > 0 ? removePoint(text, decimals) : text;
    std::uint64_t v = 0;
    if (!scanUnsigned(digits, 0, 10, v))
        return refuse(UiString(IDS_PROP_ENTER_POSITIVE));
    if (min < max) {
        const bool inside = v >= min && v <= max;
        if (!inside || (decimals <= 0 && text != formatUInt("%llu", v)))
            return rangeRefusal(decimals > 0 ? IDS_PROP_NUMBER_RANGE : IDS_PROP_INTEGER_RANGE,
                                FormatUnsigned(min, decimals), FormatUnsigned(max, decimals));
    }
    // The largest unsigned value is stored as -1 and turns back into itself when cast to unsigned
    // for display.
    value = static_cast<std::int64_t>(v);
    return {};
}

std::string FormatOctal(std::uint64_t value)
{
    return value == 0 ? std::string("0") : formatUInt("0%llo", value);
}

Result SaveOctal(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
                 std::int64_t &value)
{
    std::uint64_t v = 0;
    // A lone "0" has no digits behind its zero and would fail the scan, so it passes here with v =
    // 0. Otherwise scanning starts at the second character: "017" gives 15.
    if (text != "0") {
        // "0%I64o": the leading zero is required.
        if (text.empty() || text[0] != '0' || !scanUnsigned(text, 1, 8, v))
            return refuse(kOctalMessage);
    }
    if (min < max) {
        const bool inside = v >= min && v <= max;
        // In an active range with decimals at 0 the spelling counts too: "0017" differs from the
        // formatted "017" and is refused.
        if (!inside || (decimals == 0 && text != FormatOctal(v)))
            return rangeRefusal(IDS_PROP_INTEGER_RANGE, FormatOctal(min), FormatOctal(max));
    }
    value = static_cast<std::int64_t>(v);
    return {};
}

std::string FormatHex(std::uint64_t value)
{
    return formatUInt("$%llx", value);
}

Result SaveHex(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
               std::int64_t &value)
{
    std::uint64_t v = 0;
    if (text.empty() || text[0] != '$' || !scanUnsigned(text, 1, 16, v))
        return refuse(kHexMessage);
    if (min < max) {
        const bool inside = v >= min && v <= max;
        // Upper and lower case are equal here, so "$FF" matches "$ff", but "$0ff" does not.
        if (!inside || (decimals == 0 && !equalsNoCase(text, FormatHex(v))))
            return rangeRefusal(IDS_PROP_INTEGER_RANGE, FormatHex(min), FormatHex(max));
    }
    value = static_cast<std::int64_t>(v);
    return {};
}

void WidenPercentRange(std::uint64_t &min, std::uint64_t &max)
{
    if (min == max) {
        min = 0;
        max = 4294967295u;
    }
}

int PercentOf(std::int64_t value, std::uint64_t min, std::uint64_t max)
{
    const std::uint64_t v = static_cast<std::uint64_t>(value);
    if (max <= min || v <= min)
        return 0;
    // A 64-bit difference times 100 can overflow, hence 128 bits. The division rounds down, so 1
    // in a range of 0 to 3 gives 33; a value above max gives more than 100.
    const unsigned __int128 pct = static_cast<unsigned __int128>(v - min) * 100 / (max - min);
    return pct > static_cast<unsigned __int128>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(pct);
}

std::string FormatPercent(std::int64_t value, std::uint64_t min, std::uint64_t max)
{
    return std::to_string(PercentOf(value, min, max)) + "%";
}

Result SavePercent(const std::string &text, std::uint64_t min, std::uint64_t max, std::int64_t &value)
{
    std::uint64_t pct = 0;
    // "%u%%": a number, the percent sign may be left out.
    if (!scanUnsigned(text, 0, 10, pct))
        return refuse(kPercentMessage);
    if (pct > 100)
        return rangeRefusal(IDS_PROP_INTEGER_RANGE, "0", "100");
    // A maximum below the minimum counts as an empty span, and each percentage then stores min.
    const unsigned __int128 span = max >= min ? max - min : 0;
    // Rounds up because PercentOf rounds down: in 0 to 255, 50 percent gives (12750 + 99) / 100 =
    // 128, which reads back as 50, while 127 would read back as 49. This round trip holds for
    // spans of 100 or more.
    value = static_cast<std::int64_t>(min + static_cast<std::uint64_t>((span * pct + 99) / 100));
    return {};
}

std::string FormatFloat(float value)
{
    // SaveFloat recognises this sign and word again, ignoring blanks and case, so an infinite
    // value survives an edit.
    if (std::isinf(value))
        return (value > 0 ? "+" : "-") + UiString(IDS_PROP_INFINITE);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
    return buf;
}

Result SaveFloat(const std::string &text, float min, float max, float &value)
{
    const std::string compare = lowerNoBlanks(text);
    const std::string word = lowerNoBlanks(UiString(IDS_PROP_INFINITE));
    float v = 0;
    if (compare == "+" + word || compare == word || compare == "++") {
        v = std::numeric_limits<float>::infinity();
    } else if (compare == "-" + word || compare == "--") {
        v = -std::numeric_limits<float>::infinity();
    } else {
        // A NaN would pass every range test and poison the owner's value.
        if (std::sscanf(text.c_str(), "%f", &v) != 1 || std::isnan(v))
            return refuse(UiString(IDS_PROP_ENTER_FLOAT));
    }
    // An infinity has to lie inside an active range too: "++" with 0 to 10 is refused.
    if (min < max && !(v >= min && v <= max)) {
        char low[64], high[64];
        std::snprintf(low, sizeof low, "%f", static_cast<double>(min));
        std::snprintf(high, sizeof high, "%f", static_cast<double>(max));
        return rangeRefusal(IDS_PROP_NUMBER_RANGE, low, high);
    }
    value = v;
    return {};
}

} // namespace PropExchange
