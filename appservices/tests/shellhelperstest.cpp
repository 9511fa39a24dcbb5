// Shared shell helpers: error-text files, byte sums, window positions, the time base.

#include "appservices/shellhelpers.h"

#include "platform/userprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own profile and makes the temporary folder the current one, because the
// error-text files are looked up there and the process test uses relative names.
class ShellHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override
    {
        // Leaves the folder before m_dir removes it; otherwise later tests would run in a current
        // folder that no longer exists.
        QDir::setCurrent(m_oldCwd);
        plat::UserProfile::instance().setPath(m_oldProfile);
        // The window test's source refers to a local rectangle, so it must not stay installed
        // after the test.
        SetMainWindowGeometrySource({});
        ResetTimeBiasForTest();
    }
    void write(const QString &name, const QByteArray &text)
    {
        // Creates missing folders first, which the language folder "DE" needs.
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).absolutePath());
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    QString m_oldCwd;
};

TEST_F(ShellHelpersTest, ErrorTextFileLookup)
{
    // Three lines could be mistaken for code 31: a comment containing "31:", a line without a
    // colon and the later "31: x". The hexadecimal $1F is 31 and comes first, so its text wins.
    write(QStringLiteral("ErrorVJQ.txt"), "; comment 31: no\r\n$1F:hex thirty-one\r\n31 without colon\r\n31: x\r\n-2:minus two\r\n");
    struct Case
    {
        int code;
        int found;
        const char *text;
    } cases[] = {{31, 1, "hex thirty-one"}, {-2, 1, "minus two"}, {99, 0, "unchanged"}};
    for (const Case &c : cases) {
        // Set anew for each case, so that code 99 can show that a failed lookup leaves the
        // caller's text alone.
        std::string text = "unchanged";
        EXPECT_EQ(GetCommErrorText(0, c.code, &text), c.found) << c.code;
        EXPECT_EQ(text, c.text);
    }
    write(QStringLiteral("ErrorLnk.txt"), "5:five\r\n31 no colon\r\n31: x\r\n");
    std::string text;
    EXPECT_EQ(GetCommErrorText(1, 31, &text), 1);
    // The text begins right after the colon, so the space is kept.
    EXPECT_EQ(text, " x");
    // The language folder's file goes first.
    plat::UserProfile::instance().writeString("PREFERENCES", "RESOURCE_DLL", "DE");
    // Both files now have an entry for 5; getting "fuenf" and not "five" proves the order of the
    // search.
    write(QStringLiteral("DE/ErrorLnk.txt"), "5:fuenf\r\n");
    EXPECT_EQ(LookupErrorText("ErrorLnk", 5, &text), 1);
    EXPECT_EQ(text, "fuenf");
    EXPECT_EQ(LookupErrorText("Missing", 5, &text), 0);
}

TEST_F(ShellHelpersTest, DosTimeOfAFile)
{
    write(QStringLiteral("stamp.txt"), "x");
    const std::string path = m_dir.filePath(QStringLiteral("stamp.txt")).toStdString();
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 31;
    // -1 lets mktime work out whether summer time applies to that date.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // The time bias is remembered between calls, so a value from an earlier test must not shift
    // this conversion.
    ResetTimeBiasForTest();
    ASSERT_TRUE(SetFileTime64(path, when));
    WORD dos[2] = {};
    ASSERT_EQ(GetFileDosTime(dos, path), 1);
    // DOS time holds the hour from bit 11, the minute from bit 5 and the seconds in steps of two,
    // so 31 seconds are stored as 15.
    EXPECT_EQ(dos[0], (13 << 11) | (45 << 5) | 15);
    // The date word counts years from 1980, so 2024 is 44, and months from 1, so tm_mon 2 becomes
    // 3.
    EXPECT_EQ(dos[1], (44 << 9) | (3 << 5) | 15);
    EXPECT_EQ(GetFileDosTime(dos, path + ".missing"), 0);
}

TEST_F(ShellHelpersTest, ByteSumTakesSignedBytes)
{
    const unsigned char a[] = {0xFF, 0x01};
    const unsigned char b[] = {0x80, 0x7F, 0x10};
    // 0xFF counts as -1, so the sum with 1 is 0; unsigned bytes would give 256.
    EXPECT_EQ(ByteSum(a, 2), 0);
    // -128 + 127 + 16 is 15.
    EXPECT_EQ(ByteSum(b, 3), 15);
}

