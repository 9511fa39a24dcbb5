// The program commands of the application object: Save All, deleting a program, the library and
// controller settings sheets, Online IO Configuration, the hooks installed at start-up, and the
// programming environment's windows (opened by name, project documentation, strings editor).
#include "app/application.h"
#include "app/commandlayer.h"
#include "app/programcommands.h"
#include "app/projectcommands.h"
#include "app/splashwnd.h"
#include "app/buildcommands.h"
#include "appservices/shellhelpers.h"
#include "app/windowcommands.h"
#include "projectbuild/downloadchain.h"
#include "app/tests/apptestsupport.h"
#include "app/tests/appfixtures.h"
#include "ladder/ladderhost.h"
#include "ladder/projecthost/projectladderhost.h"
#include "link/controllerlink.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/userprofile.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/driverscript.h"
#include "project/externaltool.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/pages/controllersettingssheet.h"
#include "project/dialogs/drvoptionsdlg.h"
#include "project/pages/librarysheet.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

class ProgramCommandsTest : public apptest::OnlineAppTest
{
protected:
    void SetUp() override
    {
        apptest::OnlineAppTest::SetUp();
        if (HasFatalFailure())
            return;
        // The command layer's hooks, as its first command installs them.
        ASSERT_NE(GetAppCommandLayer(*GetApp(), true), nullptr);
        SetProjectsDir(m_dir.filePath("projects").toStdString());
        apptest::WriteFile(m_dir.filePath("projects/P1/Project.QDN"),
                  "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0P01V1.awl,1,Main program\r\n");
    }
};

} // namespace

TEST_F(ProgramCommandsTest, SaveAllSavesOnlyModifiedDocumentsWithAPath)
{
    CQZVKonfDoc *doc = GetApp()->GetDocument();
    // A new document has no path: nothing is saved.
    doc->SetModifiedFlag(true);
    EXPECT_EQ(OnProgramSaveAll(*GetApp()), 0);
    EXPECT_TRUE(doc->IsModified());

    const std::string file = m_dir.filePath("saved.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    EXPECT_EQ(OnProgramSaveAll(*GetApp()), 0); // not modified
    QFile::remove(QString::fromStdString(file));
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_PROGRAM_SAVE_ALL));
    EXPECT_TRUE(GetApp()->OnCommand(ID_PROGRAM_SAVE_ALL));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ProgramCommandsTest, DeleteProgramRemovesFilesAndListEntry)
{
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P1"));
    ASSERT_EQ(project->GetModuleCount(), 1);
    ModuleEntry *entry = project->GetModuleAt(0);
    const QString source = QString::fromStdString(project->GetModulePath(entry));
    apptest::WriteFile(source, "l E0.0\r\n");
    EXPECT_FALSE(IsProgramDocumentOpen(*GetApp(), entry));
    GetProjectDialogHooks().deleteProgram(entry);
    EXPECT_EQ(project->GetModuleCount(), 0);
    EXPECT_FALSE(QFile::exists(source));
    project->Close();
    ASSERT_TRUE(project->Open("P1"));
    EXPECT_EQ(project->GetModuleCount(), 0);
}

TEST_F(ProgramCommandsTest, LibraryClosesAndReopensTheProject)
{
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P1"));
    EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_CONTROLLER_SETTINGS));
    bool shown = false;
    apptest::WhenModal<CLibrarySheet>([&](CLibrarySheet *sheet) {
        shown = true;
        // The project is closed while the sheet shows its type's library.
        EXPECT_FALSE(GetProject()->IsOpen());
        EXPECT_EQ(sheet->m_drivers.PageType(), "YKV2");
        sheet->reject();
    });
    EXPECT_TRUE(GetApp()->OnCommand(ID_LIBRARY));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(project->GetName(), "P1");

    apptest::WhenModal<CControllerSettingsSheet>([&](CControllerSettingsSheet *sheet) {
        sheet->m_password.EnsureCreated();
        sheet->SetActivePage(3);
        sheet->findChild<QLineEdit *>("1079")->setText("pw");
        sheet->PressOK();
    });
    EXPECT_TRUE(GetApp()->OnCommand(ID_CONTROLLER_SETTINGS));
    EXPECT_EQ(project->GetPassword(), "pw");
    project->Close();
    EXPECT_FALSE(GetApp()->IsCommandEnabled(ID_CONTROLLER_SETTINGS));
}

