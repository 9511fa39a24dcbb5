// The token file: what the back end's lexer makes of token texts (codes and values, longest match,
// line numbers, failures) and what the writer puts between tokens.

#include "compiler/tokenfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps what the lexer reports and returns normally instead of throwing, so the tests reach the
// code after a fatal report and can check that next() then gives kTokenLexerFailure.
class RecordingReporter : public TokenLexerReporter
{
public:
    // The pointer leads into the lexer's own text buffer, which the next token overwrites; storing
    // a std::string keeps a copy.
    void unknownCharacter(const char *text) override { unknown.push_back(text); }
    void fatalUnknownOperation() override { ++fatal; }
    void lexerFailure(const char *text) override { failures.push_back(text); }

    std::vector<std::string> unknown;
    int fatal = 0;
    std::vector<std::string> failures;
};

// A copy of one token's code and values, needed because the lexer reuses a single TokenValue for
// the tokens that follow.
struct Lexed
{
    int code;
    std::string kind;
    int word;
    int bit;
};

// Collects tokens up to the first code of 0 or below, so the end of the input and a fatal failure
// look alike here; the test of fatal failures calls next() itself.
std::vector<Lexed> lexAll(const std::string &text, RecordingReporter *reporter = nullptr)
{
    TokenFileLexer lexer(reporter);
    lexer.startText(text);
    std::vector<Lexed> out;
    // The bound keeps a lexer that stops advancing from hanging the test run.
    for (int i = 0; i < 1000; ++i) {
        const int code = lexer.next();
        if (code <= 0)
            break;
        const TokenValue &v = lexer.value();
        // Timer rules fill timerKind and timerNumber and leave kind, word and bit as they were, so
        // a timer's bit is whatever an earlier token left, or 0 in a new lexer.
        const bool timer = code == TK_TIMER_BIT || code == TK_TIMER_WORD;
        out.push_back({code, timer ? v.timerKind : v.kind, timer ? v.timerNumber : v.word, v.bit});
    }
    return out;
}

TEST(TokenFileLexer, OperandsGiveTheirCodesAndValues)
{
    // Each text gets a new lexer through lexAll, so a field that its rule does not set still has
    // its initial value.
    struct Case
    {
        const char *text;
        int code;
        const char *kind;
        int word;
        int bit;
    } cases[] = {
        {"E1.2.3", TK_BIT, "E", 2, 259},   // fieldbus bit: module * 256 + bit
        {"A0.1", TK_BIT, "A", 0, 1},
        {"M12.7", TK_BIT, "M", 12, 7},
        {"EW5.1", TK_WORD, "EW", 1, 5},    // fieldbus word: module in bit
        {"MW12", TK_WORD, "MW", 12, 0},
        {"RW3", TK_WORD, "RW", 3, 0},
        {"ZV2", TK_WORD, "ZV", 2, 0},
        {"O7", TK_WORD, "O", 7, 0},
        {"FW", TK_WORD, "FW", 0, 0},
        {"FW7", TK_WORD, "FW", 7, 0},
        {"F", TK_BIT, "F", 0, 0},
        {"P4", TK_BIT, "P", 0, 4},
        {"PS9", TK_BIT, "PS", 0, 9},
        {"MD4", TK_DWORD, "MD", 4, 0},
        {"Z3", TK_COUNTER, "Z", 3, 0},
        {"T1", TK_TIMER_BIT, "T", 1, 0},
        {"TA2", TK_TIMER_BIT, "TA", 2, 0},
        {"TE3", TK_TIMER_BIT, "TE", 3, 0},
        {"TV4", TK_TIMER_WORD, "TV", 4, 0},
        {"TW5", TK_TIMER_WORD, "TW", 5, 0},
        {"MW[RW3]", TK_INDEXED, "[MW", 3, 'R'},
        {"TV[EW1]", TK_INDEXED, "[TV", 1, 'E'},
        {"ZW[MW1]", TK_INDEXED, "[ZW", 1, 'M'},
        {"#12", TK_STEP, "#", 12, 0},
        {"@100", TK_CONSTANT, "@", 100, 0},
        {"@-5", TK_CONSTANT, "@", -5, 0},
        {"@-0", TK_CONSTANT, "@", 0, 0},
        {"@$FFFF", TK_CONSTANT, "@", 65535, 0},
        {"@$1f", TK_CONSTANT, "@", 31, 0},
        {"1.5", TK_TIME, "@", 150, 5},
        {"1.05", TK_TIME, "@", 105, 5},
        {"12.345", TK_TIME, "@", 1234, 345},
        {"1.23456", TK_TIME, "@", 100, 23456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = lexAll(c.text);
        // A wrong count must stop the test before tokens[0] is read; the cases after it are then
        // not run.
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].code, c.code);
        EXPECT_EQ(tokens[0].kind, c.kind);
        EXPECT_EQ(tokens[0].word, c.word);
        EXPECT_EQ(tokens[0].bit, c.bit);
    }
}

