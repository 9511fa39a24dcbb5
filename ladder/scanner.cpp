/*
 * Splits IEC program text into tokens, one per NextToken call, each returned as a class with its
 * details left in members until a later call overwrites them. NextToken skips space, looks at the
 * first character and hands over to a scan method, which moves m_pos past the token and stores its
 * value. Names are looked up in two tables shared by all scanners, keywords before declared names.
 * Faults are recorded as message ids or returned as class Error. The text is not copied, so it
 * must outlive the scanner.
 */
#include "ladder/scanner.h"

#include "ladder/hash.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace ladder {

namespace {

// Table value for a name. Keywords keep their code in words[0] and 0 in words[1]; for declared
// names both words are copied to m_declared when the name is scanned.
struct NameEntry : HashContent
{
    NameEntry(int first, int second) : words{first, second} {}
    int words[2];
};

// The keywords this system's texts use, with the codes the library interprets: TRUE, FALSE, the
// unit kinds, the elementary types that prefix typed literals, and the operators of operator boxes
// with their text-form codes.
const struct { const char *name; int code; } KeywordList[] = {
    {"TRUE", 23},   {"FALSE", 24},  {"PROGRAM", 25}, {"FUNCTION", 26}, {"FUNCTION_BLOCK", 27},
    {"MOVE", 65},   {"NOT", 72},
    {"SINT", 73},   {"INT", 74},    {"DINT", 75},    {"LINT", 76},     {"USINT", 77},
    {"UINT", 78},   {"UDINT", 79},  {"ULINT", 80},   {"REAL", 81},     {"LREAL", 82},
    {"TIME", 83},   {"DATE", 84},   {"TIME_OF_DAY", 85}, {"BOOL", 86}, {"DATE_AND_TIME", 87},
    {"BYTE", 88},   {"WORD", 89},
    {"AND", 98},    {"OR", 99},     {"XOR", 100},
    {"ROL", 131},   {"ROR", 132},   {"SHL", 133},    {"SHR", 134},
    {"SWAP", 155},  {"INV", 156},   {"CPL", 157},    {"DEB", 158},     {"BID", 159},
};

// The comparison characters count as name characters, so "<=" is read as one name and looked up
// like a word. Digits and '$' may continue a name but NextToken does not start one with them. 0xC4
// and 0xE4 are Ä and ä in Latin-1.
bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '$' || c == '<' || c == '=' || c == '>' || c == '_' || c == 0xC4 || c == 0xE4;
}

unsigned char upper(unsigned char c)
{
    // toupper leaves this letter alone in the plain C locale, so it is mapped by hand.
    if (c == 0xE4)
        return 0xC4;
    return static_cast<unsigned char>(std::toupper(c));
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base in use, so a plain comparison with the base also ends the number at a
    // character that is no digit.
    return 99;
}

