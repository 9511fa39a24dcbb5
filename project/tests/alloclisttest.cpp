/*
 * Exercises CAllocList against real files in a temporary directory that is new for each test. Load
 * is called with the path of C.bel even when the file does not exist, since SaveAll takes no path
 * and writes the list file, its INI twin and the CSV and text exports beside it. Which twin Load
 * reads depends on their file times, so the tests set these with age() before loading. The
 * mnemonic set is a global and is put back after each test.
 */
#include "appservices/shellhelpers.h"
#include "project/alloclist.h"
#include "project/operand.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

// A format of -2 asks for the default of the operand's type; -1 cannot serve for that, being
// itself a valid default, as for E1.5. ParseOperandFields has to run before the default is
// fetched, because that is looked up by operandType.
AllocEntry *makeEntry(const char *operand, const char *symbol, const char *comment, int format = -2)
{
    auto *entry = new AllocEntry;
    entry->SetOperand(operand);
    entry->SetSymbol(symbol);
    entry->SetComment(comment);
    EXPECT_TRUE(entry->ParseOperandFields()) << operand;
    entry->format = format == -2 ? GetDefaultOperandFormat(entry->operandType) : format;
    return entry;
}

class AllocListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldSet = MnemonicSet;
        MnemonicSet = 1;
    }
    void TearDown() override { MnemonicSet = m_oldSet; }

    std::string path(const char *name) const { return m_dir.filePath(name).toStdString(); }
    QByteArray read(const char *name) const
    {
        QFile file(m_dir.filePath(name));
        // The marker keeps a missing file apart from an empty one; otherwise the checks for empty
        // exports would also pass if nothing had been written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives the file the time "seconds ago" so that the twins' order is controlled.
    void age(const char *name, int seconds) const
    {
        ASSERT_TRUE(SetFileTime64(path(name), GetCurrentTime64() - seconds));
    }

    QTemporaryDir m_dir;
    int m_oldSet = 1;
};

// Builds the expected 64 bytes: a length byte at 0, 10 and 20, each followed by its text, with
// blanks as filling. "M3.4" gives 4 at byte 0, the text in bytes 1 to 4 and blanks up to byte 9.
// Operand and symbol may have at most nine characters, or they would run into the next length
// byte.
QByteArray record(const char *operand, const char *symbol, const char *comment)
{
    QByteArray r(64, ' ');
    r[0] = static_cast<char>(std::strlen(operand));
    r.replace(1, static_cast<int>(std::strlen(operand)), operand);
    r[10] = static_cast<char>(std::strlen(symbol));
    r.replace(11, static_cast<int>(std::strlen(symbol)), symbol);
    r[20] = static_cast<char>(std::strlen(comment));
    r.replace(21, static_cast<int>(std::strlen(comment)), comment);
    r[57] = 0;
    return r;
}

} // namespace

TEST_F(AllocListTest, EmptyListWritesEmptyFilesAndLoadsFromNothing)
{
    // Loading a missing file succeeds with an empty list. After saving, the INI twin still carries
    // its section header, while the other three files exist with no content.
    CAllocList list;
    EXPECT_EQ(list.Load(path("C.bel").c_str()), 1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.SaveAll(), 1);
    EXPECT_EQ(read("C.bel"), QByteArray());
    EXPECT_EQ(read("AllocList.INI"), QByteArray("[BELEGLISTE]\r\n"));
    EXPECT_EQ(read("AllocList.CSV"), QByteArray());
    EXPECT_EQ(read("AllocList.txt"), QByteArray());
}

