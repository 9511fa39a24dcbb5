// Instruction sequences of compiled statement-list programs, read back with a disassembler.
#include "modulecheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

using namespace modcheck;
using Lines = std::vector<std::string>;

namespace {

// The module is compiled and disassembled at the same width, since the same bytes decode
// differently in 16-bit and 32-bit mode. A compile error is recorded without ending the test, and
// an empty module yields an empty list instead of being disassembled.
Lines bodyOf(const std::string &tokens, bool mode32 = false, const char *name = "ZU0P01V1")
{
    const BackEndResult r = compile(tokens, mode32, name);
    EXPECT_EQ(r.errors, 0) << r.log;
    return r.module.empty() ? Lines{} : body(r.module, mode32);
}

// The run must appear as consecutive lines in the given order; the same instructions with another
// one between them do not match.
bool contains(const Lines &lines, const Lines &run)
{
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

std::string joined(const Lines &lines)
{
    std::string out;
    for (const std::string &line : lines)
        out += "  " + line + "\n";
    return out;
}

} // namespace

// In the listings @N is the index of the target line, counted from 0, and @end lies behind the
// last one. In the first case jne @5 hops over the jmp at index 4 to the or at index 5; when the
// bit is 0, the jmp skips the action.
TEST(StlCodeGen, SentencesJumpAroundTheirParts)
{
    struct Case {
        const char *tokens;
        // A result is kept as a flag image in AH: with bit 0x40 (the zero flag) clear it is true,
        // with the bit set false, and sahf turns it back into flags for jne. Addresses count two
        // bytes per word: E1.9 is byte 1*2+1 = 3 with mask 2, and M9999.15 is 0x400 + 2*9999 + 1 =
        // 0x521f with mask 0x80. A reset ANDs with the inverted mask, 0xfd for bit 1.
        Lines expected;
    } cases[] = {
        {"wE0.0dsA0.0",
         {"mov al, byte ptr [si]", "and al, 1", "lahf", "jne @5", "jmp @end", "or byte ptr [si + 0x200], 1"}},
        {"wE0.0dsA0.0frA0.0",
         {"mov al, byte ptr [si]", "and al, 1", "lahf", "jne @5", "jmp @7", "or byte ptr [si + 0x200], 1",
          "jmp @end", "and byte ptr [si + 0x200], 0xfe"}},
        {"wE0.0dafsA0.0",
         {"mov al, byte ptr [si]", "and al, 1", "lahf", "je @5", "jmp @end", "or byte ptr [si + 0x200], 1"}},
        {"sA0.0rA0.1", {"or byte ptr [si + 0x200], 1", "and byte ptr [si + 0x200], 0xfd"}},
        // a lone THEN part before IF sentences runs unconditionally
        {"dsA0.0\nwE1.9dsM9999.15",
         {"xor ah, ah", "mov word ptr es:[di + 0x20], ax", "sahf", "jne @5", "jmp @6", "or byte ptr [si + 0x200], 1",
          "mov al, byte ptr [si + 3]", "and al, 2", "lahf", "jne @11", "jmp @end", "or byte ptr [si + 0x521f], 0x80"}},
        // AND combines in AH, the second operand in the flags
        {"wE0.0uE0.1oE0.2dsA0.0",
         {"mov al, byte ptr [si]", "and al, 1", "lahf", "mov al, byte ptr [si]", "and al, 2", "jne @7",
          "mov ah, 0x40", "mov al, byte ptr [si]", "and al, 4", "je @11", "xor ah, ah", "sahf", "jne @14",
          "jmp @end", "or byte ptr [si + 0x200], 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens);
        const Lines lines = bodyOf(c.tokens);
        EXPECT_EQ(lines, c.expected) << joined(lines);
    }
}

// 16-bit code works on a double word in halves, so the carry of the low word at 0x404 has to reach
// the high word at 0x406 through adc or sbb. 32-bit code does it in one instruction, and widens a
// word with movzx, that is, without sign.
TEST(StlCodeGen, WordsIn16And32BitCode)
{
    struct Case {
        const char *tokens;
        bool mode32;
        // Subtraction order is what the longer sequences protect. For MW1-MW2*MW3 with 20, 3 and
        // 4, the product 12 minus 20 gives -8 and neg makes it 8. With two expressions, pop and
        // xchg bring the left value back to AX before the sub.
        Lines expected;
    } cases[] = {
        {"lMW3qMW4", true, {"mov ax, word ptr [esi + 0x406]", "mov word ptr [esi + 0x408], ax"}},
        {"lMW3qMW4", false, {"mov ax, word ptr [si + 0x406]", "mov word ptr [si + 0x408], ax"}},
        {"iMD2", false, {"add word ptr [si + 0x404], 1", "adc word ptr [si + 0x406], 0"}},
        {"iMD2", true, {"inc dword ptr [esi + 0x404]"}},
        {"jMD2", false, {"sub word ptr [si + 0x404], 1", "sbb word ptr [si + 0x406], 0"}},
        {"lMW3qMD2", true, {"mov ax, word ptr [esi + 0x406]", "movzx eax, ax", "mov dword ptr [esi + 0x404], eax"}},
        {"l@10-MW1qMW2", false, {"mov ax, 0xa", "sub ax, word ptr [si + 0x402]", "mov word ptr [si + 0x404], ax"}},
        // a leaf left of an expression: the expression first, the leaf taken reversed
        {"lMW1-MW2*MW3qMW4", false,
         {"mov ax, word ptr [si + 0x404]", "imul word ptr [si + 0x406]", "sub ax, word ptr [si + 0x402]", "neg ax",
          "mov word ptr [si + 0x408], ax"}},
        // two expressions: the left value waits on the stack
        {"l(MW1+MW2)-(MW3*MW4)qMW5", false,
         {"mov ax, word ptr [si + 0x402]", "add ax, word ptr [si + 0x404]", "push ax",
          "mov ax, word ptr [si + 0x406]", "imul word ptr [si + 0x408]", "pop bx", "xchg bx, ax", "sub ax, bx",
          "mov word ptr [si + 0x40a], ax"}},
        {"lMW1z0z5z6qMW2", true,
         {"mov ax, word ptr [esi + 0x402]", "xchg ah, al", "not ax", "neg ax", "mov word ptr [esi + 0x404], ax"}},
    };
    for (const Case &c : cases) {
        // Some token strings appear once per mode, so the trace needs the width to tell them
        // apart.
        SCOPED_TRACE(std::string(c.tokens) + (c.mode32 ? " 32" : " 16"));
        const Lines lines = bodyOf(c.tokens, c.mode32);
        EXPECT_EQ(lines, c.expected) << joined(lines);
    }
}

// The left operand ends up in BX and the right one in AX, so "less than" is tested as right above
// left. With MW1 = 3 and MW2 = 5, cmp 5, 3 takes the ja and AH becomes 0, true; equal words fall
// through to 0x40, false. ja compares without sign.
TEST(StlCodeGen, ComparisonTurnsTwoWordsIntoAResult)
{
    const Lines lines = bodyOf("wMW1<MW2dsA0.0");
    const Lines expected = {"mov ax, word ptr [si + 0x402]", "xchg ax, bx", "mov ax, word ptr [si + 0x404]",
                            "cmp ax, bx", "ja @7", "mov ah, 0x40", "jmp @8", "xor ah, ah", "sahf", "jne @11",
                            "jmp @end", "or byte ptr [si + 0x200], 1"};
    EXPECT_EQ(lines, expected) << joined(lines);
}

TEST(StlCodeGen, IndexedOperandIsCheckedAndScaled)
{
    const Lines lines = bodyOf("lMW[RW1]qMW5");
    // The index comes from RW1 and is compared with 0x2710 = 10000 before use; M9999 is the last
    // flag word in front of the RW area at 0x5220.
    EXPECT_TRUE(contains(lines, {"mov ax, word ptr [si + 0x5222]", "cmp ax, 0x2710"})) << joined(lines);
    EXPECT_TRUE(contains(lines, {"mov bx, ax", "shl bx, 1", "mov ax, word ptr [bx + si + 0x400]",
                                 "mov word ptr [si + 0x40a], ax"}))
        << joined(lines);
    // The same body also holds a far call through the table at ES:DI, with 0x23 as its argument.
    EXPECT_TRUE(contains(lines, {"mov ax, 0x23", "push ax", "lcall es:[di + 0x44]"})) << joined(lines);
    const Lines timers = bodyOf("lTW[MW1]qMW5", true);
    EXPECT_TRUE(contains(timers, {"cmp ax, 0x100"})) << joined(timers);
    // Timer entries are 10 bytes apart, index * 2 * 5, so index 3 reads 0x5aa4 + 30. movzx clears
    // the upper half of EBX, which takes part in the 32-bit address.
    EXPECT_TRUE(contains(timers, {"movzx ebx, ax", "shl ebx, 1", "imul ebx, ebx, 5",
                                  "mov ax, word ptr [esi + ebx + 0x5aa4]"}))
        << joined(timers);
}

TEST(StlCodeGen, TimerStartWithPresetSeesATrueResult)
{
    const Lines lines = bodyOf("wE0.0dsT1m5");
    // Loading the preset 0x1f4 = 500 overwrites AX and with it the result in AH, so AH is cleared
    // to true before it is saved; a preset with bit 0x40 in its high byte would otherwise read as
    // false. The final pop ax fetches that saved result, which works only because the called
    // service removes its two arguments itself. ES:DI is reloaded after the call.
    EXPECT_TRUE(contains(lines, {"mov ax, 0x1f4", "mov word ptr [si + 0x5aac], ax", "xor ah, ah", "push ax",
                                 "mov ax, 1", "push ax", "mov ax, 1", "push ax", "lcall es:[di + 0x28]",
                                 "les di, ptr [bp - 4]", "pop ax"}))
        << joined(lines);
    const Lines lines32 = bodyOf("wE0.0dsT1m5", true);
    EXPECT_TRUE(contains(lines32, {"mov ax, 1", "push eax", "mov ax, 1", "push eax", "call dword ptr [edi + 0x28]",
                                   "mov edi, dword ptr [ebp - 4]"}))
        << joined(lines32);
}

TEST(StlCodeGen, ModuleCallParksItsResumeOffset)
{
    const BackEndResult r = compile("c5m@3\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    const std::vector<uint8_t> all = code(r.module);
    // These bytes copy the resume offset from 0x1C to 0x1E, then call the next instruction and pop
    // the return address to learn the current code position. The last byte, 0x05, is the opcode of
    // add ax, whose 16-bit operand follows and is read below.
    const std::vector<uint8_t> call = {0x26, 0x8B, 0x45, 0x1C, 0x26, 0x89, 0x45, 0x1E, 0xE8, 0x00, 0x00, 0x58, 0x05};
    auto at = std::search(all.begin(), all.end(), call.begin(), call.end());
    ASSERT_NE(at, all.end());
    const size_t d = static_cast<size_t>(at - all.begin()) + call.size();
    const uint16_t distance = word(all, d);
    // the new resume offset points just behind the end-of-cycle jump: at the restore
    const std::vector<uint8_t> restore = {0x26, 0x8B, 0x45, 0x1E, 0x26, 0x89, 0x45, 0x1C};
    // The popped address is that of the pop itself, two bytes before the operand at d, so the sum
    // lands at d - 2 + distance. There the saved offset must be copied back from 0x1E to 0x1C.
    EXPECT_TRUE(std::equal(restore.begin(), restore.end(), all.begin() + static_cast<long>(d - 2 + distance)));
    // Module number 5 is pushed, the service at 0x24 is called, ES:DI is reloaded, and 0xE9 begins
    // the near jump that ends the cycle.
    const std::vector<uint8_t> service = {0xB8, 0x05, 0x00, 0x50, 0x26, 0xFF, 0x5D, 0x24, 0xC4, 0x7E, 0xFC, 0xE9};
    EXPECT_NE(std::search(all.begin(), all.end(), service.begin(), service.end()), all.end());
    // parameters: the constant goes to O32 through the write service
    const Lines lines = body(r.module, false);
    // The value 3 is pushed twice: once to keep it across the call and once as an argument, next
    // to the operand number 0x20 = 32.
    EXPECT_TRUE(contains(lines, {"mov ax, 3", "push ax", "mov bx, 0x20", "push bx", "push ax",
                                 "lcall es:[di + 0x38]", "les di, ptr [bp - 4]", "pop ax"}))
        << joined(lines);
}

TEST(StlCodeGen, StepsRecordTheirNumberAndResult)
{
    const BackEndResult r = compile("#1\ndsA0.0\n#2\nwE0.0dsA0.1\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    // The whole code is listed rather than the body, because the resume part is checked too; the
    // @N numbers below are therefore indexes into this full listing.
    const Lines all = listing(code(r.module), false);
    // the resume part: a fresh start and a zero resume offset both land in step 1's body
    const Lines resume = {"lcall es:[di + 0x3c]", "les di, ptr [bp - 4]", "test al, 1", "jne @25",
                          "mov ax, word ptr es:[di + 0x1c]", "or ax, ax", "je @25", "jmp ax",
                          "mov ax, 1", "mov word ptr es:[di + 0x22], ax", "call @21", "pop ax", "add ax, 0xb",
                          "mov word ptr es:[di + 0x1c], ax", "jmp @58"};
    EXPECT_TRUE(contains(all, resume)) << joined(all);
    // The step result starts at 0, which reads as true, so a step without a condition passes on to
    // the next step's entry at @32. A false result jumps back to @18, which stores this step's
    // resume offset and ends the cycle.
    const Lines firstBody = {"mov word ptr es:[di + 0x22], 1", "mov word ptr es:[di + 0x20], 0",
                             "or byte ptr [si + 0x200], 1", "mov ax, word ptr es:[di + 0x20]", "sahf", "jne @32",
                             "jmp @18"};
    EXPECT_TRUE(contains(all, firstBody)) << joined(all);
    const Lines secondEntry = {"mov ax, 2", "mov word ptr es:[di + 0x22], ax"};
    EXPECT_TRUE(contains(all, secondEntry)) << joined(all);
    // Guards the fixed indexes used below; a shorter listing must stop the test here.
    ASSERT_GT(all.size(), 59u);
    EXPECT_EQ(all[25], "mov word ptr es:[di + 0x22], 1") << "step 1's body";
    EXPECT_EQ(all[58], "call @59") << "the end of the cycle";
    // the condition's result goes to the step result
    EXPECT_TRUE(contains(all, {"and al, 1", "lahf", "mov word ptr es:[di + 0x20], ax"})) << joined(all);
}

TEST(StlCodeGen, ConstructsWithoutCodeForTheProcessorMode)
{
    // Support depends on the mode: the word to double word store refused here for 16-bit code
    // compiles in the 32-bit case of WordsIn16And32BitCode, and fieldbus operands, refused here
    // for 32-bit code, compile as 16-bit code in the test below.
    struct Case {
        const char *tokens;
        bool mode32;
        const char *message;
    } cases[] = {
        {"lMW3qMD2", false, "No16 code generated yet"},
        {"lMW1z7qMW2", true, "No32 code generated yet"},
        {"lMW1z8qMW2", true, "No32 code generated yet"},
        {"iFW", true, "No32 code generated yet"},
        {"wE2.0.1dsA0.0", true, "No32 code generated yet"},
        {"lEW5.1qMW1", true, "No32 code generated yet"},
        {"lE0.0vM0.0", true, "No32 code generated yet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens);
        const BackEndResult r = compile(std::string(c.tokens) + "\n", c.mode32);
        EXPECT_GT(r.errors, 0);
        EXPECT_TRUE(r.module.empty());
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("VJQCompiler line "), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Compilation terminated"), std::string::npos) << r.log;
    }
}

TEST(StlCodeGen, FieldbusOperandsFollowTheConfiguration)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // This has to run before the loop writes CR.CFG, while the folder is still empty.
    const BackEndResult missing = compile("wE5.1.3dsA0.0\n", false, "ZU0P01V1", folder.c_str());
    EXPECT_GT(missing.errors, 0);
    EXPECT_NE(missing.log.find("Valtaro Fieldbus not configured"), std::string::npos) << missing.log;

    // Bit 0x20 of the type byte decides whether the module's operands count in words or in bytes.
    for (uint8_t type : {uint8_t(0x21), uint8_t(0x01)}) {
        SCOPED_TRACE(int(type));
        std::vector<uint8_t> config(700, 0);
        // Each module has a 7-byte record at 7 times its number, so module 5 starts at 35 and
        // module 9 at 63, with the type in the first byte.
        config[7 * 5] = type;
        config[7 * 5 + 3] = 8;
        config[7 * 9] = 0x01;
        config[7 * 9 + 6] = 4;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the compile reads it. The second pass replaces the first one's content.
        std::ofstream(folder + "/CR.CFG", std::ios::binary)
            .write(reinterpret_cast<const char *>(config.data()), static_cast<long>(config.size()));
        const BackEndResult r = compile("wE5.1.3dlEW5.1qAW9.2\n", false, "ZU0P01V1", folder.c_str());
        ASSERT_EQ(r.errors, 0) << r.log;
        const Lines lines = body(r.module, false);
        // Word 1 starts at byte 2 when the module counts in words and at byte 1 when it counts in
        // bytes.
        const std::string byte = type & 0x20 ? "2" : "1";
        // Two pointers are followed: the input table at 0x68, then its 4-byte entry for module 5
        // at 5*4 = 0x14. Since this replaces ES:DI, the original pair must be reloaded from bp - 4
        // afterwards. Outputs go the same way through 0x6c, with module 9 at 0x24.
        EXPECT_TRUE(contains(lines, {"les di, ptr es:[di + 0x68]", "les di, ptr es:[di + 0x14]",
                                     "mov al, byte ptr es:[di + " + byte + "]", "les di, ptr [bp - 4]", "and al, 8"}))
            << joined(lines);
        EXPECT_TRUE(contains(lines, {"les di, ptr es:[di + 0x6c]", "les di, ptr es:[di + 0x24]",
                                     "mov byte ptr es:[di + 2], al", "les di, ptr [bp - 4]"}))
            << joined(lines);
        // the module's fieldbus list: modules 5 and 9 with their type bytes and used sizes
        const auto &m = r.module;
        const size_t list = word(m, 24) + 27298 + 400;
        ASSERT_EQ(word(m, list), 2);
        const uint8_t inputs = type & 0x20 ? 4 : 2; // word 1 as a word (2*(1+1)) or a byte (1+1)
        EXPECT_EQ(m[list + 2], 5);
        EXPECT_EQ(m[list + 3], type);
        EXPECT_EQ(m[list + 4], inputs);
        EXPECT_EQ(m[list + 5], 0);
        // Entries are four bytes long: number, type, input size and output size. Module 9 counts
        // in bytes, so output 2 needs 2 + 1 = 3 bytes.
        EXPECT_EQ(m[list + 6], 9);
        EXPECT_EQ(m[list + 7], 0x01);
        EXPECT_EQ(m[list + 8], 0);
        EXPECT_EQ(m[list + 9], 3);
        if (type & 0x20) {
            EXPECT_TRUE(contains(lines, {"mov ax, word ptr es:[di + 2]"})) << joined(lines);
        }
    }
}