// Raises 10 by repeated squaring. For n = 5 (binary 101) result takes 10, then base passes 100 to
// 10000 and result becomes 100000. A negative n gives the reciprocal.
double pow10i(int n)
{
    double result = 1.0;
    double base = 10.0;
    int e = n < 0 ? -n : n;
    while (e > 0) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

bool startsWith(const char *p, const char *prefix)
{
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

} // namespace

Hash &ScannerKeywords()
{
    static Hash table(37);
    // The static's initialiser fills the table once, on the first call, and no later call inserts
    // the list again.
    static const bool filled = [] {
        for (const auto &k : KeywordList)
            table.Insert(k.name, new NameEntry(k.code, 0));
        return true;
    }();
    (void)filled;
    return table;
}

Hash &ScannerDeclaredNames()
{
    static Hash table(37);
    return table;
}

// The scanner looks names up in upper case and asks the keyword table first, so a declaration
// spelled like a keyword is not reached. An entry the table does not accept is deleted here.
void DeclareScannerName(const char *name, int first, int second)
{
    auto *entry = new NameEntry(first, second);
    if (!ScannerDeclaredNames().Insert(name, entry))
        delete entry;
}

Scanner::Scanner(const char *text, bool lineMode, bool commentMode, bool pragmaMode)
    : m_lineMode(lineMode)
    , m_commentMode(commentMode)
    , m_pragmaMode(pragmaMode)
{
    Reset(text);
}

void Scanner::Reset(const char *text)
{
    m_start = text ? text : "";
    m_pos = m_start;
    m_tokenStart = m_start;
    m_spaceStart = m_start;
    m_line = 0;
    m_tokenCount = 0;
    m_class = None;
    m_code = CodeEnd;
    m_typedType = CodeEnd;
    m_comment.clear();
    m_string.clear();
    m_name.clear();
    m_messageFormat.clear();
    m_messages.clear();
}

char Scanner::at(int offset) const
{
    // Never look past the terminating zero.
    for (int i = 0; i < offset; ++i)
        if (m_pos[i] == '\0')
            return '\0';
    return m_pos[offset];
}

void Scanner::message(int id)
{
    if (m_suppressMessages)
        return;
    // The language model's message routine shows nothing in this system; the ids are kept.
    m_messages.push_back(id);
}

// Counts back from the current position to the line start and subtracts one, which gives the
// zero-based column of the character last read: 2 after "abc", and -1 at the start of a line. The
// walk stops after 2096 steps, so 2095 is the largest result.
int Scanner::GetColumn() const
{
    const char *p = m_pos;
    int steps = 0;
    while (p > m_start && p[-1] != '\n' && steps < 2096) {
        --p;
        ++steps;
    }
    return static_cast<int>(m_pos - p) - 1;
}

// Leaves '\r' in place, because NextToken has to see it to recognise a line end. With alsoComments
// only the marks "(*" and "*)" are stepped over, not the text between them.
void Scanner::SkipSpace(bool alsoComments)
{
    for (;;) {
        const char c = *m_pos;
        if (c == ' ' || c == '\t') {
            ++m_pos;
        } else if (c == '\n') {
            ++m_line;
            ++m_pos;
        } else if (alsoComments && ((c == '(' && at(1) == '*') || (c == '*' && at(1) == ')'))) {
            m_pos += 2;
        } else {
            return;
        }
    }
}

int Scanner::NextToken()
{
    ++m_tokenCount;
    m_typedType = CodeEnd;
    // After a line-end token m_spaceStart keeps its old value, so the space before the next token
    // includes the line end itself.
    const bool afterLineEnd = m_class == Keyword && m_code == CodeLineEnd;
    for (;;) {
        if (!afterLineEnd)
            m_spaceStart = m_pos;
        SkipSpace(false);
        m_tokenStart = m_pos;
        const unsigned char c = static_cast<unsigned char>(*m_pos);
        if (c == '\0') {
            // In line mode the last line gets a line-end token even without a CR LF, and the call
            // after it returns End. A caller can therefore rely on each line being closed, even in
            // an empty text.
            const bool previousEnds = m_class == End || (m_class == Keyword && m_code == CodeLineEnd);
            if (m_lineMode && !previousEnds) {
                m_code = CodeLineEnd;
                return finish(Keyword);
            }
            m_code = CodeEnd;
            return finish(End);
        }
        // This test comes before the digit test and the punctuation, so "<", "=" and ">" go
        // through the keyword lookup instead of having codes in the switch below.
        if (std::isalpha(c) || c == '_' || c == '<' || c == '=' || c == '>')
            return scanName();
        if (std::isdigit(c))
            return scanNumber(false);
        if (c == '\r') {
            const bool previousLineEnd = m_class == Keyword && m_code == CodeLineEnd;
            // A CR LF is a token only in line mode, after at least one token, and not straight
            // after another line end. One followed by a blank line or a comment is passed over, so
            // "A\r\n\r\nB" gives A, a single line end and B.
            if (m_lineMode && at(1) == '\n' && m_tokenCount > 1 && !previousLineEnd && at(2) != '\r'
                && !(at(2) == '(' && at(3) == '*')) {
                m_pos += 2;
                ++m_line;
                m_code = CodeLineEnd;
                return finish(Keyword);
            }
            ++m_pos;
            continue;
        }
        switch (c) {
        case '%':
        case '#':
            return scanDirectAddress();
        case '\'':
            return scanString();
        case '(':
            if (at(1) == '*') {
                // A negative class means the comment was consumed without making a token, so
                // scanning goes on behind it.
                const int cls = scanComment();
                if (cls < 0)
                    continue;
                return cls;
            }
            ++m_pos;
            m_code = 4;
            return finish(Keyword);
        case '{': {
            const int cls = scanPragma();
            if (cls < 0)
                continue;
            return cls;
        }
        default:
            break;
        }
        int code = -1;
        int length = 1;
        switch (c) {
        case ':':
            if (at(1) == '=') {
                code = 3;
                length = 2;
            } else {
                code = 0;
            }
            break;
        case ',': code = 1; break;
        case ';': code = 2; break;
        case ')': code = 5; break;
        case ']': code = 6; break;
        case '[': code = 7; break;
        case '.':
            // The two-character forms are tested first; otherwise ".." would come out as two
            // tokens with code 8 and ":=" would start with code 0.
            if (at(1) == '.') {
                code = 9;
                length = 2;
            } else {
                code = 8;
            }
            break;
        case '^': code = 10; break;
        case '-': code = 11; break;
        case '+': code = 12; break;
        case '/': code = 13; break;
        case '*': code = 14; break;
        default: break;
        }
        // Unknown characters are stepped over too, so that an Error token still moves the scanner
        // on.
        m_pos += length;
        if (code < 0)
            return finish(Error);
        m_code = code;
        return finish(Keyword);
    }
}

// Tries the time and date prefixes first, then reads a whole name and looks it up. The prefixes
// match only if written entirely in upper or entirely in lower case. Each includes its '#', so
// "D#" cannot match the start of "DT#" and the order of the lists does not matter.
int Scanner::scanName()
{
    static const char *const durationPrefixes[] = {"T#", "t#", "TIME#", "time#"};
    static const char *const datePrefixes[] = {"D#", "d#", "DATE#", "date#"};
    static const char *const todPrefixes[] = {"TOD#", "tod#", "TIME_OF_DAY#", "time_of_day#"};
    static const char *const dtPrefixes[] = {"DT#", "dt#", "DATE_AND_TIME#", "date_and_time#"};
    for (const char *p : durationPrefixes)
        if (startsWith(m_pos, p)) {
            m_pos += std::strlen(p);
            return scanDuration();
        }
    for (const char *p : todPrefixes)
        if (startsWith(m_pos, p)) {
            m_pos += std::strlen(p);
            int64_t ms = 0;
            const int cls = scanTimeOfDay(false, ms);
            m_timeOfDay = static_cast<int32_t>(ms);
            return finish(cls);
        }
    for (const char *p : dtPrefixes)
        if (startsWith(m_pos, p)) {
            m_pos += std::strlen(p);
            int days = 0;
            int cls = scanDate(true, days);
            int64_t ms = 0;
            if (cls == DateTime) {
                if (*m_pos == '-') {
                    ++m_pos;
                    scanTimeOfDay(true, ms);
                } else {
                    message(33907);
                }
            }
            // Seconds since the start of 1970, with the milliseconds cut off:
            // DT#1970-01-02-00:00:10.5 has days = 1 and ms = 10500, which gives 86410.
            m_dateTime = static_cast<int32_t>(static_cast<int64_t>(days) * 86400 + ms / 1000);
            return finish(DateTime);
        }
    for (const char *p : datePrefixes)
        if (startsWith(m_pos, p)) {
            m_pos += std::strlen(p);
            int days = 0;
            const int cls = scanDate(false, days);
            m_date = static_cast<int32_t>(static_cast<int64_t>(days) * 86400);
            return finish(cls);
        }
    const char *begin = m_pos;
    while (isNameChar(static_cast<unsigned char>(*m_pos)))
        ++m_pos;
    const std::string written(begin, m_pos);
    m_name.clear();
    for (char ch : written)
        m_name.push_back(static_cast<char>(upper(static_cast<unsigned char>(ch))));
    // m_name holds the upper-case form from here on. Other spellings are still recognised, but
    // message 33902 notes them for keywords and declared names.
    const bool upperWritten = written == m_name;
    if (auto *keyword = static_cast<NameEntry *>(ScannerKeywords().Find(m_name))) {
        if (!upperWritten)
            message(33902);
        const int code = keyword->words[0];
        m_code = code;
        if (code == 23 || code == 24) {
            m_bool = code == 23 ? 1 : 0;
            return finish(Boolean);
        }
        // A type name directly followed by '#' starts a typed literal, as in INT#16#FF, which
        // gives 255 with m_typedType 74. Without the '#' the same word is an ordinary keyword.
        if (code >= 73 && code <= 89 && *m_pos == '#') {
            ++m_pos;
            // The usual spellings of these two were taken by the prefix lists above, so only
            // mixed-case ones arrive here.
            if (code == 85 || code == 87)
                return finish(Error);
            m_typedType = code;
            if (strncasecmp(m_pos, "TRUE", 4) == 0) {
                m_pos += 4;
                m_bool = 1;
                return finish(Boolean);
            }
            if (strncasecmp(m_pos, "FALSE", 5) == 0) {
                m_pos += 5;
                m_bool = 0;
                return finish(Boolean);
            }
            if (std::isdigit(static_cast<unsigned char>(*m_pos))) {
                const int type = m_typedType;
                const int cls = scanNumber(true);
                m_typedType = type;
                return cls;
            }
            return finish(Error);
        }
        return finish(Keyword);
    }
    if (auto *declared = static_cast<NameEntry *>(ScannerDeclaredNames().Find(m_name))) {
        if (!upperWritten)
            message(33902);
        m_declared[0] = declared->words[0];
        m_declared[1] = declared->words[1];
        return finish(Declared);
    }
    // Only names found in neither table get this message, and the token remains a Name.
    if (m_name.find("__") != std::string::npos)
        message(33900);
    return finish(Name);
}

// Reads digits of one base up to the first other character. Single underscores may separate
// digits, so "1_000" is 1000, while a leading or doubled underscore returns false with m_pos
// standing on it. On overflow the reading continues, with value keeping the low 32 bits, so the
// whole literal is consumed.
bool Scanner::scanDigits(int base, uint32_t &value, bool &overflow)
{
    value = 0;
    overflow = false;
    bool any = false;
    bool lastUnderscore = false;
    for (;;) {
        const char c = *m_pos;
        if (c == '_') {
            if (lastUnderscore || !any)
                return false;
            lastUnderscore = true;
            ++m_pos;
            continue;
        }
        const int d = digitValue(c);
        if (d >= base)
            break;
        lastUnderscore = false;
        any = true;
        // Computed in 64 bits: the largest possible value, 0xFFFFFFFF * 16 + 15, still fits, so
        // the overflow test below sees the true result.
        const uint64_t next = static_cast<uint64_t>(value) * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (next > 0xFFFFFFFFull)
            overflow = true;
        value = static_cast<uint32_t>(next);
        ++m_pos;
    }
    return any;
}

// Picks the base from the prefix. Without one it looks ahead over the digits to tell an integer
// from a real before consuming anything.
int Scanner::scanNumber(bool typed)
{
    int base = 0;
    if (startsWith(m_pos, "2#"))
        base = 2, m_pos += 2;
    else if (startsWith(m_pos, "8#"))
        base = 8, m_pos += 2;
    else if (startsWith(m_pos, "16#"))
        base = 16, m_pos += 3;
    else if (m_cHex && (startsWith(m_pos, "0x") || startsWith(m_pos, "0X")))
        base = 16, m_pos += 2;
    uint32_t value = 0;
    bool overflow = false;
    if (base == 0) {
        const char *p = m_pos;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '_')
            ++p;
        // In "1..5" the dots separate two bounds, so 1 must be read as an integer and not as the
        // start of a real.
        const bool range = p[0] == '.' && p[1] == '.';
        const bool real = !range && (*p == '.' || *p == 'e' || *p == 'E');
        if (real)
            return scanReal();
        const char *begin = m_pos;
        if (!scanDigits(10, value, overflow) || *m_pos == '_') {
            while (std::isdigit(static_cast<unsigned char>(*m_pos)) || *m_pos == '_')
                ++m_pos;
            return finish(Error);
        }
        // A decimal integer above 4294967295 is read again from its first digit as a real, so
        // 4294967296 becomes a Real token. With a base prefix the same overflow is an error.
        if (overflow) {
            m_pos = begin;
            return scanReal();
        }
    } else {
        if (!scanDigits(base, value, overflow) || overflow) {
            // The faulty literal is one token: step over the rest of its digits.
            while (digitValue(*m_pos) < base || *m_pos == '_')
                ++m_pos;
            return finish(Error);
        }
    }
    m_integer = value;
    // BOOL# takes 0 and 1 as a Boolean and rejects larger numbers.
    if (typed && m_typedType == 86) {
        if (value > 1)
            return finish(Error);
        m_bool = static_cast<int>(value);
        return finish(Boolean);
    }
    return finish(Integer);
}

