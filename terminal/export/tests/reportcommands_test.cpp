// The report's page and picture files when they collide or cannot be written, the Save As HTML
// and Send HTML report commands with and without the desktop's helpers (fakes on PATH), and the
// bus node's menu text deciding the report's output-value blocks.
#include "exportfixture.h"

#include "terminal/editor/qzvchildframe.h"
#include "terminal/export/htmlreport.h"
#include "terminal/export/terminalexportservices.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include "platform/codepage.h"
#include "platform/userprofile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool fileExists(const std::string &path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

class ReportCommandsTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        QDir().mkpath(QString::fromStdString(Temp("bin")));
        RegisterTerminalExportServices();
        plat::UserProfile::instance().writeInt("PREFERENCES", "EMBED_HTML_IMAGES", 0);
    }
    // A helper program on the test's own PATH: records its arguments, says why on its error
    // output and ends with code.
    void InstallFake(const std::string &name, int code)
    {
        const std::string path = Temp("bin/" + name);
        WriteBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Temp(name + ".args")
                             + ".part\"\nmv \"" + Temp(name + ".args") + ".part\" \"" + Temp(name + ".args")
                             + "\"\necho 'no method available for opening' >&2\nexit " + std::to_string(code) + "\n");
        QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray OwnPath() const { return QByteArray::fromStdString(Temp("bin")) + ":/usr/bin:/bin"; }
    // Runs the event loop until done() holds or 20 s have passed.
    bool WaitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    bool HasMessageStarting(const std::string &start) const
    {
        for (const Message &m : m_messages)
            if (m.text.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(ReportCommandsTest, APageNamedLikeItsPictureKeepsBoth)
{
    auto doc = OpenConfig("eip_small.qzv");
    const std::string page = Temp("report.bmp");
    ASSERT_TRUE(WriteHtmlReport(*doc, page, ExportTestData("eip_small.qzv"), false));
    const std::string bytes = ReadBytes(page);
    EXPECT_EQ(bytes.rfind("<!DOCTYPE HTML", 0), 0u);
    EXPECT_NE(bytes.find("<img alt=\"\" src=\"report.bmp.bmp\">"), std::string::npos);
    EXPECT_EQ(ReadBytes(Temp("report.bmp.bmp")).substr(0, 2), "BM");
    EXPECT_EQ(HtmlPicturePath("/r/Report.BMP"), "/r/Report.BMP.bmp");
    EXPECT_EQ(HtmlPicturePath("/r/report.html"), "/r/report.bmp");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ReportCommandsTest, FilesThatCannotBeWrittenAreReported)
{
    auto doc = OpenConfig("eip_small.qzv");
    // The page's folder is missing: nothing written, message 565.
    EXPECT_FALSE(WriteHtmlReport(*doc, Temp("missing/p.html"), ExportTestData("eip_small.qzv"), false));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text.rfind("Unable to open file '" + Temp("missing/p.html") + "'!\n\nReason: ", 0), 0u);
    EXPECT_FALSE(fileExists(Temp("missing/p.bmp")));
    // The picture's name is taken by a folder: the page is written, the picture is reported.
    m_messages.clear();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Temp("p.bmp"))));
    EXPECT_TRUE(WriteHtmlReport(*doc, Temp("p.html"), ExportTestData("eip_small.qzv"), false));
    EXPECT_TRUE(fileExists(Temp("p.html")));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text.rfind("Unable to open file '" + Temp("p.bmp") + "'!", 0), 0u);
}

