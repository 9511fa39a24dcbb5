// The shell's print command line: "/pt <file> <printer> <driver> <port>" prints the configuration
// without a dialog and ends the program; a printer name ending in ".pdf" writes a PDF file with
// no printer installed.

#include "appfixtures.h"
#include "apptestsupport.h"

#include "app/application.h"
#include "appservices/cisettings.h"
#include "app/splashwnd.h"
#include "terminal/model/qzvkonfdoc.h"

#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Starts the application object inside the test process with made-up argument lists and looks at
// what is left behind: the files, the exit code and any message box. InitInstance returns false
// for a print run because the program is to end, so success or failure shows in GetExitCode, 0 or
// 1. Where a box could come up, its answer is armed before the start, since nobody is there to
// close it.
class PrintCommandLineTest : public apptest::FreshAppTest
{
};

TEST_F(PrintCommandLineTest, PrintToPdfEndsTheProgramWithTheListing)
{
    const std::string config = path("terminal.qzv");
    // The blank in the name checks that one argument stays one path.
    const std::string pdf = path("out put.pdf");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(config));

    EXPECT_FALSE(GetApp()->InitInstance({"qzv-vkw", "/pt", config, pdf, "driver", "port"}))
        << "the program ends after printing";
    EXPECT_EQ(GetApp()->GetExitCode(), 0);
    EXPECT_EQ(GetApp()->GetMainWnd(), nullptr);
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
    file.close();

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Skipping ends the test here, but failures already recorded above still count.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; the text was not read back";
    QProcess process;
    process.start(pdftotext, {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("QZV-VKW"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Trace Parameters"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Module #0"))) << text.toStdString();
}

TEST_F(PrintCommandLineTest, PrintToPdfOnAFullDiskKeepsTheOldPdfAndFails)
{
    const std::string config = path("terminal.qzv");
    const std::string pdf = path("out.pdf");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(config));
    // The 6000 blanks make the old file longer than the 3000 byte limit below, so it could not be
    // written again under that limit; finding it whole shows it was never replaced.
    const QByteArray old = "%PDF-1.4 an older print-out" + QByteArray(6000, ' ') + "\n%%EOF\n";
    apptest::WriteFile(QString::fromStdString(pdf), old);

    apptest::SeenBox box;
    apptest::AnswerNextBox(&box);
    {
        // The limit lasts only for this block, so it is gone before the results are read back and
        // before other tests write files.
        FileSizeLimit limit(3000);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(GetApp()->InitInstance({"qzv-vkw", "/pt", config, pdf, "driver", "port"}));
    }
    EXPECT_EQ(GetApp()->GetExitCode(), 1);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, QStringLiteral("Unable to open file '%1'!\n\nReason: File too large").arg(QString::fromStdString(pdf)));
    EXPECT_EQ(apptest::ReadFile(QString::fromStdString(pdf)), old);
    // The wildcard would also match a half-written file left beside the target, such as out.pdf
    // with a further ending.
    EXPECT_EQ(QFileInfo(QString::fromStdString(pdf)).dir().entryList({QStringLiteral("out.pdf*")}, QDir::Files),
              QStringList{QStringLiteral("out.pdf")});
}

TEST_F(PrintCommandLineTest, RelativeNamesAreTheStartingFoldersNotTheProgramsFolder)
{
    // Started from a shell in m_dir: "qzv-vkw plant.qzv" and "qzv-vkw /pt plant.qzv plant.pdf ...".
    ASSERT_TRUE(apptest::WriteSampleConfiguration(path("plant.qzv")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    struct CurrentBack
    {
        QString folder;
        // The current folder belongs to the whole process; the destructor puts it back even when
        // an ASSERT leaves the test early.
        ~CurrentBack() { QDir::setCurrent(folder); }
    } back{before};
    apptest::SeenBox box; // a box here would have waited for the user
    apptest::AnswerNextBox(&box);

    EXPECT_FALSE(GetApp()->InitInstance({"qzv-vkw", "/pt", "plant.qzv", "plant.pdf", "driver", "port"}));
    EXPECT_EQ(GetApp()->GetExitCode(), 0);
    QFile pdf(QString::fromStdString(path("plant.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    EXPECT_FALSE(box.seen) << box.text.toStdString();
    // The same application object is started twice, so the first run is ended before the second.
    GetApp()->ExitInstance();

    // Set again, as the first run may have left a different current folder.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", "plant.qzv"}));
    EXPECT_FALSE(box.seen) << box.text.toStdString();
    // Save writes where the file came from.
    EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), path("plant.qzv"));
}

TEST_F(PrintCommandLineTest, PrintOfANewDocumentPrintsNothing)
{
    // "/P" without a file has nothing to print: the program ends with a failure, no dialog.
    EXPECT_FALSE(GetApp()->InitInstance({"qzv-vkw", "/P"}));
    EXPECT_EQ(GetApp()->GetExitCode(), 1);
    EXPECT_EQ(GetApp()->GetMainWnd(), nullptr);
}

} // namespace
