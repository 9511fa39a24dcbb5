// Object module layout: header fields, usage map, call tables, step table, file handling.
#include "compiler/backend.h"
#include "compiler/objectmodule.h"
#include "modulecheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace modcheck;

namespace {

// Length in bytes of the usage map. The call tables start right behind it, so their offsets are
// counted from the map start plus this size.
constexpr size_t kMapSize = 27298;

// The map follows the code and the step table, so its start varies with the program and is read
// from header word 24.
size_t mapStart(const std::vector<uint8_t> &module)
{
    return word(module, 24);
}

// The checked at() turns an offset beyond a short module into an exception instead of a stray
// read.
uint8_t mapByte(const std::vector<uint8_t> &module, size_t offset)
{
    return module.at(mapStart(module) + offset);
}

bool exists(const std::string &path)
{
    return std::ifstream(path).good();
}

} // namespace

TEST(ObjectModule, HeaderFieldsAndTablesOf16And32BitModules)
{
    for (bool mode32 : {false, true}) {
        SCOPED_TRACE(mode32 ? "32-bit" : "16-bit");
        const BackEndResult r = compile("wE0.0dsA0.0c5\n", mode32);
        ASSERT_EQ(r.errors, 0) << r.log;
        const auto &m = r.module;
        EXPECT_EQ(m[0], 0xEB);
        EXPECT_EQ(m[1], 0x7E);
        EXPECT_EQ(word(m, 2), 0);
        EXPECT_EQ(word(m, 4), 39);
        // The two modes differ by 256 here: 2 for 16-bit, 2 + 256 = 258 for 32-bit.
        EXPECT_EQ(word(m, 6), mode32 ? 258 : 2);
        EXPECT_NE(dword(m, 16), 0u) << "compile time";
        EXPECT_EQ(word(m, 20), 0);
        EXPECT_EQ(word(m, 26), kMapSize);
        EXPECT_EQ(word(m, 116), 0) << "no labels, no step table";
        for (int field : {8, 12, 28, 30, 32, 34, 36, 40, 44, 52, 56, 60, 64, 68, 72, 104, 108})
            EXPECT_EQ(word(m, field), 0) << field;
        // map, two call tables, fieldbus count, nothing else
        const size_t map = mapStart(m);
        // Each call table takes 200 bytes, and a two-byte count closes the module. This has to be
        // an ASSERT because the lines below index by these offsets.
        ASSERT_EQ(m.size(), map + kMapSize + 400 + 2);
        // Entries are words indexed by module number, so module 5 sits at 5 * 2 = 10. The CFM
        // table repeats the layout 200 bytes later.
        EXPECT_EQ(word(m, map + kMapSize + 10), 1) << "CMP module 5 called";
        EXPECT_EQ(word(m, map + kMapSize + 200 + 10), 0) << "no CFM call";
        EXPECT_EQ(m[m.size() - 2], 0);
        EXPECT_EQ(m[m.size() - 1], 0);
    }
}

