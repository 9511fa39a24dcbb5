#pragma once
// The class and code of the first token of a box name or operand text, in the classes of the IEC
// scanner: 11 punctuator or keyword (with its code), 13 declared name, 0 any other name, 12 an
// error, 17 the end of the text.

#include <string_view>

namespace ladder {

enum TokenClass {
    TokenName = 0,
    TokenKeyword = 11,
    TokenError = 12,
    TokenDeclared = 13,
    TokenComment = 14,
    TokenEnd = 17,
};

int FirstTokenClass(std::string_view text, int *code = nullptr);
// The number of inputs a box of the operator keeps, by the category of its code: 1, 2, 3 or 0.
int OperatorInputCount(int code);
// True when the name's first token is a punctuator, keyword or declared name (an operator box).
bool IsOperatorName(std::string_view name);

} // namespace ladder
