// The project dialogs driven offscreen over a temporary projects folder.
#include "project/dialogs/projectdialog.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/projectexplorer.h"
#include "project/dialogs/projectinfodlg.h"
#include "project/dialogs/projectopendlg.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "project/newproject.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dlgtest;

namespace {

// Three projects that differ in controller type and comment, one of them without a type, give the
// filter and the sorting something to tell apart.
class ProjectDialogsTest : public ProjectFolderTest
{
protected:
    void SetUp() override
    {
        ProjectFolderTest::SetUp();
        MakeProject("DEMO", "[PROJECT]\r\nTARGET=YKV2\r\nCOMMENT=pump\r\n");
        MakeProject("OTHER", "[PROJECT]\r\nTARGET=QRV0\r\nCOMMENT=Another\r\n");
        MakeProject("NOTYPE", "[PROJECT]\r\nCOMMENT=none\r\n");
        QDir().mkpath(ProjectsPath("EMPTY")); // no project file: not listed
    }
    // The first column in the order shown, so a comparison checks the sorting as well as the
    // selection of projects.
    static QStringList names(const CRecordList *list)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(0);
        return texts;
    }
};

} // namespace

TEST_F(ProjectDialogsTest, NameFieldRefusalsAndExistingNames)
{
    CProjectDialog dlg;
    dlg.SetTitle("New Project");
    dlg.show();
    SaveShot(&dlg, "projectdialog");
    EXPECT_EQ(dlg.windowTitle(), "New Project");
    EXPECT_EQ(names(dlg.List()), QStringList({"DEMO", "NOTYPE", "OTHER"}));
    EXPECT_FALSE(dlg.TypeCombo()->isVisible());
    QLineEdit *edit = dlg.NameEdit();
    edit->clear();
    // Real key presses are needed here, since they pass through the field's input rules one by
    // one. The ninth letter is dropped, and so is the slash in "a/b" below.
    QTest::keyClicks(edit, "demonstra");
    EXPECT_EQ(edit->text(), "DEMONSTR"); // upper case, eight characters
    edit->clear();
    QTest::keyClicks(edit, "a/b");
    EXPECT_EQ(edit->text(), "AB");

    // Three refusals in a row: a blank, an empty name and an existing project. Each adds one
    // message and leaves the dialog open, so the same dialog can go on.
    edit->setText("MY PROJ");
    dlg.accept();
    edit->clear();
    dlg.accept();
    edit->setText("DEMO");
    dlg.accept();
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0], "The  project name must not contain spaces.");
    EXPECT_EQ(m_messages[1], "Please enter a project name.");
    EXPECT_EQ(m_messages[2], "A project with the same name already exists.");
    EXPECT_TRUE(dlg.isVisible());

    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(2));
    EXPECT_EQ(edit->text(), "OTHER"); // a selection fills the name
    // From here on the same existing name leads to a question instead of a refusal. No keeps the
    // dialog open for another try, Yes accepts.
    dlg.SetAllowReplace(true);
    m_answers = {7}; // No
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    m_answers = {6}; // Yes
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetName(), "OTHER");
    EXPECT_EQ(m_messages.back(), "A project with the same name already exists.\nReplace existing project?");

    CProjectDialog rename;
    // DEMO exists and replacing is not allowed, yet the name passes because it is the project's
    // own apart from case. GetName returns it in upper case.
    rename.SetCurrentName("DEMO");
    rename.SetName("demo");
    rename.show();
    rename.accept();
    EXPECT_EQ(rename.result(), QDialog::Accepted);
    EXPECT_EQ(rename.GetName(), "DEMO");
}

