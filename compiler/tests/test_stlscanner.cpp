// The statement-list scanner as a compile sees it: tokens written to the token file, symbols,
// the address operator, registers, indexes, step labels, line numbers and its error messages.

#include "compiler/tests/stlfrontendfixture.h"

#include <gtest/gtest.h>

namespace {

using stltest::CompileResult;
using stltest::FrontEndProject;

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(StlScanner, BlanksBetweenTokensDoNotMatter)
{
    FrontEndProject project;
    const CompileResult spaced = project.compile("w  E0.0  d  s  A0.0");
    const CompileResult packed = project.compile("wE0.0dsA0.0");
    EXPECT_EQ(spaced.errors, 0) << spaced.log;
    EXPECT_EQ(spaced.tokens, "wE0.0dsA0.0");
    EXPECT_EQ(packed.tokens, spaced.tokens);
    // Tabs are blanks, comments end the line, CR LF line ends are read as LF.
    EXPECT_EQ(project.compile("w\tE0.0 \"a comment u E0.1\r\nd s A0.0\r\n").tokens, "wE0.0\ndsA0.0");
}

TEST(StlScanner, TokenFileKeepsSourceLinesAndNumbersSteps)
{
    FrontEndProject project;
    project.setSymbols({{"E0.1", "SENSOR"}});
    const CompileResult result = project.compile("#START\n"
                                                 "w E0.0 u :SENSOR; d s A0.1\n"
                                                 "#NEXT\n"
                                                 "d l &MW5 q R3\n");
    EXPECT_EQ(result.errors, 0) << result.log;
    EXPECT_EQ(result.tokens, "#1\nwE0.0uE0.1dsA0.1\n#2\ndl@5qRW3");
    EXPECT_FALSE(result.tokenFileKept); // deleted after the back end ran

    // Empty and comment-only lines stay empty lines; a jump target becomes the step's number.
    const CompileResult jumps = project.compile("#A\n\n\"only a comment\nd b B\n#B;\nw E0.0 d b A\n");
    EXPECT_EQ(jumps.errors, 0) << jumps.log;
    EXPECT_EQ(jumps.tokens, "#1\n\n\ndb2\n#2\nwE0.0db1");
}

TEST(StlScanner, SymbolsNeedTheAllocationList)
{
    FrontEndProject without;
    // The parser then finds no operand after SET and says so too.
    const CompileResult unknown = without.compile("s :MOTOR;");
    ASSERT_EQ(unknown.logged.size(), 2u);
    EXPECT_EQ(unknown.logged[0].message, " Unknown operand MOTOR");

    FrontEndProject with;
    with.setSymbols({{"A1.2", "MOTOR"}, {"R7", "COUNT"}});
    const CompileResult known = with.compile("s :motor;\nl :COUNT; q MW1");
    EXPECT_EQ(known.errors, 0) << known.log;
    EXPECT_EQ(known.tokens, "sA1.2\nlRW7qMW1");
}

TEST(StlScanner, AddressOperatorRegistersAndCounterWords)
{
    FrontEndProject project;
    EXPECT_EQ(project.compile("l &MW12 q MW1").tokens, "l@12qMW1");
    EXPECT_EQ(project.compile("l &TV3 + &O7 q R5").tokens, "l@3+@7qRW5");
    EXPECT_EQ(project.compile("i Z3").tokens, "iZW3");
    EXPECT_EQ(project.compile("s Z3").tokens, "sZ3"); // only INC and DEC want counter words

    // Only word operands with one number have an address.
    for (const char *source : {"l &E0.0 q MW1", "l &EW5.1 q MW1", "c5 m &m", "s T1 m &5", "l &@5 q MW1"}) {
        SCOPED_TRACE(source);
        const CompileResult refused = project.compile(source);
        EXPECT_NE(refused.messages().find("1: illegal usage of @\n"), std::string::npos) << refused.messages();
    }
}

TEST(StlScanner, IndexedOperands)
{
    FrontEndProject project;
    EXPECT_EQ(project.compile("l MW[R3] q MW1").tokens, "lMW[RW3]qMW1");
    EXPECT_EQ(project.compile("l MW1 q TV[MW2]").tokens, "lMW1qTV[MW2]");

    struct Case
    {
        const char *source;
        const char *message;
    } cases[] = {
        {"l MW[E0.0] q MW1", "Not a valid index operand"},
        {"l MW[R3 q MW1", "Invalid index operand"},
        {"l MW[R3 ] q MW1", "Invalid index operand"},
        {"l FW[R3] q MW1", " Unknown operand "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const CompileResult result = project.compile(c.source);
        ASSERT_FALSE(result.logged.empty()) << result.log;
        EXPECT_TRUE(startsWith(result.logged[0].message, c.message)) << result.logged[0].message;
        EXPECT_TRUE(result.tokens.empty());
    }
}

TEST(StlScanner, StepLabelsAreCheckedInPassOne)
{
    FrontEndProject project;
    const CompileResult twice = project.compile("#START\nd s A0.0\n#START\nd s A0.1 w MW1\n");
    // Pass 2 does not run after pass 1 found errors: the syntax error on line 4 is not reported.
    ASSERT_EQ(twice.logged.size(), 1u) << twice.log;
    EXPECT_EQ(twice.logged[0].line, 3);
    EXPECT_EQ(twice.logged[0].message, " Multiply defined step mark: START");

    std::string many;
    for (int i = 1; i <= 256; ++i)
        many += "#S" + std::to_string(i) + "\nd s A0.0\n";
    const CompileResult tooMany = project.compile(many);
    ASSERT_EQ(tooMany.logged.size(), 1u);
    EXPECT_EQ(tooMany.logged[0].line, 511);
    EXPECT_EQ(tooMany.logged[0].message, " No more than 255 steps possible ");

    const CompileResult longLabel = project.compile("#LABEL_TOO_LONG\nd s A0.0\n");
    ASSERT_EQ(longLabel.logged.size(), 1u);
    EXPECT_TRUE(startsWith(longLabel.logged[0].message, " Step label too long"));
    EXPECT_EQ(project.compile("#LABEL10CHR\nd s A0.0\n").errors, 1);
    EXPECT_EQ(project.compile("#LABEL9CHR\nd s A0.0\n").errors, 0);
}

TEST(StlScanner, LineNumbersCountEveryLine)
{
    FrontEndProject project;
    const CompileResult result = project.compile("\n   \n\"comment\n\ns X9\n");
    ASSERT_FALSE(result.logged.empty());
    EXPECT_EQ(result.logged[0].line, 5);
    EXPECT_EQ(result.logged[0].message, " Unknown operand X9");
    // The log line reads " Line:", a blank, the number and the message.
    EXPECT_NE(result.log.find("\n Line: 5 Unknown operand X9\n"), std::string::npos) << result.log;
}

TEST(StlScanner, RejectedLinesAndOverlongText)
{
    FrontEndProject project;
    struct Case
    {
        std::string source;
        int line;
        const char *message;
    } cases[] = {
        {"s A0.0\nw? E0.0", 2, " Unknown STL expression"},
        {"s A0.0\nl 'text' q MW1", 2, " Invalid operand "},
        {"s A0.0\n" + std::string(600, ' ') + "r A0.0", 2, " Line too long"},
        {"s :" + std::string(300, 'X') + ";", 1, " Text too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const CompileResult result = project.compile(c.source);
        ASSERT_FALSE(result.logged.empty());
        EXPECT_EQ(result.logged[0].line, c.line);
        EXPECT_TRUE(startsWith(result.logged[0].message, c.message)) << result.logged[0].message;
    }
    // A line of exactly 500 characters is whole.
    std::string full(494, ' ');
    full += "s A0.0";
    EXPECT_EQ(project.compile(full).errors, 0);
}

TEST(StlScanner, OperandsInMessagesUseTheDisplayMnemonics)
{
    FrontEndProject project;
    const CompileResult result = project.compile("s E0.0");
    ASSERT_EQ(result.logged.size(), 1u);
    EXPECT_EQ(result.logged[0].message, " Invalid operand  , Operand: I0.0");
}

} // namespace