TEST_F(ProgramCommandsTest, OnlineIoConfigurationWithoutProjectGoesOnlineWithANewConfiguration)
{
    const std::string file = m_dir.filePath("old.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_ONLINE_IO_CONFIGURATION));
    EXPECT_TRUE(GetApp()->OnCommand(ID_ONLINE_IO_CONFIGURATION));
    EXPECT_TRUE(GetApp()->GetDocument()->GetPathName().empty());
    EXPECT_TRUE(GetApp()->GetMainWnd()->IsOnline());
    GetApp()->GetMainWnd()->SendCommand(32864);

    // With a project the pseudo document "IOConfig" is opened; no template claims it here, so
    // the open fails and nothing goes online.
    ASSERT_TRUE(GetApp()->GetProject()->Open("P1"));
    GetApp()->OnCommand(ID_ONLINE_IO_CONFIGURATION);
    EXPECT_FALSE(GetApp()->GetMainWnd()->IsOnline());
}

TEST_F(ProgramCommandsTest, WindowCommandsFollowTheProjectAndTheConnection)
{
    const int online[] = {ID_ONLINE_CONTROL_PANEL, ID_ONLINE_TERMINAL, ID_ONLINE_FILE_TRANSFER};
    const int project[] = {ID_VIEW_PROJECT_WINDOW, ID_VIEW_ALLOCATION_LIST, ID_VIEW_IO_CONFIGURATION,
                           ID_VIEW_DRIVER_CONFIGURATION, ID_VIEW_PROJECT_DOCUMENTATION, ID_VIEW_STRINGS};
    for (const bool open : {false, true}) {
        if (open) {
            ASSERT_TRUE(GetApp()->GetProject()->Open("P1"));
        }
        for (int id : online)
            EXPECT_TRUE(GetApp()->IsCommandEnabled(id)) << id;
        for (int id : project)
            EXPECT_EQ(GetApp()->IsCommandEnabled(id), open) << id;
        // No online-display windows in this build.
        EXPECT_FALSE(GetApp()->IsCommandEnabled(ID_ONLINE_DISPLAY));
    }
    // The web browser needs the network connection.
    EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_ONLINE_BROWSER));
    GetApp()->SetCiSettings(0, "/dev/ttyS0", 9600, "", false);
    EXPECT_FALSE(GetApp()->IsCommandEnabled(ID_ONLINE_BROWSER));
}

// The project's window layout: opening the project opens every window named in WINDOWS by its
// name (more than 4096 characters of names too), the one that opens takes its saved place, and
// Close writes the section anew with the windows that are open.
TEST_F(ProgramCommandsTest, ProjectWindowLayoutIsReadAtOpenAndWrittenAtClose)
{
    const std::string file = m_dir.filePath("layout.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    const std::string projectFile = m_dir.filePath("projects/P1/Project.QDN").toStdString();
    std::string layout = apptest::ReadFile(QString::fromStdString(projectFile)).toStdString() + "[WINDOWS]\r\n";
    for (int i = 0; i < 200; ++i)
        layout += "AllocList_of_an_older_layout_" + std::to_string(1000 + i) + "=\r\n";
    layout += "ProjectTree=0,1,-1,-1,-1,-1,1,2,3,4\r\n";
    // Names are without a folder: a path is not opened.
    const std::string elsewhere = m_dir.filePath("elsewhere.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(elsewhere));
    layout += "layout.qzv=0,1,-1,-1,-1,-1,40,50,640,530\r\n";
    layout += elsewhere + "=0,1,-1,-1,-1,-1,0,0,300,300\r\n";
    ASSERT_GT(layout.size(), 6000u);
    apptest::WriteFile(QString::fromStdString(projectFile), QByteArray::fromStdString(layout));

    m_messages.clear();
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const int opened = OpenProject(*GetApp(), "P1");
    QDir::setCurrent(folder);
    ASSERT_EQ(opened, 1);
    // No window of this build claims the environment's names: each fails as a missing file does.
    EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), "Failed to open document."), 201);
    ASSERT_NE(GetApp()->GetDocument(), nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(GetApp()->GetDocument()->GetPathName())).fileName(),
              QStringLiteral("layout.qzv"));
    EXPECT_EQ(GetApp()->GetMainWnd()->geometry(), QRect(40, 50, 600, 480));

    EXPECT_TRUE(GetApp()->OnCommand(32782)); // Close
    EXPECT_FALSE(GetApp()->GetProject()->IsOpen());
    // None of the environment's windows is open; without the docked tree its place goes too.
    EXPECT_TRUE(plat::GetPrivateProfileKeys("WINDOWS", projectFile).empty());
    EXPECT_EQ(plat::GetPrivateProfileString("PROJECT", "TARGET", "", projectFile), "YKV2");
}

