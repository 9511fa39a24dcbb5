#pragma once
// Absolute operands of the controller programming environment and the statement-list keywords.
// Every operand is kept in one canonical text that does not depend on the user's language (the
// form of the allocation list, the compiled programs and the project files) and shown in a display
// form whose mnemonics follow the user's statement-list language (English or German).
//
// All texts are Windows-1252 bytes. Output buffers given as char* hold 256 bytes; what is written
// into them is cut to 255 characters and always zero-terminated. Inputs longer than 255
// characters are refused. The routines keep no state and may run on any thread.

#include <string>

// The display set of operand mnemonics and statement-list keywords: 1 English (the value at
// start), 2 German. Set 0 is the canonical set and never a display set. Written once at start-up.
extern int MnemonicSet;

constexpr int OPERAND_TYPE_COUNT = 25;
constexpr int STL_KEYWORD_COUNT = 31;
constexpr int OPERAND_TEXT_SIZE = 256;

// Row of an operand in OperandMnemonicTable.
enum OperandType : int {
    OT_CFM_CALL = 0,        // g   CFM  BAF
    OT_CMP_CALL = 1,        // c   CMP  BAP
    OT_COUNTER_WORD = 2,    // ZW  CW   ZW
    OT_COUNTER_PRESET = 3,  // ZV  CP   ZV
    OT_COUNTER = 4,         // Z   C    Z
    OT_TIMER_WORD = 5,      // TW  TW   TW
    OT_TIMER_PRESET = 6,    // TV  TP   TV
    OT_TIMER_ON = 7,        // TE  TON  TE
    OT_TIMER_OFF = 8,       // TA  TOFF TA
    OT_TIMER = 9,           // T   T    T
    OT_FI = 10,             // S   FI   MI
    OT_REGISTER = 11,       // R   R    R
    OT_PS = 12,             // PS  PS   PS
    OT_PROGRAM = 13,        // P   P    P
    OT_FUNCTION_UNIT = 14,  // O   FU   FE
    OT_FLAG_WORD = 15,      // MW  FW   MW
    OT_FLAG_DWORD = 16,     // MD  FD   MD
    OT_FLAG = 17,           // M   F    M
    OT_ERROR_WORD = 18,     // FW  EW   FW
    OT_ERROR = 19,          // F   E    F
    OT_INPUT_WORD = 20,     // EW  IW   EW
    OT_INPUT = 21,          // E   I    E
    OT_OUTPUT_WORD = 22,    // AW  OW   AW
    OT_OUTPUT = 23,         // A   O    A
    OT_CONSTANT = 24,       // @   V    K
};

// [set][type]: set 0 canonical (a longer mnemonic before a shorter one that begins it), 1 English,
// 2 German.
extern const char *const OperandMnemonicTable[3][OPERAND_TYPE_COUNT];
// [set][row]: set 0 the internal codes that stored programs carry (behind "@" in the ladder text),
// 1 English, 2 German. Codes "f" and "r" appear twice; a look-up by code finds the first row.
extern const char *const StlKeywordTable[3][STL_KEYWORD_COUNT];
// [set][type], for FormatOperand only: set 0 the short names, 1 and 2 the long English and German
// names; null for the types without names (0, 1, 7, 8, 10, 12, 13, 16, 18, 19, 24).
extern const char *const OperandNameTable[3][OPERAND_TYPE_COUNT];

// Rows of StlKeywordTable that callers name.
enum StlKeywordRow : int {
    KW_DEB = 0, KW_BID, KW_CPL, KW_INV, KW_ROR, KW_ROL, KW_SHR, KW_SHL, KW_SWAP, KW_EXOR, KW_IF, KW_SHIFT,
    KW_AND, KW_SET, KW_RESET, KW_TO, KW_OR, KW_N, KW_WITH, KW_LOAD, KW_DEC, KW_INC, KW_CFM, KW_OTHRW, KW_THEN,
    KW_CMP, KW_JMP, KW_NOP, KW_STEP, KW_ELSE, KW_RESET2,
};

// The current display set, kept within 1..2 whatever MnemonicSet holds.
int CurrentMnemonicSet();

// 1 when text is a valid canonical absolute operand, else 0. Every output may be null.
// - displayOut: the operand in display mnemonics of the current set ("I1.5" for "E1.5").
// - word, bit, subBit: the numbers, -1 when absent. type: the OperandType.
// - qualifierOut: the inner text of an index form ("MW10" of "MW[MW10]", ":COUNT;" of
//   "MW[:COUNT;]"), else empty.
// A wrong mnemonic or text after the numbers writes no output; wrong number ranges write type and
// numbers but give 0, so test the result first. A symbol index form writes neither type nor numbers;
// its display shows the symbol as the project's allocation list holds it (empty brackets without).
int ParseOperand(const char *text, char *displayOut, int *word, int *bit, int *subBit, int *type, char *qualifierOut);
int ParseOperandToString(const char *text, std::string &displayOut, int *word, int *bit, int *subBit, int *type,
                         std::string *qualifierOut = nullptr);

// 1 when text is an operand written in the current display set (mnemonics without regard to case);
// canonicalOut receives the canonical text. Number ranges are not checked: call ParseOperand on
// the result when a valid operand is needed. allowIndex 0 refuses index forms; with 1 an inner text
// that is no operand becomes a symbol index ("FW[COUNT]" -> "MW[:COUNT;]").
int NormalizeOperand(const char *text, char *canonicalOut, int allowIndex);
int NormalizeOperandToString(const char *text, std::string &canonicalOut, int allowIndex);

// The names of the allocation list's CSV export: operandOut "I1.05", kindOut "BIT" or "WORD(Bin)",
// identOut "Input1_05" (long name of the current set). 1 when the operand is valid and its type has
// a short name. Outputs may be null.
int FormatOperand(const char *canonical, char *operandOut, char *kindOut, char *identOut);

// 1 when the text may serve as a symbolic operand: a letter, "_" or an accented Windows-1252
// letter first, then those, digits and ".".
int IsValidSymbol(const char *text);

// The display format an allocation entry of this type gets when none is stored: 0 (unsigned) for
// register, flag word, flag double word, input word and output word; -1 (none) for the others.
int GetDefaultOperandFormat(int type);

// True for the types shown as "BIT" by FormatOperand (4, 7, 8, 9, 10, 12, 13, 17, 19, 21, 23).
bool IsBitOperandKind(int type);
