#include "corvane/udptransport.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/library.h"

#include "platform/namedmutex.h"
#include "platform/socketwatch.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr quint16 kTerminalPort = 991;
constexpr quint16 kControllerPort = 992;
constexpr quint16 kTftpPort = 69;
constexpr int kDatagramLimit = 4096;

struct UdpSockets
{
    int ci = -1;
    int controller = -1;
    int tftp = -1;
    sockaddr_in farEnd{};
    // A renewal puts new sockets under the same descriptor numbers, so the watches on the
    // loading thread go on watching them. The lock keeps a read and its generation together.
    std::mutex readMutex;
    std::atomic<unsigned> generation{0};
    // The reply a watch's callback posts to a window of the loading thread runs right after it,
    // without a second turn of the event loop.
    plat::SocketWatch *ciWatch = nullptr;
    plat::SocketWatch *controllerWatch = nullptr;
    QThread *loadingThread = nullptr;
    // The TFTP socket has no notifier: the transfer thread reads it itself, so that a block is
    // answered without a hop through the loading thread.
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
    ssize_t n;
    unsigned generation;
    {
        std::lock_guard lock(s.readMutex);
        generation = s.generation;
        n = ::recvfrom(fd, buffer, kDatagramLimit, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    }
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
    ReceiveDatagram(buffer, int(n), generation);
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
    s.loadingThread = QThread::currentThread();
    s.ciWatch = new plat::SocketWatch(s.ci, [](void *) { readCommandSocket(sockets().ci, false); }, nullptr);
    s.controllerWatch =
        new plat::SocketWatch(s.controller, [](void *) { readCommandSocket(sockets().controller, true); }, nullptr);
    return true;
}

void DestroyUdpSockets()
{
    UdpSockets &s = sockets();
    delete s.ciWatch;
    delete s.controllerWatch;
    s.ciWatch = s.controllerWatch = nullptr;
    s.loadingThread = nullptr;
    closeSocket(s.ci);
    closeSocket(s.controller);
    closeSocket(s.tftp);
}

bool OpenUdpLink()
{
    UdpSockets &s = sockets();
    conn().transportOpen = false;
    if (!conn().udpAvailable)
        return false;
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_addr.s_addr = ::inet_addr(conn().ipAddress);
    far.sin_port = htons(kTftpPort);
    if (::connect(s.tftp, reinterpret_cast<sockaddr *>(&far), sizeof far) != 0)
        return false;
    far.sin_port = htons(kTerminalPort);
    s.farEnd = far;
    // Ports of their own for each connection: what an earlier one still gets answered goes there.
    if (!RenewCommandSockets())
        return false;
    DiscardTftpDatagram();
    conn().transportOpen = true;
    return true;
}

void CloseUdpLink()
{
    // Give the outstanding command its chance to finish first.
    for (int waited = 0; IsOutstanding() && waited <= conn().timeoutShort; waited += 50)
        ::usleep(50 * 1000);
    std::lock_guard lock(engineMutex());
    conn().transportOpen = false;
}

bool RenewCommandSockets()
{
    UdpSockets &s = sockets();
    int ci = makeSocket();
    int controller = makeSocket();
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in far = s.farEnd;
    far.sin_port = htons(kControllerPort);
    if (ci < 0 || controller < 0 || ::bind(ci, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0
        || ::connect(controller, reinterpret_cast<sockaddr *>(&far), sizeof far) != 0) {
        closeSocket(ci);
        closeSocket(controller);
        return false;
    }
    {
        std::lock_guard lock(s.readMutex);
        // Atomic replacement: the old sockets close, the numbers never stand empty.
        ::dup3(ci, s.ci, O_CLOEXEC);
        ::dup3(controller, s.controller, O_CLOEXEC);
        ++s.generation;
    }
    closeSocket(ci);
    closeSocket(controller);
    // A loading thread asleep in poll() waits on the old sockets until it next wakes.
    if (s.loadingThread && s.loadingThread != QThread::currentThread()) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(s.loadingThread))
            dispatcher->wakeUp();
    }
    return true;
}

unsigned CommandSocketGeneration()
{
    return sockets().generation;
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
    const int fd = sockets().tftp;
    if (fd < 0)
        return 0;
    if (waitMs > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return 0;
    }
    const ssize_t n = ::recv(fd, buffer, std::size_t(size), MSG_DONTWAIT);
    return n > 0 ? int(n) : 0;
}

void DiscardTftpDatagram()
{
    BYTE buffer[1024];
    while (TakeTftpDatagram(buffer, sizeof buffer) > 0) {
    }
}

} // namespace corvane