TEST_F(ReportCommandsTest, SaveAsHtmlSaysSoAndReportsABrowserThatCannotStart)
{
    auto doc = OpenConfig("eip_small.qzv");
    m_fileAnswer = Temp("Line 4; $(x).html");
    const std::string finished = "Export of file '" + m_fileAnswer + "' finished.";
    const std::string noBrowser = "The page '" + m_fileAnswer + "' was written, but no browser could be started";
    {
        // The opener is there and gets the page as one argument.
        InstallFake("xdg-open", 0);
        PathOverride path(OwnPath());
        ASSERT_TRUE(doc->OnCommand(QZVCmd::SaveAsHtml));
        EXPECT_EQ(MessageTexts().front(), finished);
        ASSERT_TRUE(WaitFor([&] { return fileExists(Temp("xdg-open.args")); }));
        EXPECT_EQ(ReadBytes(Temp("xdg-open.args")), m_fileAnswer + "\n");
    }
    {
        // The opener finds no browser: said, with its reason.
        QFile::remove(QString::fromStdString(Temp("xdg-open.args")));
        InstallFake("xdg-open", 3);
        PathOverride path(OwnPath());
        m_messages.clear();
        ASSERT_TRUE(doc->OnCommand(QZVCmd::SaveAsHtml));
        EXPECT_EQ(MessageTexts().front(), finished);
        ASSERT_TRUE(WaitFor([&] { return HasMessageStarting(noBrowser); })) << ::testing::PrintToString(MessageTexts());
        EXPECT_NE(MessageTexts().back().find("no method available for opening"), std::string::npos);
    }
    {
        // No opener at all.
        QFile::remove(QString::fromStdString(Temp("bin/xdg-open")));
        PathOverride path(QByteArray::fromStdString(Temp("bin")));
        m_messages.clear();
        ASSERT_TRUE(doc->OnCommand(QZVCmd::SaveAsHtml));
        EXPECT_TRUE(HasMessageStarting(noBrowser)) << ::testing::PrintToString(MessageTexts());
        EXPECT_TRUE(fileExists(m_fileAnswer));

        // A name outside ASCII reads in the message as the file system has it.
        m_fileAnswer = Temp("Pr\u00fcfstand \u00e4 \u00df.html");
        m_messages.clear();
        ASSERT_TRUE(doc->OnCommand(QZVCmd::SaveAsHtml));
        const QString expected = QStringLiteral("The page '%1' was written").arg(QString::fromStdString(m_fileAnswer));
        EXPECT_TRUE(std::any_of(m_messages.begin(), m_messages.end(),
                                [&](const auto &m) { return plat::fromAnsi(m.text).startsWith(expected); }))
            << ::testing::PrintToString(MessageTexts());
    }
    EXPECT_TRUE(fileExists(m_fileAnswer));
}

TEST_F(ReportCommandsTest, SendHtmlReportIsOffWithoutAMailProgramAndSaysWhy)
{
    auto doc = OpenConfig("eip_small.qzv");
    CQZVChildFrame frame(doc.get());
    ASSERT_TRUE(frame.Create());
    QAction *send = frame.Action(QZVCmd::SendHtmlReport);
    {
        PathOverride path(QByteArray::fromStdString(Temp("bin")));
        frame.UpdateCommandStates();
        EXPECT_FALSE(doc->IsCommandEnabled(QZVCmd::SendHtmlReport));
        EXPECT_FALSE(send->isEnabled());
        EXPECT_EQ(send->toolTip().toStdString(), doc->CommandDisabledHint(QZVCmd::SendHtmlReport));
        EXPECT_TRUE(send->toolTip().contains(QStringLiteral("xdg-email")));
        EXPECT_EQ(send->statusTip(), send->toolTip());
        // Reached anyway, it asks for no file.
        m_fileAnswer = Temp("never.html");
        frame.SendCommand(QZVCmd::SendHtmlReport);
        EXPECT_EQ(m_fileDialogs, 0);
        EXPECT_FALSE(fileExists(m_fileAnswer));
    }
    InstallFake("xdg-email", 0);
    PathOverride path(OwnPath());
    frame.UpdateCommandStates();
    EXPECT_TRUE(send->isEnabled());
    EXPECT_FALSE(send->toolTip().contains(QStringLiteral("xdg-email"))); // its own tips are back
    EXPECT_FALSE(send->statusTip().contains(QStringLiteral("xdg-email")));
    EXPECT_EQ(doc->CommandDisabledHint(QZVCmd::SendHtmlReport), "");
    m_fileAnswer = Temp("mailed.html");
    frame.SendCommand(QZVCmd::SendHtmlReport);
    EXPECT_EQ(ReadBytes(Temp("xdg-email.args")), "--attach\n" + m_fileAnswer + "\n");
    EXPECT_TRUE(m_messages.empty()) << ::testing::PrintToString(MessageTexts());
}

TEST_F(ReportCommandsTest, BusNodeMenuCodesStartAfterTheFirstCharacter)
{
    // "F,I,P": the leading F starts no code, so neither block is written.
    auto doc = OpenConfig("eip_small.qzv");
    ModuleRecord *node = CreateModuleFromIds(222, 36, 0, 0, 0, 0);
    ASSERT_NE(node, nullptr);
    doc->DeleteModule(0);
    doc->SetModule(0, node);
    const std::string page = BuildHtmlReport(*doc, Temp("p.html"), "", true, false);
    EXPECT_EQ(page.find("Failsafe"), std::string::npos);
    EXPECT_EQ(page.find("Idlemode"), std::string::npos);
}
