// The ladder compile chain: a program saved by the ladder library (.KOP with its text form .OUT),
// the front end's pass 2, the back end and the object module on disk.
#include "compiler/ladderbackend.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"
#include "compiler/tests/stlfrontendfixture.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Message text gathered since the last clear. The callbacks get no user pointer, so what they
// receive has to be kept in globals.
std::string g_chainMessages;
// Token text of the last run that reached keepTokens. A compile that fails before the back end
// leaves it unchanged, so it is cleared before a run whose tokens are examined.
std::string g_tokens;

// Appends, because one compile sends several messages and the tests search the whole text for a
// part of it.
void capture(int, const char *text)
{
    g_chainMessages += text;
}

// A back end that only keeps the token file.
int keepTokens(std::FILE *, const char *, std::FILE *tokens, const char *, const char *, const char *)
{
    g_tokens.clear();
    // Reading has to start at the front, whatever position the writer of the stream left behind.
    std::rewind(tokens);
    // An int, so that a byte 0xFF in the file stays distinct from EOF.
    int c = 0;
    while ((c = std::fgetc(tokens)) != EOF)
        g_tokens += static_cast<char>(c);
    // Zero reports a back end without errors, so the error count of such a run comes from the
    // front end.
    return 0;
}

// Gives a test an empty directory, since an object module or log left by an earlier run could pass
// for a fresh result. The path stands in single quotes in a shell command and so must not contain
// one. ASSERT_EQ cannot be used in a function that returns a value; a failed command is recorded
// and the path is returned all the same.
std::string folder(const char *name)
{
    const std::string dir = ::testing::TempDir() + name;
    const std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// Yields an empty string for a missing file as well as for an empty one. Tests that must tell the
// two apart open the file themselves.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a compile opens it. An existing file is replaced.
void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the ladder chain over dir/NAME.OUT; the error count.
int compileLadder(const std::string &dir, bool keep = false, const char *target = "YKV")
{
    g_chainMessages.clear();
    StlCompileDriver driver;
    // The chain is selected first, so that the optional keepTokens below is the last back end set
    // and the one that runs.
    UseLadderChain(driver);
    driver.setTarget(target);
    driver.setMessageOutput(&capture);
    if (keep)
        driver.setBackEnd(&keepTokens);
    // The return value tells whether the compile started, not whether it succeeded; errors in the
    // program show up in errors() only. A test with a missing source therefore cannot go through
    // this helper.
    EXPECT_TRUE(driver.compileNow(dir.c_str(), "ZU0P01V1"));
    return driver.errors();
}

} // namespace

// Runs the whole path once: the ladder objects are saved, the saved text form is compiled with the
// real back end, and the module is read back from disk.
TEST(LadderChain, OneRungFromTheLadderFileToTheObjectModule)
{
    const std::string dir = folder("ladderchain_one");
    ladder::NetworkListWindow list;
    list.AppendNetwork(new ladder::Network(new ladder::LDAssign("A0.0", new ladder::LDContact("E0.0"))));
    ASSERT_EQ(list.SaveFile(dir + "/ZU0P01V1.KOP"), 1);
    ASSERT_FALSE(readFile(dir + "/ZU0P01V1.OUT").empty());

    EXPECT_EQ(compileLadder(dir), 0) << g_chainMessages;
    const std::string object = readFile(dir + "/ZU0P01V1.YKV.OBJ");
    // The expected module comes from the same back end, fed with token text written by hand. The
    // comparison thus checks the front end's tokens and the writing of the file; the code bytes
    // themselves are fixed in the tests of the back end.
    const LadderBackEndResult expected = CompileLadderTokenText("wE0.0qA0.0", "YKV", dir.c_str(), "ZU0P01V1");
    ASSERT_EQ(expected.errors, 0);
    EXPECT_EQ(object, std::string(expected.module.begin(), expected.module.end()));
    EXPECT_NE(g_chainMessages.find("0 Error(s) in ladder diagram ZU0P01V1"), std::string::npos) << g_chainMessages;
    // the token file is gone, the cross reference stays
    EXPECT_TRUE(readFile(dir + "/ZU0P01V1.INT").empty());
    EXPECT_NE(readFile(dir + "/ZU0P01V1.XREF").find("E0.0 "), std::string::npos);
}