// New project as the New Project command runs it: the name dialog, the project created and opened,
// then the settings dialog choosing type and comment; the project file read back.
TEST_F(ProjectDialogsTest, NewProjectEndToEnd)
{
    std::string name;
    // The handler has to be set up before exec, which does not return until the dialog is closed.
    WhenModal<CProjectDialog>([](CProjectDialog *dlg) {
        QTest::keyClicks(dlg->NameEdit(), "line4");
        QTest::keyClick(dlg->NameEdit(), Qt::Key_Return);
    });
    {
        CProjectDialog dlg;
        dlg.SetTitle("New Project");
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        name = dlg.GetName();
    }
    EXPECT_EQ(name, "LINE4");
    ASSERT_EQ(CreateNewProject(name, "YKVX", "No comment"), 1);
    // Creating the project does not replace opening it: the settings below are read from the open
    // project.
    ASSERT_TRUE(GetProject()->Open(name));

    WhenModal<CProjectInfoDlg>([](CProjectInfoDlg *dlg) {
        SaveShot(dlg, "projectinfodlg");
        EXPECT_EQ(dlg->CommentEdit()->text(), "No comment");
        // The combo box lists the names of the controller types, while GetTarget further down
        // returns the short code again.
        dlg->TargetCombo()->setCurrentText(QString::fromStdString(GetControllerTypeName("QRV1")));
        dlg->CommentEdit()->setText("Line 4 filler");
        dlg->accept();
    });
    CProjectInfoDlg info;
    info.SetName(name);
    // With the current name set, the unchanged name is not reported as already existing.
    info.SetCurrentName(name);
    info.SetTarget(GetProject()->GetTarget());
    info.SetComment(GetProject()->GetComment());
    info.SetCreated(GetProject()->GetCreated());
    ASSERT_EQ(info.exec(), QDialog::Accepted);
    EXPECT_EQ(info.GetTarget(), "QRV1");
    // The comment is set through the open project, the type by project name once it is closed.
    // Reading the file afterwards shows that neither step undid the other.
    GetProject()->SetComment(info.GetComment());
    GetProject()->Close();
    SetProjectTargetOf(info.GetTarget(), name);

    const QByteArray file = ReadFile(ProjectsPath("LINE4/Project.QDN"));
    EXPECT_TRUE(file.contains("TARGET=QRV1")) << file.constData();
    EXPECT_TRUE(file.contains("COMMENT=Line 4 filler")) << file.constData();
}

TEST_F(ProjectDialogsTest, OpenDialogFilterAndUnknownNames)
{
    CProjectOpenDlg dlg;
    dlg.show();
    SaveShot(&dlg, "projectopendlg");
    EXPECT_EQ(dlg.NameEdit()->text(), "DEMO"); // the first item is selected
    const int ykv2 = dlg.TypeCombo()->findText(QString::fromStdString(GetControllerTypeName("YKV2")));
    // Index 0 is the "(all)" entry and -1 would mean that the type was not found, so the check
    // rules out both.
    ASSERT_GT(ykv2, 0);
    dlg.TypeCombo()->setCurrentIndex(ykv2);
    EXPECT_EQ(names(dlg.List()), QStringList({"DEMO"})); // NOTYPE only under "(all)"
    dlg.NameEdit()->setText("MISSING");
    dlg.accept();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Project not found in the current project directory.");
    // OTHER has a different type and is not in the filtered list, but is still accepted: a typed
    // name is looked up among the existing projects, not in the list.
    dlg.NameEdit()->setText("OTHER");
    dlg.accept();
    EXPECT_EQ(dlg.GetName(), "OTHER");

    CProjectOpenDlg again; // the filter is kept for the run
    again.show();
    EXPECT_EQ(again.TypeCombo()->currentIndex(), ykv2);
    // The filter outlives the dialog, so this also resets it for later tests.
    again.TypeCombo()->setCurrentIndex(0);
    // Enter on a project opens it.
    QTest::keyClick(again.List(), Qt::Key_Return);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(again.GetName(), again.NameEdit()->text().toStdString());
    // The comparison above would hold for two empty strings as well.
    EXPECT_FALSE(again.GetName().empty());
}