TEST_F(ProgramCommandsTest, WindowNamesOpenAsMissingFilesAndLeaveTheDocument)
{
    const std::string file = m_dir.filePath("kept.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    ASSERT_TRUE(GetApp()->GetProject()->Open("P1"));
    for (int id : {ID_ONLINE_CONTROL_PANEL, ID_ONLINE_TERMINAL, ID_ONLINE_FILE_TRANSFER, ID_ONLINE_BROWSER,
                   ID_VIEW_PROJECT_WINDOW, ID_VIEW_ALLOCATION_LIST, ID_VIEW_IO_CONFIGURATION,
                   ID_VIEW_DRIVER_CONFIGURATION}) {
        m_messages.clear();
        EXPECT_FALSE(WindowDocumentName(id).empty());
        EXPECT_TRUE(GetApp()->OnCommand(id)) << id;
        ASSERT_EQ(m_messages.size(), 1u) << id;
        EXPECT_EQ(m_messages[0], "Failed to open document.");
        EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), file);
    }
    m_messages.clear();
    EXPECT_TRUE(GetApp()->OnCommand(ID_ONLINE_DISPLAY));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ProgramCommandsTest, ProjectDocumentationIsMadeAndHandedToTheDesktop)
{
    ASSERT_TRUE(GetApp()->GetProject()->Open("P1"));
    std::vector<std::string> opened;
    bool accept = true;
    const ShellFileOpener old = SetShellFileOpener([&](const std::string &path) {
        opened.push_back(path);
        return accept;
    });
    const QString doc = m_dir.filePath("projects/P1/Project.txt");
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_PROJECT_DOCUMENTATION));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(opened[0])).canonicalFilePath(), QFileInfo(doc).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(doc).isFile());
    EXPECT_EQ(QFileInfo(doc).size(), 0);
    EXPECT_TRUE(m_messages.empty());

    // An existing file is kept as it is; no application for it is told with the path.
    apptest::WriteFile(doc, "notes\r\n");
    accept = false;
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_PROJECT_DOCUMENTATION));
    EXPECT_EQ(QFileInfo(doc).size(), 7);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "'" + opened.back() + "'\n\nThere is no application associated with \n"
                                                   "the given file name extension.");
    SetShellFileOpener(old);

    // Without an opener the shell's own checks: a missing folder is not found.
    EXPECT_EQ(ShellOpenFile(m_dir.filePath("gone/Project.txt").toStdString()), 3);
    EXPECT_EQ(ShellOpenFile(m_dir.filePath("projects/P1/none.txt").toStdString()), 2);
}

