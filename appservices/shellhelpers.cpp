/*
 * Implements the shell services on top of Qt, POSIX and the user profile. The application installs
 * its side through setters for the main window's geometry, the project hooks and the file opener;
 * the functions look these up when called and fall back to a default when none is set. The time
 * functions share one set of corrections, which InitTimeBias loads at first use. Most of the rest
 * are independent helpers that report failure by their return value.
 */
#include "appservices/shellhelpers.h"

#include "appservices/texthelpers.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "platform/versionrecord.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>
#include <utility>

namespace {

// A local static is built at its first use, so a source can be set even while other globals are
// still being constructed.
std::function<std::optional<MainWindowGeometry>()> &geometrySource()
{
    static std::function<std::optional<MainWindowGeometry>()> source;
    return source;
}

RunProcessProjectHooks &projectHooks()
{
    static RunProcessProjectHooks hooks;
    return hooks;
}

// Asks the source again at each call, so positions are worked out against the main window as it is
// now.
std::optional<MainWindowGeometry> mainGeometry()
{
    return geometrySource() ? geometrySource()() : std::nullopt;
}

QRect virtualScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// Time base.
struct TimeBias
{
    // Once this is set the profile is not read again, so later changes to the settings have no
    // effect until ResetTimeBiasForTest.
    bool done = false;
    int nt = 0;
    int local = 0;
    int remote = 0;
} g_time;

// Default handed to getInt to tell a missing entry from a stored 0, which is a valid correction.
constexpr int kBiasNotSet = 1000000;

// True when the local zone switches to daylight-saving time during the year.
bool zoneHasDaylightRule()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Noon on 1 January and on 1 July of this year: daylight-saving time normally covers one of
    // them, whichever hemisphere the zone lies in. tm_isdst = -1 leaves the decision to mktime.
    for (int month : {0, 6}) {
        std::tm probe{};
        probe.tm_year = t.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        const std::time_t v = std::mktime(&probe);
        std::tm back{};
        localtime_r(&v, &back);
        if (back.tm_isdst > 0)
            return true;
    }
    return false;
}

} // namespace

void SetMainWindowGeometrySource(std::function<std::optional<MainWindowGeometry>()> source)
{
    geometrySource() = std::move(source);
}

void SaveWindowPosRect(const QRect &rect, bool child, const char *name)
{
    char text[200];
    if (child) {
        std::snprintf(text, sizeof text, "%d, %d, %d, %d // left, top, width, height", rect.left(), rect.top(),
                      rect.width(), rect.height());
    } else {
        // A top-level window is stored relative to the main window so that it follows it: at 300,
        // 250 with the main window at 100, 50 it is saved as "200, 200". Without a main window the
        // origin is 0, 0.
        const QPoint origin = mainGeometry() ? mainGeometry()->frame.topLeft() : QPoint();
        std::snprintf(text, sizeof text,
                      "%d, %d, %d, %d // left (relative to main window), top (relative to main window), width, height",
                      rect.left() - origin.x(), rect.top() - origin.y(), rect.width(), rect.height());
    }
    plat::UserProfile::instance().writeString("WindowPos", name, text);
}

