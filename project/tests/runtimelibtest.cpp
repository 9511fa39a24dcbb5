/*
 * Exercises driver option parsing, tool macro expansion, the tool sections of the user profile,
 * the installing and removing of driver scripts, and I/O module descriptions. The fixture points
 * the profile and the projects folder into a temporary directory and gives the run a target type
 * and run-time folder of its own. Message boxes are answered by a handler that records their text,
 * so tests check both results and messages. Profile, open project, driver list and I/O module list
 * are reached through global functions, so the state one test leaves would reach the next unless
 * tear-down resets it.
 */
#include "platform/paths.h"
#include "platform/userprofile.h"
#include "project/driverscript.h"
#include "project/externaltool.h"
#include "project/iomodule.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Creates the parent folder first, so callers may name files in folders that do not exist yet.
// WriteOnly truncates an existing file, so the same path can be rewritten in a loop. The assertion
// leaves this helper alone: after a failed open the failure is recorded, but the calling test runs
// on.
void writeBytes(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class RuntimeLibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The profile object is shared by the whole process, so its path is kept here and put back
        // in TearDown.
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
        SetProjectsDir(m_dir.filePath("projects").toStdString());
        // The last two digits of the process id make the type, for example ZT45 for process 12345,
        // which keeps the folder below apart from those of real target types.
        m_type = "ZT" + std::to_string(::getpid() % 100);
        // Must match what the RUNTIMEDIR macro yields, the program folder plus /RUNTIME. and the
        // type. Files written here are then found by the driver and I/O module functions.
        m_runtime = QString::fromStdString(plat::programFolder()) + "/RUNTIME." + QString::fromStdString(m_type);
        QDir().mkpath(m_runtime);
        // The handler captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        m_previous = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return m_answer;
        });
    }
    void TearDown() override
    {
        // Freed explicitly, because closing without an open project leaves both lists as they are.
        FreeDriverList();
        FreeIoModuleList();
        GetProject()->Close();
        // This folder lies under the program folder, outside m_dir, so the temporary directory
        // does not take it along when it is deleted.
        QDir(m_runtime).removeRecursively();
        SetUiMessageBoxHandler(m_previous);
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    // Writes a minimal project whose TARGET is the fixture's own type, then opens it. Macros given
    // a null type take that target, and project settings are stored under it. Calling this before
    // SetUp has set the projects folder would look in the wrong place.
    void openProject(const char *name)
    {
        writeBytes(m_dir.filePath(QString("projects/") + name + "/Project.QDN"),
                  QByteArray("[PROJECT]\r\nTARGET=") + m_type.c_str() + "\r\n");
        ASSERT_TRUE(GetProject()->Open(name));
    }

    // Holds the profile, the projects and the source files of the tests; its destructor deletes
    // them.
    QTemporaryDir m_dir;
    std::string m_oldProfile;
    std::string m_type;
    QString m_runtime;
    std::vector<std::string> m_messages;
    // Read through the captured fixture at the moment a box appears, so a test can change the
    // answer between two calls.
    int m_answer = 7; // No
    UiMessageBoxHandler m_previous;
};

} // namespace

