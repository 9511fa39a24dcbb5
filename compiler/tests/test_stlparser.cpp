// The statement-list parser: which programs pass, and which message at which line each mistake
// gets. A program that passes reaches the back end with its token file.

#include "compiler/tests/stlfrontendfixture.h"

#include <gtest/gtest.h>

namespace {

using stltest::CompileResult;
using stltest::FrontEndProject;

TEST(StlParser, ValidProgramsReachTheBackEnd)
{
    // Many of these are the accepted neighbours of a mistake tested further down: sixteen nested
    // brackets pass where seventeen fail, 655.35 is the largest time, and a TO inside a condition
    // is fine behind a comparison.
    const std::string programs[] = {
        "s A0.0",
        "s A0.0 r A0.1 i MW3 j Z2",
        "d a",
        "d s A0.0\nw E0.0 d s A0.1",
        "w E0.0 d s A0.0 f r A0.0",
        "w E0.0 d a f a",
        "w a d s A0.0",
        "w l E0.0 d s A0.0",
        "#S1\nd s A0.0\nw E0.0 d b S2\n#S2\nd r A0.0",
        "#S1\nw E0.0 d s A0.0\nw n E0.1 o (E0.2 x n M1.0) d r A0.0 f a",
        "w MW1 > MW2 d s A0.0",
        "w (MW1 + MW2) * @3 >= MW4 z0 d s A0.0",
        "w (MW1 > MW2) u E0.0 d s A0.0",
        "w E0.0 o n (MW1 <> @$1F) d s A0.0",
        "w MW1 = MW2 q M0.0 d s A0.0",
        "l MW1 + MW2 q MW3",
        "l MW1 q MW2 z1 q MW3",
        "l MW1 q MW2 + MW3 q MW4",
        "l E0.0 u E0.1 q A0.0 v M0.0",
        "l MW1 < MW2 q A0.0",
        "l (MW1 + MW2) * MW3 q MD4",
        "s T1 m 1.5",
        "s T1 m 5 s TA2 m 655.35",
        "s T1 m MW4",
        "c5 m MW1 m @3",
        "c5c5 m @-5 m @$1F",
        "g12",
        "i MW[R3] j MD2",
        "w " + std::string(16, '(') + "E0.0" + std::string(16, ')') + " d s A0.0",
    };
    // One project compiles all programs in turn, so state left behind by one of them would show up
    // as an error in the next.
    FrontEndProject project;
    for (const std::string &program : programs) {
        SCOPED_TRACE(program);
        const CompileResult result = project.compile(program);
        EXPECT_EQ(result.errors, 0) << result.messages();
        // A token file that reached the back end and a kept cross reference are the two signs of
        // success; expectFirstError demands the opposite of both.
        EXPECT_FALSE(result.tokens.empty());
        EXPECT_TRUE(result.xrefKept);
    }
}

struct ErrorCase
{
    std::string source;
    int line;
    std::string message; // the start of the logged message
};

// Only the first logged error is compared, since one mistake may cause others after it; the
// recovery tests check complete lists. The module name matters because it decides whether the
// source is a program or a CFM, and CFMs refuse steps.
void expectFirstError(const std::vector<ErrorCase> &cases, const char *module = "ZU0P01V1")
{
    FrontEndProject project(module);
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        const CompileResult result = project.compile(c.source);
        // A failed ASSERT leaves only this helper: the remaining cases of the call are skipped,
        // and the calling test goes on.
        ASSERT_FALSE(result.logged.empty()) << "no error reported";
        EXPECT_EQ(result.logged[0].line, c.line) << result.messages();
        // The expected text is a prefix, so a case may leave out the operand that some messages
        // append. A logged message shorter than the prefix simply compares unequal.
        EXPECT_EQ(result.logged[0].message.substr(0, c.message.size()), c.message) << result.messages();
        EXPECT_GT(result.errors, 0);
        EXPECT_TRUE(result.tokens.empty()); // no back end after errors
        EXPECT_FALSE(result.xrefKept);
    }
}

TEST(StlParser, ProgramStructureErrors)
{
    expectFirstError({
        {"", 0, " Program is empty "},
        {"\n\n\"nothing\n", 3, " Program is empty "},
        {"s A0.0\nw E0.0 d s A0.1", 2, " No further sentence after single executive part possible"},
        {"w E0.0 d s A0.0\n#S1\nd r A0.0", 2, " STEP not permitted in parallel logic program"},
        {"#A\n#B\nd s A0.0", 2, " Double STEP statement"},
        {"d s A0.0\n#A", 2, " STEP not permitted"},
        {"#A", 1, " unexpected EOF"},
        {"w E0.0 s A0.0", 1, " THEN expected"},
        {"w a s A0.0", 1, " THEN expected"},
        {"f s A0.0", 1, " Sentence begins without IF or THEN part"},
        {"d s A0.0 f r A0.0", 1, " IF or STEP expected"},
        {"w E0.0 d a s A0.0", 1, " IF, OTHERW or STEP expected"},
        {"w E0.0 d s A0.0 f a r A0.0", 1, " IF or STEP expected"},
        {"w E0.0 d\nw E0.1 d s A0.0", 2, " Empty sentence part "},
        {"w E0.0 d s A0.0 d r A0.0", 1, " Invalid sequence of sentence part"},
        {"w E0.0 d s A0.0\nw E0.1 d b NOWHERE", 2, " Invalid / missing jump target"},
        {"q A0.0", 1, " Invalid operation "},
    });
}

