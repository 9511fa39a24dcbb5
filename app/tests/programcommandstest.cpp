// The program commands of the application object: Save All, deleting a program, the library and
// controller settings sheets, Online IO Configuration, and the hooks installed at start-up.
#include "app/application.h"
#include "app/programcommands.h"
#include "app/splashwnd.h"
#include "app/tests/apptestsupport.h"
#include "ladder/ladderhost.h"
#include "ladder/projecthost/projectladderhost.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/userprofile.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/driverscript.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/pages/controllersettingssheet.h"
#include "project/pages/librarysheet.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class ProgramCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        apptest::UseFreshProfile(m_dir);
        // The access library beside the program, a terminal simulator on loopback.
        CControllerLink::SetLibraryFolder(apptest::BinFolder());
        m_terminal = std::make_shared<qzvsim::QzvModelTerminal>();
        m_sim = std::make_unique<qzvsim::TerminalSimulator>(m_terminal);
        std::string error;
        ASSERT_TRUE(m_sim->start(&error)) << error;
        auto &profile = plat::UserProfile::instance();
        profile.writeInt("PREFERENCES", "CI_METHOD", 1);
        profile.writeString("PREFERENCES", "IP_CI_ADDRESS", m_sim->address().c_str());
        CQZVChildFrame::SetRefreshInterval(-1);
        ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
        CSplashWnd::HideSplash();
        m_oldUi = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return 1;
        });
        CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
            m_messages.push_back(text);
            return 1;
        };
        CQZVDocServices::instance().runUpload = [](QZVUploadJob &) { return false; };
        SetProjectsDir(m_dir.filePath("projects").toStdString());
        writeFile(m_dir.filePath("projects/P1/Project.QDN"),
                  "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0P01V1.awl,1,Main program\r\n");
    }
    void TearDown() override
    {
        apptest::CancelPendingAnswers();
        SetUiMessageBoxHandler(m_oldUi);
        GetApp()->GetProject()->Close();
        GetApp()->ExitInstance();
        CQZVDocServices::instance().runUpload = nullptr;
        CQZVDocServices::instance().messageBox = nullptr;
        g_pTerminalLink->Close();
        m_sim->stop();
        CControllerLink::SetLibraryFolder({});
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<qzvsim::QzvModelTerminal> m_terminal;
    std::unique_ptr<qzvsim::TerminalSimulator> m_sim;
    std::vector<std::string> m_messages;
    UiMessageBoxHandler m_oldUi;
};

} // namespace

TEST_F(ProgramCommandsTest, StartUpInstallsTheHostsAndHooks)
{
    EXPECT_NE(dynamic_cast<ProjectLadderHost *>(&ladder::Host()), nullptr);
    EXPECT_TRUE(GetOperandHostHooks().openHelp);
    EXPECT_TRUE(GetOperandHostHooks().openDocument);
    EXPECT_TRUE(GetProjectDialogHooks().deleteProgram);
    // Opening a document by the hook goes through the application's open.
    const std::string file = m_dir.filePath("hook.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    GetOperandHostHooks().openDocument(file);
    EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), file);
}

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
    writeFile(source, "l E0.0\r\n");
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
