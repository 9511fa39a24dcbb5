#include "ladder/firsttoken.h"

#include <cctype>

namespace ladder {

int FirstTokenClass(std::string_view text, int *code)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
        ++pos;
    if (code)
        *code = 161;
    if (pos >= text.size())
        return TokenEnd;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    auto punct = [&](int value) {
        if (code)
            *code = value;
        return TokenKeyword;
    };
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    switch (c) {
    case ':': return punct(next == '=' ? 3 : 0);
    case ',': return punct(1);
    case ';': return punct(2);
    case '(': return punct(4);
    case ')': return punct(5);
    case ']': return punct(6);
    case '[': return punct(7);
    case '.': return punct(next == '.' ? 9 : 8);
    case '^': return punct(10);
    case '-': return punct(11);
    case '+': return punct(12);
    case '/': return punct(13);
    case '*': return punct(14);
    default: break;
    }
    if (std::isalnum(c) || c == '_' || c == '<' || c == '=' || c == '>' || c == '%' || c == '#' || c == '\'')
        return TokenName;
    return TokenError;
}

int OperatorInputCount(int code)
{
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

bool IsOperatorName(std::string_view name)
{
    const int cls = FirstTokenClass(name);
    return cls == TokenKeyword || cls == TokenDeclared;
}

} // namespace ladder
