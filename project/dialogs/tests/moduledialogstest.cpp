// The program dialogs and the module library import, driven offscreen over a temporary project.
#include "platform/codepage.h"
#include "project/dialogs/modulecheckdlg.h"
#include "project/dialogs/moduledialog.h"
#include "project/dialogs/moduleexportdlg.h"
#include "project/dialogs/moduleimport.h"
#include "project/dialogs/moduleimportdlg.h"
#include "project/dialogs/moduleopendlg.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dlgtest;

namespace {

class ModuleDialogsTest : public ProjectFolderTest
{
protected:
    void SetUp() override
    {
        ProjectFolderTest::SetUp();
        MakeProject("PLANT", "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\n"
                             "SRC_0=ZU0P01V1.awl,1,Main program\r\n"
                             "SRC_1=ZU0B05V1.kop,0,Valve block\r\n"
                             "SRC_2=ZU0F07V2.IMP,1,Library function\r\n");
        WriteFile(ProjectsPath("PLANT/ZU0P01V1.awl"), "old program\r\n");
        WriteFile(ProjectsPath("PLANT/ZU0P01V1.MFU"), "[MODULE]\r\nINFO_GB=old\r\n");
        ASSERT_TRUE(GetProject()->Open("PLANT"));
    }
    QByteArray projectFile() { return ReadFile(ProjectsPath("PLANT/Project.QDN")); }
};

} // namespace

TEST_F(ModuleDialogsTest, NewProgramRangeAndReplaceQuestion)
{
    CModuleDialog dlg;
    dlg.show();
    SaveShot(&dlg, "moduledialog");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1); // kind Program: only the program is listed
    dlg.KindCombo()->setCurrentIndex(1);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.NumberEdit()->setText("99");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << "a CMP number 99 is in range";

    CModuleDialog program;
    program.show();
    program.NumberEdit()->setText("64");
    program.accept();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Enter a number between 0 and 63.");
    program.List()->setCurrentItem(program.List()->topLevelItem(0));
    EXPECT_EQ(program.NumberEdit()->text(), "1"); // the selection fills the fields
    EXPECT_EQ(program.CommentEdit()->text(), "Main program");
    m_answers = {7};
    program.accept();
    EXPECT_TRUE(program.isVisible());
    EXPECT_EQ(m_messages.back(), "This program already exists.\nOverwrite the existing program?");
    m_answers = {6};
    program.accept();
    EXPECT_EQ(program.result(), QDialog::Accepted);
    ASSERT_NE(program.GetExistingEntry(), nullptr);
    EXPECT_STREQ(program.GetExistingEntry()->fileName, "ZU0P01V1.awl");
}

// Creating a program as the New Program command does: the dialog's answers become an entry of the
// project, written to the project file.
TEST_F(ModuleDialogsTest, ProgramCreateEndToEnd)
{
    WhenModal<CModuleDialog>([](CModuleDialog *dlg) {
        dlg->NumberEdit()->setText("12");
        dlg->VersionCombo()->setCurrentIndex(2);
        dlg->CommentEdit()->setText("Conveyor");
        dlg->accept();
    });
    CModuleDialog dlg;
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetExistingEntry(), nullptr);
    ModuleEntry *entry = CreateModuleEntry(ML_STL, dlg.GetKind(), dlg.GetNumber(), dlg.GetVersion(),
                                           dlg.GetComment().c_str());
    GetProject()->AddModule(entry);
    GetProject()->WriteModuleList();
    EXPECT_TRUE(projectFile().contains("SRC_3=ZU0P12V3.awl,0,Conveyor")) << projectFile().constData();
}

TEST_F(ModuleDialogsTest, OpenAndCheckDialogs)
{
    CModuleOpenDlg open;
    open.show();
    SaveShot(&open, "moduleopendlg");
    EXPECT_EQ(open.List()->topLevelItemCount(), 3);
    open.LanguageCombo()->setCurrentIndex(3); // OBJ
    ASSERT_EQ(open.List()->topLevelItemCount(), 1);
    open.accept();
    ASSERT_NE(open.GetChosenEntry(), nullptr);
    EXPECT_EQ(open.GetChosenEntry()->language, ML_IMPORTED);

    // A check changed on an entry that the filter then hides keeps the entry's old selection.
    CModuleCheckDlg check;
    check.show();
    CRecordList *list = check.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    check.LanguageCombo()->setCurrentIndex(1); // STL only: its check shown again from the entry
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    check.accept();
    EXPECT_TRUE(projectFile().contains("SRC_0=ZU0P01V1.awl,0,")) << projectFile().constData();
    EXPECT_TRUE(projectFile().contains("SRC_1=ZU0B05V1.kop,0,"));
    EXPECT_TRUE(projectFile().contains("SRC_2=ZU0F07V2.IMP,1,"));

    GetProject()->Close();
    MakeProject("BARE", "[PROJECT]\r\nTARGET=YKV2\r\n");
    ASSERT_TRUE(GetProject()->Open("BARE"));
    CModuleOpenDlg empty;
    EXPECT_EQ(empty.exec(), QDialog::Rejected);
    EXPECT_EQ(m_messages.back(), "There are no programs or modules in this project for the current controller type.");
}

