#include "corvane/library.h"

#include "corvane/ciengine.h"
#include "corvane/commandtimer.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/filetransfer.h"
#include "corvane/udptransport.h"

#include "platform/messages.h"
#include "platform/privateprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// The debug output of the library, off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcCorvane, "corvane", QtWarningMsg)

plat::MessageTarget *g_target = nullptr;
bool g_tickRunning = false;

LRESULT handleLibraryMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == kTimeoutMessage)
        CommandTimerExpired(unsigned(wParam));
    return 0;
}

void libraryEnd();

// Constructed on the first start, after every static object of the library, so that its end
// runs before theirs when the library is unloaded.
struct LibraryGuard
{
    ~LibraryGuard() { libraryEnd(); }
};

void libraryStart()
{
    conn().replyMessage = plat::RegisterWindowMessage("JQX4CIWindowMsg");
    const QByteArray folder = QDir::currentPath().toLocal8Bit().left(200);
    ReadLibrarySettings(folder.constData());
    // Without an event loop to deliver them, there is no tick and no socket readiness.
    if (!QCoreApplication::instance())
        return;
    g_target = new plat::MessageTarget(&handleLibraryMessage);
    StartLibraryTick();
    g_tickRunning = true;
    conn().udpAvailable = CreateUdpSockets();
}

void libraryEnd()
{
    StopFileTransfers();
    // A connection still open at unload is closed, so that no reader thread outlives the code.
    while (conn().referenceCount > 0)
        Disconnect(conn().owner);
    qCDebug(lcCorvane, "CORVANE DLL detach");
    conn().udpAvailable = false;
    // Unloaded after the application object has gone (at process exit) the Qt objects of the
    // loading thread are left alone: their thread's event machinery no longer exists.
    if (QCoreApplication::instance()) {
        if (g_tickRunning)
            StopLibraryTick();
        DestroyUdpSockets();
        delete g_target;
    }
    g_tickRunning = false;
    g_target = nullptr;
}

} // namespace

void ReadLibrarySettings(const char *folder)
{
    std::string file = folder;
    if (file.empty() || (file.back() != '/' && file.back() != '\\'))
        file += '/';
    file += "jqx.ini";
    ConnectionRecord &c = conn();
    if (plat::GetPrivateProfileInt("CORVANE", "usertimeouts", 0, file) == 0)
        return;
    c.userTimeouts = true;
    c.timeoutLogin = int(plat::GetPrivateProfileInt("CORVANE", "timeout login", 1500, file));
    c.timeoutShort = int(plat::GetPrivateProfileInt("CORVANE", "timeout short", 500, file));
    c.timeoutSerialFile = int(plat::GetPrivateProfileInt("CORVANE", "timeout rs232 file", 1500, file));
    c.timeoutTftp = int(plat::GetPrivateProfileInt("CORVANE", "timeout tftp", 1000, file));
}

void EnsureLibraryStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        libraryStart();
        static LibraryGuard guard;
    });
}

HWND LibraryWindow()
{
    return g_target ? g_target->handle() : nullptr;
}

} // namespace corvane
