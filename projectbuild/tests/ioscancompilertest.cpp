/*
 * Checks the compiler that turns IO module descriptions into input and output scan tables. Posted
 * stands in for the build: it supplies the context and collects the error count and the texts. The
 * tests go from whole description files through faulty table entries down to single command lines
 * and address lines. Expected tables are compared as plain tuples of opcode and two operands.
 */
#include "projectbuild/ioscancompiler.h"
#include "projectbuild/ioscanopcodes.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The context from context() points back into this object, so a Posted must stay in place, neither
// moved nor destroyed, while its context is in use.
struct Posted
{
    int errors = 0;
    std::vector<std::pair<int, std::string>> texts;
    ScriptBuildContext context()
    {
        ScriptBuildContext c;
        // Without QZV_SOURCE_DIR the path starts at "/projectbuild" and the sample descriptions
        // are not found there.
        c.runtimeFolder = qEnvironmentVariable("QZV_SOURCE_DIR").toStdString() + "/projectbuild/tests/data/RUNTIME.YKV";
        c.errorCount = &errors;
        c.post = [this](int value, const std::string &text) { texts.push_back({value, text}); };
        return c;
    }
    // Counts texts, not occurrences: a text that holds the part twice adds 1.
    int count(const std::string &part) const
    {
        int n = 0;
        for (const auto &t : texts)
            n += t.second.find(part) != std::string::npos;
        return n;
    }
};

// Tuples bring their own comparison and can be printed by the test library when a table differs.
std::vector<std::tuple<int, unsigned, unsigned>> commands(const std::vector<ScanCommand> &table)
{
    std::vector<std::tuple<int, unsigned, unsigned>> list;
    for (const ScanCommand &c : table)
        list.push_back({c.opcode, c.operand1, c.operand2});
    return list;
}

TEST(IoScanCompiler, SampleModuleInBothDirections)
{
    Posted posted;
    const ScriptBuildContext context = posted.context();
    IoScanCompiler compiler;
    // The parameters are switch position, input word and output word. Byte operands are twice the
    // word number, so input word 4 appears as 8 in the first command and output word 6 as 12 in
    // the output table.
    compiler.compile(context, "SAMPLEIO.IOD", "2,4,6", true);
    // The lower-case name must find the same file. Compiling the outputs must also leave the input
    // table alone, since both are checked afterwards.
    compiler.compile(context, "sampleio.iod", "2,4,6", false);
    EXPECT_EQ(posted.errors, 0);
    using C = std::tuple<int, unsigned, unsigned>;
    EXPECT_EQ(commands(compiler.table(true)),
              (std::vector<C>{{1, 0x320, 8}, {24, 0x10, 0}, {24, 0x10, 0}, {58, 0x322, 5}, {3, 0x310, 6}}));
    EXPECT_EQ(commands(compiler.table(false)), (std::vector<C>{{5, 0x321, 12}, {0, 0, 0}}));
    EXPECT_TRUE(compiler.ioScanPresent());
    EXPECT_EQ(posted.count("Input Module:  SAMPLEIO.IOD , 2 , 4 , 6\r\n"), 1);
    EXPECT_EQ(posted.count("Output Module:  sampleio.iod , 2 , 4 , 6\r\n"), 1);

    const auto bytes = IoScanCompiler::Encode(compiler.table(false));
    // A command takes 8 bytes, low byte first: opcode in 2, first operand in 4, second in 2. So
    // 0x321 becomes 0x21, 3, 0, 0.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{5, 0, 0x21, 3, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    compiler.clear();
    EXPECT_TRUE(compiler.table(true).empty());
    EXPECT_FALSE(compiler.ioScanPresent());
}

TEST(IoScanCompiler, EntryAndScriptErrors)
{
    struct Case { const char *file, *parameters; bool input; int errors; const char *text; size_t commands; };
    // Faulty entries are refused as a whole and leave no command. The name with "../" leads back
    // to the same folder and is still refused. Position 16 lies beyond the 16 addresses that a
    // line can give, 0 to 15.
    const Case cases[] = {
        {"SAMPLEIO.IOD", "3,0,0", true, 1, "Invalid IO module switch position", 0},
        {"SAMPLEIO.IOD", "16,0,0", true, 1, "Invalid IO module switch position", 0},
        {"SAMPLEIO.IOD", "1,x,0", true, 1, "Invalid entry in IO scan table", 0},
        {"SAMPLEIO.IOD", "1,0", true, 1, "Invalid entry in IO scan table", 0},
        {"", "1,0,0", true, 1, "Invalid entry in IO scan table", 0},
        {"MISSING.IOD", "1,0,0", true, 1, "Cannot read IO scan description (.IOD) for MISSING.IOD", 0},
        {"../RUNTIME.YKV/SAMPLEIO.IOD", "1,0,0", true, 1, "Cannot read IO scan description", 0},
        // Position 1 is 0 in this module's address line: not allowed.
        {"BADINPUT.IOD", "1,0,0", true, 1, "Invalid IO module switch position", 0},
        // Every bad line is one error; the good lines before and after stay.
        {"BADINPUT.IOD", "2,3,0", true, 5, "Invalid IO scan script", 2},
        // No output section: nothing and no error.
        {"BADINPUT.IOD", "2,3,0", false, 0, "Output Module", 0},
    };
    for (const Case &c : cases) {
        Posted posted;
        IoScanCompiler compiler;
        compiler.compile(posted.context(), c.file, c.parameters, c.input);
        EXPECT_EQ(posted.errors, c.errors) << c.file << " " << c.parameters;
        // At least one, because several bad lines in a script may each post the text.
        EXPECT_GE(posted.count(c.text), 1) << c.file << " " << c.parameters;
        EXPECT_EQ(compiler.table(c.input).size(), c.commands) << c.file << " " << c.parameters;
        for (const auto &t : posted.texts) {
            // Error texts must be posted with the value 1, as the make fixture picks out errors by
            // that value.
            if (t.second.rfind("ERROR", 0) == 0) {
                EXPECT_EQ(t.first, 1) << t.second;
            }
        }
    }
}

