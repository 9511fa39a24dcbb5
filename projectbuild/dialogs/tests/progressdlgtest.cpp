/*
 * Runs the global replace dialog on a three-module project on disk and compares the count it
 * reports with what the files hold afterwards. The fixture builds the project in a temporary
 * folder, opens it as the global project and collects message boxes in a list. Profile path,
 * mnemonic set and box handler are shared by the process, so teardown puts them back.
 */
#include "projectbuild/dialogs/progressdlg.h"

#include "platform/userprofile.h"
#include "project/jqxproject.h"
#include "project/operand.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class ProgressDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
        SetProjectsDir(m_dir.path().toStdString());
        QDir(m_dir.path()).mkpath("P1");
        write("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,a\r\n"
                                "SRC_1=ZU0P01V1.awl,1,b\r\nSRC_2=ZU0P02V1.awl,1,c\r\n");
        for (const char *name : {"P1/ZU0P00V1.awl", "P1/ZU0P01V1.awl", "P1/ZU0P02V1.awl"})
            write(name, "w E0.0 d s A0.0\r\n");
        ASSERT_EQ(GetProject()->Open("P1"), 1);
        // The search runs on the display form; the German set shows A0.0 as written.
        m_oldSet = MnemonicSet;
        MnemonicSet = 2;
        m_settings.findText = "A0.0";
        m_settings.replaceText = "A1.0";
        // Answers at once with 1, so no box can block exec(); the texts are kept for the tests to
        // check.
        m_oldHandler = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_boxes.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        // The installed handler captures this, so it must be replaced before the fixture is
        // destroyed.
        SetUiMessageBoxHandler(m_oldHandler);
        MnemonicSet = m_oldSet;
        GetProject()->Close();
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    void write(const char *name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so it counts as not changed.
    QByteArray read(const char *name)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    GlobalReplaceSettings m_settings;
    UiMessageBoxHandler m_oldHandler;
    std::vector<std::string> m_boxes;
    int m_oldSet = 1;
};

TEST_F(ProgressDlgTest, RunsTheReplaceWhenShownAndEndsByItself)
{
    CProgressDlg dialog(nullptr, m_settings);
    EXPECT_EQ(dialog.windowTitle(), "Global Replace");
    // A complete run also ends as Rejected, so only the count and the files show that the work was
    // done.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetReplaceCount(), 3);
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    EXPECT_TRUE(read("P1/ZU0P02V1.awl").contains("A1.0"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ProgressDlgTest, CancelEndsAfterTheProgramBeingWorkedOnAndKeepsItsCount)
{
    CProgressDlg dialog(nullptr, m_settings);
    // The zero timer fires only once exec() runs the event loop, so the click reaches a dialog
    // already started.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.CancelButton()->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    int changed = 0;
    for (const char *name : {"P1/ZU0P00V1.awl", "P1/ZU0P01V1.awl", "P1/ZU0P02V1.awl"})
        changed += read(name).contains("A1.0");
    // How many programs are finished before the cancel is not fixed. Each file holds one A0.0, so
    // files changed equal replacements: with only the first rewritten, both sides are 1.
    EXPECT_EQ(dialog.GetReplaceCount(), changed);
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
}

} // namespace
