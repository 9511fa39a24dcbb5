/*
 * Tests the library sheet with its driver and I/O module pages, from the column texts and sort
 * rules to installing, extracting and deinstalling real files. The page tests build a temporary
 * run-time folder and a source folder, open a sheet on them and then compare the rows with the
 * files on disk. File dialogs are answered by a chooser function and message boxes by queued
 * answers, 6 for Yes and 7 for No. Page state such as the sort order and last folder lives outside
 * the pages, so the fixtures reset it before each test.
 */
#include "pagestestsupport.h"

#include "platform/paths.h"
#include "platform/userprofile.h"
#include "project/driverscript.h"
#include "project/externaltool.h"
#include "project/iomodule.h"
#include "project/jqxproject.h"
#include "project/pages/librarypages.h"
#include "project/pages/librarysheet.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

#include <cstring>

namespace {

// The default "-" marks a driver that uses no other one, and the number -1 marks one without a
// number.
DriverInfo driver(const char *name, int number, const char *uses = "-", const char *display = "")
{
    DriverInfo d;
    d.driverNo = number;
    std::strcpy(d.name, name);
    std::strcpy(d.usesDriver, uses);
    std::strcpy(d.displayName, display);
    return d;
}

// Looks for a part of a message, so a test need not repeat the names and line breaks around it.
bool contains(const std::vector<std::string> &messages, const char *part)
{
    for (const std::string &m : messages)
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(LibraryPagesTest, DriverColumnsAndOrder)
{
    const DriverInfo plain = driver("SERIAL", 5, "-", "Serial interface");
    const DriverInfo unnumbered = driver("EXTRA", -1, "SERIAL", "extra");
    EXPECT_EQ(DriverColumnText(plain, 0), "SERIAL");
    EXPECT_EQ(DriverColumnText(plain, 1), "5");
    // A driver without a number is shown in brackets and its number column stays empty, so -1
    // never appears in the list.
    EXPECT_EQ(DriverColumnText(unnumbered, 0), "[ EXTRA ]");
    EXPECT_EQ(DriverColumnText(unnumbered, 1), "");
    EXPECT_EQ(DriverColumnText(unnumbered, 2), "SERIAL");
    EXPECT_EQ(DriverColumnText(plain, 3), "Serial interface");

    const DriverInfo zero = driver("FIELD", 0, "-", "Fieldbus");
    struct Case
    {
        const DriverInfo *a, *b;
        int column, sign;
    } cases[] = {
        {&unnumbered, &zero, 1, -1}, // without number before number 0
        {&zero, &plain, 1, -1},
        {&plain, &plain, 1, 0},
        {&unnumbered, &plain, 0, -1}, // names without regard to the brackets
        {&plain, &unnumbered, 2, -1}, // "-" before "SERIAL"
        {&unnumbered, &zero, 3, -1},  // "extra" before "Fieldbus" without regard to case
        {&zero, &plain, 3, -1},
    };
    for (const Case &c : cases) {
        // Only the sign of the comparison counts, so any positive or negative result is reduced to
        // 1 or -1 before it is checked.
        const int order = CompareDrivers(*c.a, *c.b, c.column);
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a->name << " " << c.b->name << " column " << c.column;
    }
}

TEST(LibraryPagesTest, IoModuleColumnsAndOrder)
{
    // The 'E' picks the $NE name over the $ND one. The four $EA numbers fill the columns in
    // another order: the third and fourth come first, then the first and second, with -1 shown as
    // empty.
    auto module = ParseIoModuleText(";$NE Digital input\r\n;$ND Digitaleingang\r\n;$EA 0 -1 16 0\r\n"
                                    " $1 $1 $1 $0 $1 $1 $0 $1\r\n",
                                    'E');
    ASSERT_TRUE(module);
    std::strcpy(module->fileName, "DI16.IOD");
    // The last text sums up the switches by position. Set are 0, 1, 2, 4, 5 and 7: a run of three
    // becomes "0-2", a pair becomes "4+5" and a single one stands alone.
    const char *expected[] = {"Digital input", "DI16.IOD", "16", "0", "0", "", "0-2, 4+5, 7"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(IoModuleColumnText(*module, column), expected[column]) << column;

    IoModuleInfo other = *module;
    other.header[1] = 4; // OW 4 sorts after -1
    other.header[2] = 8;
    EXPECT_LT(CompareIoModules(*module, other, 5), 0);
    EXPECT_GT(CompareIoModules(*module, other, 2), 0);
    EXPECT_EQ(CompareIoModules(*module, other, IO_SWITCH_COLUMN), 0);
}

TEST(LibraryPagesTest, FileNamesTypesAndFilters)
{
    // The extension is compared without regard to case. A dot in a folder name does not count, and
    // neither does a name that consists of the extension alone.
    struct Case
    {
        const char *path, *extension;
        bool expected;
    } cases[] = {
        {"/a/b/X.DMK", "dmk", true}, {"/a/b/x.dmk", "dmk", true}, {"/a/b/x.txt", "dmk", false},
        {"/a/b.dmk/x", "dmk", false}, {"/a/.dmk", "dmk", false},  {"x.iod", "iod", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasFileExtension(c.path, c.extension), c.expected) << c.path;
    EXPECT_EQ(FileTitleOf("/a/b/lib.prog.dmk"), "lib.prog");
    EXPECT_EQ(FileNameOf("/a/b/lib.dmk"), "lib.dmk");
    EXPECT_EQ(FolderOf("/a/b/lib.dmk"), "/a/b");

    // The function may rewrite its argument, which is why a variable is passed. A known type is
    // found in any case, while an empty or unknown one falls back to index 0.
    std::string type = "ykv2";
    EXPECT_EQ(ResolveLibraryPageType(type), 1);
    type.clear();
    EXPECT_EQ(ResolveLibraryPageType(type), 0);
    EXPECT_EQ(type, "YKVX"); // an empty type shows the first target, the terminal's controller
    type = "NONE";
    EXPECT_EQ(ResolveLibraryPageType(type), 0);
    EXPECT_EQ(LibraryTypeOfDisplayName("ykv-qzv"), "YKVX");
    EXPECT_EQ(LibraryTypeOfDisplayName("no such type"), "YKVX");

    // The input pairs a label with its patterns, separated by bars. The result keeps one label
    // with the patterns in brackets, divided by blanks instead of semicolons, and must not repeat
    // patterns that the label already contains.
    EXPECT_EQ(FileDialogFilter("JQX Driver Scripts (*.dmk)|*.dmk||"), "JQX Driver Scripts (*.dmk)");
    EXPECT_EQ(FileDialogFilter("Executables(*.exe;*.com)|*.exe;*.com|"), "Executables (*.exe *.com)");
}

// Sets up an open QRV1 project, a run-time folder with three drivers and a source folder with
// scripts to install. The tests rely on these exact names and numbers for their row positions.
class DriversPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_runtime = m_env.RuntimeFolder("QRV1");
        m_env.MakeProject("P1", "[PROJECT]\r\nTARGET=QRV1\r\n");
        ASSERT_TRUE(GetProject()->Open("P1"));
        // The library sheet owns the lists; the test keeps the project open so that the sample's
        // needed file may go into it.
        FreeDriverList();
        FreeIoModuleList();
        WriteFile(m_runtime + "/SERIAL.dmk", "[DRIVER]\r\nNAME_GB=Serial\r\nDRIVERNO=5\r\nTARGET=QRV1\r\n");
        WriteFile(m_runtime + "/FIELD.dmk", "[DRIVER]\r\nNAME_GB=Fieldbus\r\nDRIVERNO=0\r\nTARGET=QRV1\r\n");
        WriteFile(m_runtime + "/EXTRA.dmk", "[DRIVER]\r\nNAME_GB=Extra\r\nUSESDRIVER=SERIAL\r\nTARGET=QRV1\r\n");
        // This script covers the cases of an installation: a file for the project folder, one for
        // the run-time folder, the script itself among its needed files, and a tool entry that
        // brings up a question.
        WriteFile(m_env.Path("source/SAMPLE.dmk"),
                      "[DRIVER]\r\nNAME_GB=Sample driver\r\nDRIVERNO=40\r\nTARGET=QRV1QRV2\r\n"
                      "[INSTALL]\r\nNEEDFILE_0=SAMPLE.BIN <<<CURRENTPROJECT>>>\r\n"
                      "NEEDFILE_1=SAMPLE.dmk <<<RUNTIMEDIR>>>\r\n"
                      "NEEDFILE_2=SAMPLE.CFG <<<RUNTIMEDIR>>>\r\n"
                      "[TOOL0]\r\nCALL=<<<JQXDIR>>>/sampletool\r\nCAPTION=Sample tool\r\n");
        WriteFile(m_env.Path("source/SAMPLE.BIN"), "binary");
        WriteFile(m_env.Path("source/SAMPLE.CFG"), "config");
        // The needed file names an absolute folder that is neither the project's nor the run-time
        // one, so installing this script has to be refused.
        WriteFile(m_env.Path("source/ESCAPE.dmk"),
                      "[DRIVER]\r\nNAME_GB=Escape\r\nTARGET=QRV1\r\n[INSTALL]\r\nNEEDFILE_0=ESCAPE.BIN " +
                          m_env.Path("outside").toUtf8() + "\r\n");
        WriteFile(m_env.Path("source/ESCAPE.BIN"), "x");
        WriteFile(m_env.Path("source/notes.txt"), "x");
        // Clears what an earlier test left behind before the page type is set for this one.
        DriversPageState() = {};
        CDriversPg::SetPageType("QRV1");
    }
    // The choosers capture the test's local variables by reference, so none may stay installed
    // once the test body has ended.
    void TearDown() override { SetFileDialogChooser({}); }

    std::vector<std::string> names(const CDriversPg &page)
    {
        std::vector<std::string> out;
        for (int i = 0; i < page.GetRowCount(); ++i)
            out.push_back(page.GetCellText(i, 0).toStdString());
        return out;
    }

    PagesEnvironment m_env;
    QString m_runtime;
};

TEST_F(DriversPageTest, ListsSortsAndSwitchesType)
{
    CLibrarySheet sheet("QRV1");
    sheet.Prepare();
    sheet.SetActivePage(1);
    CDriversPg &page = sheet.m_drivers;
    ASSERT_TRUE(page.IsCreated());
    EXPECT_EQ(page.TypeCombo()->currentText(), "QRV1");
    EXPECT_EQ(names(page), (std::vector<std::string>{"[ EXTRA ]", "FIELD", "SERIAL"}));
    EXPECT_EQ(page.GetCellText(0, 1), "");
    EXPECT_EQ(page.GetCellText(0, 2), "SERIAL");
    // Nothing is selected yet; the buttons become usable with the selection on the next line.
    EXPECT_FALSE(page.DeinstallButton()->isEnabled());
    page.SelectRow(1);
    EXPECT_TRUE(page.DeinstallButton()->isEnabled());
    EXPECT_TRUE(page.ExtractButton()->isEnabled());

    page.OnColumnClick(1); // by number ascending: -1, 0, 5
    // Ascending by number gives the same rows as ascending by name, so it is the reversed order
    // after the second click that shows the number column at work.
    EXPECT_EQ(names(page), (std::vector<std::string>{"[ EXTRA ]", "FIELD", "SERIAL"}));
    page.OnColumnClick(1);
    EXPECT_EQ(names(page), (std::vector<std::string>{"SERIAL", "FIELD", "[ EXTRA ]"}));
    EXPECT_FALSE(DriversPageState().ascending);
    // A click on another column starts ascending again and does not carry over the descending
    // order.
    page.OnColumnClick(0);
    EXPECT_EQ(names(page), (std::vector<std::string>{"[ EXTRA ]", "FIELD", "SERIAL"}));
    EXPECT_TRUE(DriversPageState().ascending);
    SaveScreenshot(&sheet, "driverspg");

    page.SetListView(true);
    EXPECT_FALSE(page.ListView()->isHidden());
    EXPECT_TRUE(page.ReportView()->isHidden());
    page.SetListView(false);

    // Another type: its own (here missing) folder lists nothing and disables the list.
    page.TypeCombo()->setCurrentIndex(page.TypeCombo()->findText("QRV2"));
    EXPECT_EQ(DriversPageState().pageType, "QRV2");
    EXPECT_EQ(page.GetRowCount(), 0);
    EXPECT_FALSE(page.ReportView()->isEnabled());
}

TEST_F(DriversPageTest, InstallAndDeinstallSampleDriver)
{
    // Held by pointer because the test destroys the sheet before its end, to see the driver list
    // emptied.
    auto sheet = std::make_unique<CLibrarySheet>("QRV1");
    sheet->Prepare();
    sheet->SetActivePage(1);
    CDriversPg &page = sheet->m_drivers;

    // The Install button's file dialog, answered with the sample; the tools question answered Yes.
    SetFileDialogChooser([&](const FileDialogRequest &request) {
        EXPECT_FALSE(request.save);
        EXPECT_EQ(request.defaultExtension, "dmk");
        return m_env.Path("source/SAMPLE.dmk").toStdString();
    });
    m_env.answers = {6};
    page.InstallButton()->click();
    // The new driver sorts in at row 2, the row that the extract and deinstall steps below select.
    EXPECT_EQ(names(page), (std::vector<std::string>{"[ EXTRA ]", "FIELD", "SAMPLE", "SERIAL"}));
    EXPECT_EQ(ReadFile(m_runtime + "/SAMPLE.dmk").left(8), "[DRIVER]");
    EXPECT_EQ(ReadFile(m_runtime + "/SAMPLE.CFG"), "config");
    EXPECT_EQ(ReadFile(QString::fromStdString(GetProject()->GetFolder()) + "/SAMPLE.BIN"), "binary");
    EXPECT_EQ(DriversPageState().lastFolder, m_env.Path("source").toStdString());
    auto tool = LoadTool(0);
    ASSERT_TRUE(tool);
    EXPECT_STREQ(tool->caption, "Sample tool");

    // Installing it again asks first; No changes nothing.
    WriteFile(m_env.Path("source/SAMPLE.CFG"), "changed");
    m_env.messages.clear();
    m_env.answers = {7};
    // The path differs from the installed script only in case and must still count as the same
    // driver.
    page.InstallFile(m_env.Path("source/sample.DMK").toStdString());
    ASSERT_EQ(m_env.messages.size(), 1u);
    EXPECT_TRUE(contains(m_env.messages, "This driver already exists"));
    // The source file now reads "changed", so "config" proves that the No left the installed copy
    // alone.
    EXPECT_EQ(ReadFile(m_runtime + "/SAMPLE.CFG"), "config");

    // Another extension is refused before anything is copied.
    m_env.messages.clear();
    page.InstallFile(m_env.Path("source/notes.txt").toStdString());
    EXPECT_TRUE(contains(m_env.messages, "Not an JQX driver script"));

    // A needed file bound outside the project and the run-time folders refuses the installation.
    m_env.messages.clear();
    page.InstallFile(m_env.Path("source/ESCAPE.dmk").toStdString());
    EXPECT_TRUE(contains(m_env.messages, "may only go into"));
    EXPECT_FALSE(QFile::exists(m_env.Path("outside/ESCAPE.BIN")));
    EXPECT_FALSE(QFile::exists(m_runtime + "/ESCAPE.dmk"));
    // Three drivers from the fixture plus the sample: neither refused file has added a row.
    EXPECT_EQ(page.GetRowCount(), 4);

    // Extract the sample next to a copy folder; a changed extension is refused.
    page.SelectRow(2);
    ASSERT_EQ(page.GetCellText(2, 0), "SAMPLE");
    // The Extract button's save dialog proposes the script's file; Cancel does nothing.
    FileDialogRequest asked;
    // Records the request for the checks below and returns an empty path, which stands for Cancel.
    SetFileDialogChooser([&](const FileDialogRequest &request) {
        asked = request;
        return std::string();
    });
    page.ExtractButton()->click();
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.fileName, "SAMPLE.dmk");
    EXPECT_EQ(asked.folder, m_env.Path("source").toStdString());
    m_env.messages.clear();
    page.ExtractTo(m_env.Path("copy/SAMPLE.txt").toStdString());
    EXPECT_TRUE(contains(m_env.messages, "You must not change the extension"));
    QDir().mkpath(m_env.Path("copy"));
    page.ExtractTo(m_env.Path("copy/SAMPLE.dmk").toStdString());
    EXPECT_TRUE(QFile::exists(m_env.Path("copy/SAMPLE.dmk")));
    // The run-time copy still says "config" while the source says "changed", so this also shows
    // that extracting takes the installed file.
    EXPECT_EQ(ReadFile(m_env.Path("copy/SAMPLE.CFG")), "config");

    // Deinstall: No keeps it, Yes removes the script and its needed files.
    m_env.answers = {7};
    page.DeinstallButton()->click();
    EXPECT_TRUE(QFile::exists(m_runtime + "/SAMPLE.dmk"));
    // Selects the row anew, so the second click does not depend on the selection outlasting the
    // refused deinstallation.
    page.SelectRow(2);
    m_env.messages.clear();
    m_env.answers = {6};
    page.DeinstallButton()->click();
    EXPECT_TRUE(contains(m_env.messages, "Do you really want to delete this driver?"));
    EXPECT_FALSE(QFile::exists(m_runtime + "/SAMPLE.dmk"));
    EXPECT_FALSE(QFile::exists(m_runtime + "/SAMPLE.CFG"));
    // Deinstalling also reaches the file that went into the project folder, not just those in the
    // run-time folder.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GetProject()->GetFolder()) + "/SAMPLE.BIN"));
    EXPECT_EQ(names(page), (std::vector<std::string>{"[ EXTRA ]", "FIELD", "SERIAL"}));

    // Closing the sheet empties the process-wide list.
    sheet.reset();
    EXPECT_EQ(GetDriverCount(), 0);
}

// Adds module descriptions to the driver fixture, whose SetUp must run first because it creates
// the run-time folder and opens the project.
class IoModulesPageTest : public DriversPageTest
{
protected:
    void SetUp() override
    {
        DriversPageTest::SetUp();
        WriteFile(m_runtime + "/DI16.iod", ";$NE Digital input 16\r\n;$EA 0 -1 16 0\r\n $1 $1 $1 $0 $1 $1\r\n");
        WriteFile(m_runtime + "/AO2.iod", ";$NE Analog output 2\r\n;$EA -1 4 0 2\r\n");
        // Three numbers where the other descriptions have four: this one must be reported and left
        // out of the list.
        WriteFile(m_runtime + "/BAD.iod", ";$NE Broken\r\n;$EA 1 2 3\r\n");
        WriteFile(m_env.Path("source/DO8.iod"), ";$NE Digital output 8\r\n;$EA -1 2 0 8\r\n");
        IoModulesPageState() = {};
    }
};

TEST_F(IoModulesPageTest, ListsInstallsAndRefusesTheSwitchColumn)
{
    CLibrarySheet sheet("QRV1");
    sheet.Prepare();
    CIOModulesPg &page = sheet.m_ioModules;
    ASSERT_TRUE(page.IsCreated());
    // The broken description is reported and left out.
    EXPECT_TRUE(contains(m_env.messages, "Invalid IOD file format"));
    ASSERT_EQ(page.GetRowCount(), 2);
    EXPECT_EQ(page.GetCellText(0, 0), "Analog output 2");
    // The first $EA number of this module is -1 and shows as empty, while the second, 4, appears
    // in the next column.
    EXPECT_EQ(page.GetCellText(0, 4), "");
    EXPECT_EQ(page.GetCellText(0, 5), "4");
    EXPECT_EQ(page.GetCellText(1, 6), "0-2, 4+5");
    EXPECT_TRUE(page.Notice()->isHidden());
    EXPECT_TRUE(page.InstallButton()->isEnabled());
    SaveScreenshot(&sheet, "iomodulespg");

    m_env.messages.clear();
    page.OnColumnClick(IO_SWITCH_COLUMN);
    EXPECT_TRUE(contains(m_env.messages, "cannot be sorted"));
    // The refused click must leave the rows in the order they had.
    EXPECT_EQ(page.GetCellText(0, 0), "Analog output 2");
    // The first click sorts by inputs ascending, 0 then 16, and the second turns it round. That
    // brings the digital module to the top, where neither the name order nor the first click would
    // put it.
    page.OnColumnClick(2); // by inputs: 0, 16
    page.OnColumnClick(2);
    EXPECT_EQ(page.GetCellText(0, 0), "Digital input 16");

    page.InstallFile(m_env.Path("source/DO8.iod").toStdString());
    EXPECT_EQ(page.GetRowCount(), 3);
    EXPECT_TRUE(QFile::exists(m_runtime + "/DO8.iod"));
    m_env.messages.clear();
    m_env.answers = {7};
    page.InstallFile(m_env.Path("source/do8.IOD").toStdString());
    EXPECT_TRUE(contains(m_env.messages, "'Digital output 8'\n\nThe IO module already exists."));

    // Finds the row by file name, since the list is still sorted by inputs and this module shares
    // its 0 with the analog one. The name appears in capitals although the file was installed as
    // DO8.iod.
    for (int row = 0; row < page.GetRowCount(); ++row)
        if (page.GetCellText(row, 1) == "DO8.IOD")
            page.SelectRow(row);
    EXPECT_TRUE(page.DeinstallButton()->isEnabled());
    FileDialogRequest asked;
    SetFileDialogChooser([&](const FileDialogRequest &request) {
        asked = request;
        return std::string();
    });
    page.OnExtract();
    EXPECT_EQ(asked.fileName, "DO8.IOD");
    EXPECT_EQ(asked.defaultExtension, "iod");
    m_env.messages.clear();
    m_env.answers = {6};
    page.OnDeinstall();
    EXPECT_TRUE(contains(m_env.messages, "Digital output 8"));
    EXPECT_FALSE(QFile::exists(m_runtime + "/DO8.iod"));
    EXPECT_EQ(page.GetRowCount(), 2);
}

TEST_F(IoModulesPageTest, TerminalControllerShowsTheNotice)
{
    // The fixture has opened a QRV1 project, which has to be closed for the sheet to start without
    // a type.
    GetProject()->Close();
    IoModulesPageState().pageType.clear(); // no project, no type: the first target, YKV-QZV
    CLibrarySheet sheet("");
    sheet.Prepare();
    CIOModulesPg &page = sheet.m_ioModules;
    EXPECT_EQ(page.TypeCombo()->currentText(), "YKV-QZV");
    EXPECT_FALSE(page.Notice()->isHidden());
    EXPECT_TRUE(page.ReportView()->isHidden());
    EXPECT_FALSE(page.InstallButton()->isEnabled());
    SaveScreenshot(&sheet, "iomodulespg_ykvx");
    m_env.messages.clear();
    // Calls the handler directly, past the disabled button, to show that it refuses this
    // controller type by itself.
    page.OnInstall();
    EXPECT_TRUE(contains(m_env.messages, "not supported for YKV-QZV controllers"));

    // Back to a type with a library: the list returns.
    page.TypeCombo()->setCurrentIndex(page.TypeCombo()->findText("QRV1"));
    EXPECT_TRUE(page.Notice()->isHidden());
    EXPECT_FALSE(page.ReportView()->isHidden());
    // The two valid modules from the fixture are listed again; the broken one stays out.
    EXPECT_EQ(page.GetRowCount(), 2);
}
