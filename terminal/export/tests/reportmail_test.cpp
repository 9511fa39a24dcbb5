// Mailing the report through xdg-email (a fake one on PATH records its arguments).
#include "exportfixture.h"

#include "terminal/export/reportmail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

} // namespace

// Sends a report page by mail through a shell script named xdg-email that stands in for the real
// program. The script goes into the test's bin folder, PATH is pointed there, and SendMail is
// called; the recorded arguments and the messages are then read straight away, which works because
// SendMail has the program's result before it returns.
class ReportMailTest : public ExportTest
{
protected:
    // A fake xdg-email that writes its arguments, one a line, and exits with code.
    void InstallFakeMail(int code)
    {
        // "$@" in quotes keeps an argument with blanks in one piece, so one line in args.txt is
        // one argument.
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Temp("args.txt")
                                   + "\"\nexit " + std::to_string(code) + "\n";
        WriteBytes(Temp("bin/xdg-email"), script);
        QFile::setPermissions(QString::fromStdString(Temp("bin/xdg-email")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void SetUp() override
    {
        ExportTest::SetUp();
        QDir().mkpath(QString::fromStdString(Temp("bin")));
    }
};

TEST_F(ReportMailTest, AttachesThePageAsOneArgument)
{
    InstallFakeMail(0);
    // The test's folder comes first, so the fake is found before an installed xdg-email.
    PathOverride path(QByteArray::fromStdString(Temp("bin")) + ":/usr/bin:/bin");
    // A shell would split this name at the blanks and run the part in $( ), so getting it back
    // whole shows that none was involved.
    const std::string page = Temp("Line 4; $(echo x).html");
    WriteBytes(page, "<html></html>");
    CHTMLDocument(page).SendMail();
    EXPECT_EQ(ReadBytes(Temp("args.txt")), "--attach\n" + page + "\n");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(page)));
}

TEST_F(ReportMailTest, ReportsWhatTheMailProgramReturns)
{
    struct Case
    {
        int code;
        const char *message;
    };
    // Code 3 has its own text, the same one as for a missing program; 4 and 1 share the general
    // failure.
    const Case cases[] = {{3, "Unable to load mail system support."}, {4, "Send Mail failed to send message."},
                          {1, "Send Mail failed to send message."}};
    PathOverride path(QByteArray::fromStdString(Temp("bin")) + ":/usr/bin:/bin");
    for (const Case &c : cases) {
        InstallFakeMail(c.code);
        m_messages.clear();
        CHTMLDocument(Temp("r.html")).SendMail();
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.code;
    }
}

TEST_F(ReportMailTest, WithoutAMailProgramTheUserIsTold)
{
    // The bin folder is empty and alone on PATH, so an installed xdg-email is not found either.
    PathOverride path(QByteArray::fromStdString(Temp("bin")));
    const std::string page = Temp("r.html");
    WriteBytes(page, "x");
    CHTMLDocument(page).SendMail();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unable to load mail system support."});
    EXPECT_EQ(ReadBytes(page), "x");
}
