#pragma once
// The token file NAME.INT: the validated program that a front end hands to its back end, one line
// per source line, canonical token texts without separators. TokenFileWriter is the front end's
// side, TokenFileLexer the back end's (a longest-match scanner with fixed rules and token values).

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Token codes handed to the back end's parser; the numbers are shared with its tables. One-character
// tokens ( ) * + - / a b c d f g i j l m n o q r s u v w x come as their character code, the end
// of the input as 0.
enum TokenCode : int {
    TK_END = 0,
    TK_DWORD = 257,       // MD<n>, ED<n>, AD<n>
    TK_WORD = 258,        // MW<n>, RW<n>, ZV<n>, O<n>, "FW", AW<m>.<w>, EW<m>.<w>
    TK_TIMER_WORD = 259,  // TV<n>, TW<n>
    TK_BIT = 260,         // A<w>.<b>, E<m>.<w>.<b>, P<n>, PS<n>, "F", "S"
    TK_TIMER_BIT = 261,   // T<n>, TA<n>, TE<n>
    TK_COUNTER = 262,     // Z<n>
    TK_INDEXED = 263,     // MW[RW3]
    TK_STEP = 264,        // #<n>
    TK_CONSTANT = 265,    // @<n>, @-<n>, @$<hex>
    TK_TIME = 266,        // <s>.<f>
    TK_NUMBER = 267,      // <n>
    TK_SWAP = 268,        // z0 .. z8 in this order
    TK_SHL = 269,
    TK_SHR = 270,
    TK_ROL = 271,
    TK_ROR = 272,
    TK_INV = 273,
    TK_CPL = 274,
    TK_BID = 275,
    TK_DEB = 276,
    TK_LT = 277,
    TK_GT = 278,
    TK_NE = 279,
    TK_LE = 280,
    TK_EQ = 281,
    TK_GE = 282,
};

// Returned by TokenFileLexer::next when the compile must stop (a fatal lexer failure that the
// reporter did not end by throwing). The parser stops with failure on it.
constexpr int kTokenLexerFailure = -2;

// The values the lexer leaves with each token; a rule sets only its own fields, the others keep
// the value of an earlier token.
struct TokenValue
{
    int bit = 0;         // second number; fieldbus bit: bit + 256 * module; fieldbus word: module;
                         // P/PS: the number; indexed: character code of the index letter
    int word = 0;        // first number, constant, step or jump number, time in 1/100 s
    int timerNumber = 0; // number of a timer operand
    char kind[4] = {};      // "E", "MW", "ZV", "@", "#"; indexed: "[" and the two head letters
    char timerKind[4] = {}; // "T", "TA", "TE", "TV", "TW"
};

// How the lexer reports through the back end it belongs to.
class TokenLexerReporter
{
public:
    virtual ~TokenLexerReporter() = default;
    // An unknown character (non-fatal): the back end's error line with "Unknown operation ",
    // counted by the back end. text is the one character.
    virtual void unknownCharacter(const char *text) = 0;
    // "p" in the token file: the back end's fatal error 6 ("Unknown operation "). Normally does not
    // return (the back end's fatal error throws); when it does, the lexer returns kTokenLexerFailure.
    virtual void fatalUnknownOperation() = 0;
    // A failure of the lexer itself, such as a token of 10000 characters or more ("Token buffer
    // overflow"): a fatal compile error. When it returns, the lexer returns kTokenLexerFailure.
    virtual void lexerFailure(const char *text) = 0;
};

// The back end's lexer over an open token file. Not thread-safe; one object per back end.
class TokenFileLexer
{
public:
    static constexpr std::size_t kMaxTokenLength = 9999; // 10000 characters or more are fatal

    explicit TokenFileLexer(TokenLexerReporter *reporter = nullptr) : m_reporter(reporter) {}

    // Reads from the stream's current position (the back end rewinds it first): empties the buffer,
    // line number 1. The stream stays the caller's.
    void start(std::FILE *stream);
    // The same over text in memory (tests, fuzzing).
    void startText(std::string text);

    // The next token code, 0 at the end of the input (a read error counts as the end), or
    // kTokenLexerFailure after a fatal failure. Blanks, tabs and line ends are skipped (a line end
    // advances line()); characters 0 and 128 to 255 are passed over.
    int next();

    const TokenValue &value() const { return m_value; }
    TokenValue &value() { return m_value; } // the grammar's Preset rule writes its word back
    // The line of the token file (= of the source) of the last token, from 1.
    int line() const { return m_line; }
    // The text of the last token returned.
    std::string_view text() const { return {m_text, m_textLength}; }

private:
    bool fill(std::size_t wanted);
    int runRule(int rule, const char *text, std::size_t length);

    TokenLexerReporter *m_reporter = nullptr;
    std::FILE *m_stream = nullptr;
    bool m_eof = true;
    std::string m_buffer;
    std::size_t m_pos = 0;
    int m_line = 1;
    TokenValue m_value;
    char m_text[kMaxTokenLength + 1] = {};
    std::size_t m_textLength = 0;
};

// The front end's side: opens NAME.INT, writes token texts and a line end per source line, and
// leaves the stream open for the back end. A failed write is remembered, not thrown.
class TokenFileWriter
{
public:
    TokenFileWriter() = default;
    ~TokenFileWriter();
    TokenFileWriter(const TokenFileWriter &) = delete;
    TokenFileWriter &operator=(const TokenFileWriter &) = delete;

    // Creates or truncates the file, for reading and writing. False when it cannot be opened.
    bool open(const std::string &path);
    // Writes to a stream the caller owns.
    void attach(std::FILE *stream);
    // The stream (still open) for the back end, holding what was written once flush() returned;
    // null when none is open.
    std::FILE *stream() const { return m_stream; }
    // Hands the written text on and closes an owned stream.
    void close();

    // One token text. False when the write failed.
    bool writeToken(const char *text);
    // The end of a source line. False when the write failed.
    bool writeLineEnd();
    // Pushes buffered text to the file. False when that or an earlier write failed.
    bool flush();
    bool failed() const { return m_failed; }

private:
    void push();

    std::FILE *m_stream = nullptr;
    bool m_owned = false;
    bool m_failed = false;
    bool m_afterHex = false; // the last text on this line was a hexadecimal constant
    // Written text not yet handed to the stream: tokens are a few bytes each, and a stream call
    // per token would cost more than the rest of the front end.
    std::string m_pending;
};
