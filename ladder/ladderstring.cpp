/*
 * Edits and measures the library's text and moves it to and from a device in two length-prefixed
 * forms. The two reads differ in how they get the length and then share readText, which checks it
 * against the bytes left before it allocates. The writes send the length first and fail when the
 * device takes fewer bytes than it was given.
 */
#include "ladder/ladderstring.h"

#include "ladder/laddercanvas.h"
#include "ladder/serdev.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ladder {

void String::AppendN(std::string_view text, int n)
{
    // Without this test a negative n would turn into a huge size_t and the whole text would be
    // appended.
    if (n <= 0)
        return;
    m_text.append(text.data(), std::min(text.size(), static_cast<size_t>(n)));
}

void String::Insert(std::string_view text, int position)
{
    position = std::clamp(position, 0, Length());
    m_text.insert(static_cast<size_t>(position), text.data(), text.size());
}

int String::LineCount() const
{
    if (m_text.empty())
        return 0;
    int lines = 1;
    // A lone CR or LF adds no line: "a\r\nb\nc" counts as 2.
    for (size_t i = 0; i + 1 < m_text.size(); ++i)
        if (m_text[i] == '\r' && m_text[i + 1] == '\n')
            ++lines;
    return lines;
}

int String::TextWidth(LadderCanvas &canvas) const
{
    return canvas.TextWidth(m_text);
}

bool String::WriteLong(SERDEV &device) const
{
    if (!WriteInt32(device, static_cast<int32_t>(m_text.size())))
        return false;
    return m_text.empty() || device.Write(m_text.data(), Length()) == Length();
}

bool String::WriteShort(SERDEV &device) const
{
    if (m_text.size() > ShortMax)
        return false;
    if (!WriteByte(device, static_cast<uint8_t>(m_text.size())))
        return false;
    return m_text.empty() || device.Write(m_text.data(), Length()) == Length();
}

namespace {

bool readText(SERDEV &device, int length, std::string &out)
{
    if (length < 0 || length > device.Remaining())
        return false;
    out.assign(static_cast<size_t>(length), '\0');
    if (length == 0)
        return true;
    const int got = device.Read(out.data(), length);
    // After a short read just the bytes received are kept; max turns a negative result into 0
    // before the cast.
    out.resize(static_cast<size_t>(std::max(got, 0)));
    return got == length;
}

} // namespace

bool String::ReadLong(SERDEV &device)
{
    int32_t length = 0;
    if (!ReadInt32(device, length))
        return false;
    return readText(device, length, m_text);
}

bool String::ReadShort(SERDEV &device)
{
    uint8_t length = 0;
    if (!ReadByte(device, length))
        return false;
    return readText(device, length, m_text);
}

int CompareNames(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
        // behaviour is undefined.
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // When one name begins the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void UppercaseName(std::string &text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace ladder