TEST_F(ModuleDialogsTest, ExportDialogNames)
{
    WriteFile(ProjectsPath("LIB/MOTOR.awl"), "l E0.0\r\n");
    CModuleExportDlg dlg;
    dlg.SetLanguage(ML_STL);
    dlg.show();
    SaveShot(&dlg, "moduleexportdlg");
    EXPECT_EQ(dlg.KindCombo()->count(), 2); // "Compiled (OBJ)" and "STL"
    EXPECT_EQ(dlg.GetToLibrary(), 1);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.NameEdit()->setText("PUMP");
    dlg.accept();
    EXPECT_EQ(dlg.GetTargetPath(), ProjectsPath("LIB/PUMP.awl").toStdString());

    CModuleExportDlg existing;
    existing.SetLanguage(ML_STL);
    existing.show();
    existing.List()->setCurrentItem(existing.List()->topLevelItem(0));
    EXPECT_EQ(existing.NameEdit()->text(), "MOTOR.awl");
    m_answers = {7};
    existing.accept();
    EXPECT_TRUE(existing.isVisible());
    EXPECT_EQ(m_messages.back(), "This program already exists.\nOverwrite the existing program?");

    CModuleExportDlg compiled;
    compiled.SetLanguage(ML_IMPORTED);
    m_answers = {2}; // Cancel: the run-time folder is not created
    compiled.show();
    EXPECT_EQ(compiled.KindCombo()->count(), 1);
    EXPECT_FALSE(compiled.KindCombo()->isEnabled());
    EXPECT_EQ(compiled.GetToLibrary(), 0);

    // "..." lists another folder with the sources of the module's language; later dialogs of the
    // class start there.
    WriteFile(m_dir.filePath("other/VALVE.kop"), "ladder\r\n");
    WriteFile(m_dir.filePath("other/PUMP.awl"), "l E0.0\r\n");
    CModuleExportDlg ladder;
    ladder.SetLanguage(ML_LADDER);
    ladder.show();
    EXPECT_EQ(ladder.List()->topLevelItemCount(), 0); // LIB holds no ladder source
    WhenModal<QFileDialog>([this](QFileDialog *dialog) {
        dialog->setDirectory(m_dir.filePath("other"));
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(ladder.findChild<QPushButton *>("1089"), Qt::LeftButton);
    EXPECT_EQ(ladder.Folder(), m_dir.filePath("other/").toStdString());
    ASSERT_EQ(ladder.List()->topLevelItemCount(), 1);
    EXPECT_EQ(ladder.List()->topLevelItem(0)->text(0), "VALVE.kop");
    CModuleExportDlg next;
    next.SetLanguage(ML_STL);
    next.show();
    EXPECT_EQ(next.Folder(), m_dir.filePath("other/").toStdString());
    EXPECT_EQ(next.List()->topLevelItemCount(), 1);
}

// Import from the module library: the file, its information file and the new entry in the project
// file; the library's missing folder is offered for creation first.
TEST_F(ModuleDialogsTest, ImportFromLibraryEndToEnd)
{
    std::vector<std::pair<int, std::string>> notes;
    GetProjectDialogHooks().notifyProjectViews = [&](int hint, ModuleEntry *entry) {
        notes.emplace_back(hint, entry ? entry->fileName : "");
    };
    {
        m_answers = {2};
        CModuleImportDlg missing;
        missing.SetSelection(1);
        missing.show();
        EXPECT_EQ(m_messages.back(), "Directory '" + ProjectsPath("LIB/").toStdString()
                                         + "' does not exist.\n\nDo you want to create it?");
        EXPECT_FALSE(missing.List()->isEnabled());
    }
    WriteFile(ProjectsPath("LIB/MOTOR.awl"), "l E0.0\r\n= A0.0\r\n");
    WriteFile(ProjectsPath("LIB/MOTOR.MFU"), "[MODULE]\r\nINFO_GB=Motor starter\r\n");
    WriteFile(ProjectsPath("LIB/PLAIN.AWL"), "l E0.1\r\n");
    WriteFile(ProjectsPath("LIB/notes.txt"), "not a program\r\n");

    WhenModal<CModuleDialog>([](CModuleDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Import Module");
        EXPECT_EQ(dlg->KindCombo()->currentIndex(), MK_CFM);
        EXPECT_EQ(dlg->CommentEdit()->text(), "MOTOR.awl Motor starter");
        dlg->NumberEdit()->setText("3");
        dlg->accept();
    });
    CModuleImportDlg dlg;
    dlg.SetSelection(1);
    dlg.show();
    SaveShot(&dlg, "moduleimportdlg");
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2); // MOTOR.awl and PLAIN.AWL, not the text file
    dlg.List()->clearSelection();
    dlg.List()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(dlg.InfoText()->text(), "Motor starter");
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    ModuleEntry *entry = dlg.GetImportedEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->fileName, "ZU0F03V1.awl");
    EXPECT_EQ(entry->selectedForDownload, 1u);
    EXPECT_EQ(ReadFile(ProjectsPath("PLANT/ZU0F03V1.awl")), "l E0.0\r\n= A0.0\r\n");
    EXPECT_TRUE(ReadFile(ProjectsPath("PLANT/ZU0F03V1.MFU")).contains("Motor starter"));
    EXPECT_TRUE(projectFile().contains("SRC_3=ZU0F03V1.awl,1,MOTOR.awl Motor starter")) << projectFile().constData();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), std::make_pair(2, std::string("ZU0F03V1.awl")));

    // A file without an information file: empty info, imported with its name and one blank.
    CModuleImportDlg plain;
    plain.SetSelection(1);
    plain.show();
    plain.List()->clearSelection();
    plain.List()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(plain.InfoText()->text().isEmpty());
    std::vector<std::string> texts;
    plain.SetImporter([&](const std::string &, int, const std::string &text) -> ModuleEntry * {
        texts.push_back(text);
        return nullptr; // a failed import ends the dialog with Cancel
    });
    plain.accept();
    EXPECT_EQ(texts, std::vector<std::string>{"PLAIN.AWL "});
    EXPECT_EQ(plain.result(), QDialog::Rejected);
}

