// Ladder back end: the trees its grammar builds, the bytes of operands and networks, the module
// frame and header, and the errors it reports.
#include "compiler/ladderbackend.h"
#include "modulecheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace modcheck;

namespace {

// The default folder does not exist, so these compiles run without a fieldbus configuration unless
// a test passes its own folder. Note the order: name comes before target here, but behind target
// and folder in the call.
LadderBackEndResult ladderModule(const std::string &tokens, const char *name = "ZU0P01V1", const char *target = "YKV",
                           const char *folder = "/nonexistent-project")
{
    return CompileLadderTokenText(tokens, target, folder, name);
}

// Writes a tree as kind(left,right), with "-" for an absent child. A leaf becomes text/number/sub,
// so E0.1 reads E/0/1. Kinds below 256 are printed as the character itself and others as a number,
// such as the 278 of a comparison.
std::string treeText(const TreeNode *node)
{
    if (!node)
        return "-";
    if (!node->isOperator)
        return std::string(node->text) + "/" + std::to_string(node->number) + "/" + std::to_string(node->sub);
    std::string kind = node->kind < 256 ? std::string(1, static_cast<char>(node->kind)) : std::to_string(node->kind);
    return kind + "(" + treeText(node->left) + "," + treeText(node->right) + ")";
}

// Parses token text and returns one string per tree handed to the sink, without examining a
// module. The optional errors receives the reported errors plus the parser's result, so zero means
// that both found nothing.
std::vector<std::string> trees(const std::string &tokens, int *errors = nullptr)
{
    std::vector<std::string> out;
    std::FILE *log = std::tmpfile();
    LadderBackEnd backEnd(log, false, "/nonexistent-project", "ZU0P01V1");
    // The text is made inside the callback, so no tree has to live longer than the call. The sink
    // must be set before parsing, as trees arrive during the parse.
    backEnd.setTreeSink([&](const TreeNode *tree) { out.push_back(treeText(tree)); });
    backEnd.lexer().startText(tokens);
    const int result = backEnd.ParseLadderProgram();
    if (errors)
        *errors = backEnd.state().errors() + result;
    if (log)
        std::fclose(log);
    return out;
}

// Reads pairs of hex digits with optional blanks between them, so "9E 74" gives two bytes. A
// single digit left at the end is dropped, and other characters make stoi throw.
std::vector<uint8_t> hex(const std::string &text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// An empty needle is found in any non-empty haystack, so the byte pattern of a case must not be
// empty.
bool contains(const std::vector<uint8_t> &haystack, const std::vector<uint8_t> &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Byte vectors are compared and reported in this form, so that a failure shows readable hex.
std::string dump(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Exactly two digits, the blank and the terminating zero.
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        out += buffer;
    }
    return out;
}

// Frame of a program module: prologue with the restart clearing and the resume jump.
const char *kProgramPrologue = "55 56 57 1E 89 E5 0E E8 00 00 81 6E FC 8A 00 C4 7E FC 26 C5 75 08"
                               " 26 FF 5D 3C C4 7E FC"
                               " A8 01 74 11 31 C0 26 8B 4D 16 26 C4 7D 0C F3 AA C4 7E FC B0 01"
                               " 26 8B 4D 1C A8 01 75 06 09 C9 74 02 FF E1";
// Epilogue of a program module. Its first six bytes do not occur in the module named ZU0F03V1,
// which ModuleKindsShapeTheFrame checks.
const char *kProgramEnd = "31 C0 26 89 45 22 26 89 45 1C 89 EC 1F 5F 5E 5D CA 04 00";

} // namespace

// The expected strings fix precedence and layout. The operator u binds tighter than o and x, and *
// tighter than +, so MW1+MW2*MW3 has the product as its right child. A preset is stored in
// hundredths: m2 becomes 200 and m2.5 becomes 250. For a two-number word the order turns round, so
// EW5.1 is stored as EW/1/5, while E0.1 stays E/0/1.
TEST(LadderGrammar, TreesOfNetworks)
{
    struct Case {
        const char *tokens;
        const char *tree;
    } cases[] = {
        {"waa", "!(w(-,-),-)"},
        {"wE0.1uaqA0.0", "!(w(E/0/1,-),q(A/0/0,-))"},
        {"wE0.1oE0.2uE0.3qA0.0", "!(w(o(E/0/1,u(E/0/2,E/0/3)),-),q(A/0/0,-))"},
        {"wE0.1xE0.2oE0.3qA0.0", "!(w(x(E/0/1,o(E/0/2,E/0/3)),-),q(A/0/0,-))"},
        {"wnE0.1unE0.2qnA0.0", "!(w(u(n(E/0/1,-),n(E/0/2,-)),-),q(n(A/0/0,-),-))"},
        {"w(MW1+MW2*MW3>@5)qA0.1", "!(w(278(+(MW/1/0,*(MW/2/0,MW/3/0)),@/5/0),-),q(A/0/1,-))"},
        {"w(MW1>@5qM0.1)qA0.1", "!(w(L(278(MW/1/0,@/5/0),q(M/0/1,-)),-),q(A/0/1,-))"},
        {"wE0.0sT3m2", "!(w(E/0/0,-),s(T/3/0,@/200/0))"},
        {"wE0.0sT3m2.5", "!(w(E/0/0,-),s(T/3/0,@/250/0))"},
        {"wE0.0sZ4mMW7", "!(w(E/0/0,-),s(Z/4/0,MW/7/0))"},
        {"wE0.0c5mMW1m@7", "!(w(E/0/0,-),c(c/5/99,!(MW/1/0,@/7/0)))"},
        {"wE0.0g12", "!(w(E/0/0,-),c(g/12/103,-))"},
        {"#4wE0.0b4", "#(#/4/0,!(w(E/0/0,-),b/4/0))"},
        {"wal(MW1z7z0qMW2qMW3)", "!(w(-,-),L(!(MW/1/0,!(z7/0/0,z0/0/0)),!(q(MW/2/0,-),q(MW/3/0,-))))"},
        {"wE0.0iMW1jZW2rT3", "!(w(E/0/0,-),!(!(i(MW/1/0,-),j(ZW/2/0,-)),r(T/3/0,-)))"},
        {"wE0.0lE0.1vM0.1vM0.2", "!(w(E/0/0,-),l(-,!(!(E/0/1,v(M/0/1,-)),v(M/0/2,-))))"},
        {"wE0.0qEW5.1", "!(w(E/0/0,-),q(EW/1/5,-))"},
    };
    for (const Case &c : cases) {
        int errors = 0;
        const auto got = trees(c.tokens, &errors);
        EXPECT_EQ(errors, 0) << c.tokens;
        // Stops the test when there is not exactly one tree, because got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << c.tokens;
        EXPECT_EQ(got[0], c.tree) << c.tokens;
    }
}

TEST(LadderGrammar, CounterLeafKeepsItsOwnValuesBeforeALabel)
{
    // The parser needs the next token to tell SET of a counter from a counter preset; the leaf
    // still takes the counter's values, not those of the label that follows.
    int errors = 0;
    const auto got = trees("wE0.0sZ3\n#2wE0.1qA0.0\n", &errors);
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(got.size(), 2u);
    // The 2 of the label must not show up here; the counter keeps its 3 although the label was
    // already read.
    EXPECT_EQ(got[0], "!(w(E/0/0,-),s(Z/3/0,-))");
    EXPECT_EQ(got[1], "#(#/2/0,!(w(E/0/1,-),q(A/0/0,-)))");
    // The tree alone does not prove that code can be made from it, so the same text also goes
    // through the whole back end.
    EXPECT_EQ(ladderModule("wE0.0sZ3\n#2wE0.1qA0.0\n").errors, 0);
}

// The first five texts are empty, start without w, carry an extra d, lack an operand and lack a
// closing bracket. None may yield a module, not even for the part before the error.
TEST(LadderGrammar, SyntaxErrorsStopAtTheFirst)
{
    for (const char *tokens : {"", "qA0.0", "wE0.0qA0.0d", "wE0.0q", "w(E0.0qA0.0"}) {
        const LadderBackEndResult r = ladderModule(tokens);
        EXPECT_GT(r.errors, 0) << tokens;
        EXPECT_TRUE(r.module.empty()) << tokens;
    }
    // The second line has several misplaced d, but parsing ends at the first one, so the count is
    // 1. The position names the program and the line in the token text.
    const LadderBackEndResult r = ladderModule("wE0.0qA0.0\nwE0.0 d qA0.1 d d\n");
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.log.find("ZU0P01V1(2) Syntax error"), std::string::npos) << r.log;
}

