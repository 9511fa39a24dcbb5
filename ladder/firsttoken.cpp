/*
 * Classifies a text by its first token alone and maps operator codes to input counts.
 */
#include "ladder/firsttoken.h"

#include "ladder/scanner.h"

#include <string>

namespace ladder {

int FirstTokenClass(std::string_view text, int *code)
{
    // The scanner takes a zero-terminated pointer, which a string_view does not guarantee; the
    // copy must outlive the scanner.
    const std::string copy(text);
    Scanner scanner(copy.c_str());
    const int cls = scanner.NextToken();
    // Declared names share the code 162, for which OperatorInputCount gives one input.
    if (code)
        *code = cls == Scanner::Declared ? 162 : scanner.GetCode();
    return cls;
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
