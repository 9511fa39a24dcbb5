#pragma once
// Statement-list program lines between their stored form (keywords as internal codes, canonical
// operands, symbols between ":" and ";", comments after a double quote) and the display form the
// user sees (keywords and operands in the user's language, tokens at fixed columns, the automatic
// comment from the allocation list).

#include <string>
#include <string_view>

// What StlLineToDisplay found on a line.
struct StlLineInfo
{
    int operandType = -1;  // OperandType of the line's operand, -1 none
    std::string operand;   // canonical operand text
    std::string symbol;
    std::string jumpLabel;
    std::string stepLabel;
    int format = 0;        // display format of the allocation entry, 0 when none
};

// Display columns of the tokens.
constexpr int STL_COL_IF = 1;
constexpr int STL_COL_STATEMENT = 7;
constexpr int STL_COL_OPERATOR = 9;
constexpr int STL_COL_N = 15;
constexpr int STL_COL_OPEN = 17;
constexpr int STL_COL_OPERAND = 22;
constexpr int STL_COL_CLOSE = 32;
constexpr int STL_COL_COMMENT = 37;

// Converts the stored line at the start of text into display (replaced). consumed receives the
// bytes of the line and its line break (0 at the end of the text); lineEnd is appended when a line
// break was read. 1 when the whole line converted; 0 when a rest stayed unconverted (shown after
// " ????? ") or the line ended in a CR without LF. commentPrefix and lineEnd may be null.
int StlLineToDisplay(std::string_view text, std::string &display, int *consumed, const char *commentPrefix,
                     const char *lineEnd, StlLineInfo *info);

// Converts the display line at the start of text into stored lines (replaced), each ended by CR LF.
// consumed (may be null) receives the bytes of the display line and its line break. 1 when every
// part converted; 0 when the rest from a part on had to be stored raw ("?" and the text).
int StlLineFromDisplay(std::string_view text, std::string &stored, int *consumed);