TEST_F(ShellHelpersTest, WindowPositionRelativeToMainWindow)
{
    QRect main(200, 100, 800, 600);
    // Captures main by reference, so moving the rectangle below acts like the user moving the main
    // window.
    SetMainWindowGeometrySource([&]() -> std::optional<MainWindowGeometry> { return MainWindowGeometry{main, main.size()}; });
    SaveWindowPosRect(QRect(250, 160, 300, 200), false, "Dlg");
    // The offset from the main window is stored: 250 - 200 is 50 and 160 - 100 is 60. Only the
    // first 16 characters are compared, leaving open what follows the four numbers.
    EXPECT_EQ(plat::UserProfile::instance().getString("WindowPos", "Dlg").substr(0, 16), "50, 60, 300, 200");
    main.moveTo(300, 150);
    // The saved offset is added to the new corner: 300 + 50 and 150 + 60. The size stays
    // unchanged.
    EXPECT_EQ(RestoreWindowPosRect(false, "Dlg"), QRect(350, 210, 300, 200));
    // Two numbers only: size 10 x 10.
    plat::UserProfile::instance().writeString("WindowPos", "Small", "5, 5");
    EXPECT_EQ(RestoreWindowPosRect(false, "Small"), QRect(305, 155, 10, 10));
    // Too close to the right edge of the screen: not applied.
    plat::UserProfile::instance().writeString("WindowPos", "Far", "100000, 5, 10, 10");
    EXPECT_FALSE(RestoreWindowPosRect(false, "Far").has_value());
    EXPECT_FALSE(RestoreWindowPosRect(false, "Missing").has_value());
}

TEST_F(ShellHelpersTest, LocalBiasApplies)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Changing TZ is not enough: the bias already worked out would stay in use until it is reset.
    ResetTimeBiasForTest();
    plat::UserProfile::instance().writeInt("PREFERENCES", "TIMEZONELOCALBIAS", 3600);
    const std::int64_t now = std::time(nullptr);
    // Two seconds of tolerance cover the clock moving on between the two readings.
    EXPECT_NEAR(static_cast<double>(GetCurrentTime64() - now), 3600.0, 2.0);

    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ResetTimeBiasForTest();
    // The profile still holds 3600, yet under UTC it adds nothing.
    EXPECT_NEAR(static_cast<double>(GetCurrentTime64() - std::time(nullptr)), 0.0, 2.0);
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ShellHelpersTest, RunProcessWithoutWaitAndWithAMissingProgram)
{
    DWORD result = 0;
    std::string error;
    // The fifth argument says whether to wait. Without waiting there is no exit code yet, so the
    // result is kStillActive.
    EXPECT_EQ(RunProcess(&result, &error, "/bin/true", nullptr, false, false, 0, false), 1);
    EXPECT_EQ(result, kStillActive);
    // The quotes keep "exit 3" together as one argument of -c; the shell's exit code comes back as
    // the result.
    EXPECT_EQ(RunProcess(&result, &error, "/bin/sh", "-c \"exit 3\"", true, false, 0, false), 1);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(RunProcess(&result, &error, "/no/such/program", "x", true, false, 0, false), 0);
    // When the start fails, result holds an error code instead of an exit code, and the message
    // names the whole command line.
    EXPECT_NE(result, 0u);
    EXPECT_NE(error.find("/no/such/program x"), std::string::npos) << error;
}

// While a program runs the user interface stays alive. An event handled meanwhile may run a loop of
// its own (a message box does) in which the program's end is noticed: RunProcess must still return.
TEST_F(ShellHelpersTest, RunProcessReturnsWhenTheUserInterfaceNoticedTheProgramsEnd)
{
    QWindow window;
    RunProcessProjectHooks hooks;
    hooks.mainWindow = [&window] { return &window; };
    SetRunProcessProjectHooks(hooks);
    // The named pipe holds the shell at its read until the test lets it go on, so the program
    // can't end too early.
    ASSERT_EQ(::mkfifo("go", 0600), 0);
    // A wait that never ends otherwise ends the test program with a message.
    QTimer hang;
    hang.callOnTimeout([] {
        std::fputs("RunProcess still waits for a program that has ended\n", stderr);
        std::abort();
    });
    // Longer than the 30 seconds allowed in the loop below, so a program whose end is not noticed
    // fails an expectation before this timer aborts the run.
    hang.start(60000);
    bool noticed = false;
    // Queued now, but it first runs when RunProcess handles events while waiting, which puts the
    // code below inside that wait.
    QTimer::singleShot(0, [&] {
        // Let the program end, then handle events until they have taken its end.
        const int fifo = ::open("go", O_WRONLY); // once the program waits on its side
        ASSERT_GE(fifo, 0);
        QFile pidFile(QStringLiteral("pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const QString proc = QStringLiteral("/proc/%1").arg(QString::fromLatin1(pidFile.readAll().trimmed()));
        ASSERT_EQ(::write(fifo, "\n", 1), 1);
        ::close(fifo);
        QElapsedTimer bound;
        bound.start();
        // An ended process keeps its /proc entry until its parent collects the exit status. The
        // entry vanishing therefore means that the event loop here has taken the program's end,
        // before RunProcess gets back to look for it.
        while (QFileInfo::exists(proc) && bound.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        noticed = !QFileInfo::exists(proc);
    });
    DWORD result = 0;
    std::string error;
    EXPECT_EQ(RunProcess(&result, &error, "/bin/sh", "-c \"echo $$ > pid; read line < go; exit 4\"", true, false, 0, false), 1);
    EXPECT_TRUE(noticed);
    // The exit code must survive although the end was noticed in the nested loop.
    EXPECT_EQ(result, 4u);
    // The hook refers to the local window, so it is removed before that goes out of scope.
    SetRunProcessProjectHooks({});
}

} // namespace
