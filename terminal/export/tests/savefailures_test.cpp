// Exports and merges that meet a full disk or a folder the user may not write to: the system's
// reason, the old file kept, and a writable file in a locked folder still replaced.
#include "exportfixture.h"

#include "terminal/export/l5kexport.h"
#include "terminal/export/terminalexportservices.h"
#include "terminal/export/xdcexport.h"
#include "terminal/model/qzvkonfdoc.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/otheruser.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

struct SaveCase
{
    const char *label;
    int command;
    const char *config;
    const char *file; // in the test's folder "out"
};

// Every command that writes a user's file through the export frame. The report's page is larger
// than the 16 kB a file buffers, where a write comes back short without an error of its own.
const SaveCase kCases[] = {
    {"L5K export", QZVCmd::ExportL5K, "eip_full.qzv", "plant.L5K"},
    {"L5K merge", QZVCmd::ExportL5KMerge, "eip_full.qzv", "plant.L5K"},
    {"XDC export", QZVCmd::ExportPowerlink, "epl.qzv", nullptr}, // named after the node
    {"HTML page", QZVCmd::SaveAsHtml, "eip_full.qzv", "report.html"},
    {"HTML report mail", QZVCmd::SendHtmlReport, "eip_full.qzv", "report.html"},
};

} // namespace

class SaveFailureTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        RegisterTerminalExportServices();
        SetExportTemplateFolderForTest(QZV_EXPORT_TEMPLATES);
        SetExportTimeForTest(1700000000);
        // The other user reaches the folder; only "out" is locked, by the tests that lock it.
        ::chmod(m_dir.path().toLocal8Bit().constData(), 0755);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Temp("out"))));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Temp("bin"))));
        // A mail program that takes the page and ends well.
        WriteBytes(Temp("bin/xdg-email"), "#!/bin/sh\nexit 0\n");
        ::chmod(Temp("bin/xdg-email").c_str(), 0755);
        GetExportPrompts().chooseNode = [] { return 12; };
        m_answer = QZVMsg::IdYes; // overwrite the XDC file
    }
    void TearDown() override
    {
        ::chmod(Temp("out").c_str(), 0755);
        SetExportTemplateFolderForTest({});
        SetExportTimeForTest(0);
        ExportTest::TearDown();
    }
    std::string File(const SaveCase &c) const { return Temp("out/" + (c.file ? std::string(c.file) : XdcFileName(12))); }
    // Puts an old file in place (a merge needs one of its format) and returns what the command
    // makes of it when nothing stands in the way; the old file is back in place afterwards.
    std::string Prepare(const SaveCase &c, CQZVKonfDoc &doc, std::string *old)
    {
        const std::string path = File(c);
        // Long, so that most rewrites in place shorten the file (the merge lengthens its own).
        *old = "stale" + std::string(40000, ' ') + "\r\n";
        if (c.command == QZVCmd::ExportL5KMerge) {
            ExportL5K(doc, path, {}, true);
            *old = ReadBytes(path) + "\r\n";
        }
        WriteBytes(path, *old);
        Run(c, doc);
        const std::string made = ReadBytes(path);
        WriteBytes(path, *old);
        ::chmod(path.c_str(), 0666);
        m_messages.clear();
        return made;
    }
    void Run(const SaveCase &c, CQZVKonfDoc &doc)
    {
        PathOverride mail(QByteArray::fromStdString(Temp("bin")) + ":/usr/bin:/bin");
        m_fileAnswer = File(c);
        m_folderAnswers = {Temp("out")};
        EXPECT_TRUE(doc.OnCommand(c.command)) << c.label;
    }
    std::string FailureText(const SaveCase &c) const
    {
        for (const std::string &text : MessageTexts())
            if (text.rfind("Unable to open file '" + File(c) + "'!\n\nReason: ", 0) == 0)
                return text.substr(text.find("Reason: ") + 8);
        return {};
    }
    bool TemporaryFilesLeft() const
    {
        return !QDir(QString::fromStdString(Temp("out"))).entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty();
    }
};

TEST_F(SaveFailureTest, AFullDiskGivesTheSystemsReasonAndKeepsTheOldFile)
{
    for (const SaveCase &c : kCases) {
        SCOPED_TRACE(c.label);
        auto doc = OpenConfig(c.config);
        std::string old;
        const std::string made = Prepare(c, *doc, &old);
        ASSERT_GT(made.size(), 200u);
        ASSERT_NE(made, old);
        {
            FileSizeLimit limit(200);
            ASSERT_TRUE(limit.active());
            Run(c, *doc);
        }
        EXPECT_EQ(FailureText(c), "File too large") << ::testing::PrintToString(MessageTexts());
        EXPECT_EQ(ReadBytes(File(c)), old);
        EXPECT_FALSE(TemporaryFilesLeft());
        m_messages.clear();
    }
}

TEST_F(SaveFailureTest, AWritableFileInALockedFolderIsReplacedWhenItFits)
{
    for (const SaveCase &c : kCases) {
        SCOPED_TRACE(c.label);
        auto doc = OpenConfig(c.config);
        std::string old;
        const std::string made = Prepare(c, *doc, &old);
        ASSERT_NE(made, old);
        ::chmod(Temp("out").c_str(), 0555);
        {
            OtherUser user;
            if (!user.active())
                GTEST_SKIP() << "the file-system user cannot be changed here";
            // No room for the new content: the file stays as it was.
            {
                FileSizeLimit limit(200);
                Run(c, *doc);
            }
            EXPECT_EQ(FailureText(c), "File too large") << ::testing::PrintToString(MessageTexts());
            EXPECT_EQ(ReadBytes(File(c)), old);
            m_messages.clear();
            Run(c, *doc);
        }
        EXPECT_EQ(FailureText(c), "") << ::testing::PrintToString(MessageTexts());
        EXPECT_EQ(ReadBytes(File(c)), made);
        ::chmod(Temp("out").c_str(), 0755);
        m_messages.clear();
    }
}

TEST_F(SaveFailureTest, ANewFileInALockedFolderIsRefusedWithTheReason)
{
    auto doc = OpenConfig("eip_full.qzv");
    ::chmod(Temp("out").c_str(), 0555);
    OtherUser user;
    if (!user.active())
        GTEST_SKIP() << "the file-system user cannot be changed here";
    Run(kCases[0], *doc);
    EXPECT_EQ(FailureText(kCases[0]), "Permission denied") << ::testing::PrintToString(MessageTexts());
}
