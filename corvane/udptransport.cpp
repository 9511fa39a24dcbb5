#include "corvane/udptransport.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/library.h"

#include "platform/namedmutex.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr quint16 kTerminalPort = 991;
constexpr quint16 kControllerPort = 992;
constexpr quint16 kTftpPort = 69;
constexpr int kDatagramLimit = 4096;
constexpr int kTftpBufferSize = 1024;

struct UdpSockets
{
    int ci = -1;
    int controller = -1;
    int tftp = -1;
    bool ciBound = false;
    sockaddr_in farEnd{};
    QSocketNotifier *ciNotifier = nullptr;
    QSocketNotifier *controllerNotifier = nullptr;
    QSocketNotifier *tftpNotifier = nullptr;

    std::mutex tftpMutex;
    std::condition_variable tftpArrived;
    BYTE tftpBuffer[kTftpBufferSize] = {};
    int tftpCount = 0;
};

UdpSockets &sockets()
{
    static auto *s = OwnedByLibrary(new UdpSockets);
    return *s;
}

int makeSocket()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void closeSocket(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// One datagram from the CI or the controller socket. Each socket is drained when it signals (a
// datagram left unread would signal again at once), but only the socket that belongs to the far
// end feeds the engine.
void readCommandSocket(int fd, bool controllerSocket)
{
    UdpSockets &s = sockets();
    BYTE buffer[8192 + 1];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, kDatagramLimit, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0)
        return;
    buffer[n] = 0;
    if (!conn().transportOpen)
        return;
    const bool controller = conn().remotePlatform == REMOTE_VJQ;
    if (controller != controllerSocket)
        return;
    // The CI socket is unconnected: only the far end may answer on it.
    if (!controllerSocket
        && (from.sin_addr.s_addr != s.farEnd.sin_addr.s_addr || from.sin_port != htons(kTerminalPort)))
        return;
    ReceiveDatagram(buffer, int(n));
}

void readTftpSocket()
{
    UdpSockets &s = sockets();
    BYTE buffer[kTftpBufferSize];
    const ssize_t n = ::recv(s.tftp, buffer, sizeof buffer, 0);
    if (n < 0)
        return;
    {
        std::lock_guard lock(s.tftpMutex);
        std::memcpy(s.tftpBuffer, buffer, std::size_t(n));
        s.tftpCount = int(n);
    }
    s.tftpArrived.notify_all();
}

} // namespace

bool CreateUdpSockets()
{
    UdpSockets &s = sockets();
    s.ci = makeSocket();
    s.controller = makeSocket();
    s.tftp = makeSocket();
    if (s.ci < 0 || s.controller < 0 || s.tftp < 0) {
        closeSocket(s.ci);
        closeSocket(s.controller);
        closeSocket(s.tftp);
        return false;
    }
    s.ciNotifier = new QSocketNotifier(s.ci, QSocketNotifier::Read);
    QObject::connect(s.ciNotifier, &QSocketNotifier::activated, [] { readCommandSocket(sockets().ci, false); });
    s.controllerNotifier = new QSocketNotifier(s.controller, QSocketNotifier::Read);
    QObject::connect(s.controllerNotifier, &QSocketNotifier::activated,
                     [] { readCommandSocket(sockets().controller, true); });
    s.tftpNotifier = new QSocketNotifier(s.tftp, QSocketNotifier::Read);
    QObject::connect(s.tftpNotifier, &QSocketNotifier::activated, &readTftpSocket);
    return true;
}

void DestroyUdpSockets()
{
    UdpSockets &s = sockets();
    delete s.ciNotifier;
    delete s.controllerNotifier;
    delete s.tftpNotifier;
    s.ciNotifier = s.controllerNotifier = s.tftpNotifier = nullptr;
    closeSocket(s.ci);
    closeSocket(s.controller);
    closeSocket(s.tftp);
    s.ciBound = false;
}

bool OpenUdpLink()
{
    UdpSockets &s = sockets();
    conn().transportOpen = false;
    if (!conn().udpAvailable)
        return false;
    // Bound once per load, so that a later connection within the same load works as well.
    if (!s.ciBound) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = 0;
        if (::bind(s.ci, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
            return false;
        s.ciBound = true;
    }
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_addr.s_addr = ::inet_addr(conn().ipAddress);
    far.sin_port = htons(kControllerPort);
    if (::connect(s.controller, reinterpret_cast<sockaddr *>(&far), sizeof far) != 0)
        return false;
    far.sin_port = htons(kTftpPort);
    if (::connect(s.tftp, reinterpret_cast<sockaddr *>(&far), sizeof far) != 0)
        return false;
    far.sin_port = htons(kTerminalPort);
    s.farEnd = far;
    // What waits in the sockets was meant for an earlier connection.
    DiscardWaitingDatagrams();
    DiscardTftpDatagram();
    conn().transportOpen = true;
    return true;
}

void CloseUdpLink()
{
    // Give the outstanding command its chance to finish first.
    for (int waited = 0; IsOutstanding() && waited <= conn().timeoutShort; waited += 50)
        ::usleep(50 * 1000);
    {
        std::lock_guard lock(engineMutex());
        // Its answer may still come, after the link has gone and even after a new one opened.
        if (IsOutstanding())
            NoteGivenUpRequest();
        conn().transportOpen = false;
    }
}

static void discardWaiting(int fd)
{
    BYTE buffer[kDatagramLimit];
    while (fd >= 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
}

void DiscardWaitingDatagrams()
{
    discardWaiting(sockets().ci);
    discardWaiting(sockets().controller);
}

bool SendUdpCommand(const BYTE *bytes, int length)
{
    UdpSockets &s = sockets();
    if (conn().remotePlatform == REMOTE_VJQ)
        return ::send(s.controller, bytes, std::size_t(length), 0) >= 0;
    return ::sendto(s.ci, bytes, std::size_t(length), 0, reinterpret_cast<const sockaddr *>(&s.farEnd), sizeof s.farEnd)
           >= 0;
}

bool SendTftpDatagram(const BYTE *bytes, int length)
{
    return ::send(sockets().tftp, bytes, std::size_t(length), 0) >= 0;
}

int TakeTftpDatagram(BYTE *buffer, int size, int waitMs)
{
    UdpSockets &s = sockets();
    std::unique_lock lock(s.tftpMutex);
    if (waitMs > 0)
        s.tftpArrived.wait_for(lock, std::chrono::milliseconds(waitMs), [&s] { return s.tftpCount > 0; });
    const int count = std::min(s.tftpCount, size);
    std::memcpy(buffer, s.tftpBuffer, std::size_t(count));
    s.tftpCount = 0;
    return count;
}

void DiscardTftpDatagram()
{
    UdpSockets &s = sockets();
    std::lock_guard lock(s.tftpMutex);
    s.tftpCount = 0;
}

} // namespace corvane
