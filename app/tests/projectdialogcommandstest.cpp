// The project commands that run the project dialogs, through the application's command table:
// New, Open, Settings (with a type change), Explore, the projects-folder check and Send Mail.
#include "app/application.h"
#include "app/commandlayer.h"
#include "app/projectcommands.h"
#include "app/tests/appfixtures.h"
#include "app/tests/apptestsupport.h"
#include "platform/paths.h"
#include "platform/userprofile.h"
#include "project/dialogs/projectdialog.h"
#include "project/dialogs/projectexplorer.h"
#include "project/dialogs/projectinfodlg.h"
#include "project/dialogs/projectopendlg.h"
#include "project/alloclist.h"
#include "project/controllertype.h"
#include "project/dialogs/allocentrydlg.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the project dialogs through application commands and checks the project state and the
// files they leave in a scratch projects folder. SetUp creates that folder empty and points the
// PROJECT_DIR preference at it; the tests write the projects they need. Dialog handlers run while
// the command is held in its modal dialog, so they are registered beforehand. Sending mail and
// editing an operand entry are called directly instead of by command number. PATH is put back in
// TearDown because the mail test changes it for the whole process.
class ProjectDialogCommandsTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        apptest::StartedAppTest::SetUp();
        if (HasFatalFailure())
            return;
        // The folder must exist, since a command that finds no projects folder asks for a path
        // instead of opening its dialog.
        QDir().mkpath(m_dir.filePath("projects"));
        plat::UserProfile::instance().writeString("PREFERENCES", "PROJECT_DIR",
                                                  m_dir.filePath("projects").toStdString().c_str());
    }
    void TearDown() override
    {
        apptest::StartedAppTest::TearDown();
        qputenv("PATH", m_path);
    }

    // Initialised when the fixture object is constructed, before SetUp and the test body, so it
    // holds the value from before any change.
    QByteArray m_path = qgetenv("PATH");
};

} // namespace

// The steps build on each other: LINE4 is created, renamed to LINE5, then replaced by OTHER as the
// open project, and the explorer count at the end depends on all of them.
TEST_F(ProjectDialogCommandsTest, NewProjectThenSettingsThenOpen)
{
    CJQXApp *app = GetApp();
    EXPECT_TRUE(app->IsCommandEnabled(32780));
    EXPECT_FALSE(app->IsCommandEnabled(32783)) << "settings need an open project";
    apptest::WhenModal<CProjectDialog>([](CProjectDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "New Project");
        dlg->NameEdit()->setText("LINE4");
        // The settings dialog opens only after this accept() has returned, which is why its
        // handler can be registered from inside this one.
        dlg->accept();
        // The settings follow at once for the new project.
        apptest::WhenModal<CProjectInfoDlg>([](CProjectInfoDlg *info) {
            EXPECT_EQ(info->NameEdit()->text(), "LINE4");
            // The combo lists display names, so the type code is translated first; the project
            // itself stores the code QRV1.
            info->TargetCombo()->setCurrentText(QString::fromStdString(GetControllerTypeName("QRV1")));
            info->CommentEdit()->setText("Filler");
            info->accept();
        });
    });
    ASSERT_TRUE(app->OnCommand(32780));
    CJQXProject *project = app->GetProject();
    ASSERT_TRUE(project->IsOpen());
    EXPECT_EQ(project->GetName(), "LINE4");
    EXPECT_EQ(project->GetTarget(), "QRV1");
    // Read from disk to show that the settings were saved and not just held in the open project.
    const QByteArray file = apptest::ReadFile(m_dir.filePath("projects/LINE4/Project.QDN"));
    EXPECT_TRUE(file.contains("COMMENT=Filler")) << file.constData();
    EXPECT_TRUE(file.contains("TARGET=QRV1"));
    EXPECT_TRUE(app->IsCommandEnabled(32783));

    // Settings renaming the open project: the folder follows and the project is open again.
    apptest::WhenModal<CProjectInfoDlg>([](CProjectInfoDlg *info) {
        info->NameEdit()->setText("LINE5");
        info->accept();
    });
    app->OnCommand(32783);
    EXPECT_EQ(project->GetName(), "LINE5");
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("projects/LINE5/Project.QDN")));

    // Open: the chosen project replaces the open one.
    apptest::WriteFile(m_dir.filePath("projects/OTHER/Project.QDN"), "[PROJECT]\r\nTARGET=YKV2\r\n");
    apptest::WhenModal<CProjectOpenDlg>([](CProjectOpenDlg *dlg) {
        dlg->NameEdit()->setText("OTHER");
        dlg->accept();
    });
    app->OnCommand(32781);
    EXPECT_EQ(project->GetName(), "OTHER");
    // The opened project heads the recent-file list as projects folder and name.
    ASSERT_FALSE(app->GetRecentFiles().empty());
    EXPECT_EQ(app->GetRecentFiles().front(), GetProjectsDir() + "/OTHER");

    // Explore runs the explorer over the projects folder.
    apptest::WhenModal<CProjectExplorer>([](CProjectExplorer *explorer) {
        // The two are LINE5 and OTHER; a third would mean that the rename had copied LINE4 and
        // left the old folder behind.
        EXPECT_EQ(explorer->List()->topLevelItemCount(), 2);
        EXPECT_TRUE(explorer->Button(1028)->isEnabled()) << "New runs the application's New Project";
        explorer->reject();
    });
    app->OnCommand(32798);
}

