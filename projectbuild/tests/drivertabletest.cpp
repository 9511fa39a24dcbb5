/*
 * Tests how driver scripts are read into a DriverTable and how their commands are run, using a
 * temporary program folder. The fixture fills a ScriptBuildContext that points at its own error
 * counter, archive list, mode bytes and message list; include(), checkDependencies() and
 * runCommands() report through these, and the tests compare them with the table's entries. Errors
 * and messages add up over a test, so a test sets m_errors to 0 before a step it wants to count
 * alone, while message counts run on. The last test covers the macro and quoting helpers without
 * the fixture.
 */
#include "projectbuild/drivercommand.h"
#include "projectbuild/drivertable.h"
#include "projectbuild/scriptmacros.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A program folder with the sample run-time library and the argument-recording stub as its tool
// MKDATA, and a project P1 whose file sets driver options.
class DriverTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString runtime = m_dir.filePath("RUNTIME.YKV");
        ASSERT_TRUE(CopySampleRuntime(runtime));
        QDir().mkpath(m_dir.filePath("projects/P1"));
        // Options of a driver stand in a section named after the target and the driver. PORT=7000
        // comes back as -p7000 in NETDRV's commands, and FBINTNUM=11 as a word of the run-time
        // mode.
        write("projects/P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV\r\n[YKV_DRV_NETDRV]\r\nPORT=7000\r\n"
                                         "[YKV_DRV_FIELDBUS]\r\nFBINTNUM=11\r\nSOFTERR=y\r\n");
        write("projects/P1/net.cfg", "cfg");

        m_context.programFolder = m_dir.path().toStdString();
        m_context.projectsFolder = m_context.programFolder + "/projects";
        m_context.projectName = "P1";
        m_context.projectFolder = m_context.projectsFolder + "/P1";
        m_context.projectFile = m_context.projectFolder + "/Project.QDN";
        m_context.target = "YKV";
        m_context.runtimeFolder = runtime.toStdString();
        m_context.languageCode = "GB";
        // The context keeps the addresses of fixture members, so table calls change m_errors,
        // m_archive and m_mode directly.
        m_context.errorCount = &m_errors;
        m_context.archiveList = &m_archive;
        m_context.runtimeMode = m_mode;
        m_context.post = [this](int value, const std::string &text) { m_posted.push_back({value, text}); };
        // A starting value that including a driver must keep: the fieldbus test expects these bits
        // beside the ones it adds.
        m_mode[0] = 0x0C;
    }
    // Replaces the whole file if it exists. The QFile closes on return, so the bytes are on disk
    // before the next step reads them. A failed ASSERT leaves only this helper, not the calling
    // test.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Counts messages that contain the part, not occurrences within a message, over everything
    // posted since SetUp.
    int posted(const std::string &part) const
    {
        int n = 0;
        for (const auto &p : m_posted)
            n += p.second.find(part) != std::string::npos;
        return n;
    }
    // Reads two mode bytes, low byte first, at a byte offset: 0x2C followed by 0x01 gives 0x12C.
    unsigned word(int offset) const { return m_mode[offset] | (m_mode[offset + 1] << 8); }

    QTemporaryDir m_dir;
    ScriptBuildContext m_context;
    int m_errors = 0;
    std::vector<std::string> m_archive;
    unsigned char m_mode[32] = {};
    std::vector<std::pair<int, std::string>> m_posted;
};

TEST_F(DriverTableTest, ReadsAScriptWithItsMacros)
{
    DriverTable table;
    table.include(m_context, "NETDRV");
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(m_errors, 0);
    EXPECT_EQ(posted("include driver: NETDRV\r\n"), 1);
    const DriverEntry &entry = table.at(0);
    const std::string runtime = m_context.runtimeFolder, project = m_context.projectFolder;
    EXPECT_EQ(entry.number, 26);
    EXPECT_EQ(entry.uses, "27, strings");
    // Double quotes around the output path stay in the stored command; they are resolved when the
    // line is split for running.
    EXPECT_EQ(entry.commands, runtime + "\\MKDATA.EXE -o \"" + project + "\\net data.bin\" -p7000 C:\\TEMP abc 'x'\r\n"
                                  + runtime + "\\MKDATA.EXE second\r\n");
    EXPECT_EQ(entry.errorFile, runtime + "/NETERR.txt"); // found without regard to case
    EXPECT_EQ(entry.linkList, runtime + "/NET.BIN\r\n" + project + "/net.cfg\r\n" + runtime + "/NET2.BIN\r\n");
    EXPECT_EQ(entry.loadList, "C:\\NET.EXE " + runtime + "/NET.EXE\r\n");
    // A key defined by the project and by DEFAULT: the project's value at the first occurrence.
    EXPECT_EQ(entry.startupLines, "C:\\NET.EXE -p7000 -q9000\r\nC:\\NETCFG.EXE GB P1\r\n");
    // Of the three linked files only the one from the project folder is put on the archive list;
    // the two from the run-time folder are not.
    EXPECT_EQ(m_archive, std::vector<std::string>{project + "/net.cfg"});
    EXPECT_EQ(word(0), 0x0Cu); // not the fieldbus driver

    // The first run of blanks and tabs separates the two parts. Later blanks belong to the source,
    // and those at the end are dropped.
    const auto load = DriverTable::splitLoadLine("C:\\NET.EXE \t /x/y z  ");
    EXPECT_EQ(load.destination, "C:\\NET.EXE");
    EXPECT_EQ(load.source, "/x/y z");
}