TEST(StlParser, StepsAreRefusedInCfmModules)
{
    // The same source form is valid in a program module; only the F in the module name makes it an
    // error.
    expectFirstError({{"#A\nd s A0.0", 1, " No STEPs allowed in CFMs"}}, "ZU0F03V1");
}

TEST(StlParser, OperandErrors)
{
    // The first case gives the whole message because it pins the operand's display form, I0.0 for
    // E0.0. Inputs are refused as targets of SET and INC, even when they are indexed words.
    expectFirstError({
        {"s E0.0", 1, " Invalid operand  , Operand: I0.0"},
        {"r MW1", 1, " Invalid operand "},
        {"c5 m E0.0", 1, " Invalid operand "},
        {"i E0.0", 1, " Multi-bit operand expected "},
        {"i EW[R1]", 1, " Multi-bit operand expected "},
        {"w E0.0 u MW1 d s A0.0", 1, " One-bit operand expected"},
        {"w E0.0 u n MW1 > MW2 d s A0.0", 1, " Invalid operation "},
        {"w d s A0.0", 1, " No or invalid operator/operand in logic operation "},
        {"l MW1 + E0.0 q MW2", 1, " Multi-bit operand expected "},
        {"w MW1 > E0.0 d s A0.0", 1, " Multi-bit operand expected "},
        // The operand check takes a signed constant; the back end reads only @n, @-n and @$h.
        {"c5c5m @+5", 1, " Unknown operand @+5"},
        {"s A0.0\nl MW1 * @+5 q MW2", 2, " Unknown operand @+5"},
        {"s T1 m @+5", 1, " Unknown operand @+5"},
    });
}

TEST(StlParser, ExpressionErrors)
{
    // Several cases differ from a valid program by one element. "l MW1 q MW2 + MW3 q MW4" passes,
    // but with z0 behind MW2 the + is refused: after a function on a target only another target
    // may follow, as in "l MW1 q MW2 z1 q MW3".
    expectFirstError({
        {"w MW1 d s A0.0", 1, " Missing comparison operator"},
        {"l E0.0 + E0.1 q MW3", 1, " Only multi-bit operands permitted for arithmetic"},
        {"w E0.0 z0 d s A0.0", 1, " Only multi-bit operands permitted for arithmetic"},
        {"l E0.0 q MW1", 1, " TO between single and multi-bit operands not permitted "},
        {"l MW1 > MW2 q MW3", 1, " Invalid operation "},
        {"w E0.0 < MW1 d s A0.0", 1, " Invalid operation "},
        {"w MW1 > MW2 < MW3 d s A0.0", 1, " Comparison operator already in brackets"},
        {"w E0.0 u (MW1 + MW2) d s A0.0", 1, " One-bit expression in brackets expected"},
        {"l MW1 + (MW2 > MW3) q MW4", 1, " Invalid operation "},
        {"w (E0.0 d s A0.0", 1, " Bracket expression not closed "},
        {"w E0.0) d s A0.0", 1, " Too many closing brackets "},
        {"w " + std::string(17, '(') + "E0.0" + std::string(17, ')') + " d s A0.0", 1,
         " Too many opening brackets "},
        {"l MW1", 1, " TO expected"},
        {"l MW1 q", 1, " Invalid operand after TO or SHIFT"},
        {"l MW1 v MW2", 1, " Invalid operand after TO or SHIFT"},
        {"l MW1 q EW[R2]", 1, " Invalid operand after TO or SHIFT"},
        {"l MW1 q MW2 z0 + MW3 q MW4", 1, " Invalid operation "},
        {"l E0.0 q A0.0 u E0.1 q A0.1", 1, " Invalid operation "},
        // Targets inside a condition: TO after a comparison only.
        {"w E0.0 q M0.0 d s A0.0", 1, " Invalid operand after TO or SHIFT"},
        {"w MW1 > MW2 v M0.0 d s A0.0", 1, " Invalid operand after TO or SHIFT"},
        {"w n n E0.0 d s A0.0", 1, " Invalid operation "},
    });
}