std::optional<QRect> RestoreWindowPosRect(bool child, const char *name)
{
    const std::string text = plat::UserProfile::instance().getString("WindowPos", name);
    if (text.empty())
        return std::nullopt;
    constexpr int kLowest = -2147483647 - 1;
    // sscanf leaves values it cannot read as they are and stops before the trailing "//" remark. A
    // missing left or top keeps kLowest and is refused below, while a missing width or height
    // becomes 10.
    int v[4] = {kLowest, kLowest, 10, 10};
    std::sscanf(text.c_str(), "%d, %d, %d, %d", &v[0], &v[1], &v[2], &v[3]);
    const auto main = mainGeometry();
    if (!child) {
        if (v[0] == kLowest || v[1] == kLowest)
            return std::nullopt;
        const QPoint origin = main ? main->frame.topLeft() : QPoint();
        // Added in 64 bits, because a stored value near the int limits would overflow before the
        // range check could refuse it.
        const long long x = static_cast<long long>(origin.x()) + v[0];
        const long long y = static_cast<long long>(origin.y()) + v[1];
        const QRect screen = virtualScreen();
        // The top-left corner must lie at least 20 pixels inside the right and bottom edges: on a
        // screen from 0 with width 1920, x = 1899 is accepted and 1900 refused.
        if (x < screen.left() || x >= static_cast<long long>(screen.left()) + screen.width() - 20)
            return std::nullopt;
        if (y < screen.top() || y >= static_cast<long long>(screen.top()) + screen.height() - 20)
            return std::nullopt;
        return QRect(static_cast<int>(x), static_cast<int>(y), v[2], v[3]);
    }
    // Without a main window the default QSize is -1 by -1, so no child position passes. The
    // horizontal test takes left alone, the vertical one the bottom edge: in a client area of 800
    // by 600, left may reach 779 and top plus height 579.
    const QSize client = main ? main->client : QSize();
    if (v[0] >= 0 && v[0] < client.width() - 20 && v[1] >= 0 && static_cast<long long>(v[1]) + v[3] < client.height() - 20)
        return QRect(v[0], v[1], v[2], v[3]);
    return std::nullopt;
}

void InitTimeBias()
{
    if (g_time.done)
        return;
    g_time.nt = 1;
    g_time.local = 0;
    g_time.remote = 0;
    // The stored corrections apply only in a zone with daylight-saving time; elsewhere both stay
    // 0.
    if (zoneHasDaylightRule()) {
        const auto &profile = plat::UserProfile::instance();
        const int local = profile.getInt("PREFERENCES", "TIMEZONELOCALBIAS", kBiasNotSet);
        const int remote = profile.getInt("PREFERENCES", "TIMEZONEREMOTEBIAS", kBiasNotSet);
        if (local != kBiasNotSet)
            g_time.local = local;
        if (remote != kBiasNotSet)
            g_time.remote = remote;
    }
    g_time.done = true;
}

void ResetTimeBiasForTest()
{
    g_time = TimeBias{};
}

int IsWindowsNT()
{
    return g_time.nt;
}

std::int64_t GetCurrentTime64()
{
    InitTimeBias();
    return static_cast<std::int64_t>(std::time(nullptr)) + g_time.local;
}

std::int64_t GetFileTime64(const std::string &path)
{
    InitTimeBias();
    struct stat st{};
    // For a file that cannot be examined the result is time 0 plus the correction, so the value
    // alone does not show the failure.
    if (::stat(path.c_str(), &st) != 0)
        return g_time.local;
    return static_cast<std::int64_t>(st.st_mtime) + g_time.local;
}

// The outputs are zeroed first, so a missing file leaves 0 in both; either pointer may be null.
// Unlike GetFileTime64, modified is the file's own time without the local correction, so the two
// must not be compared directly.
int GetFileSizeAndTime(const std::string &path, int *size, std::int64_t *modified)
{
    InitTimeBias();
    if (size)
        *size = 0;
    if (modified)
        *modified = 0;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    if (size)
        *size = static_cast<int>(static_cast<std::uint32_t>(st.st_size));
    if (modified)
        *modified = st.st_mtime;
    return 1;
}

bool SetFileTime64(const std::string &path, std::int64_t time)
{
    InitTimeBias();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    utimbuf times{};
    times.actime = st.st_atime;
    // Undoes the correction GetFileTime64 adds: with a local correction of 3600, time 10000 is
    // stored as 6400 and read back as 10000. The access time is kept.
    times.modtime = static_cast<time_t>(time - g_time.local);
    if (::utime(path.c_str(), &times) != 0)
        return false;
    // Attributes cleared: the file becomes a plain writable file.
    ::chmod(path.c_str(), (st.st_mode | S_IWUSR) & 07777);
    return true;
}

std::int64_t MakeControllerTime64(int year, int month, int day, int hour, int minute, int second)
{
    InitTimeBias();
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // mktime reads the fields as local time and, with -1, works out daylight saving itself. The
    // result gets the remote correction, not the local one used for this machine's times.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t)) + g_time.remote;
}