TEST_F(DriverTableTest, ScriptErrorsAndPathsOutsideTheFolders)
{
    DriverTable table;
    table.include(m_context, "BADDRV");
    ASSERT_EQ(table.count(), 1);
    const DriverEntry &entry = table.at(0);
    // The two counts must add up to 1: a message that still showed the unexpanded macro before
    // this path would match both parts and give 2.
    EXPECT_EQ(posted("Path <<<RUNTIMEDIR>>>") + posted("..\\..\\outside.bin of the driver script lies outside"), 1);
    EXPECT_EQ(posted("Path /etc/passwd of the driver script lies outside"), 1);
    EXPECT_EQ(posted("ERROR: Too many files to link\r\n"), 1);
    EXPECT_EQ(posted("ERROR: Invalid replacement in driver script\r\n"), 1);
    // Bad lines are left out one by one and the entry stays in the table: the valid NET.BIN is
    // kept, and a start-up line with an unknown macro keeps its text.
    EXPECT_EQ(entry.linkList, m_context.runtimeFolder + "/NET.BIN\r\n");
    EXPECT_EQ(entry.loadList, "");
    EXPECT_EQ(entry.startupLines, "<<<NOPE>>> start\r\n");
    // One for each of the four messages checked above.
    EXPECT_EQ(m_errors, 4);

    // A program outside the project and run-time folders is never started.
    m_errors = 0;
    table.runCommands(m_context);
    EXPECT_EQ(m_errors, 1);
    EXPECT_EQ(posted("ERROR: The program /bin/sh lies outside the project and run-time folders"), 1);

    m_errors = 0;
    // Names with a path are refused like unknown ones, even "../RUNTIME.YKV/NETDRV", which leads
    // back into the run-time folder itself.
    for (const char *name : {"MISSING", "../RUNTIME.YKV/NETDRV", "", "sub/NETDRV"})
        table.include(m_context, name);
    EXPECT_EQ(m_errors, 4);
    EXPECT_EQ(posted("ERROR: Driver script not found ["), 4);
    EXPECT_EQ(table.count(), 1);
    // BADDRV already holds one place, so nine of these ten fit and the tenth gives the message. A
    // driver included repeatedly takes a new place each time.
    for (int i = 0; i < 10; ++i)
        table.include(m_context, "STRINGS");
    EXPECT_EQ(table.count(), DriverTable::kMaxDrivers);
    EXPECT_EQ(posted("A maximum number of 10 drivers is possible per project."), 1);
}

TEST_F(DriverTableTest, DependenciesByNumberAndByName)
{
    DriverTable table;
    table.include(m_context, "NETDRV");
    // NETDRV asks for "27, strings", a number and a name; the lower-case spelling is accepted both
    // there and here.
    table.include(m_context, "strings");
    table.include(m_context, "FIELDBUS");
    table.checkDependencies(m_context);
    EXPECT_EQ(m_errors, 0);
    EXPECT_EQ(posted("sorting used Drivers\r\n"), 1);

    table.include(m_context, "BADDRV");
    // Including BADDRV has already counted its script errors; only those of the dependency check
    // matter from here.
    m_errors = 0;
    table.checkDependencies(m_context);
    EXPECT_EQ(m_errors, 1);
    EXPECT_EQ(posted("ERROR: Driver MISSING used by driver BADDRV not included into project\r\n"), 1);
    EXPECT_EQ(posted("ERROR: Driver 99"), 0);
}

TEST_F(DriverTableTest, FieldbusDriverSetsTheRunTimeMode)
{
    DriverTable table;
    table.include(m_context, "FIELDBUS");
    EXPECT_EQ(word(0), 0x0Cu | 0x20u | 0x80u);
    EXPECT_EQ(word(12), 5u);
    EXPECT_EQ(word(14), 11u);
    EXPECT_EQ(word(16), 0u);

    write("projects/P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV\r\n[YKV_DRV_FIELDBUS]\r\nKD47SWPOS=3\r\nSOFTERR=n\r\n"
                                     "NOMINALCONFIG=J\r\n");
    // m_mode is not reset here, so the second include has to work on the words left by the first:
    // 0x80 must be gone from word 0, and word 14 must fall from 11 to 0. It must also read the
    // rewritten project file.
    table.clear();
    table.include(m_context, "FIELDBUS");
    EXPECT_EQ(word(0), 0x0Cu | 0x20u | 0x100u);
    EXPECT_EQ(word(12), 3u);
    EXPECT_EQ(word(14), 0u);
}

