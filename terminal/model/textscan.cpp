#include "terminal/model/textscan.h"

#include "platform/textfold.h"

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

void TextScan::skipBlanks()
{
    while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
        ++m_pos;
}

bool TextScan::expect(char c)
{
    skipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

bool TextScan::skipSeparators(std::string_view separators)
{
    bool found = false;
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        if (separators.find(c) != std::string_view::npos)
            found = true;
        else if (c != ' ')
            break;
        ++m_pos;
    }
    return found;
}

bool TextScan::readInt64(std::int64_t &value)
{
    skipBlanks();
    std::size_t p = m_pos;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '-' || m_text[p] == '+'))
        negative = m_text[p++] == '-';
    if (p >= m_text.size() || m_text[p] < '0' || m_text[p] > '9')
        return false;
    std::uint64_t v = 0;
    while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9')
        v = v * 10 + std::uint64_t(m_text[p++] - '0'); // wraps like the C library on overflow
    value = negative ? std::int64_t(0 - v) : std::int64_t(v);
    m_pos = p;
    return true;
}

bool TextScan::readInt(int &value)
{
    std::int64_t v = 0;
    if (!readInt64(v))
        return false;
    value = int(std::uint32_t(std::uint64_t(v)));
    return true;
}

bool TextScan::readUnsigned(std::uint32_t &value)
{
    std::int64_t v = 0;
    if (!readInt64(v))
        return false;
    value = std::uint32_t(std::uint64_t(v));
    return true;
}

bool TextScan::readHex(std::uint32_t &value)
{
    skipBlanks();
    std::size_t p = m_pos;
    if (p + 1 < m_text.size() && m_text[p] == '0' && (m_text[p + 1] == 'x' || m_text[p + 1] == 'X')
        && p + 2 < m_text.size() && plat::hexDigit(m_text[p + 2]) >= 0)
        p += 2;
    if (p >= m_text.size() || plat::hexDigit(m_text[p]) < 0)
        return false;
    std::uint32_t v = 0;
    while (p < m_text.size() && plat::hexDigit(m_text[p]) >= 0)
        v = v * 16 + std::uint32_t(plat::hexDigit(m_text[p++]));
    value = v;
    m_pos = p;
    return true;
}

bool TextScan::readQuoted(std::string &value, std::size_t maxLength)
{
    skipBlanks();
    if (m_pos >= m_text.size() || m_text[m_pos] != '"')
        return false;
    std::size_t close = m_text.find('"', m_pos + 1);
    if (close == std::string_view::npos)
        return false;
    std::string_view inner = m_text.substr(m_pos + 1, close - m_pos - 1);
    value.assign(inner.substr(0, maxLength));
    m_pos = close + 1;
    return true;
}

bool TextScan::skipPast(char c)
{
    std::size_t p = m_text.find(c, m_pos);
    if (p == std::string_view::npos)
        return false;
    m_pos = p + 1;
    return true;
}
