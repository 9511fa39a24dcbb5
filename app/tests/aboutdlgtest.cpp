// The About box texts, CModuleVersion and the Version Info list with its clipboard text.

#include "apptestsupport.h"

#include "app/aboutdlg.h"
#include "app/moduleversion.h"
#include "app/versioninfodlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks the text helpers with fixed strings first, then the dialog against the version record of
// the built program. The caption keeps the blank before the number, and a text without a number is
// used whole.
TEST(AboutDlgTest, TextsFromTheProgramsVersionRecord)
{
    EXPECT_EQ(CAboutDlg::Caption("QZV-VKW 4.2.0.17"), "About QZV-VKW ");
    EXPECT_EQ(CAboutDlg::VersionLine("QZV-VKW 4.2.0.17"), "Version 4.2.0.17");
    EXPECT_EQ(CAboutDlg::Caption("UNVERSIONED"), "About UNVERSIONED");

    CModuleVersion empty;
    EXPECT_EQ(empty.GetValue("ProductVersion"), "");
    EXPECT_FALSE(empty.GetFileVersionInfo(QCoreApplication::applicationFilePath().toStdString() + ".missing"));

    const std::string program = apptest::BinFolder() + "/qzv-vkw";
    CModuleVersion version;
    ASSERT_TRUE(version.GetFileVersionInfo(program));
    EXPECT_EQ(version.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(version.GetValue("ProductName"), "QZV-VKW");
    // The high word holds the major number: a version starting 4.2 is stored as 0x00040002, and
    // shifted right by 16 that gives 4.
    EXPECT_EQ(version.dwFileVersionMS >> 16, 4u);

    CAboutDlg dlg(nullptr, program);
    // "About QZV-VKW" has 13 characters, so the cut drops the trailing blank that Caption leaves
    // and the window title does not have.
    EXPECT_EQ(dlg.windowTitle().toStdString(), CAboutDlg::Caption(version.GetValue("ProductVersion")).substr(0, 13));
    EXPECT_EQ(dlg.findChild<QLabel *>("1001")->text(), QStringLiteral("QZV-VKW"));
    EXPECT_TRUE(dlg.findChild<QLabel *>("1002")->text().startsWith(QStringLiteral("Version 4.")));
    EXPECT_TRUE(dlg.findChild<QLabel *>("1003")->text().startsWith(QStringLiteral("Copyright")));
    EXPECT_TRUE(dlg.findChild<QLabel *>("1001")->font().bold());
    // The picture is written only when the variable names a folder; an ordinary run leaves no
    // file.
    if (const QByteArray shots = qgetenv("QZV_SHOT_DIR"); !shots.isEmpty())
        dlg.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/about-program.png"));
}

// Builds a folder of its own, so the expected rows do not depend on what else lies beside the
// program.
TEST(VersionInfoTest, ListsFilesOnceCatalogueVersionFileAndCopiesRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const QString corvane = QString::fromStdString(apptest::BinFolder() + "/libCorvane.so");
    ASSERT_TRUE(QFile::copy(corvane, folder + "/libCorvane.so"));
    // The program under two names that differ only in case counts once.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(apptest::BinFolder() + "/qzv-vkw"), folder + "/qzv-vkw"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(apptest::BinFolder() + "/qzv-vkw"), folder + "/QZV-VKW"));
    QFile text(folder + "/Version.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Release 4.2\r\nBuild 17");
    text.close();

    const std::vector<VersionRow> files = CVersionInfoDlg::ProgramFileRows(folder.toStdString());
    // Four files are in the folder by now: the two spellings of the program make one row, the
    // library another, and Version.txt is not listed here.
    ASSERT_EQ(files.size(), 2u);
    // Either spelling may be the one that is kept, so both are accepted.
    EXPECT_TRUE(files[0].first == "qzv-vkw" || files[0].first == "QZV-VKW");
    EXPECT_EQ(files[1].first, "libCorvane.so");
    EXPECT_TRUE(files[1].second.starts_with("4."));

    const std::vector<VersionRow> version = CVersionInfoDlg::VersionFileRows(folder.toStdString());
    ASSERT_EQ(version.size(), 1u);
    // The row carries the lower-case name although the file is Version.txt, and the line break
    // inside the text has become one blank.
    EXPECT_EQ(version[0], VersionRow("version.txt", "Release 4.2 Build 17"));

    // A tab separates the columns and every row ends in CR LF, the last one too.
    EXPECT_EQ(CVersionInfoDlg::CopyText({{"qzv-vkw", "4.2.0.17"}, {"version.txt", "Release 4.2 Build 17"}}),
              "qzv-vkw\t4.2.0.17\r\nversion.txt\tRelease 4.2 Build 17\r\n");

    // An empty version file shows its date; without one there is no row.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Closing without a write leaves the file at length zero, because it was opened with Truncate.
    text.close();
    const auto dated = CVersionInfoDlg::VersionFileRows(folder.toStdString());
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_FALSE(dated[0].second.empty());
    QFile::remove(folder + "/Version.txt");
    EXPECT_TRUE(CVersionInfoDlg::VersionFileRows(folder.toStdString()).empty());
}

TEST(VersionInfoTest, CopyButtonPutsTheListOnTheClipboard)
{
    CVersionInfoDlg dlg;
    QTreeWidget *list = dlg.List();
    std::string expected;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        expected += list->topLevelItem(i)->text(0).toStdString() + "\t" + list->topLevelItem(i)->text(1).toStdString() + "\r\n";
    // Without this check an empty list and an empty clipboard would compare equal and the test
    // would prove nothing.
    ASSERT_FALSE(expected.empty());
    dlg.findChild<QPushButton *>("1012")->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
}

} // namespace