TEST(StlParser, TimeValues)
{
    // A preset is kept in hundredths in one 16-bit word, so 655.35 (65535) is the limit and 656
    // (65600) no longer fits. 655.351 fails on its third decimal.
    expectFirstError({
        {"s T1 m 700", 1, " Invalid time specification "},
        {"s T1 m 1.2.3", 1, " Invalid time specification "},
        {"s T1 m 655.351", 1, " Invalid time specification "},
        {"s T1 m 656", 1, " Invalid time specification "},
        {"s T1 m .", 1, " Invalid time specification "},
        // A preset is a time value or a word operand.
        {"s T1 m", 1, " Invalid time specification "},
        {"s T1 m )", 1, " Invalid time specification "},
        {"s T1 m E0.0", 1, " Invalid time specification "},
    });
    FrontEndProject project;
    // Extra zeros at either end do not change the value, so 0000655.350 is still the permitted
    // maximum. A point needs digits on both sides, which is why .5 and 5. fail.
    EXPECT_EQ(project.compile("s T1 m 0000655.350").errors, 0);
    EXPECT_EQ(project.compile("s T1 m .5").errors, 1);
    EXPECT_EQ(project.compile("s T1 m 5.").errors, 1);
    // The token file keeps the preset as written; the conversion to hundredths comes later, in the
    // back end.
    EXPECT_EQ(project.compile("s T1 m 1.5 s T2 m 5").tokens, "sT1m1.5sT2m5");
}

TEST(StlParser, RecoveryReportsEveryBadSentenceOnce)
{
    FrontEndProject project;
    const CompileResult result = project.compile("w MW1 d s A0.0\n"
                                                 "w E0.0 d s A0.1\n"
                                                 "w E0.1 u MW2 d s A0.2\n"
                                                 "w E0.2 d s E0.3\n"
                                                 "w E0.3 d r A0.3\n");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(result.logged.size(), 3u) << result.messages();
    EXPECT_EQ(result.logged[0].line, 1);
    EXPECT_EQ(result.logged[1].line, 3);
    EXPECT_EQ(result.logged[2].line, 4);
    EXPECT_EQ(result.errors, 3);
    // Five lines of source count as six: the final newline opens one more, empty line.
    EXPECT_NE(result.log.find("3 Error(s) in statement list ZU0P01V1, 6 Lines"), std::string::npos) << result.log;
}

// An error whose token already starts the next sentence (an operand missing at the end of a line)
// recovers at that sentence, so the next line's own error is still reported; an error about a
// sentence start that cannot stand where it is reports once and moves on.
TEST(StlParser, RecoveryKeepsASentenceThatStartsAtTheFaultyToken)
{
    const struct
    {
        std::string source;
        std::vector<std::pair<int, std::string>> errors;
    } cases[] = {
        // (a missing operand is reported at the line of the token found in its place)
        {"w E0.0 u\nw MW1 d s A0.0",
         {{2, " One-bit operand expected"}, {2, " Missing comparison operator"}}},
        {"w E0.0 d s\nw MW1 d s A0.0", {{2, " Invalid operand "}, {2, " Missing comparison operator"}}},
        {"w E0.0 d l MW1 q\n#S1\nw E0.1 d s E0.2",
         {{2, " Invalid operand after TO or SHIFT"}, {2, " STEP not permitted"}, {3, " Invalid operand "}}},
        {"#S1\nw E0.0 d s A0.0\n#S2\n#S3\nw MW1 d s A0.0",
         {{4, " Double STEP statement"}, {5, " Missing comparison operator"}}},
        {"w E0.0 d s f r E0.1", {{1, " Invalid operand "}, {1, " Invalid operand "}}},
        {"w E0.0 u f s E0.1", {{1, " One-bit operand expected"}, {1, " Invalid operand "}}},
        {"w E0.0 d s A0.0\n#S1\nw MW1 d s A0.0",
         {{2, " STEP not permitted"}, {3, " Missing comparison operator"}}},
        {"f s A0.0\nw MW1 d s A0.0",
         {{1, " Sentence begins without IF or THEN part"}, {2, " Missing comparison operator"}}},
        {"d s A0.0 f r A0.0\nw MW1 d s A0.0", {{1, " IF or STEP expected"}, {2, " Missing comparison operator"}}},
        {"w E0.0 d a d s A0.0\nw MW1 d s A0.0",
         {{1, " IF, OTHERW or STEP expected"}, {2, " Missing comparison operator"}}},
        {"w E0.0 d s A0.0 f a f\nw MW1 d s A0.0", {{1, " IF or STEP expected"}, {2, " Missing comparison operator"}}},
    };
    FrontEndProject project;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const CompileResult result = project.compile(c.source);
        // The exact count catches both a swallowed error and an extra one caused by poor recovery,
        // and it protects the indexing in the loop below.
        ASSERT_EQ(result.logged.size(), c.errors.size()) << result.messages();
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(result.logged[i].line, c.errors[i].first) << result.messages();
            EXPECT_EQ(result.logged[i].message.substr(0, c.errors[i].second.size()), c.errors[i].second)
                << result.messages();
        }
        // The returned total must match the log, so no error is counted without being reported.
        EXPECT_EQ(result.errors, static_cast<int>(c.errors.size()));
    }
}

} // namespace