// In each case either tokens or message is set. Step names become numbers, so L1 turns into 1 both
// where it is defined and where it is used. Blanks disappear, except that one stays behind a
// hexadecimal constant, as in "@$1F -".
TEST(LadderChain, FrontEndTokensAndErrors)
{
    const std::string dir = folder("ladderchain_front");
    struct Case {
        const char *text;
        const char *tokens;  // expected in the token file, or null
        const char *message; // expected on the messages window, or null
    } cases[] = {
        {"#L1;\nw E0.0 q A0.0\nw a b L1\n", "#1\nwE0.0qA0.0\nwab1", nullptr},
        {"w E0.0\nq n A0.0\n", "wE0.0\nqnA0.0", nullptr},
        {"w ( MW1 > @5 q M0.1 ) q A0.1\n", "w(MW1>@5qM0.1)qA0.1", nullptr},
        {"w E0.0 l ( MW1 + MW2 q MW3 )\n", "wE0.0l(MW1+MW2qMW3)", nullptr},
        {"w E0.0 s Z3 m MW4\n", "wE0.0sZ3mMW4", nullptr},
        {"w E0.0 d q A0.0\n", nullptr, "ZU0P01V1.OUT(1)"},
        {"w E0.0 d q A0.0\n", nullptr, " Invalid sequence of sentence part"},
        {"w E0.0 l MW1 q MW2\n", nullptr, " Invalid operation "},
        {"w E0.0 q A0.0\n#L2;\n", nullptr, " unexpected EOF"},
        {"q A0.0\n", nullptr, " Sentence begins without IF or THEN part"},
        {"w E0.0 q MW1\n", nullptr, " Invalid operand after TO or SHIFT"},
        {"", nullptr, " Program is empty "},
        // a constant form the back end cannot read is refused here, at its line
        {"w E0.0 q A0.0\nw E0.1 l ( MW1 + @+5 q MW2 )\n", nullptr, "ZU0P01V1.OUT(2)"},
        {"w E0.1 l ( MW1 + @+5 q MW2 )\n", nullptr, " Unknown operand @+5"},
        {"w E0.1 l ( MW1 * @$1F - @-3 q MW2 )\n", "wE0.1l(MW1*@$1F -@-3qMW2)", nullptr},
    };
    for (const Case &c : cases) {
        // The cases share one directory, and each replaces the source of the one before.
        writeFile(dir + "/ZU0P01V1.OUT", c.text);
        // Without this a case whose compile never reaches the back end could match the tokens of
        // the case before.
        g_tokens.clear();
        const int errors = compileLadder(dir, true);
        if (c.tokens) {
            EXPECT_EQ(errors, 0) << c.text << g_chainMessages;
            // A search and not a comparison, because the token file may hold more line breaks than
            // the case spells out.
            EXPECT_NE(g_tokens.find(c.tokens), std::string::npos) << c.text << "\n" << g_tokens;
        } else {
            EXPECT_GT(errors, 0) << c.text;
            EXPECT_NE(g_chainMessages.find(c.message), std::string::npos) << c.text << "\n" << g_chainMessages;
        }
    }
}

// Two refusals of different kinds: a wrong target starts the compile and ends with errors, while a
// missing source keeps it from starting at all.
TEST(LadderChain, WrongTargetAndMissingSource)
{
    const std::string dir = folder("ladderchain_refused");
    writeFile(dir + "/ZU0P01V1.OUT", "w E0.0 q A0.0\n");
    // compileLadder also expects the compile to have started, so the refusal has to come as a
    // counted error with an entry in the log.
    EXPECT_GT(compileLadder(dir, false, "WRV4"), 0);
    const std::string log = readFile(dir + "/ZU0P01V1.LOG");
    EXPECT_NE(log.find(" Compiler: No32 code generated yet"), std::string::npos) << log;
    EXPECT_TRUE(readFile(dir + "/ZU0P01V1.WRV4.OBJ").empty());

    const std::string empty = folder("ladderchain_missing");
    // This part drives the compiler directly, because compileLadder expects a start. The messages
    // of the compile above have to be cleared by hand here, or the search below would cover them
    // too.
    g_chainMessages.clear();
    StlCompileDriver driver;
    UseLadderChain(driver);
    driver.setMessageOutput(&capture);
    EXPECT_FALSE(driver.compileNow(empty.c_str(), "ZU0P01V1"));
    EXPECT_NE(g_chainMessages.find(" File not found "), std::string::npos) << g_chainMessages;
}

// The first compile has to succeed, as only then is there an object module that the failing second
// one must remove.
TEST(LadderChain, FailedCompileLeavesNoObjectModule)
{
    const std::string dir = folder("ladderchain_stale");
    writeFile(dir + "/ZU0P01V1.OUT", "w E0.0 q A0.0\n");
    ASSERT_EQ(compileLadder(dir), 0) << g_chainMessages;
    ASSERT_FALSE(readFile(dir + "/ZU0P01V1.YKV.OBJ").empty());
    writeFile(dir + "/ZU0P01V1.OUT", "w E0.0 q X0\n");
    EXPECT_GT(compileLadder(dir), 0);
    // Opened directly, because readFile returns an empty string for an empty file too, and here
    // the file must not exist.
    std::FILE *object = std::fopen((dir + "/ZU0P01V1.YKV.OBJ").c_str(), "rb");
    EXPECT_EQ(object, nullptr) << "the earlier object module is still there";
    if (object)
        std::fclose(object);
}