TEST_F(AllocListTest, ExportsAndRecordsOfTheFourFiles)
{
    CAllocList list;
    list.Load(path("C.bel").c_str());
    list.Add(makeEntry("M3.4", "LAMP", "lamp on"));
    list.Add(makeEntry("MW100", "", "counter"));
    list.Add(makeEntry("MW102", "SPEED", "signed", 1));
    list.Add(makeEntry("MW104", "LEVEL", "plain", 0));
    list.Add(makeEntry("MD10", "TOTAL", "sum"));
    list.Add(makeEntry("c3", "CALL", "module"));
    list.Add(makeEntry("E1.5.3", "SENSOR", "three level"));
    ASSERT_EQ(list.SaveAll(), 1);

    // Entries without a symbol and the module c3 are left out. For words the format picks the
    // type: 1 gives INT, 0 gives WORD. The third level of E1.5.3 is dropped.
    EXPECT_EQ(read("AllocList.txt"), QByteArray("  LAMP AT %MX3.4: BOOL; (* lamp on *)\r\n"
                                                "  SPEED AT %MW102: INT; (* signed *)\r\n"
                                                "  LEVEL AT %MW104: WORD; (* plain *)\r\n"
                                                "  TOTAL AT %MD10: DWORD; (* sum *)\r\n"
                                                "  SENSOR AT %IX1.5: BOOL; (* three level *)\r\n"));
    // The rules differ from the text export: MW100 gets a made-up name instead of being skipped,
    // the double word MD10 is missing, the format has no effect on the type, and the third level
    // is kept.
    EXPECT_EQ(read("AllocList.CSV"), QByteArray("LAMP;F3.04;BIT;lamp on\r\n"
                                                "Flagword100;FW100;WORD(Bin);counter\r\n"
                                                "SPEED;FW102;WORD(Bin);signed\r\n"
                                                "LEVEL;FW104;WORD(Bin);plain\r\n"
                                                "SENSOR;I1.05.03;BIT;three level\r\n"));
    const QByteArray bel = read("C.bel");
    // The list file holds all seven entries, including those that the exports leave out.
    ASSERT_EQ(bel.size(), 7 * 64);
    EXPECT_EQ(bel.left(64), record("M3.4", "LAMP", "lamp on"));
    const QByteArray ini = read("AllocList.INI");
    EXPECT_TRUE(ini.startsWith("[BELEGLISTE]\r\nITEM_0=M3.4\r\nITEM_1=MW100\r\n"));
    EXPECT_TRUE(ini.contains("[MW102]\r\nSYMBOL=SPEED\r\nCOMMENT=signed\r\nFORMAT=1\r\n\r\n"));
}

TEST_F(AllocListTest, FullDiskKeepsTheSavedList)
{
    CAllocList list;
    list.Load(path("C.bel").c_str());
    list.Add(makeEntry("M3.4", "LAMP", "lamp on"));
    ASSERT_EQ(list.SaveAll(), 1);
    const QByteArray bel = read("C.bel"), ini = read("AllocList.INI");
    // With 41 entries the list file needs 41 * 64 = 2624 bytes, far above the limit of 256,
    // whereas the first save needed 64.
    for (int i = 0; i < 40; ++i)
        list.Add(makeEntry(("MW" + std::to_string(200 + 2 * i)).c_str(), ("S" + std::to_string(i)).c_str(), "more"));
    {
        // The limit is confined to this block, so the comparisons below run without it. Both ways
        // of saving must report the failure and leave the earlier files byte for byte as they
        // were.
        FileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(list.SaveAll(), 0);
        EXPECT_EQ(list.Save(), 0);
    }
    EXPECT_EQ(read("C.bel"), bel);
    EXPECT_EQ(read("AllocList.INI"), ini);
}

TEST_F(AllocListTest, TwinsRoundTripAndTheNewerOneIsRead)
{
    {
        CAllocList list;
        list.Load(path("C.bel").c_str());
        list.Add(makeEntry("MW102", "SPEED", "signed", 1));
        list.Add(makeEntry("A2.0", "VALVE", "open"));
        ASSERT_EQ(list.SaveAll(), 1);
    }
    // The INI twin is not older: it is read, and keeps the format.
    {
        CAllocList list;
        ASSERT_EQ(list.Load(path("C.bel").c_str()), 1);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetAt(0)->format, 1);
        EXPECT_STREQ(list.GetAt(1)->displayOperand, "O2.0");
        EXPECT_EQ(list.GetAt(1)->operandType, 23);
    }
    // The list file is newer: it is read, formats fall back to the defaults and the INI twin is
    // written anew from it.
    age("AllocList.INI", 100);
    age("C.bel", 10);
    {
        CAllocList list;
        ASSERT_EQ(list.Load(path("C.bel").c_str()), 1);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetAt(0)->format, 0);
        EXPECT_STREQ(list.GetAt(0)->symbol, "SPEED");
        EXPECT_STREQ(list.GetAt(1)->comment, "open");
    }
    // No save is called in the block above, so the new INI content can only come from Load.
    EXPECT_TRUE(read("AllocList.INI").contains("[MW102]\r\nSYMBOL=SPEED\r\nCOMMENT=signed\r\nFORMAT=0\r\n"));
}

