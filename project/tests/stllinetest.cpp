/*
 * Checks the conversion of stored statement lines to display text and back, and the search and
 * replacement in statement files. The fixture builds project P1 in a temporary folder and opens
 * it, because symbols and automatic comments come from its allocation list and module entries.
 * Expected display lines are put together from column positions with a small padding helper. The
 * keyword set is a global variable, so it is saved and restored around each test, and replacements
 * work on copies of the fixture programs.
 */
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "project/operand.h"
#include "project/stllineconverter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Fills up to the column so that the next part starts there, counted from 0; text that already
// reaches it is not cut. "       AND" has 10 characters, so padding to 22 adds 12 blanks and the
// operand begins at 22.
std::string pad(std::string text, std::size_t column)
{
    if (text.size() < column)
        text.append(column - text.size(), ' ');
    return text;
}

// The program's project open on a fixture folder: allocation list with LAMP = M3.4 and a
// comment on E1.5, CMP 5 with a comment, and the two fixture programs.
class StlLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldSet = MnemonicSet;
        MnemonicSet = 1;
        // The temporary folder itself is the projects folder, so P1 lies directly in it.
        SetProjectsDir(m_dir.path().toStdString());
        // The write helper makes no folders, so P1 must exist before the first file.
        QDir(m_dir.path()).mkpath("P1");
        // The third field of SRC_0 is the text that shows up as the automatic comment of CMP 5.
        write("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0B05V1.awl,1,valve block\r\n");
        // E1.5 has a comment but an empty symbol, so it is displayed as an operand with its
        // comment. MW12 carries a format, which the line info has to report.
        write("P1/AllocList.INI", "[BELEGLISTE]\r\n[M3.4]\r\nSYMBOL=LAMP\r\nCOMMENT=lamp on\r\n"
                                  "[E1.5]\r\nSYMBOL=\r\nCOMMENT=start key\r\n[MW12]\r\nSYMBOL=TARGET\r\nFORMAT=1\r\n");
        // The tests need QZV_SOURCE_DIR in the environment. Without it the path starts at the file
        // root and the copies below fail.
        const QString fixtures = qEnvironmentVariable("QZV_SOURCE_DIR") + "/project/tests/fixtures/";
        for (const char *name : {"ZU0P01V1.awl", "ZU0P02V1.awl"})
            ASSERT_TRUE(QFile::copy(fixtures + name, m_dir.filePath(QString("P1/") + name))) << name;
        // Comes last, once the project's files are in place.
        ASSERT_EQ(GetProject()->Open("P1"), 1);
    }
    void TearDown() override
    {
        GetProject()->Close();
        MnemonicSet = m_oldSet;
    }
    void write(const char *name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker keeps a file that cannot be opened apart from an empty one in the comparisons.
    QByteArray read(const char *name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    std::string path(const char *name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    int m_oldSet = 1;
};

} // namespace

TEST_F(StlLineTest, StoredLinesShowAtTheirColumnsAndConvertBack)
{
    // Operands start at column 22 and comments at 37. In this set E, A and M are displayed as I, O
    // and F, so u E1.5 shows as AND I1.5. A comment stored with the line begins with a double
    // quote, one taken from the project with a single quote.
    const struct
    {
        const char *stored;
        std::string display;
    } cases[] = {
        {"w", " IF"},
        {"d", " THEN"},
        {"f", " OTHRW"},
        {"u E1.5", pad(pad("       AND", 22) + "I1.5", 37) + "'start key"},
        {"u :LAMP;", pad(pad("       AND", 22) + "LAMP", 37) + "'lamp on"},
        {"s A2.0", pad("       SET", 22) + "O2.0"},
        {"l MW10 \"copy counter", pad(pad("       LOAD", 22) + "FW10", 37) + "\"copy counter"},
        {"q MW12", pad("         TO", 22) + "FW12"},
        {"m 10", pad("         WITH", 22) + "10s"},
        {"c5", pad("       CMP 5", 37) + "'valve block"},
        {"bSTART;", "       JMP TO START"},
        {"#START;", "STEP START"},
        {"z0", "         SWAP"},
        {"n E1.6", pad(pad("               N", 22) + "I1.6", 22)},
        {"l &MW10", pad("       LOAD", 22) + "@FW10"},
        {"l @-15", pad("       LOAD", 22) + "V-15"},
        {"l @$1F", pad("       LOAD", 22) + "V$1F"},
        {"l MW[MW10]", pad("       LOAD", 22) + "FW[FW10]"},
        {"u ( E1.5 )", pad(pad(pad(pad("       AND", 17) + "(", 22) + "I1.5", 32) + ")", 37) + "'start key"},
        {"= E1.6", pad("         =", 22) + "I1.6"},
        {"a", pad("", 22) + "NOP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        std::string display;
        // Starts at a value no length can have, which proves that the call sets it.
        int consumed = -1;
        StlLineInfo info;
        const std::string stored = std::string(c.stored) + "\r\n";
        // The last text argument is the line end to append, so the display ends in a plain line
        // feed although the stored line ends in CR LF.
        ASSERT_EQ(StlLineToDisplay(stored, display, &consumed, "", "\n", &info), 1);
        EXPECT_EQ(consumed, static_cast<int>(stored.size()));
        EXPECT_EQ(display, c.display + "\n");

        std::string back;
        int used = -1;
        EXPECT_EQ(StlLineFromDisplay(display, back, &used), 1);
        EXPECT_EQ(used, static_cast<int>(display.size()));
        // The way back must drop automatic comments and restore CR LF, or saving an unchanged line
        // would alter the file.
        EXPECT_EQ(back, stored);
    }
}

TEST_F(StlLineTest, LineInfoAndTheAllocationList)
{
    std::string display;
    StlLineInfo info;
    // The symbol is found without regard to case, and the info delivers its operand and format
    // from the allocation list. The null arguments are optional results and texts.
    ASSERT_EQ(StlLineToDisplay("q :target;", display, nullptr, nullptr, nullptr, &info), 1);
    EXPECT_EQ(info.symbol, "TARGET");
    EXPECT_EQ(info.operand, "MW12");
    EXPECT_EQ(info.operandType, 15);
    EXPECT_EQ(info.format, 1);
    // The other direction: an absolute operand finds its symbol.
    ASSERT_EQ(StlLineToDisplay("u M3.4", display, nullptr, nullptr, nullptr, &info), 1);
    EXPECT_EQ(info.symbol, "LAMP");
    EXPECT_EQ(info.operand, "M3.4");
    ASSERT_EQ(StlLineToDisplay("bLOOP;", display, nullptr, nullptr, nullptr, &info), 1);
    EXPECT_EQ(info.jumpLabel, "LOOP");
    ASSERT_EQ(StlLineToDisplay("#;", display, nullptr, nullptr, nullptr, &info), 1);
    // An empty step label is reported as one blank, not as an empty string.
    EXPECT_EQ(info.stepLabel, " ");
    // The comment prefix goes before stored and automatic comments.
    ASSERT_EQ(StlLineToDisplay("u E1.5", display, nullptr, "//", nullptr, &info), 1);
    EXPECT_EQ(display, pad(pad("       AND", 22) + "I1.5", 37) + "//'start key");
    // A stored comment of two quotes follows the operand directly, with neither padding nor
    // prefix.
    ASSERT_EQ(StlLineToDisplay("r A2.0 \"\"", display, nullptr, "//", nullptr, &info), 1);
    EXPECT_EQ(display, pad("       RESET", 22) + "O2.0\"\"");
}

TEST_F(StlLineTest, RawRestsAndLineEnds)
{
    std::string display;
    int consumed = -1;
    // A question mark marks text kept unparsed, which is shown without it and without leading
    // blanks. Consumed are two blanks, the mark, three letters and the line feed, 7 in all; the
    // next line stays untouched.
    EXPECT_EQ(StlLineToDisplay("  ?abc\nnext", display, &consumed, "", "|", nullptr), 1);
    EXPECT_EQ(display, "abc|");
    EXPECT_EQ(consumed, 7);
    // 1A is the DOS end-of-file character and counts as an empty line.
    EXPECT_EQ(StlLineToDisplay("\x1A", display, &consumed, "", "", nullptr), 1);
    EXPECT_EQ(display, "");
    EXPECT_EQ(StlLineToDisplay("", display, &consumed, "", "", nullptr), 1);
    EXPECT_EQ(consumed, 0);

    EXPECT_EQ(StlLineToDisplay("l MW99999 x", display, &consumed, "", "", nullptr), 0);
    EXPECT_EQ(display, "       LOAD ????? MW99999 x");
    // The closing semicolon of the symbol is absent.
    EXPECT_EQ(StlLineToDisplay("u :OPEN", display, &consumed, "", "", nullptr), 0);
    EXPECT_EQ(StlLineToDisplay("p", display, &consumed, "", "", nullptr), 0);
    EXPECT_EQ(display, " ????? p");
    // A CR without LF ends the line, but not as a whole line.
    EXPECT_EQ(StlLineToDisplay("w\rd\r\n", display, &consumed, "", "", nullptr), 0);
    // The w and the CR are consumed, so a caller would go on at the d.
    EXPECT_EQ(consumed, 2);

    std::string stored;
    // Text that is no statement is stored behind a question mark, the form read back at the start
    // of this test.
    EXPECT_EQ(StlLineFromDisplay("abc-def!", stored, nullptr), 0);
    EXPECT_EQ(stored, "?abc-def!\r\n");
    // What could be read is kept as a statement, and the rest gets a marked line of its own.
    EXPECT_EQ(StlLineFromDisplay("       LOAD FW10 %%%", stored, nullptr), 0);
    EXPECT_EQ(stored, "l MW10\r\n?%%%\r\n");
    // A symbol of more than 9 characters cannot be stored as a symbol.
    EXPECT_EQ(StlLineFromDisplay("LOAD VERYLONGNAME", stored, nullptr), 0);
    // Nine characters, the longest symbol that fits.
    EXPECT_EQ(StlLineFromDisplay("LOAD SHORTNAME", stored, nullptr), 1);
    EXPECT_EQ(stored, "l :SHORTNAME;\r\n");
}

TEST_F(StlLineTest, DisplayLinesBreakIntoStatementParts)
{
    // One display line may hold several statements, and each gets its own stored line; THEN and
    // the SET after it share one. Numbers are normalized, .5s to 0.5 and $1f to $1F, while a label
    // keeps its case and a single-quote comment is dropped.
    const struct
    {
        const char *display;
        const char *stored;
    } cases[] = {
        {"IF I1.5 THEN SET O2.0", "w E1.5\r\nd s A2.0\r\n"},
        {"LOAD FW10 TO FW12 'auto", "l MW10\r\nq MW12\r\n"},
        {"WITH .5s", "m 0.5\r\n"},
        {"LOAD 7", "l @7\r\n"},
        {"LOAD $1f", "l @$1F\r\n"},
        {"JMP TO loop", "bloop;\r\n"},
        {"JMP loop", "bloop;\r\n"},
        {"CMP 5 CFM 3", "c5\r\ng3\r\n"},
        {"and ( i1.5 or i1.6 )", "u ( E1.5\r\no E1.6 )\r\n"},
        {"SET O2.0 STEP S2", "s A2.0\r\n#S2;\r\n"},
        {"", "\r\n"},
    };
    for (const auto &c : cases) {
        std::string stored;
        EXPECT_EQ(StlLineFromDisplay(c.display, stored, nullptr), 1) << c.display;
        EXPECT_EQ(stored, c.stored) << c.display;
    }
    // German keywords and operands must give the same stored text as the English ones, as the
    // stored form does not depend on the set. TearDown restores the old value.
    MnemonicSet = 2;
    std::string stored;
    EXPECT_EQ(StlLineFromDisplay("WENN E1.5 DANN SETZE A2.0", stored, nullptr), 1);
    EXPECT_EQ(stored, "w E1.5\r\nd s A2.0\r\n");
}

TEST_F(StlLineTest, FindReportsHitsPerLine)
{
    std::vector<std::string> reports;
    const auto sink = [&](const std::string &line) { reports.push_back(line); };
    const std::string program = path("P1/ZU0P01V1.awl");

    // A text search for the loading keyword finds the two lines that hold it once each.
    EXPECT_EQ(FindInStlFile(program, "LOAD", true, false, sink), 2);
    ASSERT_EQ(reports.size(), 2u);
    // File name, line number in parentheses and a blank make 12 + 3 + 1 = 16 characters.
    EXPECT_EQ(reports[0].substr(0, 16), "ZU0P01V1.awl(7) ");
    EXPECT_EQ(FindInStlFile(program, "load", true, false, sink), 0) << "match case";
    EXPECT_EQ(FindInStlFile(program, "load", false, false, sink), 2);
    // "1" stands in I1.5 twice over the file, in FW10 and FW12 and in the time 10s.
    reports.clear();
    EXPECT_EQ(FindInStlFile(program, "1", true, false, sink), 5);

    // Operands only: the operand finds the line naming its symbol, and the symbol the operand.
    EXPECT_EQ(FindInStlFile(program, "F3.4", false, true, sink), 1);
    EXPECT_EQ(FindInStlFile(program, "TARGET", false, true, sink), 1);
    EXPECT_EQ(FindInStlFile(program, "I1.5", false, true, sink), 2);
    EXPECT_EQ(FindInStlFile(path("P1/missing.awl"), "LOAD", false, false, sink), 0);
}

TEST_F(StlLineTest, ReplaceRewritesOnlyWithHits)
{
    const std::string program = path("P1/ZU0P02V1.awl");
    // Content and time are both kept: equal content alone would not show that the file was left
    // unwritten.
    const QByteArray before = read("P1/ZU0P02V1.awl");
    const QDateTime time = QFileInfo(m_dir.filePath("P1/ZU0P02V1.awl")).lastModified();
    EXPECT_EQ(ReplaceInStlFile(program, "NOTHERE", "X", false, false), 0);
    EXPECT_EQ(read("P1/ZU0P02V1.awl"), before);
    EXPECT_EQ(QFileInfo(m_dir.filePath("P1/ZU0P02V1.awl")).lastModified(), time);
    EXPECT_EQ(QDir(m_dir.filePath("P1")).entryList(QDir::Files).size(), 7) << "no work file is left";

    // The symbol LAMP is replaced by an absolute operand; the line without a hit is rewritten in
    // the stored form too.
    EXPECT_EQ(ReplaceInStlFile(program, "F3.4", "F3.5", false, true), 1);
    EXPECT_EQ(read("P1/ZU0P02V1.awl"), QByteArray("w\r\nu M3.5\r\nd\r\nr A2.0 \"2 2 2\r\n"));
    EXPECT_EQ(QDir(m_dir.filePath("P1")).entryList(QDir::Files).size(), 7);

    // A text replacement counts every occurrence.
    EXPECT_EQ(ReplaceInStlFile(program, "2", "3", true, false), 4);
    EXPECT_EQ(read("P1/ZU0P02V1.awl"), QByteArray("w\r\nu M3.5\r\nd\r\nr A3.0 \"3 3 3\r\n"));
}
