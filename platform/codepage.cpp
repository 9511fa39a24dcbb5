/*
 * Converts text between Windows-1252 bytes, QString and UTF-8, and file paths between byte strings
 * and QString. The text conversions share one table for 0x80-0x9F, read forwards for decoding and
 * searched for encoding, so the two directions agree. Paths go through QFile's own name encoding
 * instead and never touch that table. No conversion reports an error: a character without a
 * Windows-1252 byte, or a malformed UTF-8 byte, becomes '?'.
 */
#include "platform/codepage.h"

#include "platform/asciirun.h"

#include <QFile>

#include <array>

namespace plat {

namespace {

// 0x80-0x9F of Windows-1252. The five undefined bytes keep their C1 code points so that every
// byte survives a round trip through Unicode.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Outside the table the byte value is the code point: 0x41 stays U+0041, while 0x80 becomes
// U+20AC.
inline char32_t byteToUnicode(unsigned char c)
{
    return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : c;
}

// -1 when Windows-1252 has no byte for the code point.
int unicodeToByte(char32_t u)
{
    // U+0080 to U+009F are left out on purpose, since only the five kept in the table have a byte:
    // U+0081 gives 0x81, but U+0080 gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<int>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

// The first byte tells the sequence length and each later byte carries six bits. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t u)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

} // namespace

QString fromPath(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

std::string toPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromAnsi(std::string_view text)
{
    if (text.empty()) {
        QString out;
        out.reserve(0);
        return out;
    }
    // Windows-1252 is Latin-1 but for 0x80-0x9F: convert as Latin-1, then mend those bytes.
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // Latin-1 conversion makes one QChar for each byte, so the same index fits both texts. Plain
    // ASCII text skips the loop altogether.
    std::size_t i = asciiPrefix(text);
    if (i < text.size()) {
        QChar *chars = out.data();
        for (; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80 && c <= 0x9F)
                chars[i] = QChar(static_cast<char16_t>(byteToUnicode(c)));
        }
    }
    return out;
}

std::string toAnsi(QStringView text)
{
    std::string out;
    // Each UTF-16 unit yields at most one byte, so this is enough for the whole result.
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Characters stored as surrogate pairs lie above U+FFFF, where Windows-1252 has nothing.
        // An unpaired surrogate goes on to unicodeToByte, finds no byte there and becomes '?' as
        // well.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // one '?' for the whole character
            out += '?';
            continue;
        }
        const int b = unicodeToByte(ch.unicode());
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string ansiToUtf8(std::string_view text)
{
    std::string out;
    // A lower bound only: a byte above 0x7F grows to two or three bytes, and the string then
    // extends itself.
    out.reserve(text.size());
    for (char c : text)
        appendUtf8(out, byteToUnicode(static_cast<unsigned char>(c)));
    return out;
}

// Decodes one UTF-8 sequence at a time to a code point and looks up its byte. Each pass consumes
// at least one byte, so malformed input cannot stall the loop.
std::string utf8ToAnsi(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII is the same in both and makes up nearly all text: take a run of it at once.
        const std::size_t ascii = i + asciiPrefix(text.substr(i));
        if (ascii != i) {
            out.append(text, i, ascii - i);
            i = ascii;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // A length left at 0 marks a byte that cannot start a sequence, such as a lone
        // continuation byte 0x80-0xBF.
        int len = 0;
        char32_t u = 0;
        if (c < 0x80) {
            len = 1;
            u = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            u = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            u = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            u = c & 0x07;
        }
        // The sequence must fit in the remaining text before its later bytes are read; a false
        // result also keeps the loop below from running.
        bool valid = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
        // For E2 82 AC, u goes from 0x02 to 0x82 to 0x20AC, which is then stored as byte 0x80.
        for (int k = 1; valid && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                valid = false;
            else
                u = (u << 6) | (cc & 0x3F);
        }
        if (!valid) {
            out += '?'; // a stray byte that is not UTF-8
            // Only the one byte is skipped, so good text right behind it survives: E2 41 becomes
            // "?A".
            ++i;
            continue;
        }
        // A well-formed character that Windows-1252 lacks gives a single '?' for its whole
        // sequence, not one for each byte.
        const int b = unicodeToByte(u);
        out += b < 0 ? '?' : static_cast<char>(b);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

} // namespace plat
