/*
 * Tests what the editor does with a typed operand: word or bit, tooltip, help, opening of modules,
 * allocation, and keyword and parameter texts. The fixture writes a small project to a temporary
 * folder, opens it as the global project and replaces the host's help, open and dialog hooks with
 * lambdas that record their calls. The tests then read both the return values and these records.
 * Profile path, mnemonic set, hooks and project are global state, so they are set up and put back
 * around each test.
 */
#include "platform/userprofile.h"
#include "project/alloclist.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The program's project open on a small fixture: an allocation list and three CMP versions.
class HostOperandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The profile path and MnemonicSet outlive the fixture, so the old values are kept for
        // TearDown before they are replaced.
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
        m_oldSet = MnemonicSet;
        MnemonicSet = 1;
        SetProjectsDir(m_dir.path().toStdString());
        QDir(m_dir.path()).mkpath("P1");
        // Each SRC line holds a file name, a 0 or 1 flag and a comment. The flag is 1 just for
        // version 2 of CMP 6, and the text before the colon in the last comment serves as a help
        // key.
        write("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\n"
                                "SRC_0=ZU0B05V1.awl,0,first\r\nSRC_1=ZU0B05V3.awl,0,third\r\n"
                                "SRC_2=ZU0B06V1.awl,0,one\r\nSRC_3=ZU0B06V2.awl,1,chosen\r\nSRC_4=ZU0B06V4.awl,0,later\r\n"
                                "SRC_5=ZU0F07V1.IMP,0,PID_CTRL: controller module\r\n");
        // The sections use the canonical operand names, so M3.4 here is what the tests type as
        // F3.4 under mnemonic set 1. One entry has no symbol and one no comment, to reach the
        // shortened tooltips.
        write("P1/AllocList.INI", "[BELEGLISTE]\r\n[M3.4]\r\nSYMBOL=LAMP\r\nCOMMENT=lamp on\r\n"
                                  "[MW2]\r\nSYMBOL=COUNT\r\nCOMMENT=counter\r\n"
                                  "[M5.0]\r\nSYMBOL=BITIDX\r\nCOMMENT=\r\n"
                                  "[E1.5]\r\nSYMBOL=\r\nCOMMENT=plain input\r\n");
        // Opened after both files are written, so that the target and the lists are on disk when
        // they are read.
        ASSERT_EQ(GetProject()->Open("P1"), 1);
        GetOperandHostHooks() = {[this](const std::string &k) { m_help.push_back(k); },
                                 [this](const std::string &p) { m_opened.push_back(p); },
                                 [this](AllocEntry &e, bool focusSymbol) {
                                     // Records which field the dialog was asked to focus, even
                                     // when the dialog is then declined.
                                     m_dialogs.push_back(focusSymbol ? "symbol" : "operand");
                                     // Returning false plays the user cancelling; a test sets
                                     // m_accept to play OK.
                                     if (!m_accept)
                                         return false;
                                     if (focusSymbol)
                                         e.SetSymbol("NEWSYM");
                                     return true;
                                 }};
    }
    void TearDown() override
    {
        GetProject()->Close();
        // The hooks capture this fixture, so they must not stay installed once it is destroyed.
        GetOperandHostHooks() = {};
        MnemonicSet = m_oldSet;
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    void write(const char *name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Goes to the profile in the temporary folder, and takes effect at once for the calls that
    // follow.
    void setPreference(const char *key, int value) { plat::UserProfile::instance().writeInt("PREFERENCES", key, value); }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    int m_oldSet = 1;
    bool m_accept = false;
    std::vector<std::string> m_help, m_opened, m_dialogs;
};

} // namespace