TEST_F(AllocListTest, ListFileRecordsAreReadSafely)
{
    // A length byte past its field is clamped to the field; a trailing part record is ignored.
    QByteArray bad = record("E1.5", "MOTOR", "runs");
    // The symbol field has nine bytes, so a length of 200 yields "MOTOR" and the four filling
    // blanks. That is why the length is expected to be 9 and only the first five characters are
    // compared.
    bad[10] = static_cast<char>(200);
    write("C.bel", record("MW4", "A", "first") + bad + QByteArray("tail"));
    write("AllocList.INI", "[BELEGLISTE]\r\n");
    age("AllocList.INI", 100);
    CAllocList list;
    ASSERT_EQ(list.Load(path("C.bel").c_str()), 1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(std::strlen(list.GetAt(1)->symbol), 9u);
    EXPECT_EQ(std::string(list.GetAt(1)->symbol, 5), "MOTOR");

    // An invalid operand stops the reading; the entries before it stay.
    write("C.bel", record("MW4", "A", "") + record("XX", "B", "") + record("MW6", "C", ""));
    // The first Load has rewritten the INI twin from the list file, which would make it the newer
    // one; it must be aged again for the list file to be read.
    age("AllocList.INI", 200);
    CAllocList second;
    EXPECT_EQ(second.Load(path("C.bel").c_str()), 0);
    EXPECT_EQ(second.GetCount(), 1);
}

TEST_F(AllocListTest, IniReaderRules)
{
    CAllocList list;
    // Entries come from the sections, not from the ITEM lines, and keys under the header section
    // are ignored. Key names match in any case, a missing FORMAT gives the type's default (-1 for
    // the bit, 0 for the word), and "[MW8" counts without its closing bracket.
    const std::string text = "[BELEGLISTE]\r\nITEM_0=E1.5\r\nSYMBOL=ignored\r\n"
                             "[E1.5]\r\nsymbol=START\r\nComment=start key\r\n\r\n"
                             "[MW7]\r\nCOMMENT=no format\r\n"
                             "[MW8\r\nFORMAT=1\r\n";
    ASSERT_EQ(list.ReadIniText(text), 1);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetAt(0)->symbol, "START");
    EXPECT_STREQ(list.GetAt(0)->comment, "start key");
    EXPECT_EQ(list.GetAt(0)->format, -1);
    EXPECT_STREQ(list.GetAt(1)->symbol, "");
    EXPECT_EQ(list.GetAt(1)->format, 0);
    EXPECT_EQ(list.GetAt(2)->format, 1);

    CAllocList bad;
    // An invalid section name ends the reading with 0 but keeps MW1. The overlong line below also
    // stops before MW2, yet reports 1.
    EXPECT_EQ(bad.ReadIniText("[MW1]\r\n[BAD]\r\n[MW2]\r\n"), 0);
    EXPECT_EQ(bad.GetCount(), 1);

    // A line of 256 characters or more ends the reading.
    CAllocList longLine;
    EXPECT_EQ(longLine.ReadIniText("[MW1]\r\nCOMMENT=" + std::string(300, 'x') + "\r\n[MW2]\r\n"), 1);
    EXPECT_EQ(longLine.GetCount(), 1);
}

TEST_F(AllocListTest, FindsIgnoreCaseAndTakeTheFirst)
{
    CAllocList list;
    AllocEntry *motor = makeEntry("E1.5", "MOTOR", "");
    AllocEntry *blank = makeEntry("E1.6", "", "");
    AllocEntry *twin = makeEntry("E1.5", "OTHER", "");
    list.Add(motor);
    list.Add(blank);
    list.Add(twin);
    // The found pointer is the very one that was added, so the list keeps the entry itself and not
    // a copy. An empty symbol finds nothing, although one entry has none.
    EXPECT_EQ(list.FindBySymbol("motor"), motor);
    EXPECT_EQ(list.FindBySymbol(""), nullptr);
    EXPECT_EQ(list.FindByOperand("e1.5"), motor);
    // The excluded entry is passed over by both searches: the operand then leads to the second
    // E1.5, while MOTOR has no other holder.
    list.SetExcludedEntry(motor);
    EXPECT_EQ(list.FindByOperand("E1.5"), twin);
    EXPECT_EQ(list.FindBySymbol("MOTOR"), nullptr);
}

TEST_F(AllocListTest, CompanionFilesAreFoundWithoutRegardToCase)
{
    // The list file is empty, so the entry found after loading can only come from the INI twin.
    write("C.BEL", QByteArray());
    write("ALLOCLIST.INI", "[BELEGLISTE]\r\n[A1.1]\r\nSYMBOL=OUT\r\n");
    CAllocList list;
    ASSERT_EQ(list.Load(path("c.bel").c_str()), 1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetAt(0)->symbol, "OUT");
    ASSERT_EQ(list.SaveAll(), 1);
    // Saving must reuse the existing spelling instead of creating a second twin. The check needs a
    // file system that distinguishes case; elsewhere both names mean the same file.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("AllocList.INI")));
    EXPECT_TRUE(read("ALLOCLIST.INI").contains("SYMBOL=OUT"));
    EXPECT_EQ(read("C.BEL").size(), 64);
}
