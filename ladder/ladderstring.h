#pragma once
// The library's string: Windows-1252 bytes as stored in the ladder file, with its two serialised
// forms (long: int32 length; short: one length byte) and the small helpers the elements share.

#include "ladder/listelement.h"

#include <string>
#include <string_view>

namespace ladder {

class LadderCanvas;
class SERDEV;

class String
{
public:
    String() = default;
    String(const char *text) : m_text(text ? text : "") {}
    String(std::string text) : m_text(std::move(text)) {}
    String(std::string_view text) : m_text(text) {}
    String(const String &) = default;
    String &operator=(const String &) = default;

    void Assign(std::string_view text) { m_text.assign(text.data(), text.size()); }
    void Append(std::string_view text) { m_text.append(text.data(), text.size()); }
    // At most n characters of the text, never more than it has.
    void AppendN(std::string_view text, int n);
    void Insert(std::string_view text, int position);
    void Clear() { m_text.clear(); }

    const char *GetText() const { return m_text.c_str(); }
    const std::string &str() const { return m_text; }
    int Length() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    bool Equals(std::string_view text) const { return m_text == text; }
    bool Equals(const char *text) const { return text && m_text == text; }
    bool Equals(const String &other) const { return m_text == other.m_text; }
    // 0 for the empty text, else 1 plus the number of CR LF pairs.
    int LineCount() const;
    int TextWidth(LadderCanvas &canvas) const;

    bool WriteLong(SERDEV &device) const;
    // A text of more than 255 characters does not fit the length byte: it is refused (false,
    // nothing written) instead of being cut silently.
    bool WriteShort(SERDEV &device) const;
    // Both reads refuse a length that passes the end of the device and read nothing then.
    bool ReadLong(SERDEV &device);
    bool ReadShort(SERDEV &device);

    static constexpr int ShortMax = 255;

private:
    std::string m_text;
};

// A String kept in one of the library's lists.
class StringListElement : public ListElement
{
public:
    explicit StringListElement(std::string_view text) : m_text(text) {}
    String &GetString() { return m_text; }

private:
    String m_text;
};

// Case-insensitive comparison of names (ASCII folding), <0, 0, >0.
int CompareNames(std::string_view a, std::string_view b);
void UppercaseName(std::string &text);

} // namespace ladder