// Builds the complete module by hand in file order: header, code, usage map, call tables and
// fieldbus list. A change in any of these parts fails here, even where the other tests look only
// for fragments.
TEST(LadderCode, OneRungProgramIsFixedByteForByte)
{
    const LadderBackEndResult r = ladderModule("\n\nwE0.0qA0.0", "ZU0P01V1");
    ASSERT_EQ(r.errors, 0) << r.log;
    const std::vector<uint8_t> expectedCode = hex(std::string(kProgramPrologue)
                                                  + " 8A 84 00 00 24 01 9F 9E 75 07 80 A4 00 02 FE EB 05 80 8C 00 02 01 "
                                                  + kProgramEnd);
    std::vector<uint8_t> expected(128, 0);
    // The code is 64 bytes of prologue, 22 of network and 19 of epilogue, so the map begins at 128
    // + 105 = 233.
    const uint16_t mapOffset = static_cast<uint16_t>(128 + expectedCode.size());
    // Stores the low byte first, the order in which word() reads it back.
    auto put = [&](size_t at, uint16_t v) {
        expected[at] = static_cast<uint8_t>(v);
        expected[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0, 0x7EEB);
    put(2, 1);
    put(4, 39);
    put(6, 2);
    put(20, 1);
    // Bytes needed for the status bits, one bit per network; the word at 20 holds the number of
    // networks.
    put(22, 1);
    put(24, mapOffset);
    put(26, 27298);
    expected.insert(expected.end(), expectedCode.begin(), expectedCode.end());
    // The map is indexed with the same byte offsets the code uses. A0.0 appears in the code as 00
    // 02, which is 0x0200 or 512, and is marked there with its bit mask.
    std::vector<uint8_t> usage(27298, 0);
    usage[0] = 0x01;   // E0.0
    usage[512] = 0x01; // A0.0
    expected.insert(expected.end(), usage.begin(), usage.end());
    expected.insert(expected.end(), 400, 0); // CMP and CFM call tables
    expected.insert(expected.end(), {0, 0}); // no fieldbus module
    EXPECT_EQ(dump(r.module), dump(expected));
}

// Each case fixes a piece of code for one kind of operand or operation. Bits 8 to 15 lie in the
// second byte of a word, so E1.9 is byte 3 with mask 2. M words start at 0x0400, so M9999.15 lies
// at 1024 + 19998 + 1 = 0x521F with mask 0x80.
TEST(LadderCode, OperandBytes)
{
    struct Case {
        const char *tokens;
        const char *bytes;
    } cases[] = {
        {"wE0.0qA0.0", "8A 84 00 00 24 01 9F 9E 75 07 80 A4 00 02 FE EB 05 80 8C 00 02 01"},
        {"wE1.9qA0.0", "8A 84 03 00 24 02"},
        {"wnA0.0qA0.1", "8A 84 00 02 F6 D0 24 01"},
        {"wM9999.15qA0.0", "8A 84 1F 52 24 80"},
        {"wE0.0qnA0.0", "9E 74 07 80 A4 00 02 FE EB 05 80 8C 00 02 01"},
        {"wT3qA0.0", "8A 84 BE 5A 24 01"},
        {"wZ2qA0.0", "8A 84 2C 54 24 01"},
        {"wP5qA0.0", "8A 84 2A 5A 24 02"},
        {"wPS5qA0.0", "8A 84 2A 5A 24 01"},
        {"wFqA0.0", "83 BC A0 64 00"},
        {"wal(MW3qZV2)", "8B 84 06 04 89 84 2E 54"},
        {"wal(TW1qO5)", "8B 84 AE 5A 89 84 AC 64"},
        {"wal(MW1+MW2qMW3)", "8B 84 02 04 03 84 04 04 89 84 06 04"},
        {"wal(@10-MW1qMW5)", "B8 0A 00 2B 84 02 04"},
        // MW1 - MW2*MW3: the product is computed first and MW1 subtracted from it reversed
        {"wal(MW1-MW2*MW3qMW4)", "8B 84 04 04 F7 AC 06 04 2B 84 02 04 F7 D8 89 84 08 04"},
        // the division check: a zero divisor and -32768 / -1 both go to the error service
        {"wal(MW1/@0qMW2)", "BB 00 00 83 FB 00 74 0A 83 FB FF 75 17 3D 00 80 75 12 B8 22 00"},
        {"wE0.0sM1.0", "9E 74 05 80 8C 02 04 01"},
        {"wE0.0rM1.0", "9E 74 05 80 A4 02 04 FE"},
        {"wE0.0iMW1", "FF 84 02 04"},
        {"wE0.0iZW3", "FF 84 36 54 50 8B 84 36 54 3B 84 34 54 75 05 80 A4 32 54 FE 58"},
        {"w(MW1<MW2)qA0.0", "8B 84 02 04 93 8B 84 04 04 39 D8 77 04 B4 40 EB 02 30 E4"},
        {"w(MW1=MW2)qA0.0", "29 D8 9F 80 F4 40"},
        {"wal(MW1z7qMW2)", "31 D2 B9 E8 03 F7 F1 B1 04 D3 E0"},
        // the rising-edge guard of network 0 and the status bit written at its end
        {"wE0.0iMW1", "9F 74 10 26 C4 7D 0C 26 8A 85 00 00 C4 7E FC 24 01 74 03 E9"},
        {"wE0.0iMW1", "26 C4 7D 0C 9E 75 08 26 80 A5 00 00 FE EB 06 26 80 8D 00 00 01 C4 7E FC"},
        // a rung without condition clears its status bit and is true
        {"wasM1.0", "26 C4 7D 0C 26 80 A5 00 00 FE C4 7E FC 30 E4 9E"},
        {"wE0.0c5mMW1m@7", "26 8B 45 1C 26 89 45 1E E8 00 00 58 05 1B 00 26 89 45 1C B8 05 00 50 26 FF 5D 24 C4 7E FC 58 26 89 45 20 E9"},
        {"wE0.0g7", "B8 07 00 50 26 FF 5D 2C C4 7E FC 58 26 89 45 20 26 8B 45 20 9E"},
    };
    for (const Case &c : cases) {
        const LadderBackEndResult r = ladderModule(c.tokens);
        ASSERT_EQ(r.errors, 0) << c.tokens << "\n" << r.log;
        // The pattern may stand anywhere in the code, so the frame and the rest of the network
        // stay out of these cases.
        EXPECT_TRUE(contains(code(r.module), hex(c.bytes))) << c.tokens << "\n" << dump(code(r.module));
    }
}

// Nine networks are the fewest that need a second status byte, so this covers the step from one
// byte to the next.
TEST(LadderCode, StatusBitOfTheNinthNetwork)
{
    std::string tokens;
    for (int i = 0; i < 9; ++i)
        tokens += "wE0.0iMW1\n";
    const LadderBackEndResult r = ladderModule(tokens);
    ASSERT_EQ(r.errors, 0) << r.log;
    EXPECT_EQ(word(r.module, 20), 9);
    // Nine bits take two bytes.
    EXPECT_EQ(word(r.module, 22), 2);
    // network 1: byte 0 mask 2; network 8: byte 1 mask 1
    EXPECT_TRUE(contains(code(r.module), hex("26 8A 85 00 00 C4 7E FC 24 02")));
    EXPECT_TRUE(contains(code(r.module), hex("26 8A 85 01 00 C4 7E FC 24 01")));
}

// Checks the header words and the tables behind the usage map for a program that calls two other
// modules.
TEST(LadderCode, HeaderAndTables)
{
    const LadderBackEndResult r = ladderModule("wE0.0qA0.0\nwE0.1c5\nwE0.2g3\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    const auto &m = r.module;
    EXPECT_EQ(word(m, 0), 0x7EEB);
    EXPECT_EQ(word(m, 2), 1);
    EXPECT_EQ(word(m, 6), 2);
    EXPECT_EQ(dword(m, 16), 0u);
    EXPECT_EQ(word(m, 20), 3);
    EXPECT_EQ(word(m, 22), 1);
    EXPECT_EQ(word(m, 116), 0);
    // Both call tables have one word per module number from 0 to 99, hence 200 bytes each. c5 sets
    // the word at 5 * 2 = 10 in the first, and g3 the one at 200 + 3 * 2 in the second.
    const size_t cmpTable = word(m, 24) + 27298u;
    EXPECT_EQ(word(m, cmpTable + 10), 1);
    EXPECT_EQ(word(m, cmpTable + 200 + 6), 1);
    // 400 bytes of tables plus the two-byte count of an empty fieldbus list.
    EXPECT_EQ(m.size(), cmpTable + 402);

    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "wE0.0qA0.0\n";
    // Eight networks just fill one status byte, so no second one may be reserved.
    EXPECT_EQ(word(ladderModule(eight).module, 22), 1);
}

// The same tokens are compiled under three names, so the name alone decides the frame. P01 has the
// clearing, the cycle status call and the resume jump, B02 lacks the clearing, and F03 has none of
// the three.
TEST(LadderCode, ModuleKindsShapeTheFrame)
{
    const auto program = code(ladderModule("wE0.0qA0.0", "ZU0P01V1").module);
    const auto cmp = code(ladderModule("wE0.0qA0.0", "ZU0B02V1").module);
    const auto cfm = code(ladderModule("wE0.0qA0.0", "ZU0F03V1").module);
    // These three patterns are cut out of kProgramPrologue and have to follow it when the frame
    // changes.
    const auto clearing = hex("F3 AA");
    const auto cycleStatus = hex("26 FF 5D 3C");
    const auto resume = hex("FF E1");
    EXPECT_TRUE(contains(program, clearing));
    EXPECT_FALSE(contains(cmp, clearing));
    EXPECT_TRUE(contains(cmp, cycleStatus));
    EXPECT_TRUE(contains(cmp, resume));
    EXPECT_FALSE(contains(cfm, cycleStatus));
    EXPECT_FALSE(contains(cfm, resume));
    EXPECT_FALSE(contains(cfm, hex("31 C0 26 89 45 22")));
}

// Each refusal must count an error, leave the module empty and name its reason in the log. The
// module numbers 100 and 250 lie outside the 100 entries of the call tables.
TEST(LadderCode, ErrorsAndRefusals)
{
    struct Case {
        const char *tokens;
        const char *target;
        const char *text;
    } cases[] = {
        {"wE0.0qA0.0", "WRV4", "VJQCompiler2 line 5055"},
        {"wE0.0qA0.0", "WRV4", " Compiler: No32 code generated yet"},
        {"wE0.0i@5", "YKV", "ERROR: cannot increment/decrement a constant."},
        {"wE0.0b7", "YKV", "ERROR: step missing."},
        {"#1wE0.0qA0.0\n#1wE0.0qA0.1", "YKV", "ERROR: multiple defined step."},
        {"wE0.0c100", "YKV", "ERROR: module number out of range."},
        {"wE0.0g250", "YKV", "ERROR: module number out of range."},
        {"wE0.0qE5.1.3", "YKV", "Valtaro Fieldbus not configured"},
        {"wE0.0qT3mH", "YKV", "Unknown operation "},
        {"wE0.0p", "YKV", " Compiler: Unknown operation "},
        {"wE0.0p?", "YKV", "Unknown operation "},
        {"wX0.0qA0.0", "YKV", "Unknown operation "},
    };
    for (const Case &c : cases) {
        const LadderBackEndResult r = ladderModule(c.tokens, "ZU0P01V1", c.target);
        EXPECT_GT(r.errors, 0) << c.tokens;
        EXPECT_TRUE(r.module.empty()) << c.tokens;
        // The log may hold further lines; the wrong target, for instance, is listed twice because
        // it must produce both texts.
        EXPECT_NE(r.log.find(c.text), std::string::npos) << c.tokens << "\n" << r.log;
    }
}

// Checks the file interface of the back end: success leaves the same bytes that the in-memory call
// returns, and failure removes the file again.
TEST(LadderCode, WritesTheModuleIntoTheProjectFolder)
{
    const std::string folder = ::testing::TempDir() + "laddercomp_out";
    // A module left by an earlier run would hide a compile that writes nothing.
    std::remove((folder + "/ZU0P01V1.YKV.OBJ").c_str());
    std::string command = "mkdir -p '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::FILE *tokens = std::tmpfile();
    ASSERT_TRUE(tokens);
    std::fputs("wE0.0qA0.0\n", tokens);
    // The stream is passed with its position still behind the text, so the back end has to go back
    // to the start itself. The other path points elsewhere, yet the module must appear in the
    // project folder.
    EXPECT_EQ(CompileToObject2(nullptr, "YKV", tokens, folder.c_str(), "/elsewhere/X.OUT", "ZU0P01V1"), 0);
    std::FILE *object = std::fopen((folder + "/ZU0P01V1.YKV.OBJ").c_str(), "rb");
    ASSERT_TRUE(object);
    // More than this module needs, which is 233 + 27298 + 402 = 27933 bytes; the count returned by
    // fread then cuts the vector to the real length.
    std::vector<uint8_t> bytes(40000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), object));
    std::fclose(object);
    EXPECT_EQ(bytes, ladderModule("wE0.0qA0.0\n").module);

    // with errors no file remains
    std::rewind(tokens);
    // One character longer than the first text, so it covers that completely and nothing of it
    // remains behind.
    std::fputs("wE0.0qA0.0d\n", tokens);
    // The same stream is read next, and stdio requires a flush or a reposition between writing and
    // reading.
    std::fflush(tokens);
    EXPECT_GT(CompileToObject2(nullptr, "YKV", tokens, folder.c_str(), "", "ZU0P01V1"), 0);
    // The successful compile above left a module here, so this also shows that an older one does
    // not survive an error.
    EXPECT_EQ(std::fopen((folder + "/ZU0P01V1.YKV.OBJ").c_str(), "rb"), nullptr);
    std::fclose(tokens);
}