int Scanner::scanReal()
{
    double mantissa = 0;
    int exponent = 0;
    bool lost = false;
    bool lastUnderscore = false;
    auto digits = [&](bool fraction) {
        bool any = false;
        while (std::isdigit(static_cast<unsigned char>(*m_pos)) || *m_pos == '_') {
            if (*m_pos == '_') {
                if (lastUnderscore)
                    lost = true;
                lastUnderscore = true;
                ++m_pos;
                continue;
            }
            lastUnderscore = false;
            const int d = *m_pos - '0';
            const double shifted = mantissa * 10.0;
            const double next = shifted + d;
            // Checks that the digit really arrived in the double. Once the mantissa has more
            // digits than it can hold exactly, lost is set and the literal is refused instead of
            // rounded.
            if (next - shifted != d || (d == 0 && mantissa != 0 && shifted / 10.0 != mantissa))
                lost = true;
            mantissa = next;
            if (fraction)
                --exponent;
            any = true;
            ++m_pos;
        }
        return any;
    };
    digits(false);
    if (*m_pos == '.') {
        ++m_pos;
        // At least one digit must follow the point, so "1." is an error.
        if (!digits(true))
            return finish(Error);
    }
    if (*m_pos == 'e' || *m_pos == 'E') {
        ++m_pos;
        bool negative = false;
        if (*m_pos == '+' || *m_pos == '-') {
            negative = *m_pos == '-';
            ++m_pos;
        }
        if (!std::isdigit(static_cast<unsigned char>(*m_pos)))
            return finish(Error);
        long long e = 0;
        bool underscore = false;
        while (std::isdigit(static_cast<unsigned char>(*m_pos)) || *m_pos == '_') {
            if (*m_pos == '_') {
                if (underscore)
                    lost = true;
                underscore = true;
            } else {
                underscore = false;
                // Stops growing at six digits, so the exponent fits an int; a value that large
                // then fails the range check.
                if (e < 100000)
                    e = e * 10 + (*m_pos - '0');
            }
            ++m_pos;
        }
        exponent += static_cast<int>(negative ? -e : e);
    }
    if (lost)
        return finish(Error);
    // The range is judged on logarithms, before any power is computed that could overflow. A zero
    // mantissa has no logarithm, so its exponent alone is checked.
    const double logValue = mantissa == 0 ? exponent : std::log10(mantissa) + exponent;
    if (!(logValue > std::log10(DBL_MIN) && logValue < std::log10(DBL_MAX)))
        return finish(Error);
    if (mantissa == 0) {
        m_real = 0;
    } else {
        // Scales in two steps, first to a number from 1 to below 10 and then by the remaining
        // power. For 125 and exponent 2, f is 2: 1.25 times 10000 is 12500. This keeps both powers
        // in range for long mantissas with extreme exponents.
        const int f = static_cast<int>(std::floor(std::log10(mantissa)));
        m_real = mantissa * pow10i(-f) * pow10i(exponent + f);
    }
    return finish(Real);
}