void SetRunProcessProjectHooks(RunProcessProjectHooks hooks)
{
    projectHooks() = std::move(hooks);
}

int PumpWaitingMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

int RunProcess(DWORD *result, std::string *errorText, const char *program, const char *parameters, bool wait,
               bool reloadProject, int, bool minimiseMainWindow)
{
    *result = 0;
    errorText->clear();
    const std::string programText = program ? program : "";
    const std::string paramText = parameters ? parameters : "";
    // Shared failure exit: stores the code, builds the message and returns 0 for the caller to
    // pass on. String 5950 is the format and must take two strings and an integer, in this order.
    auto fail = [&](DWORD code) {
        *result = code;
        char buffer[1200];
        std::snprintf(buffer, sizeof buffer, plat::LoadString(5950).c_str(), programText.c_str(), paramText.c_str(),
                      static_cast<int>(code));
        *errorText = buffer;
        return 0;
    };

    const auto &hooks = projectHooks();
    std::string reopen;
    // The project is closed before the program starts, and only for a call that waits. Its name is
    // fetched first, since it is needed to open it again; a refused close ends the call with 1003
    // and starts nothing.
    if (wait && reloadProject && hooks.isOpen && hooks.isOpen()) {
        reopen = hooks.name ? hooks.name() : std::string();
        if (hooks.close && !hooks.close())
            return fail(1003);
    }

    std::string commandLine = programText;
    if (!programText.empty() && !paramText.empty())
        commandLine += ' ';
    commandLine += paramText;
    // The program is the first word of the joined line, so a program path with spaces must come in
    // quotes.
    QStringList args = QProcess::splitCommand(plat::fromAnsi(commandLine));
    if (args.isEmpty())
        return fail(2); // the system's "file not found"
    const QString executable = args.takeFirst();

    // A detached program has no exit code to wait for, so kStillActive stands in its place and the
    // call succeeds at once.
    if (!wait) {
        if (!QProcess::startDetached(executable, args))
            return fail(2);
        *result = kStillActive;
        return 1;
    }

    QProcess process;
    process.start(executable, args);
    if (!process.waitForStarted(-1))
        return fail(2);
    QWindow *mainWindow = hooks.mainWindow ? hooks.mainWindow() : nullptr;
    bool minimised = false;
    if (minimiseMainWindow && mainWindow) {
        mainWindow->showMinimized();
        minimised = true;
    }
    // Waits in slices of 20 ms with event handling between them, so windows still repaint.
    // Handlers can therefore run inside this call. Without a main window it simply blocks until
    // the program ends.
    if (mainWindow) {
        // Keep the user interface alive while the program runs. Its end may be taken by those
        // events (the process's notifier) instead of the wait, which then has nothing to wait for.
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } else {
        process.waitForFinished(-1);
    }
    *result = process.exitStatus() == QProcess::NormalExit ? static_cast<DWORD>(process.exitCode()) : 0xC0000005u;
    // Restored only if this call minimised it. reopen is empty when no project was closed above,
    // so nothing is opened then.
    if (minimised && mainWindow)
        mainWindow->showNormal();
    if (!reopen.empty() && hooks.open)
        hooks.open(reopen);
    return 1;
}

// Looks for the file in the RESOURCE_DLL folder and then in the current directory. The first line
// with the wanted number and a colon wins, and what follows the colon is returned, leading spaces
// included. Lines starting with ";" are skipped, and text stays unchanged when nothing matches.
int LookupErrorText(const char *fileName, int code, std::string *text)
{
    const std::string suffix = plat::UserProfile::instance().getString("PREFERENCES", "RESOURCE_DLL");
    std::FILE *file = nullptr;
    if (!suffix.empty())
        file = std::fopen((suffix + "/" + fileName + ".txt").c_str(), "rb");
    if (!file)
        file = std::fopen((std::string(fileName) + ".txt").c_str(), "rb");
    if (!file)
        return 0;
    char line[1000];
    int found = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == ';')
            continue;
        unsigned value = 0;
        ParseNumber(&value, line);
        if (static_cast<int>(value) != code)
            continue;
        const char *colon = std::strchr(line, ':');
        if (!colon)
            continue;
        std::string rest(colon + 1);
        // The file is opened in binary mode, so both characters of a CR LF line end have to be
        // removed here.
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
            rest.pop_back();
        *text = rest;
        found = 1;
        break;
    }
    std::fclose(file);
    return found;
}

