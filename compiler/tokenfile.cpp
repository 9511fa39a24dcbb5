/*
 * Scans token texts into codes and values, and buffers token texts on their way out to a stream.
 * For a token, next() skips blanks, asks rulesFor() which rules suit the first character, measures
 * them with matchRule(), and lets runRule() convert the longest match into m_value and a code. The
 * three functions share one set of rule numbers, so a new rule needs an entry in each. Input comes
 * from fill(), which reads the stream in chunks, or is wholly in memory after startText(). On the
 * writing side text gathers in m_pending until push() hands it to the stream, so a reader of that
 * stream needs flush() first.
 */
#include "compiler/tokenfile.h"

#include "compiler/chars.h"

#include <climits>
#include <cstring>

namespace {

// Size of one read, and also how much text must have been consumed before fill() considers
// dropping it.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 8 * 1024; // written text handed to the stream at a time

using stlchars::isDigit;
using stlchars::isOneOf;

// Both cases count, and a, b, c, d and f are also one-character tokens: "@$1Fd" without a blank is
// the single constant 509.
bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Cursor over the candidate text; every matcher returns the length it matches, 0 for none.
struct Text
{
    const char *p;
    std::size_t n;
    // Past the end this gives NUL, so the rules can look at fixed positions without checking the
    // length first.
    char at(std::size_t i) const { return i < n ? p[i] : '\0'; }
    // A start beyond the end is allowed and gives 0.
    std::size_t digitsAt(std::size_t i) const
    {
        std::size_t k = i;
        while (k < n && isDigit(p[k]))
            ++k;
        return k - i;
    }
    // Digits, ".", digits starting at i; 0 when the form does not match.
    std::size_t dottedAt(std::size_t i) const
    {
        // For "12.345w" at 0, a is 2 and b is 3, so the length is 6. Digits are required on both
        // sides of the point.
        const std::size_t a = digitsAt(i);
        if (!a || at(i + a) != '.')
            return 0;
        const std::size_t b = digitsAt(i + a + 1);
        return b ? a + 1 + b : 0;
    }
    std::size_t letterDigits(std::size_t letters) const
    {
        // The caller has already checked the letters; they count towards the length, and without a
        // digit after them there is no match.
        const std::size_t d = digitsAt(letters);
        return d ? letters + d : 0;
    }
};

std::size_t matchRule(int rule, const Text &t)
{
    const char c0 = t.at(0);
    const char c1 = t.at(1);
    switch (rule) {
    // For "E1.2.3" dottedAt(1) covers "1.2" and gives 3, the second point is at 4, and one digit
    // follows: 2 + 3 + 1 = 6. Rule 2 also matches the first four characters and loses by length.
    case 1: {
        if (!isOneOf(c0, "AE"))
            return 0;
        const std::size_t a = t.dottedAt(1);
        if (!a || t.at(1 + a) != '.')
            return 0;
        const std::size_t b = t.digitsAt(2 + a);
        return b ? 2 + a + b : 0;
    }
    case 2: {
        if (!isOneOf(c0, "AEFM"))
            return 0;
        const std::size_t a = t.dottedAt(1);
        return a ? 1 + a : 0;
    }
    case 3:
        if (c0 != 'P')
            return 0;
        return c1 == 'S' ? t.letterDigits(2) : t.letterDigits(1);
    case 4: {
        if (!isOneOf(c0, "AE") || c1 != 'W')
            return 0;
        const std::size_t a = t.dottedAt(2);
        return a ? 2 + a : 0;
    }
    // For "MW[RW3]" there is one digit at 5 and the bracket at 6, so the length is 6 + 1 = 7.
    case 5: {
        if (!isOneOf(c0, "AEMRTZ") || !isOneOf(c1, "VW") || t.at(2) != '[' || !isOneOf(t.at(3), "EMR")
            || t.at(4) != 'W')
            return 0;
        const std::size_t d = t.digitsAt(5);
        return d && t.at(5 + d) == ']' ? 6 + d : 0;
    }
    case 6:
        return isOneOf(c0, "AEFMRZ") && isOneOf(c1, "VW") ? t.letterDigits(2) : 0;
    case 7:
        return isOneOf(c0, "MEA") && c1 == 'D' ? t.letterDigits(2) : 0;
    case 8:
        return c0 == 'O' ? t.letterDigits(1) : 0;
    case 9:
        return t.digitsAt(0);
    case 10:
        return c0 == 'Z' ? t.letterDigits(1) : 0;
    case 11:
        return c0 == 'T' ? t.letterDigits(1) : 0;
    case 12:
        return c0 == 'T' && isOneOf(c1, "VW") ? t.letterDigits(2) : 0;
    case 13:
        return c0 == 'T' && c1 == 'A' ? t.letterDigits(2) : 0;
    case 14:
        return c0 == 'T' && c1 == 'E' ? t.letterDigits(2) : 0;
    case 15:
        // Needs no digits. With digits, as in "FW7" or "F0.1", rule 6 or rule 2 gives the longer
        // match and wins.
        return c0 == 'F' ? (c1 == 'W' ? 2 : 1) : 0;
    case 16:
        return c0 == 'S' ? 1 : 0;
    case 17:
        // Another character after z leaves it to rule 32: "z9" becomes an unknown z and the number
        // 9.
        return c0 == 'z' && c1 >= '0' && c1 <= '8' ? 2 : 0;
    case 18:
        return t.dottedAt(0);
    case 19:
        return c0 == '@' && c1 == '-' ? t.letterDigits(2) : 0;
    case 20: {
        if (c0 != '@' || c1 != '$')
            return 0;
        std::size_t k = 2;
        while (k < t.n && isHexDigit(t.p[k]))
            ++k;
        return k > 2 ? k : 0;
    }
    case 21:
        return c0 == '@' ? t.letterDigits(1) : 0;
    case 22:
        return c0 == '#' ? t.letterDigits(1) : 0;
    case 23:
        return isOneOf(c0, "()*+-/abcdfgijlmnoqrsuvwx") ? 1 : 0;
    case 24:
        return c0 == '<' ? 1 : 0;
    case 25:
        return c0 == '>' ? 1 : 0;
    case 26:
        return c0 == '=' ? 1 : 0;
    case 27:
        return c0 == '<' && c1 == '=' ? 2 : 0;
    case 28:
        return c0 == '>' && c1 == '=' ? 2 : 0;
    case 29:
        return c0 == '<' && c1 == '>' ? 2 : 0;
    case 30:
        // A carriage return before a line end is taken as a blank (a file written with CR LF).
        return isOneOf(c0, " \t\n\r") ? 1 : 0;
    case 31:
        return c0 == 'p' ? 1 : 0;
    // Last resort for a character that starts no other match. NUL and bytes from 128 up stay
    // unmatched; the cast makes the range test work where char is signed.
    case 32: {
        const auto code = static_cast<unsigned char>(c0);
        return code >= 1 && code <= 127 ? 1 : 0;
    }
    default:
        return 0;
    }
}

// The rules worth trying for a first character, in priority order.
const int *rulesFor(char c)
{
    // Each list ends with 0. Order matters only between matches of equal length, where next()
    // keeps the earlier one; so 32 stands last, and a lone S is taken by rule 16 and not reported
    // as unknown.
    static const int upperAE[] = {1, 2, 4, 5, 6, 7, 32, 0};
    static const int upperF[] = {2, 6, 15, 32, 0};
    static const int upperM[] = {2, 5, 6, 7, 32, 0};
    static const int upperP[] = {3, 32, 0};
    static const int upperR[] = {5, 6, 32, 0};
    static const int upperZ[] = {5, 6, 10, 32, 0};
    static const int upperT[] = {5, 11, 12, 13, 14, 32, 0};
    static const int upperO[] = {8, 32, 0};
    static const int upperS[] = {16, 32, 0};
    static const int digit[] = {9, 18, 0};
    static const int lowerZ[] = {17, 32, 0};
    static const int at[] = {19, 20, 21, 32, 0};
    static const int hash[] = {22, 32, 0};
    static const int compare[] = {24, 25, 26, 27, 28, 29, 0};
    static const int blank[] = {30, 0};
    static const int p[] = {31, 0};
    static const int single[] = {23, 0};
    static const int other[] = {32, 0};
    switch (c) {
    case 'A':
    case 'E':
        return upperAE;
    case 'F':
        return upperF;
    case 'M':
        return upperM;
    case 'P':
        return upperP;
    case 'R':
        return upperR;
    case 'Z':
        return upperZ;
    case 'T':
        return upperT;
    case 'O':
        return upperO;
    case 'S':
        return upperS;
    case 'z':
        return lowerZ;
    case '@':
        return at;
    case '#':
        return hash;
    case '<':
    case '>':
    case '=':
        return compare;
    case ' ':
    case '\t':
    case '\n':
    case '\r':
        return blank;
    case 'p':
        return p;
    default:
        if (isDigit(c))
            return digit;
        // This must be the same character set as in rule 23. A character listed here but not there
        // would match nothing, and next() would drop it silently.
        if (isOneOf(c, "()*+-/abcdfgijlmnoqrsuvwx"))
            return single;
        return other;
    }
}

// Unsigned decimal as the C library reads it: an out-of-range value gives the largest one.
unsigned readDecimal(const char *&p)
{
    // Digits after an overflow are still consumed, so p always ends behind the number, where
    // runRule() expects the point or the end. The test before multiplying keeps v from overflowing
    // its 64 bits. The text must be NUL-terminated.
    unsigned long long v = 0;
    while (isDigit(*p)) {
        if (v <= UINT_MAX)
            v = v * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

unsigned readHex(const char *&p)
{
    // Works like readDecimal() and expects p behind the "@$": "1f" gives 1 * 16 + 15 = 31.
    unsigned long long v = 0;
    while (isHexDigit(*p)) {
        const char c = *p;
        const unsigned digit = isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        if (v <= UINT_MAX)
            v = v * 16 + digit;
        ++p;
    }
    return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

// Values above INT_MAX come out negative on the usual two's complement platforms: with 32-bit int,
// "@$FFFFFFFF" becomes -1.
int asInt(unsigned v)
{
    return static_cast<int>(v);
}

// Copies at most three characters, so the terminator always fits in the field.
void setText(char (&field)[4], const char *text, std::size_t length)
{
    std::size_t i = 0;
    for (; i < length && i < 3; ++i)
        field[i] = text[i];
    field[i] = '\0';
}

} // namespace

void TokenFileLexer::start(std::FILE *stream)
{
    // A null stream counts as an input that has already ended. m_value is not reset, so values
    // from an earlier input stay until a rule sets them.
    m_stream = stream;
    m_eof = stream == nullptr;
    m_buffer.clear();
    m_pos = 0;
    m_line = 1;
    m_text[0] = '\0';
    m_textLength = 0;
}

void TokenFileLexer::startText(std::string text)
{
    m_stream = nullptr;
    // With the end already marked, fill() is never asked to read the null stream.
    m_eof = true;
    m_buffer = std::move(text);
    m_pos = 0;
    m_line = 1;
    m_text[0] = '\0';
    m_textLength = 0;
}

// Makes sure that wanted unread characters are buffered, or all that are left, and returns whether
// there are any. It may move the buffer, so pointers into it do not survive a call.
bool TokenFileLexer::fill(std::size_t wanted)
{
    // Consumed text is dropped only when it is more than half of the buffer. The erase then moves
    // fewer bytes than it removes, which keeps the copying cheap on long files.
    if (m_pos > kReadChunk && m_pos * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    while (!m_eof && m_buffer.size() - m_pos < wanted) {
        char chunk[kReadChunk];
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, m_stream);
        m_buffer.append(chunk, n);
        if (n < sizeof chunk)
            m_eof = true; // the end, or a read error, which counts as the end
    }
    return m_pos < m_buffer.size();
}

int TokenFileLexer::next()
{
    // A pass that returns nothing has consumed one character, a blank or an ignored byte, so the
    // loop ends with the input.
    for (;;) {
        // Keep one character more than the longest allowed token, so that an overlong token is seen.
        if (m_eof ? m_pos >= m_buffer.size() : !fill(kMaxTokenLength + 2))
            return TK_END;
        const Text text{m_buffer.data() + m_pos, m_buffer.size() - m_pos};
        const char first = text.p[0];
        // Line ends are counted while skipping towards a token, so line() is that token's own
        // line. A carriage return alone does not advance it.
        if (first == ' ' || first == '\t' || first == '\n' || first == '\r') {
            // A carriage return before a line end is taken as a blank (a file written with CR LF).
            ++m_pos;
            if (first == '\n')
                ++m_line;
            continue;
        }
        int best = 0;
        std::size_t bestLength = 0;
        for (const int *rule = rulesFor(first); *rule; ++rule) {
            const std::size_t length = matchRule(*rule, text);
            // Strictly longer, so the earlier rule keeps a tie. For "<=" rule 24 gives 1, then
            // rule 27 gives 2 and replaces it.
            if (length > bestLength) {
                bestLength = length;
                best = *rule;
            }
        }
        if (!best) {
            ++m_pos; // a character no rule matches (NUL, 128 to 255) is passed over
            continue;
        }
        // m_pos stays where it is, so another call would meet the same token and fail again. The
        // check must come before the copy, as m_text holds 9999 characters and the terminator.
        if (bestLength > kMaxTokenLength) {
            m_text[0] = '\0';
            m_textLength = 0;
            if (m_reporter)
                m_reporter->lexerFailure("Token buffer overflow");
            return kTokenLexerFailure;
        }
        std::memcpy(m_text, text.p, bestLength);
        m_text[bestLength] = '\0';
        m_textLength = bestLength;
        // Advanced before the rule runs, so the token counts as consumed even when the reporter
        // throws from inside runRule().
        m_pos += bestLength;
        return runRule(best, m_text, bestLength);
    }
}

// matchRule() has already checked the form, so this only steps p over letters and points and reads
// the numbers. text must be the terminated copy, because the number readers stop at the first
// character that is no digit.
int TokenFileLexer::runRule(int rule, const char *text, std::size_t length)
{
    TokenValue &v = m_value;
    const char *p = text;
    switch (rule) {
    case 1: { // E<m>.<w>.<b>
        setText(v.kind, p, 1);
        ++p;
        const unsigned m = readDecimal(p);
        ++p;
        v.word = asInt(readDecimal(p));
        ++p;
        // Unsigned arithmetic, so a huge module number wraps instead of overflowing a signed int.
        v.bit = asInt(readDecimal(p) + 256u * m);
        return TK_BIT;
    }
    case 2: // A<w>.<b>
        setText(v.kind, p, 1);
        ++p;
        v.bit = 0;
        v.word = asInt(readDecimal(p));
        ++p;
        v.bit = asInt(readDecimal(p));
        return TK_BIT;
    case 3: { // P<n>, PS<n>
        const std::size_t letters = text[1] == 'S' ? 2 : 1;
        setText(v.kind, p, letters);
        p += letters;
        v.bit = asInt(readDecimal(p));
        v.word = 0;
        return TK_BIT;
    }
    // The first number goes to bit and the second to word, the reverse of rule 2: "EW5.1" gives
    // bit 5 and word 1.
    case 4: // EW<m>.<w>
        setText(v.kind, p, 2);
        p += 2;
        v.bit = asInt(readDecimal(p));
        ++p;
        v.word = asInt(readDecimal(p));
        return TK_WORD;
    // One letter of the index operand is enough, since rule 5 accepts no second letter but W. The
    // step of 5 skips "MW[RW".
    case 5: // MW[RW3]
        v.kind[0] = '[';
        v.kind[1] = text[0];
        v.kind[2] = text[1];
        v.kind[3] = '\0';
        v.bit = static_cast<unsigned char>(text[3]);
        p += 5;
        v.word = asInt(readDecimal(p));
        return TK_INDEXED;
    case 6: // MW<n>
    case 7: // MD<n>
        setText(v.kind, p, 2);
        p += 2;
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return rule == 6 ? TK_WORD : TK_DWORD;
    case 8:
        setText(v.kind, "O", 1);
        ++p;
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return TK_WORD;
    case 9:
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return TK_NUMBER;
    case 10:
        setText(v.kind, "Z", 1);
        ++p;
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return TK_COUNTER;
    // Timers write their own two fields and leave the others alone: after "MW12T3" word is still
    // 12 and timerNumber is 3. A reader must choose the fields by the token code.
    case 11:
        setText(v.timerKind, "T", 1);
        ++p;
        v.timerNumber = asInt(readDecimal(p));
        return TK_TIMER_BIT;
    case 12:
    case 13:
    case 14:
        setText(v.timerKind, p, 2);
        p += 2;
        v.timerNumber = asInt(readDecimal(p));
        return rule == 12 ? TK_TIMER_WORD : TK_TIMER_BIT;
    case 15:
        setText(v.kind, p, length);
        v.word = 0;
        v.bit = 0;
        return length == 2 ? TK_WORD : TK_BIT;
    case 16:
        setText(v.kind, "S", 1);
        v.word = 0;
        v.bit = 0;
        return TK_BIT;
    case 17:
        // Relies on the nine codes from TK_SWAP to TK_DEB being consecutive: z0 gives 268 and z8
        // gives 276.
        return TK_SWAP + (text[1] - '0');
    case 18: { // seconds and fraction: hundredths of a second
        setText(v.kind, "@", 1);
        const unsigned seconds = readDecimal(p);
        ++p;
        const char *fraction = p;
        const unsigned f = readDecimal(p);
        // The digits are counted from the pointers because the value loses leading zeros: "1.5"
        // and "1.05" both read 5, but scale to 50 and 5 hundredths, giving 150 and 105. Further
        // digits are cut off, not rounded: "12.345" gives 1234.
        const auto digits = static_cast<std::size_t>(p - fraction);
        unsigned hundredths = 0;
        switch (digits) {
        case 1: hundredths = f * 10; break;
        case 2: hundredths = f; break;
        case 3: hundredths = f / 10; break;
        case 4: hundredths = f / 100; break;
        default: break; // five or more digits add nothing
        }
        v.word = asInt(seconds * 100u + hundredths);
        v.bit = asInt(f);
        return TK_TIME;
    }
    case 19:
        setText(v.kind, "@", 1);
        p += 2;
        // Negated as unsigned, which is defined for every value; "@-5" wraps to the bit pattern of
        // -5 and asInt() turns it back.
        v.word = asInt(0u - readDecimal(p));
        v.bit = 0;
        return TK_CONSTANT;
    case 20:
        setText(v.kind, "@", 1);
        p += 2;
        v.word = asInt(readHex(p));
        v.bit = 0;
        return TK_CONSTANT;
    case 21:
        setText(v.kind, "@", 1);
        ++p;
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return TK_CONSTANT;
    case 22:
        setText(v.kind, "#", 1);
        ++p;
        v.word = asInt(readDecimal(p));
        v.bit = 0;
        return TK_STEP;
    case 23:
        return static_cast<unsigned char>(text[0]);
    case 24:
        return TK_LT;
    case 25:
        return TK_GT;
    case 26:
        return TK_EQ;
    case 27:
        return TK_LE;
    case 28:
        return TK_GE;
    case 29:
        return TK_NE;
    case 31:
        if (m_reporter)
            m_reporter->fatalUnknownOperation();
        return kTokenLexerFailure;
    default: // 32: an unknown character, reported and handed on
        if (m_reporter)
            m_reporter->unknownCharacter(text);
        return static_cast<unsigned char>(text[0]);
    }
}

TokenFileWriter::~TokenFileWriter()
{
    close();
}

bool TokenFileWriter::open(const std::string &path)
{
    // The old stream gets its pending text first. The failure flag is cleared after that, so
    // trouble with the old file is not blamed on the new one.
    close();
    m_failed = false;
    m_afterHex = false;
    m_stream = std::fopen(path.c_str(), "w+");
    m_owned = m_stream != nullptr;
    return m_stream != nullptr;
}

void TokenFileWriter::attach(std::FILE *stream)
{
    close();
    m_failed = false;
    m_afterHex = false;
    m_stream = stream;
    // Not owned, so close() and the destructor push the pending text but leave the stream open.
    m_owned = false;
}

void TokenFileWriter::close()
{
    // Must come before fclose, while the stream can still take the text. A failure here stays
    // visible through failed().
    push();
    if (m_stream && m_owned)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_owned = false;
}

void TokenFileWriter::push()
{
    if (m_pending.empty())
        return;
    if (m_stream && std::fwrite(m_pending.data(), 1, m_pending.size(), m_stream) != m_pending.size())
        m_failed = true;
    // Emptied even after a failed or missing stream write, so the text is not sent twice and the
    // buffer cannot pile up; m_failed remembers the loss.
    m_pending.clear();
}

bool TokenFileWriter::writeToken(const char *text)
{
    // Null or empty text writes nothing and leaves m_afterHex alone, so the blank is still put
    // before the next real token.
    if (!m_stream || !text || !*text)
        return m_stream != nullptr && !m_failed;
    // A hexadecimal constant would run on into a following a, b, c, d or f; a blank keeps them apart.
    if (m_pending.capacity() < kWriteChunk)
        m_pending.reserve(kWriteChunk + 512);
    // The blank goes before whatever token follows on the line, not just before a hexadecimal
    // letter.
    if (m_afterHex)
        m_pending += ' ';
    m_pending += text;
    m_afterHex = text[0] == '@' && text[1] == '$';
    if (m_pending.size() >= kWriteChunk)
        push();
    // Tokens are mostly just buffered, so a write error shows up in the call that pushes, or in a
    // later one, rather than at the token it hit.
    return !m_failed;
}

bool TokenFileWriter::writeLineEnd()
{
    if (!m_stream)
        return false;
    // The line end itself separates the tokens, so the next line starts without a blank.
    m_afterHex = false;
    m_pending += '\n';
    return !m_failed;
}

bool TokenFileWriter::flush()
{
    if (!m_stream)
        return false;
    push();
    // push() only reaches the C library's buffer; fflush sends it on. ferror also catches an error
    // left on the stream by an earlier operation.
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream))
        m_failed = true;
    return !m_failed;
}
