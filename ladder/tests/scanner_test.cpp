/*
 * Runs short source texts through a Scanner and checks the class, value and message numbers that
 * come out. A Scanner is stateful: NextToken moves on by one token and the getters then describe
 * the token just read, so a value has to be fetched before the next call. Messages collect in the
 * scanner across tokens, which is why the literal table keeps its own scanner and reading loop
 * instead of using the token-list helper.
 */
#include "ladder/scanner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ladder;

namespace {

struct Token
{
    int cls;
    double value; // integer, real, duration, date, time or code, by class
};

// Picks the getter by class, because one getter fits each kind of value. Classes without a number,
// such as names and errors, give 0. A double holds 4294967295 exactly.
double valueOf(const Scanner &s)
{
    switch (s.GetClass()) {
    case Scanner::Boolean: return s.GetBool() ? 1 : 0;
    case Scanner::Integer: return s.GetInteger();
    case Scanner::Real: return s.GetReal();
    case Scanner::Duration: return s.GetDuration();
    case Scanner::Date: return s.GetDate();
    case Scanner::TimeOfDay: return s.GetTimeOfDay();
    case Scanner::DateTime: return s.GetDateTime();
    case Scanner::Keyword: return s.GetCode();
    default: return 0;
    }
}

std::vector<Token> scan(const char *text, bool lineMode = false)
{
    Scanner s(text, lineMode);
    std::vector<Token> tokens;
    // The cap of 20 ends the loop even if End never comes; a longer text would be cut off
    // silently. End itself is not stored.
    for (int i = 0; i < 20; ++i) {
        const int cls = s.NextToken();
        if (cls == Scanner::End)
            break;
        tokens.push_back({cls, valueOf(s)});
    }
    return tokens;
}

} // namespace

TEST(Scanner, Literals)
{
    struct Case
    {
        const char *text;
        std::vector<Token> tokens;
        std::vector<int> messages;
    };
    // Milliseconds. For T#50d, 50 * day is 4320000000, so the row expects the remainder 25032704
    // together with a message.
    const double day = 86400000;
    // Durations and times of day are in milliseconds, dates in seconds: D#1972-03-01 is 365 + 365
    // + 31 + 29 = 790 days, leap day included. In 2#102 the last digit does not fit base 2, so
    // 2#10 gives 2 and a new integer 2 follows.
    const Case cases[] = {
        {"16#FF_FF", {{2, 65535}}, {}},
        {"16#F__F", {{12, 0}}, {}},
        {"2#102", {{2, 2}, {2, 2}}, {}},
        {"8#17", {{2, 15}}, {}},
        {"4294967295", {{2, 4294967295.0}}, {}},
        {"4294967296", {{4, 4294967296.0}}, {}},
        {"1..5", {{2, 1}, {11, 9}, {2, 5}}, {}},
        {"1.5E3", {{4, 1500}}, {}},
        {"1_000.25e-2", {{4, 10.0025}}, {}},
        {"1e400", {{12, 0}}, {}},
        {"T#1d2h", {{6, 26 * 3600000.0}}, {}},
        {"T#2h1d", {{12, 0}}, {33903}},
        {"T#50d", {{6, std::fmod(50 * day, 4294967296.0)}}, {33904}},
        {"T#1.5h2.5m", {{6, 92.5 * 60000}}, {}},
        {"T#199999999999d", {{6, -1}}, {33904}},
        {"TIME#1m_30s", {{6, 90000}}, {}},
        {"t#250ms", {{6, 250}}, {}},
        {"T#1h70m", {{12, 0}}, {33903}},
        {"D#1970-01-01", {{7, 0}}, {}},
        {"D#1972-03-01", {{7, 790 * 86400.0}}, {}},
        {"D#2100-01-01", {{7, -1}}, {33905}},
        {"TOD#23:59:59.999", {{8, 86399999}}, {}},
        {"TOD#24:00:00", {{8, 86400000}}, {33906}},
        {"DT#1970-01-02-00:00:10", {{9, 86410}}, {}},
        {"TRUE", {{1, 1}}, {}},
        {"BOOL#1", {{1, 1}}, {}},
        {"BOOL#2", {{12, 0}}, {}},
        {"INT#12", {{2, 12}}, {}},
        {"WORD#FALSE", {{1, 0}}, {}},
        {"TIME_OF_DAY#1", {{8, -1}}, {33906}},
        {"Time_Of_Day#1", {{12, 0}, {2, 1}}, {33902}},
        {"and", {{11, 98}}, {33902}},
        {"A__B", {{0, 0}}, {33900}},
        {"(* a (* b *) c *) X", {{0, 0}}, {}},
        {"(* open", {{12, 0}}, {}},
        {"a+b*c", {{0, 0}, {11, 12}, {0, 0}, {11, 14}, {0, 0}}, {}},
        {"x:=y;", {{0, 0}, {11, 3}, {0, 0}, {11, 2}}, {}},
        {"{pragma} 7", {{2, 7}}, {}},
        {"{open", {{12, 0}, {0, 0}}, {}},
        {"\xE4", {{12, 0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Scanner s(c.text);
        std::vector<Token> got;
        for (int i = 0; i < 20; ++i) {
            const int cls = s.NextToken();
            if (cls == Scanner::End)
                break;
            got.push_back({cls, valueOf(s)});
        }
        // Must stop here on a mismatch, since the loop below indexes the expected tokens by the
        // number read.
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].cls, c.tokens[i].cls) << "token " << i;
            // -1: the value computed so far is not checked.
            if (got[i].cls != Scanner::Error && got[i].cls != Scanner::Name && c.tokens[i].value != -1) {
                // The tolerance is relative: an expected 0 must match exactly, and at 4294967296
                // it is about 0.004, so an error of one still fails.
                EXPECT_NEAR(got[i].value, c.tokens[i].value, std::fabs(c.tokens[i].value) * 1e-12) << "token " << i;
            }
        }
        // Compares the whole list in order, so an empty list also demands that a faulty literal
        // such as 16#F__F adds no message.
        EXPECT_EQ(s.GetMessages(), c.messages);
    }
}