TEST(DriverOptionGrammar, TypeWordsAndRanges)
{
    // The type word is matched without regard to case. $TEXT becomes a choice when its brackets
    // hold quoted entries and a length-limited text when they hold numbers, while $STATIC without
    // brackets gets range 1. A refused type still delivers key and default, and a blank before the
    // bracket refuses $DEC although its range 1..9 is read.
    const struct
    {
        const char *text;
        int kind;
        const char *key, *def, *range;
    } cases[] = {
        {"BAUD \"9600\" $DEC[1200..9600;19200]", DOK_DEC, "BAUD", "9600", "1200..9600;19200"},
        {"ON  \"1\"  $YESNO", DOK_YESNO, "ON", "1", ""},
        {"ON \"1\" $yesno", DOK_YESNO, "ON", "1", ""},
        {"INFO \"x\" $STATIC[3]", DOK_STATIC, "INFO", "x", "3"},
        {"INFO \"x\" $STATIC", DOK_STATIC, "INFO", "x", "1"},
        {"MODE \"A\" $TEXT[\"A\" \"B\"]", DOK_CHOICE, "MODE", "A", "\"A\" \"B\""},
        {"NAME \"abc\" $TEXT[8..32]", DOK_TEXT, "NAME", "abc", "8..32"},
        {"ADR \"1F\" $HEX[0..ff]", DOK_HEX, "ADR", "1F", "0..ff"},
        {"DRV \"C\" $IDV", DOK_DRIVE, "DRV", "C", ""},
        {"X \"1\" $DEC", DOK_NONE, "X", "1", ""},
        {"X \"1\" $DEC [1..9]", DOK_NONE, "X", "1", "1..9"},
        {"X \"1\" $TEXT", DOK_NONE, "X", "1", ""},
        {"NOBLANK", DOK_NONE, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const DriverOption option = ParseDriverOptionText(c.text);
        EXPECT_EQ(option.kind, c.kind);
        EXPECT_STREQ(option.key, c.key);
        EXPECT_EQ(option.defaultValue, c.def);
        EXPECT_EQ(option.range, c.range);
    }
}

TEST(DriverOptionGrammar, ValuesCheckedAgainstTheRange)
{
    // The semicolon adds a further allowed value to the span: 1200 to 9600 pass, 9601 falls in the
    // gap, and 19200 passes again.
    const DriverOption baud = ParseDriverOptionText("BAUD \"9600\" $DEC[1200..9600;19200]");
    // For text the range limits the length, so two to four characters pass whatever they are.
    const DriverOption text = ParseDriverOptionText("NAME \"abc\" $TEXT[2..4]");
    // Limits and value are read in base 16. The span 10..1f is 16 to 31, so f (15) is too low and
    // 20 (32) too high.
    const DriverOption hex = ParseDriverOptionText("ADR \"1F\" $HEX[10..1f]");
    // A quoted entry is compared as a whole: "B C" is one choice, and C alone is none.
    const DriverOption choice = ParseDriverOptionText("M \"A\" $TEXT[\"A\" \"B C\"]");
    const struct
    {
        const DriverOption *option;
        const char *value;
        bool valid;
    } cases[] = {
        {&baud, "1200", true},  {&baud, "9600", true},  {&baud, "19200", true}, {&baud, "9601", false},
        {&baud, "1199", false}, {&baud, "12x", false},  {&baud, "", false},      {&text, "a", false},
        {&text, "ab", true},    {&text, "abcd", true},  {&text, "abcde", false}, {&hex, "1F", true},
        {&hex, "20", false},    {&hex, "f", false},     {&choice, "B C", true},  {&choice, "C", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsDriverOptionValueValid(*c.option, c.value), c.valid) << c.option->key << " " << c.value;
}

TEST_F(RuntimeLibTest, MacroExpansion)
{
    // Needed for the rows with a null type, which take the target from the open project, and for
    // the project name and folder macros.
    openProject("P1");
    const std::string projects = GetProjectsDir();
    const struct
    {
        const char *text;
        bool script;
        // A given type takes precedence over the target of the open project; null falls back to
        // it.
        const char *type;
        // Where 0 is expected, the text must come back unchanged, even when part of it could be
        // read as a macro.
        int ok;
        std::string expected;
    } cases[] = {
        {"<<<TARGET>>>-<<<PROJECT_CUR>>>", true, "YKV2", 1, "YKV2-P1"},
        {"<<<TARGET>>>", true, nullptr, 1, m_type},
        {"<<<CURRENTPROJECT>>>", true, nullptr, 1, plat::joinPath(projects, "P1")},
        {"<<<RUNTIMEDIR>>>", true, "YKV2", 1, plat::programFolder() + "/RUNTIME.YKV2"},
        {"<<<COM_PORT>>>", true, nullptr, 0, "<<<COM_PORT>>>"},
        {"a<<<#1>>><<<#2>>><<<#4>>>", false, nullptr, 1, "aVFNMxVJQ"},
        {"<<<FOO>>>", false, nullptr, 0, "<<<FOO>>>"},
        {"<< only >>", false, nullptr, 1, "<< only >>"},
        {"<<<TARGET>>", true, "T", 0, "<<<TARGET>>"},
        // A value holding macros is inserted as it is, never expanded again (a value holding its
        // own macro would otherwise grow with every pass).
        {"<<<TARGET>>>", true, "<<<TARGET>>><<<TARGET>>><<<TARGET>>>", 0, "<<<TARGET>>>"},
        {"x<<<TARGET>>>", true, "<<<PROJECT_CUR>>>", 0, "x<<<TARGET>>>"},
        {"<<<<TARGET>>>>", true, "T", 1, "<T>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(ExpandToolMacros(text, c.script, c.type), c.ok);
        EXPECT_EQ(text, c.expected);
    }
    // Too long for the 260-character field: refused, not cut.
    std::string longText(200, 'x');
    // The 200 characters leave 60 of the 260, so three project paths of more than 20 characters
    // overrun the field.
    longText += "<<<CURRENTPROJECT>>><<<CURRENTPROJECT>>><<<CURRENTPROJECT>>>";
    const std::string before = longText;
    EXPECT_EQ(ExpandToolMacros(longText, true, nullptr), 0);
    EXPECT_EQ(longText, before);
}

TEST_F(RuntimeLibTest, ToolsInTheProfile)
{
    auto &profile = plat::UserProfile::instance();
    // Numbers 0, 1, 3 and 7 are taken on purpose, leaving gaps. The first new tool has to get 2,
    // the next 4 and the one after that 5.
    profile.writeString("TOOL0", "CALL", "a");
    profile.writeString("TOOL1", "CALL", "b");
    profile.writeString("TOOL1", "CAPTION_GB", "Only GB");
    profile.writeString("TOOL3", "CALL", "c");
    profile.writeString("TOOL7", "CALL", "d");
    EXPECT_EQ(LoadTool(2), nullptr);
    // CAPTION_GB serves as the caption when there is no plain CAPTION, and a tool with neither is
    // named after its number.
    EXPECT_STREQ(LoadTool(1)->caption, "Only GB");
    EXPECT_STREQ(LoadTool(7)->caption, "Tool 7");

    ExternalTool tool;
    std::snprintf(tool.caption, sizeof tool.caption, "New");
    std::snprintf(tool.call, sizeof tool.call, "/bin/true");
    tool.flags = TOOL_WAIT;
    SaveTool(tool);
    // The number was not set before the call: SaveTool picks the first free one and writes it back
    // into the structure.
    EXPECT_EQ(tool.number, 2);
    auto loaded = LoadTool(2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->call, "/bin/true");
    EXPECT_EQ(loaded->flags, TOOL_WAIT);

    const QString ini = m_dir.filePath("drv.dmk");
    writeBytes(ini, "[TOOL0]\r\nCALL=x.exe\r\nCAPTION=Imported\r\n");
    // Emptying the order list first makes the imported number stand alone in the next check.
    profile.writeString("TOOLS", "TOOLS", "");
    EXPECT_EQ(ImportToolSection(0, ini.toStdString()), 1);
    EXPECT_EQ(GetToolOrder(), "4");
    EXPECT_STREQ(LoadTool(4)->caption, "Imported");
    // With an order already present, a second import of the same section makes another tool and
    // appends its number instead of replacing tool 4.
    SetToolOrder("0,1");
    EXPECT_EQ(ImportToolSection(0, ini.toStdString()), 1);
    EXPECT_EQ(GetToolOrder(), "0,1,5");
    // The script has no TOOL1 section, so there is nothing to import.
    EXPECT_EQ(ImportToolSection(1, ini.toStdString()), 0);
    DeleteTool(5);
    EXPECT_EQ(LoadTool(5), nullptr);
}

TEST_F(RuntimeLibTest, ImportedToolsEachGetTheirOwnNumber)
{
    auto &profile = plat::UserProfile::instance();
    profile.writeString("TOOL0", "CALL", "a");
    profile.writeString("TOOL1", "CAPTION", "left from an old tool"); // no CALL: number 1 is free
    const QString ini = m_dir.filePath("tools.dmk");
    // The first section has no CALL, so it gets no number, yet the expected result is 3 while the
    // order list holds two entries. The other two sections take 1 and 2, as 0 is occupied.
    writeBytes(ini, "[TOOL0]\r\nCAPTION=No call\r\nPARAM=p\r\n"
                   "[TOOL1]\r\nCALL=one.exe\r\nCAPTION=One\r\n"
                   "[TOOL2]\r\nCALL=two.exe\r\nCAPTION=Two\r\n");
    EXPECT_EQ(ImportToolSections(ini.toStdString()), 3);
    EXPECT_EQ(GetToolOrder(), "1,2");
    EXPECT_STREQ(LoadTool(1)->call, "one.exe");
    EXPECT_STREQ(LoadTool(1)->caption, "One");
    // PARAM belongs to the section without CALL. Finding it under number 1 would mean that section
    // had been written to the free number before the next one took it over.
    EXPECT_FALSE(profile.hasKey("TOOL1", "PARAM"));
    EXPECT_STREQ(LoadTool(2)->call, "two.exe");
    EXPECT_EQ(LoadTool(3), nullptr);
}

TEST_F(RuntimeLibTest, DriverInstallRemoveAndConfinement)
{
    // NEEDFILE_2 goes to <<<CURRENTPROJECT>>>, which needs an open project to resolve.
    openProject("P1");
    const QString source = m_dir.filePath("src");
    // TARGET holds YKVX directly followed by the fixture's type, and installing for that second
    // type has to succeed. The three needed files cover the run-time folder, the script itself and
    // the project folder.
    writeBytes(source + "/NET.dmk", "[DRIVER]\r\nNAME_GB=Network\r\nDRIVERNO=26\r\nTARGET=YKVX" + QByteArray(m_type.c_str()) +
                                      "\r\n[INSTALL]\r\nNEEDFILE_0=net.bin <<<RUNTIMEDIR>>>\r\nNEEDFILE_1=NET.dmk "
                                      "<<<RUNTIMEDIR>>>\r\nNEEDFILE_2=cfg.txt <<<CURRENTPROJECT>>>\r\n"
                                      "[EDIT]\r\nCTRL_0=BAUD \"9600\" $DEC[1200..9600;19200]\r\nGB_0=Baud rate\r\n"
                                      "[TOOL0]\r\nCALL=netcfg\r\n");
    writeBytes(source + "/net.bin", "bin");
    writeBytes(source + "/cfg.txt", "cfg");

    EXPECT_EQ(InstallDriverScript(QString(source + "/NET.dmk").toStdString(), "QQQQ"), 0); // type not supported
    ASSERT_EQ(m_messages.size(), 1u);
    m_messages.clear();

    EXPECT_EQ(InstallDriverScript(QString(source + "/NET.dmk").toStdString(), m_type.c_str()), 1);
    EXPECT_EQ(m_messages.size(), 1u); // the tools question, answered No
    EXPECT_EQ(GetToolOrder(), "");
    EXPECT_TRUE(QFile::exists(m_runtime + "/net.bin"));
    EXPECT_TRUE(QFile::exists(m_runtime + "/NET.dmk"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath("projects/P1/cfg.txt")));

    LoadDriverList(m_type);
    ASSERT_EQ(GetDriverCount(), 1);
    // The name comes from the script's file name without its extension, the display name from
    // NAME_GB. The script names no other driver, which shows as a dash.
    EXPECT_STREQ(GetDriverAt(0)->name, "NET");
    EXPECT_STREQ(GetDriverAt(0)->displayName, "Network");
    EXPECT_STREQ(GetDriverAt(0)->usesDriver, "-");
    // The search ignores case: net finds the driver listed as NET.
    EXPECT_EQ(FindDriver("net")->driverNo, 26);
    auto option = LoadDriverOption("NET", m_type, 0);
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->label, "Baud rate");
    // The script has CTRL_0 alone, so index 1 yields null; a caller can count up until that
    // happens.
    EXPECT_EQ(LoadDriverOption("NET", m_type, 1), nullptr);

    // Being installed is not enough. The driver counts once the project's own section for this
    // target type names it, and there too net matches NET.
    EXPECT_EQ(ProjectHasTcpIpDriver(), 0);
    GetProject()->WriteSetting((m_type + "_DRV").c_str(), "DRV_0", "net");
    EXPECT_EQ(ProjectHasTcpIpDriver(), 1);
    EXPECT_EQ(ProjectHasWebServerDriver(), 0);

    const QString extract = m_dir.filePath("out");
    QDir().mkpath(extract);
    // Extracting brings the files named in the script along, not just the script.
    EXPECT_EQ(ExtractDriverScript("NET", QString(extract + "/NET.dmk").toStdString(), m_type), 1);
    EXPECT_TRUE(QFile::exists(extract + "/net.bin"));

    m_messages.clear();
    // Removal follows the same NEEDFILE entries as the install, so the copy in the project folder
    // goes as well as those in the run-time folder.
    EXPECT_EQ(RemoveDriverScript("NET", m_type), 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(QFile::exists(m_runtime + "/net.bin"));
    EXPECT_FALSE(QFile::exists(m_runtime + "/NET.dmk"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("projects/P1/cfg.txt")));

    // Destinations outside the project and run-time folders, and names with folders, are refused.
    const QString outside = m_dir.filePath("elsewhere");
    QDir().mkpath(outside);
    // One entry for each way out: a literal folder, a climb with .. behind an allowed macro, a
    // folder in the source name, and a macro for a folder that is not an allowed destination.
    const char *bad[] = {"NEEDFILE_0=net.bin ", "NEEDFILE_0=net.bin <<<RUNTIMEDIR>>>/../..",
                         "NEEDFILE_0=../net.bin <<<RUNTIMEDIR>>>", "NEEDFILE_0=net.bin <<<ALLPROJECTS>>>"};
    for (const char *line : bad) {
        SCOPED_TRACE(line);
        QByteArray text = "[DRIVER]\r\nTARGET=" + QByteArray(m_type.c_str()) + "\r\n[INSTALL]\r\n" + line;
        // The literal folder is known at run time alone, so the entry ending in a blank is
        // completed here.
        if (QByteArray(line).endsWith(' '))
            text += outside.toUtf8();
        writeBytes(source + "/BAD.dmk", text + "\r\n");
        // Cleared per round, so that the count below proves exactly one message for this script.
        m_messages.clear();
        EXPECT_EQ(InstallDriverScript(QString(source + "/BAD.dmk").toStdString(), m_type.c_str()), 0);
        EXPECT_EQ(m_messages.size(), 1u);
        // A refusal must leave neither the needed file outside nor the script in the run-time
        // folder.
        EXPECT_FALSE(QFile::exists(outside + "/net.bin"));
        EXPECT_FALSE(QFile::exists(m_runtime + "/BAD.dmk"));
    }

    // Answering Yes imports the tool section.
    m_answer = 6;
    EXPECT_EQ(InstallDriverScript(QString(source + "/NET.dmk").toStdString(), m_type.c_str()), 1);
    // The earlier No stored no tool, so number 0 is still free.
    EXPECT_EQ(GetToolOrder(), "0");
}

TEST_F(RuntimeLibTest, UnknownMacroInNeedFileStillInstallsTheScript)
{
    const QString source = m_dir.filePath("src");
    // The script has neither DRIVERNO nor NAME_GB, and its needed file is not created. The unknown
    // macro costs one message but does not stop the install, unlike a destination outside the
    // permitted folders.
    writeBytes(source + "/M.dmk", "[DRIVER]\r\nTARGET=" + QByteArray(m_type.c_str()) +
                                    "\r\n[INSTALL]\r\nNEEDFILE_0=a.bin <<<FOO>>>\r\n");
    EXPECT_EQ(InstallDriverScript(QString(source + "/M.dmk").toStdString(), m_type.c_str()), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(QFile::exists(m_runtime + "/M.dmk"));
    LoadDriverList(m_type);
    ASSERT_EQ(GetDriverCount(), 1);
    // Defaults for the absent entries: number -1, and the key name itself as display name.
    EXPECT_EQ(GetDriverAt(0)->driverNo, -1);
    EXPECT_STREQ(GetDriverAt(0)->displayName, "NAME_GB");
}

TEST_F(RuntimeLibTest, IoModuleDescriptions)
{
    // The letter picks the language line, E for $NE and D for $ND, and trailing blanks of the name
    // are dropped. The four numbers after $EA fill the header; the $ values after it fill the
    // switch table.
    auto info = ParseIoModuleText(";$NE Digital input  \r\n;$ND Digitaleingang\r\n;$EA 0 -1 16 0\r\n"
                                  " $1 $1 $1 $0 $1 $1 $0 $1\r\n",
                                  'E');
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->displayName, "Digital input");
    EXPECT_EQ(info->header[0], 0);
    EXPECT_EQ(info->header[1], -1);
    EXPECT_EQ(info->header[2], 16);
    EXPECT_EQ(info->switchCount, 6);
    // Switches 0, 1, 2, 4, 5 and 7 are set. A run of three or more is written as a range, a pair
    // with a plus, a single one alone.
    EXPECT_EQ(FormatSwitchPositions(*info), "0-2, 4+5, 7");
    // Byte 84 is the a-umlaut of the DOS code page and E4 that of the Windows one, so the name is
    // converted while it is read.
    EXPECT_STREQ(ParseIoModuleText(";$NE A\n;$ND \x84hnlich\n;$EA 1 2 3 4\n", 'D')->displayName, "\xe4hnlich");

    IoModuleInfo tail;
    // The run reaches the last of the 256 entries, so it must be closed without a cleared switch
    // behind it. Positions are hexadecimal, 254 and 255 giving FE and FF.
    tail.switchTable[254] = tail.switchTable[255] = 1;
    EXPECT_EQ(FormatSwitchPositions(tail), "FE+FF");
    tail.switchTable[253] = 1;
    EXPECT_EQ(FormatSwitchPositions(tail), "FD-FF");

    // $EA needs four numbers, and both a name and an $EA line have to be present; otherwise the
    // result is null.
    EXPECT_EQ(ParseIoModuleText(";$NE A\n;$EA 1 2 3\n"), nullptr);
    EXPECT_EQ(ParseIoModuleText(";$NE A\n"), nullptr);
    EXPECT_EQ(ParseIoModuleText(";$EA 1 2 3 4\n"), nullptr);

    writeBytes(m_dir.filePath("DI16.iod"), ";$NE Digital input\r\n;$EA 0 -1 16 0\r\n");
    // Put straight into the folder, since this description is meant to fail while the list is
    // loaded.
    writeBytes(m_runtime + "/broken.iod", ";$NE broken\r\n");
    EXPECT_EQ(InstallIoModule(m_dir.filePath("DI16.iod").toStdString(), m_type), 1);
    LoadIoModuleList(m_type);
    ASSERT_EQ(GetIoModuleCount(), 1); // the broken one is left out after its message
    EXPECT_EQ(m_messages.size(), 1u);
    // The list holds the file name in capitals, although the file was installed with a small
    // extension.
    EXPECT_STREQ(GetIoModuleAt(0)->fileName, "DI16.IOD");
    EXPECT_EQ(ExtractIoModule("DI16.iod", m_dir.filePath("copy.iod").toStdString(), m_type), 1);
    EXPECT_TRUE(QFile::exists(m_dir.filePath("copy.iod")));
    EXPECT_EQ(RemoveIoModule("DI16.iod", m_type), 1);
    // A name that leads out of the folder is refused.
    EXPECT_EQ(RemoveIoModule("../x.iod", m_type), 0);
}

TEST_F(RuntimeLibTest, OpenFillsTheTargetsDriversAndIoModulesAndCloseEmptiesThem)
{
    // Placed in the run-time folder without an install, so that whatever the lists hold later
    // comes from opening the project.
    writeBytes(m_runtime + "/FBUS.dmk", "[DRIVER]\r\nDRIVERNO=0\r\n");
    writeBytes(m_runtime + "/NET.dmk", "[DRIVER]\r\nDRIVERNO=26\r\n");
    writeBytes(m_runtime + "/DI16.iod", ";$NE Digital input\r\n;$EA 0 -1 16 0\r\n");
    const QByteArray type(m_type.c_str());
    writeBytes(m_dir.filePath("projects/P1/Project.QDN"),
              "[PROJECT]\r\nTARGET=" + type + "\r\n[" + type + "_DRV]\r\nDRV_0=FBUS\r\nDRV_1=NET\r\n");
    ASSERT_TRUE(GetProject()->Open("P1"));
    // No load function was called before this: Open itself has filled both lists for the target
    // type.
    EXPECT_EQ(GetDriverCount(), 2);
    ASSERT_EQ(GetIoModuleCount(), 1);
    EXPECT_STREQ(GetIoModuleAt(0)->fileName, "DI16.IOD");
    EXPECT_EQ(ProjectHasFieldbusDriver(), 1);
    EXPECT_EQ(ProjectHasTcpIpDriver(), 1);
    EXPECT_EQ(ProjectHasWebServerDriver(), 0);
    GetProject()->Close();
    EXPECT_EQ(GetDriverCount(), 0);
    EXPECT_EQ(GetIoModuleCount(), 0);
    // Without an open project the lists belong to the library pages: a Close leaves them alone.
    LoadDriverList(m_type);
    GetProject()->Close();
    EXPECT_EQ(GetDriverCount(), 2);
}

TEST(DriverOptionGrammar, RefusalMessagesAndYesNo)
{
    // Allowed are 1 to 10 and 20, so 15 falls in the gap and gives the same number as text that is
    // no number.
    const DriverOption dec = ParseDriverOptionText("D \"5\" $DEC[1..10;20]");
    const DriverOption hex = ParseDriverOptionText("H \"0\" $HEX[0..FF]");
    const DriverOption text = ParseDriverOptionText("T \"abc\" $TEXT[3..8]");
    const struct
    {
        const DriverOption *option;
        const char *value;
        // 0 means valid. Otherwise the number depends on the option's type: 8410 for text, 8411
        // for decimal and 8412 for hexadecimal values, as with 100 (256) above FF (255).
        unsigned error;
    } cases[] = {
        {&dec, "20", 0},   {&dec, "5", 0},     {&dec, "15", 8411}, {&dec, "abc", 8411},
        {&hex, "1A", 0},   {&hex, "100", 8412}, {&text, "ab", 8410}, {&text, "abc", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DriverOptionValueError(*c.option, c.value), c.error) << c.option->key << " " << c.value;
    int low = 0, high = 0;
    ASSERT_TRUE(DriverTextLimits(text, &low, &high));
    EXPECT_EQ(high, 8);
    // German and English words both count, and an empty value means no.
    for (const char *off : {"", "nein", "N", "0"})
        EXPECT_FALSE(IsDriverYesValue(off)) << off;
    for (const char *on : {"1", "J", "yes"})
        EXPECT_TRUE(IsDriverYesValue(on)) << on;
}
