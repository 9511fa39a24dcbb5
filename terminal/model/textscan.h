#pragma once
// A small cursor over catalogue and file values, doing what the values' sscanf formats did:
// blanks skipped before numbers, numbers with an optional sign, quoted texts.

#include <cstdint>
#include <string>
#include <string_view>

class TextScan
{
public:
    explicit TextScan(std::string_view text) : m_text(text) {}
    explicit TextScan(const char *text) : m_text(text ? text : "") {}
    TextScan(std::string &&) = delete; // the scan keeps a view: the text must outlive it

    bool atEnd() const { return m_pos >= m_text.size(); }
    std::string_view rest() const { return m_text.substr(m_pos); }
    void skipBlanks();
    // Skips blanks, then expects c.
    bool expect(char c);
    // Skips a run of the given separator characters (and blanks); false when there was none.
    bool skipSeparators(std::string_view separators);
    bool readInt(int &value);             // "%d"
    bool readInt64(std::int64_t &value);  // "%I64d"
    bool readUnsigned(std::uint32_t &value); // "%u"
    bool readHex(std::uint32_t &value);   // "%x"
    // A text between double quotes; maxLength characters at most are kept.
    bool readQuoted(std::string &value, std::size_t maxLength = 255);
    // Moves behind the next occurrence of c; false when there is none.
    bool skipPast(char c);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};