TEST(Scanner, StringsAndAddresses)
{
    // One scanner reads all these literals in turn, so every check depends on the NextToken calls
    // before it.
    Scanner s("'a$Nb' 'a$Xb' %IX1.0 %MW12 %I1 %QX1.2.3.4.5.6 'open");
    ASSERT_EQ(s.NextToken(), Scanner::StringLit);
    EXPECT_EQ(s.GetStringText(), "a\nb");
    EXPECT_EQ(s.NextToken(), Scanner::Error);
    EXPECT_EQ(s.GetMessages(), std::vector<int>{33908});
    ASSERT_EQ(s.NextToken(), Scanner::DirectAddress);
    EXPECT_EQ(s.GetAddressArea(), 'I');
    EXPECT_EQ(s.GetAddressSize(), 'X');
    EXPECT_EQ(s.GetAddressFieldCount(), 2);
    EXPECT_EQ(s.GetAddressField(0), 1);
    ASSERT_EQ(s.NextToken(), Scanner::DirectAddress);
    EXPECT_EQ(s.GetAddressArea(), 'M');
    EXPECT_EQ(s.GetAddressSize(), 'W');
    EXPECT_EQ(s.GetAddressField(0), 12);
    ASSERT_EQ(s.NextToken(), Scanner::DirectAddress);
    // Without a size letter, %I1 reports X.
    EXPECT_EQ(s.GetAddressSize(), 'X');
    ASSERT_EQ(s.NextToken(), Scanner::DirectAddress);
    EXPECT_EQ(s.GetAddressFieldCount(), 6);
    EXPECT_EQ(s.GetMessages().back(), 33901);
    s.SetQuietStrings(true);
    // NextToken can return StringLit while GetClass keeps Error; the End test stops the loop if no
    // such literal comes.
    while (s.NextToken() != Scanner::StringLit && s.GetClass() != Scanner::End) {
    }
    EXPECT_EQ(s.GetClass(), Scanner::Error) << "the kept class still tells the literal is faulty";
}

TEST(Scanner, LineModeAndComments)
{
    EXPECT_EQ(scan("", true).size(), 1u);
    EXPECT_EQ(scan("", true)[0].value, Scanner::CodeLineEnd);
    const auto lines = scan("A\r\nB", true);
    // The pair \r\n makes one line end, and a fourth token follows B.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].cls, Scanner::Name);
    EXPECT_EQ(lines[1].value, Scanner::CodeLineEnd);
    EXPECT_EQ(lines[2].cls, Scanner::Name);
    Scanner comment("(*Start*)E0.0", false, true);
    ASSERT_EQ(comment.NextToken(), Scanner::Comment);
    EXPECT_EQ(comment.GetCommentText(), "Start");
    // The position rests before the closing marks when the comment is returned.
    EXPECT_EQ(std::string(comment.GetPosition()), "*)E0.0");
    Scanner counting("A\nB\n(*\n*)C");
    while (counting.NextToken() != Scanner::End) {
    }
    // Lines count from 0, and the break inside the comment counts too.
    EXPECT_EQ(counting.GetLine(), 3);
    std::string pragma;
    Scanner handled("{on} X");
    handled.SetPragmaHandler([&](const std::string &text) { pragma = text; });
    EXPECT_EQ(handled.NextToken(), Scanner::Name);
    EXPECT_EQ(pragma, "on");
}

TEST(Scanner, OperatorClasses)
{
    EXPECT_EQ(OperatorInputClass("+"), 2);
    EXPECT_EQ(OperatorInputClass("AND"), 2);
    EXPECT_EQ(OperatorInputClass("SHL"), 1);
    EXPECT_EQ(OperatorInputClass("Motor"), 0);
    EXPECT_EQ(IsKeywordCode136Text("+"), 0);
    // Declared without a scanner object, before the scanner that has to find the name reads it.
    DeclareScannerName("MYFB", 7, 9);
    Scanner declared("MYFB");
    ASSERT_EQ(declared.NextToken(), Scanner::Declared);
    EXPECT_EQ(declared.GetDeclaredWord(1), 9);
}