TEST_F(ProgramCommandsTest, StringsAddsTheDriverAndAsksForItsFileBeforeTheEditor)
{
    // A controller type of this test's own, with a strings driver that names its file.
    const std::string type = "ZS" + std::to_string(::getpid() % 100);
    const QString runtime = QString::fromStdString(plat::programFolder()) + "/RUNTIME." + QString::fromStdString(type);
    apptest::WriteFile(runtime + "/STRINGS.dmk", "[DRIVER]\r\nNAME_GB=Strings\r\n[EDIT]\r\n"
                                        "CTRL_0=FILE \"\" $TEXT[64]\r\nGB_0=Strings file\r\n");
    apptest::WriteFile(m_dir.filePath("projects/P2/Project.QDN"),
              "[PROJECT]\r\nTARGET=" + QByteArray(type.c_str()) + "\r\n[" + QByteArray(type.c_str()) +
                  "_DRV]\r\nDRV_0=SER\r\n");
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P2"));
    std::vector<unsigned> asked;
    int answer = 2; // Cancel
    SetUiMessageBoxHandler([&](const std::string &text, UINT, UINT) {
        m_messages.push_back(text);
        return answer;
    });

    // Cancel: nothing is added.
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_STRINGS));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind("Sorry, no string driver configured", 0), 0u);
    EXPECT_EQ(project->ReadSetting(type + "_DRV", "DRV_1"), "");

    // OK: the driver's options are asked; confirmed without a file name the driver is added and the
    // options come again, until a file is named; then the strings editor opens (no window claims
    // it in this build, so the open fails as for a missing file).
    answer = 1;
    m_messages.clear();
    int dialogs = 0;
    std::function<void(CDrvOptionsDlg *)> fill = [&](CDrvOptionsDlg *dlg) {
        ++dialogs;
        auto *edit = qobject_cast<QLineEdit *>(dlg->FindControl(101));
        ASSERT_NE(edit, nullptr);
        if (dialogs == 2)
            edit->setText("Strings.txt");
        if (dialogs == 1)
            apptest::WhenModal<CDrvOptionsDlg>(fill);
        dlg->accept();
    };
    apptest::WhenModal<CDrvOptionsDlg>(fill);
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_STRINGS));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(project->ReadSetting(type + "_DRV", "DRV_1"), "STRINGS");
    EXPECT_EQ(project->ReadSetting(type + "_DRV_STRINGS", "FILE"), "Strings.txt");
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], "Failed to open document.");

    // With driver and file the editor is opened at once; cancelling the options ends the command.
    m_messages.clear();
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_STRINGS));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Failed to open document."});
    project->WriteSetting((type + "_DRV_STRINGS").c_str(), "FILE", "");
    apptest::WhenModal<CDrvOptionsDlg>([](CDrvOptionsDlg *dlg) { dlg->reject(); });
    m_messages.clear();
    EXPECT_TRUE(GetApp()->OnCommand(ID_VIEW_STRINGS));
    EXPECT_TRUE(m_messages.empty());
    project->Close();
    QDir(runtime).removeRecursively();
}

TEST_F(ProgramCommandsTest, BreakpointOpenProgramOpensTheSourceOnlineAndADownloadKeepsItThere)
{
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P1"));
    // The program's source file holds a configuration here, so that the one document type of this
    // build opens it.
    const std::string source = project->GetModulePath(project->GetModuleAt(0));
    ASSERT_TRUE(apptest::WriteSampleConfiguration(source));
    OpenBreakpointProgram(*GetApp(), 7); // no such program
    EXPECT_NE(GetApp()->GetDocument()->GetPathName(), source);
    OpenBreakpointProgram(*GetApp(), 1);
    EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), source);
    ASSERT_TRUE(apptest::WaitFor([] { return GetApp()->GetMainWnd()->IsOnline(); }, 5000));

    // A tool that releases the serial port leaves the windows online on a network connection.
    ExternalTool tool;
    tool.flags = TOOL_WAIT | TOOL_CLOSE_ONLINE;
    std::snprintf(tool.call, sizeof tool.call, "%s", "/bin/true");
    EXPECT_EQ(RunTool(tool), 0);
    EXPECT_TRUE(GetApp()->GetMainWnd()->IsOnline());

    // A running download holds the terminal windows online.
    GetDownloadState().running = 1;
    EXPECT_EQ(GetApp()->LeaveOnlineMode(false), 0);
    EXPECT_TRUE(GetApp()->GetMainWnd()->IsOnline());
    GetDownloadState().running = 0;
    EXPECT_EQ(GetApp()->LeaveOnlineMode(false), 1);
    EXPECT_FALSE(GetApp()->GetMainWnd()->IsOnline());
}

TEST_F(ProgramCommandsTest, LoginRunsTheLibrarysLoginForTheMainWindowAndReleasesItsBinding)
{
    // A controller of its own on loopback.
    auto files = std::make_shared<qzvsim::SimFileSystem>();
    auto controller = std::make_shared<qzvsim::VjqControllerPersonality>(files);
    qzvsim::TerminalSimulator sim(controller, files);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    GetApp()->SetCiSettings(1, "", 0, sim.address(), false);

    // The login dialog stays open after its result until the user closes it.
    bool shown = false;
    apptest::WhenModal<QDialog>([&](QDialog *dialog) {
        shown = true;
        apptest::WaitFor([&] { return !controller->commandLog().empty(); }, 5000);
        dialog->reject();
    });
    EXPECT_TRUE(GetApp()->OnCommand(ID_ONLINE_LOGIN));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(controller->commandLog().empty()) << "the login never reached the controller";
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    sim.stop();
}