int GetCommErrorText(int kind, int code, std::string *text)
{
    if (kind == 0)
        return LookupErrorText("ErrorVJQ", code, text);
    if (kind == 1)
        return LookupErrorText("ErrorLnk", code, text);
    // Other kinds have no file: the text is a general one holding the code, and the 0 returned
    // says that no specific text was found.
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, plat::LoadString(5951).c_str(), code);
    *text = buffer;
    return 0;
}

std::string GetProductVersion(const std::string &filePath)
{
    const auto record = plat::readVersionRecord(filePath);
    if (!record)
        return "UNKNOWN";
    std::string text = record->productVersionText;
    // The record keeps name and number apart; the version text reads "name number".
    if (!text.empty() && text[0] >= '0' && text[0] <= '9' && !record->productName.empty())
        text = record->productName + " " + text;
    return text.empty() ? std::string("UNKNOWN") : text;
}

namespace {

ShellFileOpener &shellFileOpener()
{
    static ShellFileOpener opener;
    return opener;
}

} // namespace

// The previous opener is moved out to the caller, who can pass it back later to restore it.
ShellFileOpener SetShellFileOpener(ShellFileOpener opener)
{
    return std::exchange(shellFileOpener(), std::move(opener));
}

int ShellOpenFile(const std::string &path)
{
    const QFileInfo info(plat::fromPath(path));
    // Checked before the hand-over, because the desktop's answer is only yes or no and could not
    // tell a missing file from a missing folder.
    if (!info.exists())
        return info.dir().exists() ? 2 : 3;
    if (const ShellFileOpener &opener = shellFileOpener())
        return opener(path) ? 0 : 31;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? 0 : 31;
}

int ResolveShellPath(const std::string &path, std::string *out)
{
    const QFileInfo info(plat::fromAnsi(path));
    // Symbolic links and ".." are resolved as well; Qt returns an empty string when the file does
    // not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        out->clear();
        return 0;
    }
    *out = plat::toAnsi(canonical);
    return 1;
}

QWindow *FindOwnMainWindow()
{
    int n = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Looks at no more than 1024 windows. Tooltips and popups are passed over because they are
        // visible top-level windows too.
        if (++n > 1024)
            break;
        if (window->isVisible() && window->type() != Qt::ToolTip && window->type() != Qt::Popup)
            return window;
    }
    return nullptr;
}

int GetFileDosTime(WORD out[2], const std::string &path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    // MS-DOS stamps count years from 1980 and seconds in steps of two.
    const int year = std::max(0, t.tm_year + 1900 - 1980);
    // Hours take the top 5 bits, minutes 6 and half seconds 5: 14:30:21 gives 28672 + 960 + 10 =
    // 29642.
    out[0] = static_cast<WORD>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    // Years take 7 bits, months 4 and days 5: 6 May 2024 gives 22528 + 160 + 6 = 22694. A year
    // before 1980 is stored as 1980.
    out[1] = static_cast<WORD>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    return 1;
}

int ByteSum(const unsigned char *bytes, int length)
{
    int sum = 0;
    // Bytes from 0x80 up count as negative: 0xFF and 0x02 add up to 1, not 257. A length of 0 or
    // less gives 0.
    for (int i = 0; i < length; ++i)
        sum += static_cast<signed char>(bytes[i]);
    return sum;
}

int CopyTextToClipboard(const char *text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return 0;
    clipboard->clear();
    if (text)
        clipboard->setText(plat::fromAnsi(text));
    return 1;
}
