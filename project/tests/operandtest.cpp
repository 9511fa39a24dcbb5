/*
 * Tests the operand texts in both directions: NormalizeOperand turns what the user typed in the
 * current display set into the canonical form, and ParseOperand reads the canonical form, checks
 * its ranges and gives back numbers, type and display text. Further tests cover the export format,
 * symbol names, default formats and the mnemonic tables. MnemonicSet is global and decides the
 * display text, so tests that depend on it hold a SetGuard.
 */
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "project/operand.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Switches the display set for one test and back.
class SetGuard
{
public:
    // Initialising m_old before the body runs is what saves the old set.
    explicit SetGuard(int set) : m_old(MnemonicSet) { MnemonicSet = set; }
    ~SetGuard() { MnemonicSet = m_old; }

private:
    int m_old;
};

struct ParseCase
{
    const char *text;
    int valid;
    // The type is expected even from invalid operands, since the mnemonic is recognised before the
    // ranges are checked.
    int type;
    // -1 stands for a part that is absent. In a row with valid 0 a word of -1 is not compared.
    int word, bit, subBit;
    const char *display; // English set; nullptr: not checked
};

} // namespace

TEST(OperandTest, ParseOperandRulesPerType)
{
    SetGuard english(1);
    // Many rows come in pairs around a limit. E255.15 passes and E1.16 fails; with a third number
    // the first must lie within 1 to 99, so E0.5.3 and E100.1.1 fail while A99.15.15 passes.
    // Constants start with @: ten decimal or eight hex digits pass, one more fails, and @$1f is 1
    // * 16 + 15 = 31. The smallest int is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    const ParseCase cases[] = {
        {"E1.5", 1, 21, 1, 5, -1, "I1.5"},
        {"  E1.5", 1, 21, 1, 5, -1, "I1.5"},
        {"E1.5.3", 1, 21, 1, 5, 3, "I1.5.3"},
        {"E0.5.3", 0, 21, 0, 5, 3, nullptr},
        {"E100.1.1", 0, 21, 100, 1, 1, nullptr},
        {"E255.15", 1, 21, 255, 15, -1, nullptr},
        {"E1.16", 0, 21, 1, 16, -1, nullptr},
        {"E1", 0, 21, 1, -1, -1, nullptr},
        {"E1.", 0, 21, 1, -1, -1, nullptr},
        {"EW300", 0, 20, 300, -1, -1, nullptr},
        {"EW255", 1, 20, 255, -1, -1, "IW255"},
        {"EW5.3", 1, 20, 5, 3, -1, "IW5.3"},
        {"EW0.3", 0, 20, 0, 3, -1, nullptr},
        {"EW5.3.1", 0, 20, 5, 3, 1, nullptr},
        {"AW7", 1, 22, 7, -1, -1, "OW7"},
        {"A2.0", 1, 23, 2, 0, -1, "O2.0"},
        {"A99.15.15", 1, 23, 99, 15, 15, nullptr},
        {"MD11", 0, 16, 11, -1, -1, nullptr},
        {"MD9998", 1, 16, 9998, -1, -1, "FD9998"},
        {"MD10000", 0, 16, 10000, -1, -1, nullptr},
        {"M9999.15", 1, 17, 9999, 15, -1, "F9999.15"},
        {"M100", 0, 17, 100, -1, -1, nullptr},
        {"M1.2.3", 0, 17, 1, 2, 3, nullptr},
        {"MW9999", 1, 15, 9999, -1, -1, "FW9999"},
        {"MW10000", 0, 15, 10000, -1, -1, nullptr},
        {"MW4294967296", 0, 15, 0, -1, -1, nullptr}, // wraps in 32 bits, still out of range
        {"S", 1, 10, -1, -1, -1, "FI"},
        {"S1", 0, 10, 1, -1, -1, nullptr},
        {"FW", 1, 18, -1, -1, -1, "EW"},
        {"F", 1, 19, -1, -1, -1, "E"},
        {"F3", 0, 19, 3, -1, -1, nullptr},
        {"TA5", 1, 8, 5, -1, -1, "TOFF5"},
        {"TE5", 1, 7, 5, -1, -1, "TON5"},
        {"T256", 0, 9, 256, -1, -1, nullptr},
        {"ZW2", 1, 2, 2, -1, -1, "CW2"},
        {"ZV2", 1, 3, 2, -1, -1, "CP2"},
        {"Z2", 1, 4, 2, -1, -1, "C2"},
        {"PS63", 1, 12, 63, -1, -1, "PS63"},
        {"P64", 0, 13, 64, -1, -1, nullptr},
        {"O255", 1, 14, 255, -1, -1, "FU255"},
        {"R0", 1, 11, 0, -1, -1, "R0"},
        {"c99", 1, 1, 99, -1, -1, "CMP99"},
        {"g100", 0, 0, 100, -1, -1, nullptr},
        {"c", 0, 1, -1, -1, -1, nullptr},
        {"@$1f", 1, 24, 31, -1, -1, "V$1F"},
        {"@$", 0, 24, 0, -1, -1, nullptr},
        {"@-15", 1, 24, -15, -1, -1, "V-15"},
        {"@+15", 1, 24, 15, -1, -1, "V+15"},
        {"@+", 0, 24, 0, -1, -1, nullptr},
        {"@15", 1, 24, 15, -1, -1, "V15"},
        {"@-2147483648", 1, 24, -2147483647 - 1, -1, -1, nullptr},
        {"@12345678901", 0, 24, -1, -1, -1, nullptr},
        {"@1234567890", 1, 24, 1234567890, -1, -1, nullptr},
        {"@$12345678", 1, 24, 0x12345678, -1, -1, nullptr},
        {"@$123456789", 0, 24, -1, -1, -1, nullptr},
        {"@1.5", 0, 24, 1, 5, -1, nullptr},
        {"@+-5", 0, 24, -1, -1, -1, nullptr},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        char display[256] = "unset";
        // -7 occurs in no row, so an output that was not written cannot pass for a result.
        int word = -7, bit = -7, subBit = -7, type = -7;
        EXPECT_EQ(ParseOperand(c.text, display, &word, &bit, &subBit, &type, nullptr), c.valid);
        EXPECT_EQ(type, c.type);
        // For an invalid operand without a number the word is left open; valid ones such as S must
        // report -1.
        if (c.word != -1 || c.valid) {
            EXPECT_EQ(word, c.word);
        }
        EXPECT_EQ(bit, c.bit);
        EXPECT_EQ(subBit, c.subBit);
        if (c.display) {
            EXPECT_STREQ(display, c.display);
        }
    }
}

