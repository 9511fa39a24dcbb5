#pragma once
// The lexical layer of the statement-list front end: the line reader over the source in memory,
// the scanner that cuts a line into token texts, the classification of each token, symbols through
// the allocation list, the fieldbus check, the step-label table of pass 1, the error reporters,
// and the writing of the token file and the cross-reference file in pass 2.
//
// Source text is the stored form of a program: internal keyword codes ("w", "d", "z0" ...),
// canonical operands, symbols between ":" and ";", "#" steps and "\"" comments, LF line ends.

#include "compiler/fieldbusconfig.h"
#include "compiler/tokenfile.h"
#include "compiler/xreffile.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>

class CAllocList;

// Token classes; the parser tests ranges of them.
enum StlClass : int {
    SC_NONE = 0,
    SC_STEP = 2,
    SC_IF = 3,
    SC_THEN = 4,
    SC_OTHRW = 5,
    SC_CFM = 6,
    SC_JMP = 7,
    SC_SET = 8,
    SC_RESET = 9,
    SC_LOAD = 10,
    SC_SWAP = 11, // to SC_ROR = 15
    SC_ROR = 15,
    SC_P = 16,
    SC_END = 17,
    SC_BID = 22,
    SC_DEB = 23,
    SC_CLOSE = 24,
    SC_PLUS = 25, // + - * / up to 28
    SC_DIV = 28,
    SC_NOP = 29,
    SC_LT = 30, // < <= = >= > <> up to 35
    SC_NE = 35,
    SC_OPEN = 36,
    SC_AND = 37,
    SC_OR = 38,
    SC_EXOR = 39,
    SC_TO = 40,
    SC_SHIFT = 41,
    SC_INC = 42,
    SC_DEC = 43,
    SC_WITH = 44,
    SC_CMP = 45,
    SC_QUOTE = 46,
    SC_N = 47,
    SC_CPL = 48,
    SC_INV = 49,
    SC_TIME = 98,
    SC_TARGET = 99,
    SC_FLAG = 101,
    SC_OUTPUT = 102,
    SC_INPUT = 104,
    SC_TIMER = 106,
    SC_COUNTER = 107,
    SC_PS = 108,
    SC_PROGRAM = 109,
    SC_O_WORD = 111,
    SC_TIMER_WORD = 112,
    SC_COUNTER_WORD = 113,
    SC_REGISTER = 114,
    SC_INPUT_WORD = 115,
    SC_OUTPUT_WORD = 116,
    SC_CONSTANT = 117,
    SC_TIMER_PRESET = 118,
    SC_COUNTER_PRESET = 119,
    SC_FLAG_WORD = 120,
    SC_F_BIT = 121,
    SC_F_WORD = 122,
    SC_X = 123,
    SC_Y = 124,
    SC_S_BIT = 125,
    SC_INDEXED = 130,
    SC_MD = 131,
    SC_ED = 132,
    SC_AD = 133,
    SC_UNKNOWN_TARGET = 150,
};

// Front-end error codes of our own beyond the listed ones (texts without a string number).
enum FrontEndOwnError : int {
    FE_INDEX_NOT_CLOSED = 43, // "Invalid index operand"
    FE_LINE_TOO_LONG = 44,
    FE_TOKEN_TOO_LONG = 45,
    FE_LABEL_TOO_LONG = 46,
    FE_NUL_CHARACTER = 47, // the column is appended
};

// Thrown when the log, the token file or the cross-reference file cannot be written: the compile
// ends at once (the driver reports and cleans up).
struct FrontEndWriteFailure
{
    bool logFailed = false;
};

// What the front end shares with its compile driver.
struct FrontEndContext
{
    std::string projectFolder; // as given: where CR.CFG lies
    std::string moduleName;    // NAME, upper-cased: messages and file names
    std::FILE *log = nullptr;  // the compiler log, or null
    const CAllocList *allocList = nullptr;
    TokenFileWriter tokens;
    XrefFileWriter xref;
    int errors = 0;
    // The ladder chain's text form NAME.OUT: no double words, "[" and "]" are operand characters,
    // positions name NAME.OUT, and cross-reference lines count from 2 with registers as RW<n>.
    bool ladder = false;
    // Messages-window output with its value (1 for error reports); MsgWndPostEx by default.
    void (*post)(int value, const char *text) = nullptr;

    void postMessage(int value, const std::string &text) const;
};

