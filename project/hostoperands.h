#pragma once
// What the ladder language library reaches of the project through plain functions: converting and
// checking operand texts, bit or word, tooltips, allocation-list entries for typed operands, the
// definition of a called module, statement-list keywords in the user's language and a few texts.
// All of them work on the open project (GetProject) and its allocation list; without an open
// project the look-ups find nothing. None shows a message.
//
// Texts are Windows-1252; char* outputs hold 256 bytes.

#include <functional>
#include <string>

struct AllocEntry;

// What needs a window or a document of the application. Unset hooks do nothing (no help, no
// document, and the entry dialog counts as cancelled, so no entry is added).
struct OperandHostHooks
{
    std::function<void(const std::string &keyword)> openHelp;
    std::function<void(const std::string &path)> openDocument;
    // The allocation entry dialog; true on OK. focusSymbol: the symbol field has the focus, else
    // the operand field.
    std::function<bool(AllocEntry &entry, bool focusSymbol)> editAllocEntry;
};
OperandHostHooks &GetOperandHostHooks();

// The online flag a ladder document carries; 0 for null and for the record -1.
int IsDocumentOnline(const int *onlineFlag);

// ParseOperand without qualifier; NormalizeOperand with index forms allowed.
int HostParseOperand(const char *text, char *displayOut, int *word, int *bit, int *subBit, int *type);
int HostNormalizeOperand(const char *text, char *canonicalOut);

// 0 for a bit operand (absolute, a symbol of the allocation list, or the index of an index form),
// 1 otherwise and when no type is known.
int IsWordOperand(const char *text);
// The tooltip of an operand: "'" followed (with the preference AUTO_HW_COMMENT) by the symbol or
// display operand and ": ", then the entry's comment. 1 when out holds more than the apostrophe.
int GetOperandComment(const char *text, char *out);
// 1 for an operand, a symbol of the allocation list, or a time number such as "10s" (leading "@"
// skipped).
int IsKnownOperand(const char *text);
// Opens the called module's source (or the help on an imported module's name) for a CMP or CFM
// call, else the help on the text. 1 when a call names no module of the project, else 0.
int OpenOperandDefinition(const char *text);
// For a CMP or CFM call of a module of the project: its .MFU path and comment, result 1.
int GetModuleInfoFile(const char *text, char *mfuPathOut, char *commentOut);
// Replaces text by its allocation-list form (display operand, or symbol) and offers to create a
// missing entry through the entry dialog (preference AUTO_ALLOC_LIST); a confirmed entry is added
// and all list files are written.
void AllocateOperandInEditStr(std::string &text);

// "@COUNTER"/"@TIMER" and "@" + internal keyword code to the user's text, and back.
std::string KeywordToDisplay(const char *internal);
std::string KeywordFromDisplay(const char *display);

// One line of a module's parameter list with the function-unit mnemonic and number n + 32; for
// n == 0 the heading "Input Parameters" / "Output Parameters" goes first. Writes at most size - 1
// characters and returns the number written.
int FormatInputParamLine(char *buffer, std::size_t size, int n, const char *text);
int FormatOutputParamLine(char *buffer, std::size_t size, int n, const char *text);
std::string FormatInputParamLine(int n, const char *text);
std::string FormatOutputParamLine(int n, const char *text);

// A text of the program's string table for the ids the library may ask for; empty for others.
std::string LoadTempString(unsigned id);
// The placeholder "<Label>".
std::string GetLabelText();
// The language code of the active resources ("GB"); valid until the next call.
const char *GetResourceLanguageCode();