TEST(OperandTest, TextsThatAreNoOperandLeaveOutputsUntouched)
{
    // These fail on form, not on range: lower case e, text after the number, a blank before it, a
    // fourth number or broken brackets. Unlike an operand out of range, they do not even report a
    // type.
    for (const char *text : {"", "   ", "e1.5", "X1", "E1.5x", "MW 5", "E1.5.3.1", "EW[", "MW]10[", "@12a"}) {
        SCOPED_TRACE(text);
        char display[256] = "unset";
        char qualifier[256] = "unset";
        int word = -7, type = -7;
        EXPECT_EQ(ParseOperand(text, display, &word, nullptr, nullptr, &type, qualifier), 0);
        EXPECT_EQ(word, -7);
        EXPECT_EQ(type, -7);
        EXPECT_STREQ(display, "unset");
    }
    // The text and every output pointer may be null.
    EXPECT_EQ(ParseOperand(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // 302 characters are refused for their length, although the number is only zeros.
    const std::string tooLong = "MW" + std::string(300, '0');
    EXPECT_EQ(ParseOperand(tooLong.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(OperandTest, IndexFormsTakeTheInnerOperandOrTheSymbol)
{
    SetGuard english(1);
    char display[256], qualifier[256];
    int word = -7, bit = -7, type = -7;
    // Numbers and type come from the operand in the brackets: the word is 10. The outer MW shows
    // up just in the display text.
    EXPECT_EQ(ParseOperand("MW[MW10]", display, &word, &bit, nullptr, &type, qualifier), 1);
    EXPECT_STREQ(display, "FW[FW10]");
    EXPECT_STREQ(qualifier, "MW10");
    EXPECT_EQ(type, 15);
    EXPECT_EQ(word, 10);
    // Blanks around the brackets and text after the closing one are ignored. Type 20 belongs to
    // EW, which shows that the inner operand sets the type.
    EXPECT_EQ(ParseOperand("MW [ EW3 ]rest", display, nullptr, nullptr, nullptr, &type, qualifier), 1);
    EXPECT_STREQ(display, "FW[IW3]");
    EXPECT_STREQ(qualifier, "EW3");
    EXPECT_EQ(type, 20);
    // The range check applies inside the brackets too, where 300 is above the limit of 255.
    EXPECT_EQ(ParseOperand("MW[EW300]", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // A symbol index needs both marks, the colon before and the semicolon after the name.
    EXPECT_EQ(ParseOperand("MW[:COUNT]", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    // Without a project the symbol shows as empty brackets and the type is not written.
    type = -7;
    EXPECT_EQ(ParseOperand("MW[:COUNT;]", display, nullptr, nullptr, nullptr, &type, qualifier), 1);
    EXPECT_STREQ(display, "FW[]");
    EXPECT_STREQ(qualifier, ":COUNT;");
    EXPECT_EQ(type, -7);
}

TEST(OperandTest, NormalizeTakesTheDisplaySetWithoutRegardToCase)
{
    struct Case
    {
        int set;
        const char *text;
        // With 0 the bracket form is refused even where it is well formed.
        int allowIndex;
        int ok;
        // A blank before the number is accepted for CMP, CFM and BAP but not for FW. A name in
        // brackets that is no operand becomes a symbol, so FW[COUNT] gives MW[:COUNT;], the form
        // ParseOperand reads. The set decides the meaning of a letter: E alone is F in set 1,
        // while E1.5 in set 2 stays E1.5.
        const char *canonical;
    } const cases[] = {
        {1, "I1.5", 0, 1, "E1.5"},
        {1, "i1.5", 0, 1, "E1.5"},
        {1, "  FW100", 0, 1, "MW100"},
        {1, "FW 5", 0, 0, nullptr},
        {1, "CMP 5", 0, 1, "c5"},
        {1, "cfm  7", 0, 1, "g7"},
        {1, "FI", 0, 1, "S"},
        {1, "E", 0, 1, "F"},
        {1, "EW", 0, 1, "FW"},
        {1, "TOFF3", 0, 1, "TA3"},
        {1, "V$1f", 0, 1, "@$1F"},
        {1, "V-12", 0, 1, "@-12"},
        {1, "FW99999", 0, 1, "MW99999"}, // ranges are the parser's job
        {1, "FW[COUNT]", 1, 1, "MW[:COUNT;]"},
        {1, "FW[COUNT]", 0, 0, nullptr},
        {1, "FW[fw2]", 1, 1, "MW[MW2]"},
        {1, "FW[ ]", 1, 0, nullptr},
        {1, "FW[FW2] ", 1, 1, "MW[MW2]"},
        {1, "FW[FW2]x", 1, 0, nullptr},
        {1, "XYZ", 1, 0, nullptr},
        {1, "I1.5a", 1, 0, nullptr},
        {2, "E1.5", 0, 1, "E1.5"},
        {2, "MI", 0, 1, "S"},
        {2, "fe3", 0, 1, "O3"},
        {2, "K7", 0, 1, "@7"},
        {2, "BAP 3", 0, 1, "c3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SetGuard set(c.set);
        char out[256] = "unset";
        EXPECT_EQ(NormalizeOperand(c.text, out, c.allowIndex), c.ok);
        if (c.canonical) {
            EXPECT_STREQ(out, c.canonical);
        }
    }
}

TEST(OperandTest, DisplayFollowsTheMnemonicSet)
{
    char display[256];
    {
        // The inner block ends this guard before the English one starts, so the two do not
        // overlap.
        SetGuard german(2);
        // Asserted, since a failed call may leave the display text unwritten.
        ASSERT_EQ(ParseOperand("A2.0", display, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(display, "A2.0");
        ASSERT_EQ(ParseOperand("S", display, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(display, "MI");
    }
    SetGuard english(1);
    ASSERT_EQ(ParseOperand("A2.0", display, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(display, "O2.0");
    ASSERT_EQ(ParseOperand("S", display, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(display, "FI");
    std::string text, qualifier;
    // Parsing gives the display form and the normalising below turns it back, so the two functions
    // undo each other here.
    EXPECT_EQ(ParseOperandToString("MW[MW3]", text, nullptr, nullptr, nullptr, nullptr, &qualifier), 1);
    EXPECT_EQ(text, "FW[FW3]");
    EXPECT_EQ(qualifier, "MW3");
    EXPECT_EQ(NormalizeOperandToString("FW[FW3]", text, 1), 1);
    EXPECT_EQ(text, "MW[MW3]");
}

TEST(OperandTest, FormatOperandForTheCsvExport)
{
    struct Case
    {
        int set;
        const char *canonical;
        int ok;
        // Bit numbers are padded to two digits, so E1.5 becomes I1.05, while word numbers stay as
        // they are. The operand keeps its English letters in both sets; just the identifier
        // changes with the set, as in Eingang1_05. MD, module and constant operands have no export
        // form, and EW300 fails on its range.
        const char *operand, *kind, *ident;
    } const cases[] = {
        {1, "E1.5", 1, "I1.05", "BIT", "Input1_05"},
        {2, "E1.5", 1, "I1.05", "BIT", "Eingang1_05"},
        {1, "E2.3.7", 1, "I2.03.07", "BIT", "Input2_03_07"},
        {2, "MW100", 1, "FW100", "WORD(Bin)", "Merkerwort100"},
        {1, "M3.4", 1, "F3.04", "BIT", "Flag3_04"},
        {1, "ZW4", 1, "CW4", "WORD(Bin)", "CouterData4"},
        {1, "MD10", 0, nullptr, nullptr, nullptr},
        {1, "c3", 0, nullptr, nullptr, nullptr},
        {1, "@5", 0, nullptr, nullptr, nullptr},
        {1, "EW300", 0, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.canonical);
        SetGuard set(c.set);
        char operand[256] = "", kind[256] = "", ident[256] = "";
        EXPECT_EQ(FormatOperand(c.canonical, operand, kind, ident), c.ok);
        if (c.ok) {
            EXPECT_STREQ(operand, c.operand);
            EXPECT_STREQ(kind, c.kind);
            EXPECT_STREQ(ident, c.ident);
        }
    }
    // Null outputs are allowed, so the call can serve as a plain check.
    EXPECT_EQ(FormatOperand("E1.5", nullptr, nullptr, nullptr), 1);
}

TEST(OperandTest, SymbolsAndDefaultFormats)
{
    // Letters, digits, underscore and dot are allowed, but a digit or dot not in first place. The
    // accented letters are single bytes; each hex escape ends at the next character because r and
    // o are not hex digits.
    for (const char *good : {"motor_1", "_X", "A.B", "\xC4rger", "\xD1o\xF1o9"})
        EXPECT_EQ(IsValidSymbol(good), 1) << good;
    for (const char *bad : {"", "1MOTOR", "A-B", ".A", "A B", "\xDF"})
        EXPECT_EQ(IsValidSymbol(bad), 0) << bad;
    EXPECT_EQ(IsValidSymbol(nullptr), 0);

    for (int type = 0; type < OPERAND_TYPE_COUNT; ++type) {
        // In the canonical table these are R, MW, MD, EW and AW.
        const bool unsignedDefault = type == 11 || type == 15 || type == 16 || type == 20 || type == 22;
        EXPECT_EQ(GetDefaultOperandFormat(type), unsignedDefault ? 0 : -1) << type;
    }
}

TEST(OperandTest, CanonicalTableOrdersLongerMnemonicsFirst)
{
    // A search that takes the first mnemonic the text begins with needs this order: if M stood
    // before MW, MW5 would be read as M. Each pair is checked once, with b behind a.
    for (int a = 0; a < OPERAND_TYPE_COUNT; ++a) {
        for (int b = a + 1; b < OPERAND_TYPE_COUNT; ++b) {
            // The two names tell just the place in the table. Whether the later mnemonic really is
            // longer is tested in the condition below.
            const std::string shorter = OperandMnemonicTable[0][a];
            const std::string longer = OperandMnemonicTable[0][b];
            EXPECT_FALSE(longer.size() > shorter.size() && longer.compare(0, shorter.size(), shorter) == 0)
                << longer << " after " << shorter;
        }
    }
    // The first index is the mnemonic set, 0 being the canonical one, and the second the keyword.
    EXPECT_STREQ(StlKeywordTable[2][KW_RESET2], "L\xD6SCHE");
    EXPECT_STREQ(StlKeywordTable[1][KW_OTHRW], "OTHRW");
    EXPECT_STREQ(StlKeywordTable[0][KW_ELSE], "f");
}