class StlScanner
{
public:
    static constexpr std::size_t kLineSize = 500;  // characters of one source line
    static constexpr std::size_t kTokenSize = 256; // token text with its terminator
    static constexpr int kMaxSteps = 255;
    static constexpr std::size_t kLabelSize = 10;  // a label of 9 characters and its terminator

    explicit StlScanner(FrontEndContext &context);

    // The whole source, LF line ends; kept by reference until the compile ends.
    void setSource(const char *text, std::size_t length);

    // Pass 1: every line scanned, step labels entered into the label table.
    void pass1();
    // Start of pass 2: scanner state reset, source rewound, fieldbus table marked not loaded.
    void beginPass2();
    // Scans, classifies and writes the next token of pass 2; its class (SC_END at the end).
    int next();
    // Recovery: tokens skipped without writing or classifying operands up to a step, IF, THEN,
    // OTHRW or the end. A current token that already starts a sentence stays: it is where the
    // next sentence begins, and errors in that sentence are still found.
    void skipToSentence();
    // The same, but the current token is passed over first: for an error about that very token,
    // which would only be met again.
    void skipPastToSentence();

    // Error reporters: position and message to the log and the messages window; counted.
    void frontEndError(int code);
    void frontEndError(int code, const char *appended);
    void syntaxError(int code);

    // Writes a token text chosen by the parser (a step "#<n>").
    void writeToken(const std::string &text);

    FrontEndContext &context() { return m_context; }
    int tokenClass() const { return m_class; }
    const char *token() const { return m_token; }
    int lineNumber() const { return m_lineNumber; }
    int labelCount() const { return m_labelCount; }
    const char *label(int number) const; // 1-based; null outside the table

    // Flags set by the parser.
    void setJumpTargetExpected(bool on) { m_jumpTargetExpected = on; }
    void setTimeValueWanted(bool on) { m_timeValueWanted = on; }
    void setCounterWordsWanted(bool on) { m_counterWordsWanted = on; }

private:
    struct ParsedOperand
    {
        bool valid = false;
        std::string display;
        int word = -1;
        int bit = -1;
        int subBit = -1;
        int type = -1;
    };
    static constexpr std::size_t kOperandCacheLimit = 4096;

    const ParsedOperand *parseOperandCached();
    bool readLine();
    bool scanRaw();
    void scanOperandText(char first);
    void appendChar(char c);
    void takeUntilSemicolon(char *out, std::size_t size, std::size_t *length);
    int classify();
    int classifyOperand();
    int keywordClass() const;
    void checkFieldbus();
    void writeClassified();
    void writeIndexed();
    void writeXref(const char *operand);
    void writeTokenText(const char *text);
    void reportPosition();
    void reportMessage(const std::string &message);
    void logText(const char *text);
    std::string displayOfToken() const;
    void enterLabel();
    int findLabel(const char *text) const;

    FrontEndContext &m_context;
    FieldbusConfig m_fieldbus;

    const char *m_source = nullptr;
    std::size_t m_sourceLength = 0;
    std::size_t m_sourcePos = 0;

    char m_line[kLineSize + 1] = {};
    std::size_t m_lineLength = 0;
    std::size_t m_column = 0;
    int m_lineNumber = 0;

    char m_token[kTokenSize] = {};
    std::size_t m_tokenLength = 0;
    bool m_tokenTooLong = false;
    int m_class = SC_NONE;
    char m_label[kTokenSize] = {};     // label text of the last step mark
    char m_display[kTokenSize] = {};   // display text of the last operand
    bool m_isOperand = false;          // the current token is an absolute operand
    int m_word = -1;
    int m_bit = -1;
    int m_subBit = -1;
    int m_operandType = -1;

    bool m_labelFollows = false;
    bool m_timeValueWanted = false;
    bool m_timeValueFound = false;
    bool m_jumpTargetExpected = false;
    bool m_addressSeen = false;
    bool m_insideIndex = false;
    bool m_counterWordsWanted = false;
    bool m_atEnd = false;
    bool m_firstLine = true;
    bool m_pass2 = false;
    bool m_skipping = false;

    const char *m_xrefContext = "";

    enum class FieldbusState { Unchecked, Absent, Failed, Loaded };
    FieldbusState m_fieldbusState = FieldbusState::Unchecked;

    std::unordered_map<std::string, ParsedOperand> m_operandCache;

    char m_labels[kMaxSteps][kLabelSize] = {};
    int m_labelCount = 0;
};