TEST_F(ProjectDialogCommandsTest, MissingProjectsFolderEndsTheCommand)
{
    // Overrides the preference from SetUp with a folder that is never created.
    plat::UserProfile::instance().writeString("PREFERENCES", "PROJECT_DIR", m_dir.filePath("nowhere").toStdString().c_str());
    apptest::SeenBox ask, refuse;
    // Two boxes come up in turn: the first answer cancels the question for a path, the second
    // takes the refusal that follows.
    apptest::AnswerNextBox(&ask, "Cancel");
    apptest::AnswerNextBox(&refuse);
    GetApp()->OnCommand(32781);
    EXPECT_TRUE(ask.text.contains("Please enter a project path."));
    EXPECT_TRUE(refuse.text.contains("No (valid) Project Path"));
}

TEST_F(ProjectDialogCommandsTest, SendMailHandsTheArchiveToTheComposer)
{
    apptest::WriteFile(m_dir.filePath("projects/MAILME/Project.QDN"), "[PROJECT]\r\nTARGET=YKV2\r\n");
    apptest::WriteFile(m_dir.filePath("projects/MAILME/ZU0P01V1.awl"), "\"program\r\n");
    const QString args = m_dir.filePath("args.txt");
    apptest::WriteFile(m_dir.filePath("bin/xdg-email"),
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.toUtf8() + "'\nexit 0\n");
    // Without the execute permission the search through PATH would not accept the script.
    QFile::setPermissions(m_dir.filePath("bin/xdg-email"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The test's folder comes first, so the script is found before any installed xdg-email.
    qputenv("PATH", m_dir.filePath("bin").toUtf8() + ":/usr/bin:/bin");
    CJQXApp *app = GetApp();
    EXPECT_FALSE(app->IsCommandEnabled(34031)) << "no project open";
    ASSERT_TRUE(app->GetProject()->Open("MAILME"));
    EXPECT_TRUE(app->IsCommandEnabled(34031));
    ASSERT_EQ(OnProjectSendMail(*app), 1);
    // Read as soon as the call returns, so the test relies on the composer having run to its end
    // by then.
    const QList<QByteArray> lines = apptest::ReadFile(args).split('\n');
    // Guards the indexing below. A single argument would also give two elements, the second one
    // empty after the final newline, and then fail the name check.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "--attach");
    EXPECT_TRUE(lines[1].endsWith("/MAILME.zip")) << lines[1].constData();
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(lines[1]))) << "the composer may read it later";
    EXPECT_TRUE(app->GetProject()->IsOpen());
}