TEST(IoScanCompiler, CommandLines)
{
    // Base address 0x320, input word 4, output word 6. From these <eb> gives 8, <ab> 12, <ew+1> 5
    // and <aw-$2> 4.
    const IoScanMacros macros{0x320, 4, 6};
    struct Case { const char *line; bool ok; int opcode; unsigned operand1, operand2; };
    // The opcode must fit 16 bits and the first operand 32 bits, or the line is refused; the
    // second operand is cut to 16 bits, so 65537 becomes 1. Names ignore case but must be
    // complete, question marks included. In a macro a blank may stand before the name but not
    // after it.
    const Case cases[] = {
        {"24 $10 0", true, 24, 0x10, 0},
        {"jumponzero $10 0", true, 24, 0x10, 0},
        {"JUMP 1 2", true, 58, 1, 2},
        {"JUMPONNOTFIRSTSCAN 1 2", true, 44, 1, 2},
        {"?SAR?\t1\t2", true, 32, 1, 2},
        {"SAR 1 2", false, 0, 0, 0},
        {"65535 $FFFFFFFF 65537", true, 65535, 0xFFFFFFFF, 1},
        {"65536 0 0", false, 0, 0, 0},
        {"NOP $100000000 0", false, 0, 0, 0},
        {"NOP <eb> <ab>", true, 37, 8, 12},
        {"NOP <ew+1> <aw-$2>", true, 37, 5, 4},
        {"NOP < AdDr > 0", false, 0, 0, 0},
        {"NOP < AdDr> 0 ; comment", true, 37, 0x320, 0},
        {"NOP <addr+> 0", false, 0, 0, 0},
        {"NOP 5", false, 0, 0, 0},
        {"NOP", false, 0, 0, 0},
        {"NOP x 0", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ScanCommand command;
        ASSERT_EQ(ParseIoScanLine(c.line, macros, command), c.ok) << c.line;
        // After a refused line the content of the command is not defined by this test.
        if (c.ok) {
            EXPECT_EQ(commands({command}), (std::vector<std::tuple<int, unsigned, unsigned>>{{c.opcode, c.operand1, c.operand2}}))
                << c.line;
        }
    }
    EXPECT_STREQ(IoScanOpcodeName(74), "CPUVERIFY");
    // There is no name past 74, so a caller must be ready for a null pointer.
    EXPECT_EQ(IoScanOpcodeName(75), nullptr);
}

TEST(IoScanCompiler, AddressLinesAndTableLimit)
{
    std::vector<std::uint32_t> addresses;
    // Numbers before the first "$" are skipped; from there on plain decimal numbers count as
    // addresses too, as the 16 does.
    EXPECT_TRUE(ParseIoScanAddressList(" 1 1 8 8 $300\t16 $320\r", addresses));
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x300, 16, 0x320}));
    // A line without any "$" fails, and so does one with a malformed number among good ones.
    EXPECT_FALSE(ParseIoScanAddressList(" 1 1 8 8", addresses));
    EXPECT_FALSE(ParseIoScanAddressList("$300 $3G0", addresses));
    std::string seventeen;
    for (int i = 1; i <= 17; ++i)
        seventeen += " $" + std::to_string(i);
    // A seventeenth address is dropped without failing the line.
    EXPECT_TRUE(ParseIoScanAddressList(seventeen, addresses));
    EXPECT_EQ(addresses.size(), 16u);

    // The last address line before the section counts; a table takes 1000 commands.
    std::string script = ";$EA $100\n;$EA $200 $210\n;$CE\n";
    for (int i = 0; i < 1002; ++i)
        script += "NOP <addr> 0\n";
    Posted posted;
    IoScanCompiler compiler;
    // Position 1 picks $210 from the second address line; the first line has only one address and
    // could not serve it.
    compiler.compileText(posted.context(), script, 1, 0, 0, true);
    ASSERT_EQ(compiler.table(true).size(), IoScanCompiler::kMaxCommands);
    EXPECT_EQ(compiler.table(true)[0].operand1, 0x210u);
    // Two commands are over the limit, but they give one error together.
    EXPECT_EQ(posted.errors, 1);
}

} // namespace
