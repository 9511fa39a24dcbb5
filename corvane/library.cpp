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
#include <vector>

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

// What the library frees at its end, in the order of creation. Built when the library is loaded,
// so it goes after the guard below.
struct OwnedState
{
    std::mutex mutex;
    std::vector<std::function<void()>> frees;

    ~OwnedState()
    {
        for (auto it = frees.rbegin(); it != frees.rend(); ++it)
            (*it)();
    }
};
OwnedState g_owned;

void libraryEnd();

// Constructed on the first start, after every static object of the library, so that its end
// runs before theirs when the library is unloaded.
struct LibraryGuard
{
    ~LibraryGuard() { libraryEnd(); }
};

// Closes the connection and the library's Qt objects (tick, sockets, message target) while their
// thread's event machinery still exists: at unload, or when the application object goes first.
void closeLibrary()
{
    StopFileTransfers();
    // A connection still open at unload is closed, so that no reader thread outlives the code.
    while (conn().referenceCount > 0)
        Disconnect(conn().owner);
    conn().udpAvailable = false;
    if (g_tickRunning)
        StopLibraryTick();
    g_tickRunning = false;
    if (g_target) {
        DestroyUdpSockets();
        delete g_target;
        g_target = nullptr;
    }
}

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
    qAddPostRoutine(&closeLibrary);
}

void libraryEnd()
{
    qCDebug(lcCorvane, "CORVANE DLL detach");
    // Unloaded while the application object lives: its post routine must not call in here later.
    if (QCoreApplication::instance())
        qRemovePostRoutine(&closeLibrary);
    closeLibrary();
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

void FreeAtLibraryEnd(std::function<void()> free)
{
    std::lock_guard lock(g_owned.mutex);
    g_owned.frees.push_back(std::move(free));
}

HWND LibraryWindow()
{
    return g_target ? g_target->handle() : nullptr;
}

} // namespace corvane
