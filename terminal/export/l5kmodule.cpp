/*
 * Reads the header of one L5K module, lets its attributes be changed and writes it back in its
 * former order. Parse joins the header lines into one string and cuts it at positions found by
 * FindUnquoted, so punctuation inside texts and comments does not split it. Values live in a map
 * for lookup, while a separate name list keeps the file's order for WriteHeader.
 */
#include "terminal/export/l5kmodule.h"

#include "terminal/export/exporttexts.h"

#include "appservices/texthelpers.h"

#include <cstdlib>

namespace {

std::string trim(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// The scan assumes that start itself lies outside quotes and comments. Searching "," in "a,b",c
// skips the comma at 2 and returns 5. Quote marks and the brackets of (* *) count as inside, so
// they are never matched; otherwise Parse could take the end of a comment for the end of the
// attribute list.
int FindUnquoted(int start, const std::string &text, const std::string &find)
{
    const int size = int(text.size());
    if (start < 0 || start >= size || find.empty())
        return -1;
    enum { Outside, Quoted, Comment } state = Outside;
    bool closing = false; // the ")" of a "*)" still belongs to the comment
    for (int p = start; p < size; ++p) {
        const char c = text[std::size_t(p)];
        bool inside;
        if (closing) {
            closing = false;
            inside = true;
        } else if (state == Quoted) {
            if (c == '$') {
                // "$" escapes the next character of an L5K string ($", $$, $N ...).
                ++p;
                continue;
            }
            if (c == '"')
                state = Outside;
            inside = true;
        } else if (state == Comment) {
            if (c == '*' && p + 1 < size && text[std::size_t(p + 1)] == ')') {
                state = Outside;
                closing = true;
            }
            inside = true;
        } else if (c == '(' && p + 1 < size && text[std::size_t(p + 1)] == '*') {
            // The "*" of "(*" must not also close the comment.
            state = Comment;
            ++p;
            continue;
        } else if (c == '"') {
            state = Quoted;
            inside = true;
        } else {
            inside = false;
        }
        if (!inside && text.compare(std::size_t(p), find.size(), find) == 0)
            return p;
    }
    return -1;
}

int L5kModule::Parse(const std::vector<std::string> &lines, int index)
{
    if (index < 0 || index >= int(lines.size()))
        return 0;
    std::string header;
    // The header ends before the first line holding one of these words, and that whole line is
    // left out.
    for (std::size_t i = std::size_t(index); i < lines.size(); ++i) {
        if (FindUnquoted(0, lines[i], "ConfigData") >= 0 || FindUnquoted(0, lines[i], "END_MODULE") >= 0)
            break;
        header += lines[i];
    }
    const int m = FindUnquoted(0, header, "MODULE");
    if (m < 0)
        return 0;
    const int p = FindUnquoted(m + 1, header, "(");
    if (p < m)
        return 0;
    const int q = FindUnquoted(p + 1, header, ")");
    if (q < p)
        return 0;
    // 6 is the length of "MODULE". In "MODULE Term (" the bracket is at 12, so six characters from
    // position 6 are taken and trimmed to "Term". Members change only from here on, after the last
    // return of 0.
    m_name = trim(header.substr(std::size_t(m + 6), std::size_t(p - m - 6)));
    m_attributes.clear();
    m_nameList.clear();
    int c = p + 1;
    for (;;) {
        // A comma beyond the closing bracket, or none, means that the last piece ends at the
        // bracket. Pieces without ":=" or with nothing before it are dropped. A repeated name
        // keeps its last value but stays in the list twice.
        int k = FindUnquoted(c, header, ",");
        if (k < 0 || k > q)
            k = q;
        const std::string piece = header.substr(std::size_t(c), std::size_t(k - c));
        const int g = FindUnquoted(0, piece, ":=");
        if (g > 0) {
            const std::string name = trim(piece.substr(0, std::size_t(g)));
            m_attributes[name] = trim(piece.substr(std::size_t(g + 2)));
            m_nameList.push_back(name);
        }
        if (k >= q)
            break;
        c = k + 1;
    }
    return 1;
}

std::string L5kModule::GetAttribute(const std::string &name) const
{
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? std::string() : it->second;
}

void L5kModule::SetAttribute(const std::string &name, const std::string &value)
{
    m_attributes[name] = value;
}

void L5kModule::SetAttributeInt(const std::string &name, int value)
{
    SetAttribute(name, plat::format("%d", value));
}

// A missing or non-numeric attribute gives 0, the same as a real 0. Reading stops at the first
// character that is no decimal digit, so "2#0001" would give 2.
int L5kModule::number(const std::string &name) const
{
    const std::string value = GetAttribute(name);
    return int(std::strtol(value.c_str(), nullptr, 10));
}

std::uint32_t L5kModule::GetNodeAddress() const
{
    std::string value = GetAttribute("NodeAddress");
    std::erase(value, '"');
    if (value.empty())
        return 0;
    return ParseIpAddress(value);
}

void L5kModule::WriteHeader(std::vector<std::string> &lines, int indentation) const
{
    if (m_nameList.empty())
        return;
    std::string line = "MODULE " + m_name + " (";
    bool first = true;
    for (std::size_t i = 0; i < m_nameList.size(); ++i) {
        const bool last = i + 1 == m_nameList.size();
        line += m_nameList[i] + " := " + GetAttribute(m_nameList[i]) + (last ? ")" : ", ");
        // Twelve attributes give lines of 5, 5 and 2. With exactly five, both conditions meet on
        // the same attribute and one line is written.
        if ((i + 1) % 5 == 0 || last) {
            lines.push_back(MakeTabString(first ? indentation : indentation + 1) + line);
            first = false;
            line.clear();
        }
    }
}