// Reads the plain numbers inside dates, times and durations. Digits beyond maxDigits are stepped
// over but not added, so value cannot overflow: "12345678" with a limit of 6 gives 123456. Returns
// false without a digit or at a doubled underscore.
bool Scanner::readDecimal(int64_t &value, int maxDigits)
{
    value = 0;
    bool any = false;
    bool lastUnderscore = false;
    int count = 0;
    while (std::isdigit(static_cast<unsigned char>(*m_pos)) || (*m_pos == '_' && any)) {
        if (*m_pos == '_') {
            if (lastUnderscore)
                return false;
            lastUnderscore = true;
        } else {
            lastUnderscore = false;
            if (++count <= maxDigits)
                value = value * 10 + (*m_pos - '0');
            any = true;
        }
        ++m_pos;
    }
    return any;
}

// Adds up components such as 1h30m in milliseconds: 3600000 + 1800000 = 5400000. The units must go
// strictly from large to small, and the total should fit 32 bits.
int Scanner::scanDuration()
{
    static const int64_t unitMs[5] = {86400000LL, 3600000LL, 60000LL, 1000LL, 1LL};
    // The first component may be as large as 32 bits of milliseconds allow: 49 days are 4233600000
    // ms, and 50 would not fit. Later ones must stay below one of the next larger unit, so 1h75m
    // is an error but 75m alone is not.
    static const int64_t firstLimit[5] = {49, 1193, 71582, 4294967, -1};
    static const int64_t laterLimit[5] = {-1, 23, 59, 59, 999};
    int64_t total = 0;
    int lastUnit = -1;
    bool overflow = false;
    bool components = false;
    bool fractionZero = false;
    for (;;) {
        if (!std::isdigit(static_cast<unsigned char>(*m_pos)))
            break;
        int64_t whole = 0;
        if (!readDecimal(whole, 12)) {
            message(33903);
            return finish(Error);
        }
        double fraction = 0;
        bool hasFraction = false;
        if (*m_pos == '.' && std::isdigit(static_cast<unsigned char>(at(1)))) {
            ++m_pos;
            double scale = 0.1;
            hasFraction = true;
            while (std::isdigit(static_cast<unsigned char>(*m_pos))) {
                fraction += (*m_pos - '0') * scale;
                scale /= 10;
                ++m_pos;
            }
        }
        int unit = -1;
        // Two characters are examined because "ms" has to be tested before "m"; otherwise 5ms
        // would be read as 5 minutes.
        const char u0 = static_cast<char>(std::tolower(static_cast<unsigned char>(*m_pos)));
        const char u1 = static_cast<char>(std::tolower(static_cast<unsigned char>(at(1))));
        if (u0 == 'd') {
            unit = 0;
            ++m_pos;
        } else if (u0 == 'h') {
            unit = 1;
            ++m_pos;
        } else if (u0 == 'm' && u1 == 's') {
            unit = 4;
            m_pos += 2;
        } else if (u0 == 'm') {
            unit = 2;
            ++m_pos;
        } else if (u0 == 's') {
            unit = 3;
            ++m_pos;
        }
        // Rejects a missing unit and also a repeated or larger one, as in 5m2h.
        if (unit < 0 || unit <= lastUnit) {
            message(33903);
            return finish(Error);
        }
        if (components && whole > laterLimit[unit]) {
            message(33903);
            return finish(Error);
        }
        if (!components && firstLimit[unit] >= 0 && whole > firstLimit[unit])
            overflow = true;
        // Far beyond any duration: keep the arithmetic inside 64 bits.
        if (whole > 0xFFFFFFFFLL) {
            whole = 0xFFFFFFFFLL;
            overflow = true;
        }
        const int64_t fractionMs = static_cast<int64_t>(fraction * static_cast<double>(unitMs[unit]));
        // A written fraction that comes to less than a millisecond, such as 0.0005s, makes the
        // whole literal an error after the loop.
        if (hasFraction && fractionMs == 0)
            fractionZero = true;
        total += whole * unitMs[unit] + fractionMs;
        if (total > 0xFFFFFFFFLL)
            overflow = true;
        components = true;
        lastUnit = unit;
        // An underscore may join two components, as in 1h_30m; it is consumed only if a digit
        // follows.
        if (*m_pos == '_' && std::isdigit(static_cast<unsigned char>(at(1))))
            ++m_pos;
    }
    if (!components || fractionZero) {
        message(33903);
        return finish(Error);
    }
    // Too long a duration is reported but remains a Duration token, holding the low 32 bits of the
    // total.
    if (overflow)
        message(33904);
    m_duration = static_cast<uint32_t>(total);
    return finish(Duration);
}