TEST_F(HostOperandsTest, WordOrBitDecidedByTypeSymbolOrIndex)
{
    const struct
    {
        const char *text;
        // 1 for a word, 0 for a bit. An indexed operand follows its index: BITIDX stands for M5.0
        // and makes FW[BITIDX] a bit, COUNT stands for MW2 and makes FW[COUNT] a word. Text that
        // is neither operand nor symbol counts as a word.
        int word;
    } cases[] = {
        {"I1.5", 0}, {"IW3", 1}, {"E", 1}, {"UNKNOWN", 1}, {"LAMP", 0}, {"COUNT", 1},
        {"FW[BITIDX]", 0}, {"FW[COUNT]", 1}, {"FW[F3.4]", 0}, {"C5", 0}, {"TON2", 0}, {"V5", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsWordOperand(c.text), c.word) << c.text;
}

TEST_F(HostOperandsTest, TooltipsFollowThePreference)
{
    char out[256];
    // The buffer is written even when 0 is returned: it then holds the bare apostrophe.
    EXPECT_EQ(GetOperandComment("F9.9", out), 0);
    EXPECT_STREQ(out, "'");
    EXPECT_EQ(GetOperandComment("F3.4", out), 1);
    EXPECT_STREQ(out, "'lamp on");
    EXPECT_EQ(GetOperandComment("lamp", out), 1);
    EXPECT_STREQ(out, "'lamp on");
    // With the preference on, the comment is preceded by the other name of the entry: the symbol
    // if an operand was asked for, the operand if a symbol was.
    setPreference("AUTO_HW_COMMENT", 1);
    EXPECT_EQ(GetOperandComment("F3.4", out), 1);
    EXPECT_STREQ(out, "'LAMP: lamp on");
    EXPECT_EQ(GetOperandComment("LAMP", out), 1);
    EXPECT_STREQ(out, "'F3.4: lamp on");
    // The entry has no symbol, so no name and no colon are put in front.
    EXPECT_EQ(GetOperandComment("I1.5", out), 1);
    EXPECT_STREQ(out, "'plain input");
    // For an index the tooltip describes the operand inside the brackets, here COUNT, which is
    // FW2.
    EXPECT_EQ(GetOperandComment("FW[COUNT]", out), 1);
    EXPECT_STREQ(out, "'FW2: counter");
    EXPECT_EQ(GetOperandComment("BITIDX", out), 1) << "the display operand alone is more than the apostrophe";
    EXPECT_STREQ(out, "'F5.0: ");
}

TEST_F(HostOperandsTest, KnownOperands)
{
    // Operands with or without @, listed symbols, and times made of a number and s in either case
    // are known. X is not in the allocation list, yet the index form passes.
    for (const char *known : {"I1.5", "@I1.5", "lamp", "10s", "1.5S", "FW[X]"})
        EXPECT_EQ(IsKnownOperand(known), 1) << known;
    // "10" has no unit, "s" no number, and "10sx" has text after the unit.
    for (const char *unknown : {"xyz", "10", "s", "10sx", "."})
        EXPECT_EQ(IsKnownOperand(unknown), 0) << unknown;
}

TEST_F(HostOperandsTest, ModuleCallsFindTheirModule)
{
    // Version 2 of CMP 6 is selected for download; CMP 5 has none selected: the highest wins.
    EXPECT_EQ(OpenOperandDefinition("CMP6"), 0);
    // The blank between CMP and its number is accepted.
    EXPECT_EQ(OpenOperandDefinition("CMP 5"), 0);
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[0], m_dir.filePath("P1/ZU0B06V2.awl").toStdString());
    EXPECT_EQ(m_opened[1], m_dir.filePath("P1/ZU0B05V3.awl").toStdString());
    // No module file matches, so the result is 1; the m_help check below shows that help is not
    // called either.
    EXPECT_EQ(OpenOperandDefinition("CMP9"), 1);
    // CFM7 leads to help under PID_CTRL, the start of its module's comment; FW5 leads to help
    // under its own text.
    EXPECT_EQ(OpenOperandDefinition("CFM7"), 0);
    EXPECT_EQ(OpenOperandDefinition("FW5"), 0);
    EXPECT_EQ(m_help, (std::vector<std::string>{"PID_CTRL", "FW5"}));

    char path[256], comment[256];
    EXPECT_EQ(GetModuleInfoFile("CMP6", path, comment), 1);
    // The same version is picked as for opening, with the extension replaced by MFU.
    EXPECT_EQ(std::string(path), m_dir.filePath("P1/ZU0B06V2.MFU").toStdString());
    EXPECT_STREQ(comment, "chosen");
    EXPECT_EQ(GetModuleInfoFile("CMP9", path, comment), 0);
    EXPECT_EQ(GetModuleInfoFile("FW5", path, comment), 0);
}