TEST(TokenFileLexer, TokensRunTogetherAreSplitByLongestMatch)
{
    // "<>>=<>=" is taken as "<>", ">=", "<>" and a left-over "=". "S5" splits in two because the S
    // rule takes no digits.
    struct Case
    {
        const char *text;
        std::vector<int> codes;
    } cases[] = {
        {"E0.0dsA0.1", {TK_BIT, 'd', 's', TK_BIT}},
        {"S5", {TK_BIT, TK_NUMBER}},
        {"wMW1<=@5dz0z8", {'w', TK_WORD, TK_LE, TK_CONSTANT, 'd', TK_SWAP, TK_DEB}},
        {"<>>=<>=", {TK_NE, TK_GE, TK_NE, TK_EQ}},
        {"c5mMW1m@3", {'c', TK_NUMBER, 'm', TK_WORD, 'm', TK_CONSTANT}},
        {"b12#2", {'b', TK_NUMBER, TK_STEP}},
        {"sT1m1.5", {'s', TK_TIMER_BIT, 'm', TK_TIME}},
        {"(MW1+MW2)*MW3/MW4-@1", {'(', TK_WORD, '+', TK_WORD, ')', '*', TK_WORD, '/', TK_WORD, '-', TK_CONSTANT}},
        {"@$1F d", {TK_CONSTANT, 'd'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> codes;
        for (const Lexed &t : lexAll(c.text))
            codes.push_back(t.code);
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(TokenFileLexer, UnknownCharactersAreReportedAndHandedOn)
{
    RecordingReporter reporter;
    // "T" alone has no rule: T[RW3] is no indexed operand.
    const auto tokens = lexAll("T[RW3]", &reporter);
    // RW3 is still read as an ordinary word operand, while the three characters around it are both
    // reported and returned as their own codes.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].code, 'T');
    EXPECT_EQ(tokens[1].code, '[');
    EXPECT_EQ(tokens[2].code, TK_WORD);
    EXPECT_EQ(tokens[3].code, ']');
    EXPECT_EQ(reporter.unknown, (std::vector<std::string>{"T", "[", "]"}));

    // Bytes no rule knows are passed over without a report.
    RecordingReporter quiet;
    // The escape \x80 ends before w, which is no hexadecimal digit, so the text is three bytes and
    // yields the one token w.
    EXPECT_EQ(lexAll(std::string("\x80w\xff"), &quiet).size(), 1u);
    EXPECT_TRUE(quiet.unknown.empty());
}

TEST(TokenFileLexer, FailuresEndTheInputWithoutEndingTheProcess)
{
    RecordingReporter reporter;
    TokenFileLexer lexer(&reporter);
    lexer.startText("sA0.0p");
    EXPECT_EQ(lexer.next(), 's');
    EXPECT_EQ(lexer.next(), TK_BIT);
    EXPECT_EQ(lexer.next(), kTokenLexerFailure);
    EXPECT_EQ(reporter.fatal, 1);

    // A token of 10000 characters is fatal; one of 9999 is not.
    for (const std::size_t length : {std::size_t(9999), std::size_t(10000), std::size_t(50000)}) {
        SCOPED_TRACE(length);
        RecordingReporter r;
        TokenFileLexer big(&r);
        // The w in front shows that tokens before the long one are still delivered, the d behind
        // it that scanning goes on after 9999 digits.
        big.startText("w" + std::string(length, '7') + "d");
        EXPECT_EQ(big.next(), 'w');
        if (length < 10000) {
            EXPECT_EQ(big.next(), TK_NUMBER);
            EXPECT_EQ(big.next(), 'd');
            EXPECT_TRUE(r.failures.empty());
        } else {
            EXPECT_EQ(big.next(), kTokenLexerFailure);
            EXPECT_EQ(r.failures, std::vector<std::string>{"Token buffer overflow"});
        }
    }
}

TEST(TokenFileLexer, LineNumbersFollowTheLineEndsOfAStream)
{
    // Read through a real file in chunks; CR LF line ends count once.
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string text = "#1\r\n\r\nwE0.0\r\n";
    text += std::string(70000, ' ');
    text += "dsA0.1";
    std::fputs(text.c_str(), file);
    std::rewind(file);
    RecordingReporter reporter;
    TokenFileLexer lexer(&reporter);
    lexer.start(file);
    const int expectedLines[] = {1, 3, 3, 4, 4, 4};
    for (const int line : expectedLines) {
        EXPECT_GT(lexer.next(), 0);
        EXPECT_EQ(lexer.line(), line);
    }
    EXPECT_EQ(lexer.next(), TK_END);
    EXPECT_TRUE(reporter.unknown.empty());
    std::fclose(file);

    TokenFileLexer empty;
    empty.startText("");
    EXPECT_EQ(empty.next(), TK_END);
}

TEST(TokenFileWriter, KeepsAHexConstantApartFromAKeywordAfterIt)
{
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TokenFileWriter writer;
    writer.attach(file);
    for (const char *t : {"w", "MW1", "=", "@$1F", "d", "s", "A0.0"})
        EXPECT_TRUE(writer.writeToken(t));
    EXPECT_TRUE(writer.writeLineEnd());
    EXPECT_TRUE(writer.writeToken("@$A"));
    // The tokens may still sit in the writer's own buffer, so they must be flushed before the file
    // is read back through the same stream.
    EXPECT_TRUE(writer.flush());
    std::rewind(file);
    // Zero-filled and read one byte short, so the text is always terminated for the comparison.
    char buffer[64] = {};
    ASSERT_GT(std::fread(buffer, 1, sizeof buffer - 1, file), 0u);
    EXPECT_STREQ(buffer, "wMW1=@$1F dsA0.0\n@$A");

    TokenFileLexer lexer;
    lexer.start(file);
    // start() reads from where the stream stands, which is the end after the fread above; hence
    // the rewind and the second start.
    std::rewind(file);
    lexer.start(file);
    std::vector<int> codes;
    for (int c = lexer.next(); c > 0; c = lexer.next())
        codes.push_back(c);
    EXPECT_EQ(codes, (std::vector<int>{'w', TK_WORD, TK_EQ, TK_CONSTANT, 'd', 's', TK_BIT, TK_CONSTANT}));
    // The writer outlives this close, but flush() emptied its buffer and an attached stream is not
    // owned, so its destructor leaves the closed stream alone.
    std::fclose(file);
}

} // namespace