// Computes the day number counted from 1970-01-01. The class is the same for good and faulty
// dates, so a fault shows only as a message, and days holds what had been worked out by then.
int Scanner::scanDate(bool inDateTime, int &days)
{
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int cls = inDateTime ? DateTime : Date;
    const int error = inDateTime ? 33907 : 33905;
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    days = 0;
    if (!readDecimal(year, 6)) {
        message(error);
        return cls;
    }
    // 1461 is the length of four years including a leap day, and 731 the days of 1968 and 1969.
    // For 2000 this is 1461 * 8 - 731 = 10957; the months then add 31 + 29, so 2000-03-01 is day
    // 11017.
    days = static_cast<int>(1461 * ((year - 1968) / 4) + (year % 4 != 0 ? 365 * (year % 4) + 1 : 0) - 731);
    if (*m_pos != '-' || (++m_pos, !readDecimal(month, 6))) {
        message(error);
        return cls;
    }
    // The upper limit of 12 keeps a faulty month from reading past the table.
    for (int m = 1; m < month && m <= 12; ++m)
        days += monthDays[m - 1] + (m == 2 && year % 4 == 0 ? 1 : 0);
    if (*m_pos != '-' || (++m_pos, !readDecimal(day, 6))) {
        message(error);
        return cls;
    }
    days += static_cast<int>(day - 1);
    const int length = month >= 1 && month <= 12 ? monthDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0) : 0;
    // Between 1901 and 2099 every fourth year is a leap year, 2000 included, which is why year % 4
    // is enough above.
    if (year < 1901 || year > 2099 || month < 1 || month > 12 || day < 1 || day > length)
        message(error);
    return cls;
}