namespace {

// What one compile left behind, copied out of the globals and the files so that it outlives the
// next run in the same directory.
struct LadderRun
{
    int errors = 0;
    std::string messages;
    std::string tokens;
    std::string xref;
    std::string log;
};

// Compiles text as dir/ZU0P01V1.OUT with the token-keeping back end.
LadderRun runLadder(const std::string &dir, const std::string &text)
{
    writeFile(dir + "/ZU0P01V1.OUT", text);
    // compileLadder clears the messages but not the tokens. When the back end is not reached,
    // tokens stays empty in the result.
    g_tokens.clear();
    LadderRun run;
    run.errors = compileLadder(dir, true);
    run.messages = g_chainMessages;
    run.tokens = g_tokens;
    run.xref = readFile(dir + "/ZU0P01V1.XREF");
    run.log = readFile(dir + "/ZU0P01V1.LOG");
    return run;
}

} // namespace

TEST(LadderChain, ErrorPositionsNameTheTextFormInBothPasses)
{
    const std::string dir = folder("ladderchain_positions");
    struct Case {
        const char *text;
        const char *message; // position and message as the messages window shows them
        const char *logged;
    } cases[] = {
        // pass 1: a repeated label and a quote
        {"#L1;\nw E0.0 q A0.0\n#L1;\nw a\n", "ZU0P01V1.OUT(3) Multiply defined step mark: L1",
         " Line: 3 Multiply defined step mark: L1"},
        {"w E0.0 q A0.0\nw E0.0 q 'A'\n", "ZU0P01V1.OUT(2)", " Line: 2"},
        // pass 2: syntax and operand errors
        {"w E0.0 q A0.0\n\nw E0.0 d q A0.0\n", "ZU0P01V1.OUT(3) Invalid sequence of sentence part",
         " Line: 3 Invalid sequence of sentence part"},
        {"w E0.0 q A0.0\nw E0.0 q Q7\n", "ZU0P01V1.OUT(2) Unknown operand Q", " Line: 2 Unknown operand Q"},
    };
    for (const Case &c : cases) {
        const LadderRun run = runLadder(dir, c.text);
        EXPECT_GT(run.errors, 0) << c.text;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.text << "\n" << run.messages;
        // The ladder source is the .OUT file, so the source name of the statement-list chain must
        // not appear in a position.
        EXPECT_EQ(run.messages.find(".AWL("), std::string::npos) << c.text << "\n" << run.messages;
        EXPECT_NE(run.log.find(c.logged), std::string::npos) << c.text << "\n" << run.log;
    }
}

// A network whose error is found at the next network's first token recovers there, so that
// network's own error is still reported.
TEST(LadderChain, RecoveryKeepsTheNetworkThatStartsAtTheFaultyToken)
{
    const std::string dir = folder("ladderchain_recovery");
    const LadderRun run = runLadder(dir, "w E0.0 u\nw MW1 q A0.0\nw E0.1 q\nw MW2 q A0.1\n");
    // Each dangling u or q is noticed at the w of the following line, which gives one error, and
    // that following network lacks a comparison, which gives another. Two such pairs make 4. Had
    // recovery skipped the network that starts at this w, its missing comparison would go
    // unreported.
    EXPECT_EQ(run.errors, 4) << run.messages;
    for (const char *message : {"ZU0P01V1.OUT(2) One-bit operand expected", "ZU0P01V1.OUT(2) Missing comparison operator",
                                "ZU0P01V1.OUT(4) Missing comparison operator"})
        EXPECT_NE(run.messages.find(message), std::string::npos) << message << "\n" << run.messages;
}