TEST_F(ProjectDialogsTest, InfoDialogOffersAnUnknownTarget)
{
    CProjectInfoDlg dlg;
    dlg.SetName("DEMO");
    dlg.SetCurrentName("DEMO");
    // A type the program does not know is added to the choices, so accepting the dialog hands it
    // back instead of silently changing it. The count of 7 includes it.
    dlg.SetTarget("ZZ9");
    dlg.show();
    EXPECT_EQ(dlg.TargetCombo()->count(), 7);
    EXPECT_EQ(dlg.TargetCombo()->currentText(), "ZZ9");
    dlg.NameEdit()->setText("OTHER");
    dlg.accept();
    EXPECT_EQ(m_messages.back(), "A project with the same name already exists.");
    dlg.NameEdit()->setText("RENAMED");
    dlg.accept();
    EXPECT_EQ(dlg.GetName(), "RENAMED");
    EXPECT_EQ(dlg.GetTarget(), "ZZ9");
}

TEST_F(ProjectDialogsTest, ExplorerCopyRenameDeleteAndSort)
{
    ASSERT_TRUE(GetProject()->Open("DEMO"));
    int closes = 0;
    bool allowClose = true;
    // Takes the place of the program's own command for closing a project. Returning false stands
    // for a user who cancels, and the counter shows how often the explorer asked.
    GetProjectDialogHooks().closeProject = [&] {
        ++closes;
        if (allowClose)
            GetProject()->Close();
        return allowClose;
    };
    CProjectExplorer explorer;
    explorer.show();
    SaveShot(&explorer, "projectexplorer");
    EXPECT_FALSE(explorer.Button(1028)->isEnabled()); // no New command installed
    CRecordList *list = explorer.List();
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(explorer.Button(1137)->isEnabled());

    // Copy the open project DEMO to COPY: the list shows "Copy of pump", the copy is opened.
    WhenModal<CProjectDialog>([](CProjectDialog *dlg) {
        EXPECT_EQ(dlg->NameEdit()->text(), "DEMO");
        dlg->NameEdit()->setText("COPY");
        dlg->accept();
    });
    // OnCopy opens the name dialog itself and returns only after it is closed, which is why the
    // handler above comes first.
    explorer.OnCopy();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ProjectExists("COPY"));
    EXPECT_EQ(list->currentItem()->text(0), "COPY");
    EXPECT_EQ(list->currentItem()->text(1), "Copy of pump");
    // The words "Copy of" appear only in the list; the copied project file keeps the comment
    // "pump".
    EXPECT_EQ(GetProjectCommentOf("COPY"), "pump");
    EXPECT_EQ(GetProject()->GetName(), "COPY");

    // Deleting the open project with Cancel in its closing leaves it alone.
    allowClose = false;
    m_answers = {6};
    explorer.OnDelete();
    EXPECT_TRUE(ProjectExists("COPY"));
    EXPECT_EQ(m_messages.back(), "'COPY'\n\nDo you really want to delete this project?");
    allowClose = true;
    // The first OnDelete used up the earlier answer, so the second needs its own.
    m_answers = {6};
    explorer.OnDelete();
    EXPECT_FALSE(ProjectExists("COPY"));
    EXPECT_FALSE(GetProject()->IsOpen());
    EXPECT_EQ(names(list), QStringList({"DEMO", "NOTYPE", "OTHER"}));

    // Renaming in place: an existing name is refused, a free one renames the folder.
    explorer.OnEndLabelEdit(list->Record<ProjectListRecord>(list->topLevelItem(1)), "other");
    EXPECT_EQ(m_messages.back(), "A project with the same name already exists.");
    explorer.OnEndLabelEdit(list->Record<ProjectListRecord>(list->topLevelItem(1)), "typeless");
    EXPECT_TRUE(ProjectExists("TYPELESS"));
    EXPECT_FALSE(ProjectExists("NOTYPE"));

    // Sorting by comment twice: descending; a new explorer keeps it.
    list->header()->sectionClicked(1);
    list->header()->sectionClicked(1);
    EXPECT_EQ(names(list), QStringList({"DEMO", "TYPELESS", "OTHER"})); // pump, none, Another
    // The sort order is shared between explorers, so a new one starts with it, without a click.
    CProjectExplorer second;
    second.show();
    EXPECT_EQ(names(second.List()), QStringList({"DEMO", "TYPELESS", "OTHER"}));
    second.List()->header()->sectionClicked(0); // back to the name order for later tests
}