// A type change copies each imported module's object file for the new type from that type's
// run-time library, found by the file name its import recorded.
TEST_F(ProjectDialogCommandsTest, TypeChangeReimportsImportedModules)
{
    // Both modules are listed as imported, but only ZU0F07V1 gets its .IMP file below, so nothing
    // records where ZU0F08V1 came from.
    apptest::WriteFile(m_dir.filePath("projects/PLANT/Project.QDN"),
              "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0F07V1.IMP,1,Valve\r\nSRC_1=ZU0F08V1.IMP,1,Lost\r\n");
    // Only VALVE.OBJ matters from this path: it is looked up in RUNTIME.QRV2 and copied to the
    // project as ZU0F07V1.QRV2.OBJ.
    apptest::WriteFile(m_dir.filePath("projects/PLANT/ZU0F07V1.IMP"), "[Import]\r\nYKV2=C:\\LIB\\VALVE.OBJ\r\n");
    const QString runtime = QString::fromStdString(plat::programFolder()) + "/RUNTIME.QRV2";
    // This folder lies beside the program, not in the scratch folder, so its earlier state is
    // remembered and the clean-up at the end removes only what the test added.
    const bool hadRuntime = QFileInfo::exists(runtime);
    apptest::WriteFile(runtime + "/VALVE.OBJ", "object for QRV2");
    CJQXApp *app = GetApp();
    ASSERT_TRUE(app->GetProject()->Open("PLANT"));
    apptest::WhenModal<CProjectInfoDlg>([](CProjectInfoDlg *info) {
        info->TargetCombo()->setCurrentText(QString::fromStdString(GetControllerTypeName("QRV2")));
        info->accept();
    });
    app->OnCommand(32783);
    EXPECT_EQ(app->GetProject()->GetTarget(), "QRV2");
    EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/PLANT/ZU0F07V1.QRV2.OBJ")), "object for QRV2");
    EXPECT_TRUE(apptest::ReadFile(m_dir.filePath("projects/PLANT/ZU0F07V1.IMP")).contains("QRV2=")) << "the new source recorded";
    // The module without an import file gets no object, yet the type change still went through for
    // the rest of the project.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("projects/PLANT/ZU0F08V1.QRV2.OBJ")));
    if (hadRuntime)
        QFile::remove(runtime + "/VALVE.OBJ");
    else
        QDir(runtime).removeRecursively();
}

TEST_F(ProjectDialogCommandsTest, OperandHostEditsEntriesInTheEntryDialog)
{
    apptest::WriteFile(m_dir.filePath("projects/PLANT/Project.QDN"), "[PROJECT]\r\nTARGET=YKV2\r\n");
    ASSERT_TRUE(GetApp()->GetProject()->Open("PLANT"));
    // The ladder editor asks for the entry dialog only after a command of the layer opened it.
    ASSERT_NE(GetAppCommandLayer(*GetApp(), true), nullptr);
    ASSERT_TRUE(GetOperandHostHooks().editAllocEntry);
    AllocEntry entry;
    entry.SetOperand("MW20");
    // Parsing works on the operand text, so SetOperand has to come first.
    ASSERT_TRUE(entry.ParseOperandFields());
    apptest::WhenModal<CAllocEntryDlg>([](CAllocEntryDlg *dlg) {
        EXPECT_EQ(dlg->focusWidget(), dlg->SymbolEdit());
        dlg->SymbolEdit()->setText("SPEED");
        dlg->accept();
    });
    // The entry is edited in place: accepting the dialog returns true and leaves the typed symbol
    // in the caller's entry.
    EXPECT_TRUE(GetOperandHostHooks().editAllocEntry(entry, true));
    EXPECT_STREQ(entry.symbol, "SPEED");
}