TEST_F(DriverTableTest, CommandsRunWithArgumentListsAndReportTheirExitCodes)
{
    const std::string record = m_dir.filePath("args.txt").toStdString();
    // Set before the commands run, because a child process gets its environment from this one at
    // its start.
    qputenv("QZV_ARGRECORDER_OUT", QByteArray::fromStdString(record));
    qputenv("QZV_ARGRECORDER_EXIT", "0");
    DriverTable table;
    table.include(m_context, "NETDRV");
    table.runCommands(m_context);
    EXPECT_EQ(m_errors, 0);
    QFile file(QString::fromStdString(record));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The stub writes one argument per line and "--" after each run. The quoted path arrives as
    // one argument without its double quotes, while the single quotes of 'x' are passed on.
    EXPECT_EQ(file.readAll().toStdString(),
              "-o\n" + m_context.projectFolder + "/net data.bin\n-p7000\nC:\\TEMP\nabc\n'x'\n--\nsecond\n--\n");

    // Shell syntax in a script is passed on as plain arguments, never run.
    std::vector<std::string> args = SplitDriverCommandLine("tool \"a b\";rm -rf x `id` $(id) | more");
    // A closing quote does not end an argument; text up to the next blank is joined to it, so "a
    // b";rm becomes the single argument a b;rm.
    EXPECT_EQ(args, (std::vector<std::string>{"tool", "a b;rm", "-rf", "x", "`id`", "$(id)", "|", "more"}));

    qputenv("QZV_ARGRECORDER_EXIT", "3");
    table.runCommands(m_context);
    // Both commands are counted, so a failing command does not stop the ones after it.
    EXPECT_EQ(m_errors, 2);
    EXPECT_EQ(posted("ERROR: execution of driver command  \"" + m_context.runtimeFolder + "\\MKDATA.EXE second\"  failed [3] \r\n"), 1);
    EXPECT_EQ(posted("Driver Error Description:  Port busy\r\n"), 2);
    // The environment belongs to the whole test process; left set, these values would reach later
    // tests.
    qunsetenv("QZV_ARGRECORDER_OUT");
    qunsetenv("QZV_ARGRECORDER_EXIT");
}

TEST(ScriptMacros, ExpansionAndQuoting)
{
    // Only a quote at the very start counts. It ends at the next quote of the same kind, or at the
    // end of the text if there is none, and whatever follows is dropped.
    EXPECT_EQ(UnquoteScriptValue("'C:\\TEMP' trailing"), "C:\\TEMP");
    EXPECT_EQ(UnquoteScriptValue("\"a 'b'\" c"), "a 'b'");
    EXPECT_EQ(UnquoteScriptValue("'open"), "open");
    EXPECT_EQ(UnquoteScriptValue("plain 'x'"), "plain 'x'");

    ScriptMacroTable table;
    // A's value contains another macro, so the expected "bx" needs the replaced text to be
    // searched again.
    table.add("A", "<<<B>>>x");
    table.add("B", "b");
    table.add("K", "first");
    table.add("K", "second");
    std::string text = "<<<A>>> <<<K>>> <<<K>>> <<<K>>>";
    // One occurrence per pair and pass: the next pass gives the third K the first value again.
    EXPECT_TRUE(ReplaceScriptMacros(text, table));
    EXPECT_EQ(text, "bx first second first");

    text = "<<<UNKNOWN>>>";
    EXPECT_FALSE(ReplaceScriptMacros(text, table));
    // A closing mark without an opening one is also reported as a failure.
    text = "no >>> closing";
    EXPECT_FALSE(ReplaceScriptMacros(text, table));

    // Values that expand into each other cannot grow without end.
    ScriptMacroTable loop;
    // Each value is 314 characters and replaces a macro of 7, so the text grows by 307 and gains
    // one more macro each time. After 26 replacements it has 7989 characters; the 27th would make
    // 8296, over the 8192 allowed, so the 40 pairs are enough to reach the limit.
    std::string value(300, 'x');
    value.append("<<<X>>><<<X>>>");
    for (int i = 0; i < 40; ++i)
        loop.add("X", value);
    text = "<<<X>>>";
    EXPECT_FALSE(ReplaceScriptMacros(text, loop));
    EXPECT_LE(text.size(), 8192u);
}

} // namespace