// A source with a non-ASCII name: the comment it proposes and the failure message are in the
// project's code page, not UTF-8.
TEST_F(ModuleDialogsTest, ImportNamesANonAsciiSourceInTheCodePage)
{
    const QString source = m_dir.filePath(QString::fromUtf8("Pr\u00fcfung.awl"));
    std::string proposed;
    WhenModal<CModuleDialog>([&](CModuleDialog *dlg) {
        proposed = plat::toAnsi(dlg->CommentEdit()->text());
        dlg->KindCombo()->setCurrentIndex(MK_PROGRAM);
        dlg->NumberEdit()->setText("9");
        dlg->accept();
    });
    EXPECT_EQ(ImportModule(plat::toPath(source), ML_STL, ""), nullptr);
    EXPECT_EQ(proposed, "Pr\xFC" "fung.awl");
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back(), plat::toAnsi(source) + "'\n\nFailed to copy the file.");
}

// The program an import replaces is removed only once the new program has been written: a copy
// that fails leaves it in the project with its file.
TEST_F(ModuleDialogsTest, FailedImportKeepsTheReplacedProgram)
{
    auto answerExisting = [this] {
        WhenModal<CModuleDialog>([this](CModuleDialog *dlg) {
            dlg->KindCombo()->setCurrentIndex(MK_PROGRAM);
            dlg->NumberEdit()->setText("1");
            dlg->VersionCombo()->setCurrentIndex(0);
            m_answers = {6}; // yes, overwrite the existing program
            dlg->accept();
        });
    };
    const QStringList filesBefore = QDir(ProjectsPath("PLANT")).entryList(QDir::Files | QDir::Hidden);
    answerExisting();
    EXPECT_EQ(ImportModule(m_dir.filePath("missing.awl").toStdString(), ML_STL, "new"), nullptr);
    EXPECT_EQ(m_messages.back(), m_dir.filePath("missing.awl").toStdString() + "'\n\nFailed to copy the file.");
    ASSERT_NE(GetProject()->FindModule(ML_STL, MK_PROGRAM, 1, 1), nullptr);
    EXPECT_EQ(ReadFile(ProjectsPath("PLANT/ZU0P01V1.awl")), "old program\r\n");
    EXPECT_TRUE(QFileInfo::exists(ProjectsPath("PLANT/ZU0P01V1.MFU")));
    EXPECT_TRUE(projectFile().contains("SRC_0=ZU0P01V1.awl,1,Main program"));
    EXPECT_EQ(QDir(ProjectsPath("PLANT")).entryList(QDir::Files | QDir::Hidden), filesBefore); // no temporary left

    // A good source replaces it: one entry of that program, the new text, the old companions gone.
    WriteFile(m_dir.filePath("new.awl"), "new program\r\n");
    answerExisting();
    ModuleEntry *entry = ImportModule(m_dir.filePath("new.awl").toStdString(), ML_STL, "new");
    ASSERT_NE(entry, nullptr) << m_messages.back();
    EXPECT_EQ(ReadFile(ProjectsPath("PLANT/ZU0P01V1.awl")), "new program\r\n");
    EXPECT_FALSE(QFileInfo::exists(ProjectsPath("PLANT/ZU0P01V1.MFU")));
    EXPECT_EQ(GetProject()->GetModuleCount(), 3);
    EXPECT_EQ(GetProject()->FindModule(ML_STL, MK_PROGRAM, 1, 1), entry);
    EXPECT_TRUE(projectFile().contains("ZU0P01V1.awl,1,new")) << projectFile().constData();
}