// Gives milliseconds since midnight: 12:30:15.25 is 45015 seconds plus 250, so 45015250. A missing
// part or colon leaves ms at 0, while an hour, minute or second out of range is reported with the
// computed value kept.
int Scanner::scanTimeOfDay(bool inDateTime, int64_t &ms)
{
    const int cls = inDateTime ? DateTime : TimeOfDay;
    const int error = inDateTime ? 33907 : 33906;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    ms = 0;
    if (!readDecimal(hours, 6) || *m_pos != ':') {
        message(error);
        return cls;
    }
    ++m_pos;
    if (!readDecimal(minutes, 6) || *m_pos != ':') {
        message(error);
        return cls;
    }
    ++m_pos;
    if (!readDecimal(seconds, 6)) {
        message(error);
        return cls;
    }
    int64_t fraction = 0;
    if (*m_pos == '.' && std::isdigit(static_cast<unsigned char>(at(1)))) {
        ++m_pos;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*m_pos))) {
            if (digits < 3)
                fraction = fraction * 10 + (*m_pos - '0');
            ++digits;
            ++m_pos;
        }
        // Pads short fractions to three digits, so ".25" counts as 250 ms; digits after the third
        // were skipped.
        for (int d = digits; d < 3; ++d)
            fraction *= 10;
    }
    ms = (hours * 3600 + minutes * 60 + seconds) * 1000 + fraction;
    if (hours > 23 || minutes > 59 || seconds >= 60)
        message(error);
    return cls;
}