TEST_F(HostOperandsTest, AllocatingTypedOperands)
{
    // An operand or symbol that is already listed is rewritten to its proper case without asking.
    std::string text = "f3.4";
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "F3.4");
    text = "count";
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "COUNT");
    EXPECT_TRUE(m_dialogs.empty());

    // Constants never open the dialog; a cancelled dialog adds nothing.
    text = "v12";
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "V12");
    text = "fw8";
    // FW8 is valid but not listed, so the dialog opens with the symbol field focused. It is
    // declined here: the text is still rewritten and the list keeps its four entries.
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "FW8");
    EXPECT_EQ(m_dialogs, (std::vector<std::string>{"symbol"}));
    EXPECT_EQ(GetProject()->GetAllocList()->GetCount(), 4);

    // A confirmed entry is added and every list file is written.
    m_accept = true;
    text = "fw8";
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "FW8");
    ASSERT_EQ(GetProject()->GetAllocList()->GetCount(), 5);
    EXPECT_STREQ(GetProject()->GetAllocList()->GetAt(4)->symbol, "NEWSYM");
    QFile bel(m_dir.filePath("P1/C.bel"));
    // The file holds 64 bytes per entry, so five entries make 320.
    EXPECT_EQ(bel.size(), 5 * 64);

    // The preference off: the text is only rewritten.
    setPreference("AUTO_ALLOC_LIST", 0);
    text = "fw10";
    AllocateOperandInEditStr(text);
    EXPECT_EQ(text, "FW10");
    // Still the two calls made for FW8; FW10 is unlisted as well, but did not open the dialog.
    EXPECT_EQ(m_dialogs.size(), 2u);
}

TEST_F(HostOperandsTest, KeywordsAndTexts)
{
    // A display word is looked up without regard to case and becomes @ plus its canonical keyword.
    // An unknown word is passed through behind the @, and the way back strips it again.
    EXPECT_EQ(KeywordFromDisplay("NOP"), "@n");
    EXPECT_EQ(KeywordFromDisplay("Timer"), "@TIMER");
    EXPECT_EQ(KeywordFromDisplay("counter"), "@COUNTER");
    EXPECT_EQ(KeywordFromDisplay("xyz"), "@xyz");
    EXPECT_EQ(KeywordFromDisplay("load"), "@l");
    EXPECT_EQ(KeywordToDisplay("@f"), "OTHRW");
    EXPECT_EQ(KeywordToDisplay("@r"), "RESET");
    EXPECT_EQ(KeywordToDisplay("@z0"), "SWAP");
    EXPECT_EQ(KeywordToDisplay("@COUNTER"), "Counter");
    EXPECT_EQ(KeywordToDisplay("@zz"), "zz");
    MnemonicSet = 2;
    EXPECT_EQ(KeywordToDisplay("@l"), "LADE");
    EXPECT_EQ(KeywordFromDisplay("wenn"), "@w");
    // Index 0 also brings the heading. The number is 32 plus the index, so index 3 below gives 35,
    // and the mnemonic before it follows the display set.
    EXPECT_EQ(FormatInputParamLine(0, "speed"), "\r\nInput Parameters:\r\n FE32 - speed\r\n");
    MnemonicSet = 1;
    EXPECT_EQ(FormatInputParamLine(3, "speed"), " FU35 - speed\r\n");
    EXPECT_EQ(FormatOutputParamLine(0, "out"), "\r\nOutput Parameters:\r\n FU32 - out\r\n");
    char small[8];
    // The line is cut to seven characters plus the terminator, and the return value is the length
    // stored, not the length needed.
    EXPECT_EQ(FormatInputParamLine(small, sizeof small, 3, "speed"), 7);
    EXPECT_STREQ(small, " FU35 -");

    EXPECT_EQ(GetLabelText(), "<Label>");
    EXPECT_EQ(LoadTempString(8951), "") << "not on the list of allowed ids";
    EXPECT_STREQ(GetResourceLanguageCode(), "GB");
    const int flag = 1;
    EXPECT_EQ(IsDocumentOnline(&flag), 1);
    EXPECT_EQ(IsDocumentOnline(nullptr), 0);
    // An all-ones pointer counts as no document, like null, and must be turned away before it is
    // read.
    EXPECT_EQ(IsDocumentOnline(reinterpret_cast<const int *>(std::intptr_t(-1))), 0);
}