TEST(ObjectModule, UsageMapMarksEveryOperandKind)
{
    const BackEndResult r = compile("wE1.9oA0.0unM9999.15oT3oZ2oP5oPS6dsA0.1rM1.0\n"
                                    "wE0.0dlMW3+RW2qTV1\n"
                                    "wE0.0dlZW2+TW4qO5\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    const auto &m = r.module;
    // Bit operands take two bytes per word number, low byte first: E1.9 is byte 1 * 2 + 9 / 8 = 3,
    // mask 1 << (9 % 8) = 2. M operands start at 1024, so M9999.15 is byte 1024 + 19998 + 1 =
    // 21023, mask 0x80.
    EXPECT_EQ(mapByte(m, 3), 0x02) << "E1.9: byte 3, mask 2";
    EXPECT_EQ(mapByte(m, 512), 0x03) << "A0.0 contact and A0.1 set";
    EXPECT_EQ(mapByte(m, 21023), 0x80) << "M9999.15";
    EXPECT_EQ(mapByte(m, 1026), 0x01) << "M1.0 reset";
    // A timer takes ten bytes and a counter six, with the status first: timer 3 is at 3 * 10 = 30,
    // counter 2 at 2 * 6 = 12.
    EXPECT_EQ(mapByte(m, 23200 + 30), 0x01) << "timer 3 status";
    EXPECT_EQ(mapByte(m, 21536 + 12), 0x01) << "counter 2 status";
    // P and PS share one word per number: P marks bit 1, PS marks bit 0.
    EXPECT_EQ(mapByte(m, 23072 + 10), 0x02) << "P5";
    EXPECT_EQ(mapByte(m, 23072 + 12), 0x01) << "PS6";
    // A word operand marks all 16 bits, hence 0xFF in both bytes. In order: MW3, RW2, TV1, ZW2,
    // TW4 and O5; MW3, for instance, is 1024 + 2 * 3 = 1030.
    for (int wordOffset : {1030, 21024 + 4, 23202 + 10, 21540 + 12, 23204 + 40, 25762 + 10}) {
        EXPECT_EQ(mapByte(m, wordOffset), 0xFF) << wordOffset;
        EXPECT_EQ(mapByte(m, wordOffset + 1), 0xFF) << wordOffset;
    }
    EXPECT_EQ(mapByte(m, 1028), 0) << "MW2 untouched";
}

TEST(ObjectModule, StepTableCountsLabelsAndPointsAtItsCount)
{
    const BackEndResult r = compile("#1\ndsA0.0\nwE0.0db3\n#2\ndrA0.0\n#3\nwE0.1da\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    const auto &m = r.module;
    const size_t table = word(m, 116);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(table % 2, 0u) << "the count is word-aligned";
    if (m[table - 1] == 0x90) {
        EXPECT_EQ((table - 1 - 128) % 2, 1u) << "pad byte only after odd code";
    }
    EXPECT_EQ(word(m, table), 3);
    // Entry 0 stands for the start of the code, directly behind the 128-byte header; the labels of
    // the program follow from entry 1.
    EXPECT_EQ(word(m, table + 2), 128) << "label 0";
    std::vector<uint16_t> steps;
    for (int i = 1; i <= 3; ++i)
        steps.push_back(word(m, table + 2 + 2 * i));
    EXPECT_LT(steps[0], steps[1]);
    EXPECT_LT(steps[1], steps[2]);
    // Three labels give a count word and four entries, 2 + 4 * 2 = 10 bytes, and the map begins
    // right there.
    EXPECT_EQ(table + 10, mapStart(m)) << "the table ends the code";
    // every step starts with its entry sequence: mov ax,n
    for (int i = 0; i < 3; ++i) {
        // 0xB8 is the opcode of mov ax with a 16-bit immediate, so the label number is the word
        // one byte further on.
        EXPECT_EQ(m.at(steps[i]), 0xB8);
        EXPECT_EQ(word(m, steps[i] + 1), i + 1);
    }
}

TEST(ObjectModule, ErrorsLeaveNoModule)
{
    // Messages are matched as substrings, so further errors in the log do no harm. Module number
    // 100 is the first one refused: a 200-byte table of words holds 0 to 99.
    struct Case {
        const char *tokens;
        const char *message;
    } cases[] = {
        {"wE0.0dsA0.0ff\n", "Syntax error"},
        {"#1\nwE0.0db7\n", "step missing."},
        {"#1\ndsA0.0\n#1\ndrA0.0\n", "multiple defined step."},
        {"dc100\n", "module number out of range."},
        {"ji@5\n", "Syntax error"},
        {"di@5\n", "cannot increment/decrement a constant."},
        {"dl@1q@2\n", "unknown word operand."},
        {"dsA0.0p\n", "Unknown operation "},
        {"dsA0.0?\n", "Unknown operation "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens);
        const BackEndResult r = compile(c.tokens);
        EXPECT_GT(r.errors, 0);
        EXPECT_TRUE(r.module.empty());
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    }
}

TEST(ObjectModule, SyntaxErrorsAreReportedOncePerThreeTokensWithLine)
{
    const BackEndResult r = compile("wE0.0dsA0.0\nff\nwE0.1dsA0.1\n\nwE0.2dd\n", false, "ZU0P07V1");
    EXPECT_EQ(r.errors, 2) << r.log;
    EXPECT_NE(r.log.find("ZU0P07V1(2) Syntax error"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ZU0P07V1(5) Syntax error"), std::string::npos) << r.log;
}

TEST(ObjectModule, DeepNestingOverflowsTheParserStack)
{
    // The parentheses are balanced, so only the depth is at fault: each open one stays on the
    // parser stack until its partner is read.
    std::string tokens = "w";
    for (int i = 0; i < 200; ++i)
        tokens += "(";
    tokens += "E0.0";
    for (int i = 0; i < 200; ++i)
        tokens += ")";
    tokens += "dsA0.0\n";
    const BackEndResult r = compile(tokens);
    EXPECT_GT(r.errors, 0);
    EXPECT_NE(r.log.find("Parser stack overflow"), std::string::npos) << r.log;
}

TEST(ObjectModule, CodeLimitIsAFatalErrorThatDoesNotEndTheProcess)
{
    // Setting A0.0 takes a five-byte or instruction in 16-bit code, so 14000 of them need at least
    // 70000 bytes, more than a 65536-byte segment.
    std::string tokens;
    for (int i = 0; i < 14000; ++i)
        tokens += "sA0.0\n";
    const BackEndResult r = compile(tokens);
    EXPECT_GT(r.errors, 0);
    EXPECT_NE(r.log.find("code segment overflow."), std::string::npos);
    EXPECT_NE(r.log.find("Compilation terminated"), std::string::npos);
}

TEST(ObjectModule, FileIsNamedAfterTheTargetAndDeletedOnErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    auto run = [&](const std::string &tokens, const std::string &source, const char *target) {
        FILE *stream = std::tmpfile();
        std::fputs(tokens.c_str(), stream);
        FILE *log = std::tmpfile();
        // The lambda closes both streams itself, so CompileToObject must leave them open.
        const int errors = CompileToObject(log, target, stream, folder.c_str(), (folder + "/" + source).c_str(), "ZU0P01V1");
        std::fclose(stream);
        std::fclose(log);
        return errors;
    };
    // The lower-case extension is accepted too, and the target name becomes part of the object
    // name. YKV yields a 16-bit module, WRV4 a 32-bit one.
    EXPECT_EQ(run("wE0.0dsA0.0\n", "ZU0P01V1.awl", "YKV"), 0);
    const std::vector<uint8_t> module = readBytes(folder + "/ZU0P01V1.YKV.OBJ");
    ASSERT_GT(module.size(), 128u);
    EXPECT_EQ(word(module, 6), 2);
    EXPECT_EQ(run("wE0.0dsA0.0\n", "ZU0P02V1.AWL", "WRV4"), 0);
    EXPECT_EQ(word(readBytes(folder + "/ZU0P02V1.WRV4.OBJ"), 6), 258);

    EXPECT_EQ(run("wE0.0dsA0.0\n", "ZU0P03V1.TXT", "YKV"), 1) << "other extensions cannot name an object";
    EXPECT_GT(run("wE0.0ff\n", "ZU0P04V1.AWL", "YKV"), 0);
    EXPECT_FALSE(exists(folder + "/ZU0P04V1.YKV.OBJ"));
}

TEST(ObjectModule, FrameDependsOnTheModuleKind)
{
    auto lines = [](const char *tokens, const char *name, bool mode32 = false) {
        const BackEndResult r = compile(tokens, mode32, name);
        EXPECT_EQ(r.errors, 0) << r.log;
        // Errors leave an empty module, which has no code to disassemble.
        return r.module.empty() ? std::vector<std::string>{} : disassemble(code(r.module), mode32);
    };
    auto has = [](const std::vector<std::string> &all, const std::string &line) {
        return std::find(all.begin(), all.end(), line) != all.end();
    };
    // a CFM module: prologue, its sentences, epilogue; no resume part
    const auto cfm = lines("sA0.0\n", "ZU0F03V1");
    // The call at 0x87 targets the next instruction, 0x8a, just to push its own address.
    // Subtracting 0x8a leaves the module's load offset, which with the pushed cs forms a far
    // pointer to the header. A changed prologue length changes both constants.
    const std::vector<std::string> expected = {
        "push bp", "push si", "push di", "push ds", "mov bp, sp", "push cs", "call 0x8a",
        "sub word ptr [bp - 4], 0x8a", "les di, ptr [bp - 4]", "lds si, ptr es:[di + 8]",
        "or byte ptr [si + 0x200], 1", "mov sp, bp", "pop ds", "pop di", "pop si", "pop bp", "retf 4"};
    EXPECT_EQ(cfm, expected);
    // a CMP module without steps has no resume part either; a program has one
    EXPECT_FALSE(has(lines("sA0.0\n", "ZU0B03V1"), "jmp ax"));
    EXPECT_TRUE(has(lines("sA0.0\n", "ZU0P03V1"), "jmp ax"));
    // a CMP module with steps starts its chain again once its last step holds
    const auto cmp = lines("#1\nwE0.0da\n", "ZU0B03V1");
    // Offsets 0x3c and 0x40 are header fields 60 and 64, which the compiler leaves zero.
    EXPECT_TRUE(has(cmp, "lcall es:[di + 0x3c]"));
    EXPECT_TRUE(has(cmp, "xor ax, ax"));
    EXPECT_FALSE(has(cmp, "lcall es:[di + 0x40]")) << "only a program parks";
    const auto cmp32 = lines("#1\nwE0.0da\n", "ZU0B03V1", true);
    // 0x1c is header word 28. The 32-bit frame addresses it through edi and ends in a near return,
    // while the 16-bit one uses retf; both drop four bytes of arguments.
    EXPECT_TRUE(has(cmp32, "mov word ptr [edi + 0x1c], ax"));
    EXPECT_TRUE(has(cmp32, "ret 4"));
}