// Takes an address apart: %QW4.1 yields prefix '%', area 'Q', size 'W' and the fields 4 and 1.
// Letters may be in either case and are stored in upper case.
int Scanner::scanDirectAddress()
{
    m_prefix = *m_pos++;
    const char area = static_cast<char>(std::toupper(static_cast<unsigned char>(*m_pos)));
    // strchr also finds the terminating zero of its list, so the end of the text has to be
    // excluded separately.
    if (!std::strchr("IQMGR", area) || area == '\0')
        return finish(Error);
    m_area = area;
    ++m_pos;
    const char size = static_cast<char>(std::toupper(static_cast<unsigned char>(*m_pos)));
    // A digit straight after the area letter means the size was left out, and X is assumed: %I1.2
    // equals %IX1.2.
    if (std::isdigit(static_cast<unsigned char>(*m_pos))) {
        m_size = 'X';
    } else if (size != '\0' && std::strchr("BDRWX", size)) {
        m_size = size;
        ++m_pos;
    } else {
        return finish(Error);
    }
    m_fieldCount = 0;
    std::memset(m_fields, 0, sizeof m_fields);
    for (;;) {
        if (!std::isdigit(static_cast<unsigned char>(*m_pos)))
            return finish(Error);
        if (m_fieldCount == 5) {
            message(33901);
            m_fieldCount = 6;
            return finish(DirectAddress);
        }
        int64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*m_pos))) {
            // Further digits are dropped once nine are held, so the value fits an int.
            if (value < 100000000)
                value = value * 10 + (*m_pos - '0');
            ++m_pos;
        }
        m_fields[m_fieldCount++] = static_cast<int>(value);
        if (*m_pos != '.' || !std::isdigit(static_cast<unsigned char>(at(1)))) {
            // A point with no digit behind it makes the address an error, not an address followed
            // by a point.
            if (*m_pos == '.')
                return finish(Error);
            return finish(DirectAddress);
        }
        // Five fields are kept. A further one is not read: the count is set to 6 to mark the
        // excess, and the token is still a DirectAddress ending before that point.
        if (m_fieldCount == 5) {
            message(33901);
            m_fieldCount = 6;
            return finish(DirectAddress);
        }
        ++m_pos;
    }
}