TEST(LadderChain, CrossReferenceCountsFromTheSecondLineAndKeepsRegisterWords)
{
    const std::string dir = folder("ladderchain_xref");
    const LadderRun run = runLadder(dir, "w E0.0 q A0.0\n"
                                         "w E0.1 l ( R3 + MW2 q R4 )\n"
                                         "\n"
                                         "w E0.2 i R5\n"
                                         "w E0.3 l ( &MW5 q MW6 )\n");
    ASSERT_EQ(run.errors, 0) << run.messages;
    EXPECT_NE(run.tokens.find("l(RW3+MW2qRW4)"), std::string::npos) << run.tokens;
    EXPECT_EQ(run.xref, "E0.0 2w\nA0.0 2q\n"
                        "E0.1 3w\nRW3 3l\nMW2 3l\nRW4 3q\n"
                        "E0.2 5w\nRW5 5i\n"
                        "E0.3 6w\nMW5 6@\nMW6 6q\n");

    // the statement-list chain over the same operands: source lines and R<n>
    stltest::FrontEndProject stl;
    const stltest::CompileResult result = stl.compile("w E0.1 d l R3 + MW2 q R4\n");
    ASSERT_EQ(result.errors, 0);
    EXPECT_EQ(result.xref, "E0.1 1w\nR3 1l\nMW2 1l\nR4 1q\n");
}

// The fixture serves only for its folder and the symbol list; the compile itself is the ladder
// chain. project has to live through the loop, as its temporary directory is removed with it.
TEST(LadderChain, DoubleWordsAreNoOperands)
{
    stltest::FrontEndProject project;
    project.setSymbols({{"MD4", "DOUBLE"}, {"MW3", "SINGLE"}});
    const std::string dir = project.folder();
    struct Case {
        const char *text;
        const char *message; // null: compiles, and the token text below is written
        const char *tokens;
    } cases[] = {
        {"w MD3 > @1 q A0.0\n", " Unknown operand M", nullptr},
        {"w E0.0 l ( ED2 q MW1 )\n", " Unknown operand E", nullptr},
        {"w E0.0 l ( MW1 q AD4 )\n", " Unknown operand A", nullptr},
        {"w :DOUBLE; > @1 q A0.0\n", " Unknown operand MD4", nullptr},
        // D as a hex digit and a symbol for a word are untouched
        {"w MW1 = @$1D q A0.0\n", nullptr, "wMW1=@$1D qA0.0"},
        {"w :SINGLE; > @1 q A0.0\n", nullptr, "wMW3>@1qA0.0"},
    };
    for (const Case &c : cases) {
        // An MD3 typed in the text is reported as M, where reading stopped at the D, whereas a
        // symbol is replaced first and reported with its full operand MD4. The symbol for a word
        // reaches the token file as MW3.
        const LadderRun run = runLadder(dir, c.text);
        if (c.message) {
            EXPECT_GT(run.errors, 0) << c.text;
            EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.text << "\n" << run.messages;
        } else {
            EXPECT_EQ(run.errors, 0) << c.text << "\n" << run.messages;
            EXPECT_NE(run.tokens.find(c.tokens), std::string::npos) << c.text << "\n" << run.tokens;
        }
    }
}

// Covers an operand with another one in brackets. It has to stay in one piece through the token
// file and the cross reference, where it is listed once under its full name.
TEST(LadderChain, BracketsAreOperandCharacters)
{
    const std::string dir = folder("ladderchain_brackets");
    // an operand ParseOperand reads whole keeps its brackets in one token, without index context
    const LadderRun whole = runLadder(dir, "w E0.0 q A0.0\nw E0.1 l ( MW[E0.0] q MW1 )\n");
    ASSERT_EQ(whole.errors, 0) << whole.messages;
    EXPECT_NE(whole.tokens.find("l(MW[E0.0]qMW1)"), std::string::npos) << whole.tokens;
    EXPECT_NE(whole.xref.find("MW[E0.0] 3l\n"), std::string::npos) << whole.xref;
    // An entry with empty brackets would mean that the operand had been split and treated as an
    // indexed access.
    EXPECT_EQ(whole.xref.find("[]"), std::string::npos) << whole.xref;

    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"w E0.0 l ( MW[R3] q MW1 )\n", " Unknown operand MW["},    // R does not continue an operand
        {"w E0.0 l ( MW[E0.0 q MW1 )\n", " Unknown operand MW[E0.0"}, // not closed
        {"w E0.0 ] q A0.0\n", " Unknown operand ]"},
        {"w E0.0 l ( EW[E0.0] q MW1 )\n", nullptr}, // no fieldbus check on the inner numbers
        {"w E0.0 l ( &MW[E0.0] q MW1 )\n", " illegal usage of @"},
    };
    // The reported text shows how far reading got: it ends at "MW[" when R3 follows, but includes
    // E0.0 when only the closing bracket is missing.
    for (const Case &c : cases) {
        const LadderRun run = runLadder(dir, c.text);
        if (c.message) {
            EXPECT_GT(run.errors, 0) << c.text;
            EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.text << "\n" << run.messages;
        } else {
            EXPECT_EQ(run.errors, 0) << c.text << "\n" << run.messages;
        }
    }
}