// Compiles a set and a reset of two fieldbus bits for both ways of counting module sizes. While
// the condition is false the code must jump past the whole access, including the load of the
// module's address.
TEST(LadderCode, FieldbusSetAndResetSkipWhileTheRungIsFalse)
{
    const std::string folder = ::testing::TempDir() + "laddercomp_fieldbus";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (uint8_t type : {uint8_t(0x21), uint8_t(0x01)}) {
        SCOPED_TRACE(int(type));
        std::vector<uint8_t> config(700, 0);
        // Record 9 starts at byte 63; its output size of 4 at byte 69 makes word 1 a configured
        // one.
        config[7 * 9] = type;
        config[7 * 9 + 6] = 4;
        std::FILE *file = std::fopen((folder + "/CR.CFG").c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(config.data(), 1, config.size(), file);
        std::fclose(file);
        const LadderBackEndResult r = ladderModule("wE0.0sA9.1.3rA9.1.4\n", "ZU0P01V1", "YKV", folder.c_str());
        ASSERT_EQ(r.errors, 0) << r.log;
        // Word 1 starts at byte 2 when the module is sized in bytes and is addressed with 1
        // otherwise. Bit 3 gives the mask 08 for setting, bit 4 the inverted mask EF for
        // resetting. The jump distance is the sum of what it skips: 4 + 5 + 6 + 3 = 18.
        const std::string byte = type & 0x20 ? "02 00" : "01 00";
        // je +18 over les table; les module 9 (4*9 = 0x24); or/and the byte; les di,[bp-4]
        EXPECT_TRUE(contains(code(r.module), hex("9E 74 12 26 C4 7D 6C 26 C4 BD 24 00 26 80 8D " + byte + " 08 C4 7E FC")))
            << dump(code(r.module));
        EXPECT_TRUE(contains(code(r.module), hex("74 12 26 C4 7D 6C 26 C4 BD 24 00 26 80 A5 " + byte + " EF C4 7E FC")))
            << dump(code(r.module));
        const auto &m = r.module;
        // The fieldbus list follows the usage map and the two call tables. It begins with a count,
        // and both accesses use module 9, so there is one entry.
        const size_t list = word(m, 24) + 27298 + 400;
        ASSERT_EQ(word(m, list), 1);
        EXPECT_EQ(m[list + 2], 9);
        EXPECT_EQ(m[list + 3], type);
        // One more than the offset used in the code above: 2 gives 3, and 1 gives 2.
        EXPECT_EQ(m[list + 5], type & 0x20 ? 3 : 2);
    }
}