// Resolves the '$' escapes while copying into m_string: $N becomes a line feed and $41 the
// character 4 * 16 + 1 = 65, 'A'. After a faulty escape it reads on to the closing quote, so the
// rest of the string is not taken for code.
int Scanner::scanString()
{
    ++m_pos;
    m_string.clear();
    bool faulty = false;
    for (;;) {
        const char c = *m_pos;
        if (c == '\0') {
            faulty = true;
            break;
        }
        ++m_pos;
        if (c == '\'')
            break;
        if (c != '$') {
            m_string.push_back(c);
            continue;
        }
        const char e = *m_pos;
        if (e == '\0') {
            faulty = true;
            break;
        }
        const char le = static_cast<char>(std::toupper(static_cast<unsigned char>(e)));
        if (e == '$' || e == '\'') {
            m_string.push_back(e);
            ++m_pos;
        } else if (le == 'L' || le == 'N') {
            m_string.push_back('\n');
            ++m_pos;
        } else if (le == 'P') {
            m_string.push_back('\f');
            ++m_pos;
        } else if (le == 'R') {
            m_string.push_back('\r');
            ++m_pos;
        } else if (le == 'T') {
            m_string.push_back('\t');
            ++m_pos;
        } else if (digitValue(e) < 16 && digitValue(at(1)) < 16) {
            m_string.push_back(static_cast<char>(digitValue(e) * 16 + digitValue(at(1))));
            m_pos += 2;
        } else {
            m_string.push_back('$');
            // The '$' is kept, and the character after it is read by the next pass as ordinary
            // text.
            faulty = true;
        }
    }
    if (!faulty)
        return finish(StringLit);
    // The stored class is Error in both cases. Quiet mode only changes what the caller gets back,
    // StringLit, and leaves out the message.
    m_class = Error;
    if (m_quietStrings)
        return StringLit;
    message(33908);
    return Error;
}

// Finds the matching end of a comment, counting nested ones: "(* a (* b *) c *)" is a single
// comment. An unclosed one consumes the rest of the text and is an Error.
int Scanner::scanComment()
{
    // The search starts behind the opening mark, so the star in "(*)" cannot also serve as part of
    // the closing one.
    const char *begin = m_pos + 2;
    const char *p = begin;
    int depth = 1;
    int lines = 0;
    const char *close = nullptr;
    while (*p) {
        if (p[0] == '(' && p[1] == '*') {
            ++depth;
            p += 2;
        } else if (p[0] == '*' && p[1] == ')') {
            if (--depth == 0) {
                close = p;
                break;
            }
            p += 2;
        } else {
            if (*p == '\n')
                ++lines;
            ++p;
        }
    }
    if (!close) {
        m_pos = p;
        return finish(Error);
    }
    m_line += lines;
    if (m_commentMode) {
        m_comment.assign(begin, close);
        // Stops on the closing "*)" and not behind it; SkipSpace(true) can step over that mark.
        m_pos = close;
        return finish(Comment);
    }
    m_pos = close + 2;
    if (m_lineMode) {
        const char *q = m_pos;
        while (*q == ' ' || *q == '\t')
            ++q;
        // In line mode a comment should be the last thing on its line; anything but blanks behind
        // it is reported, and scanning goes on.
        if (*q != '\0' && !(q[0] == '\r' && q[1] == '\n') && *q != '\n')
            message(34211);
    }
    return -1;
}

int Scanner::scanPragma()
{
    const char *begin = m_pos + 1;
    const char *p = begin;
    while (*p && *p != '}' && !(p[0] == '\r' && p[1] == '\n'))
        ++p;
    if (*p != '}') {
        // Unterminated: step over the brace so that the next call goes on behind it.
        ++m_pos;
        return finish(Error);
    }
    m_pos = p + 1;
    if (m_pragmaMode)
        return finish(Pragma);
    if (m_pragmaHandler)
        m_pragmaHandler(std::string(begin, p));
    return -1;
}

// Sorts an operator by the code of its first token; the text after that token is not looked at.
// "+" (12) and "AND" (98) give 2, "MOVE" (65) and "SHL" (133) give 1. "TRUE" gives 0 because it is
// a Boolean and not a Keyword, and so does null or empty text.
int OperatorInputClass(const char *text)
{
    Scanner scanner(text);
    if (scanner.NextToken() != Scanner::Keyword)
        return 0;
    const int code = scanner.GetCode();
    if ((code >= 11 && code <= 14) || (code >= 98 && code <= 108) || code == 115 || code == 116 || code == 128
        || code == 141 || code == 175 || (code >= 178 && code <= 180))
        return 2;
    if ((code >= 15 && code <= 20) || (code >= 109 && code <= 114) || code == 129 || code == 136 || code == 137)
        return 3;
    if (code == 65 || code == 72 || (code >= 117 && code <= 127) || (code >= 130 && code <= 135)
        || (code >= 138 && code <= 140) || (code >= 154 && code <= 159) || code == 162)
        return 1;
    return 0;
}

// Judges the first token only; another class or code gives 0.
int IsKeywordCode136Text(const char *text)
{
    Scanner scanner(text);
    return scanner.NextToken() == Scanner::Keyword && scanner.GetCode() == 136 ? 1 : 0;
}

} // namespace ladder
