#include "corvane/serialtransport.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/library.h"

#include "platform/tickcount.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

struct SerialPort
{
    int fd = -1;
    int wakeFd = -1;
    termios saved{};
    // A line opened on the application's thread is read by that thread's event loop, as the UDP
    // sockets are: its bytes reach the engine, and its replies the caller, without a second thread
    // to wake. A line opened on another thread has a reader thread of its own.
    QSocketNotifier *notifier = nullptr;
    std::thread reader;
};

SerialPort &port()
{
    static auto *p = OwnedByLibrary(new SerialPort);
    return *p;
}

struct BaudEntry
{
    int baud;
    speed_t speed;
};

const BaudEntry kBauds[] = {
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
};

bool speedOf(int baud, speed_t &speed)
{
    for (const BaudEntry &e : kBauds) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

// Reads what the line has queued into the engine; false when the line signalled readiness with
// nothing to read, or hung up: the far end is gone (a USB adapter pulled, a closed
// pseudo-terminal). Either would be signalled again at once for ever, so the line is reported
// lost and no longer read.
bool readQueuedBytes()
{
    BYTE piece[80];
    // A piece shorter than asked for emptied the input queue: no further read is needed to find
    // that out.
    int read = 0;
    for (;;) {
        const int count = int(ReadComPort(sizeof piece, piece));
        if (count <= 0)
            break;
        read += count;
        ReceiveSerialBytes(piece, count);
        if (count < int(sizeof piece))
            break;
    }
    if (read == 0) {
        ReportLineLost();
        return false;
    }
    return true;
}

void readerThread()
{
    SerialPort &p = port();
    while (conn().transportOpen) {
        pollfd fds[2] = {{p.fd, POLLIN, 0}, {p.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 500);
        if (ready < 0 && errno != EINTR)
            break;
        if (!conn().transportOpen)
            break;
        if (ready <= 0)
            continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;
        if (!readQueuedBytes())
            break;
    }
}

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

int ReadComPort(int maximum, BYTE *buffer)
{
    const int fd = port().fd;
    if (fd < 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, std::size_t(maximum));
        if (n >= 0)
            return int(n);
        if (errno != EINTR)
            return 0;
    }
}

bool IsComPortOpen()
{
    return port().fd >= 0;
}

bool OpenComPort()
{
    SerialPort &p = port();
    conn().transportOpen = false;
    speed_t speed;
    if (!speedOf(conn().baud, speed))
        return false;
    const int fd = ::open(conn().device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return false;
    }
    // Not shared with other programs while we hold it.
    ::ioctl(fd, TIOCEXCL);
    p.saved = t;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return false;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines); // a pseudo-terminal has no modem lines
    ::tcflush(fd, TCIOFLUSH);
    // Writes block until the bytes are queued; reads wait in poll() first.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    p.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p.wakeFd < 0) {
        ::close(fd);
        return false;
    }
    p.fd = fd;
    conn().transportOpen = true;
    if (onApplicationThread()) {
        auto *notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
            // One left from a line closed on another thread reads nothing any more.
            if (port().notifier != notifier || !conn().transportOpen || !readQueuedBytes())
                notifier->setEnabled(false);
        });
        p.notifier = notifier;
        return true;
    }
    try {
        p.reader = std::thread(&readerThread);
    } catch (...) {
        conn().transportOpen = false;
        ::close(p.wakeFd);
        ::close(fd);
        p.fd = p.wakeFd = -1;
        return false;
    }
    return true;
}

void CloseComPort()
{
    SerialPort &p = port();
    if (p.fd < 0)
        return;
    if (conn().transportOpen) {
        conn().transportOpen = false;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(p.wakeFd, &one, sizeof one);
    }
    if (p.reader.joinable())
        p.reader.join();
    if (QSocketNotifier *notifier = std::exchange(p.notifier, nullptr)) {
        // It belongs to the application's thread: closed from another, it goes there.
        if (onApplicationThread())
            delete notifier;
        else
            QMetaObject::invokeMethod(notifier, [notifier] { delete notifier; }, Qt::QueuedConnection);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(p.fd, TIOCMBIC, &lines);
    ::tcsetattr(p.fd, TCSANOW, &p.saved);
    ::tcflush(p.fd, TCIOFLUSH);
    ::close(p.fd);
    ::close(p.wakeFd);
    p.fd = p.wakeFd = -1;
}

bool WriteComPort(int count, const BYTE *bytes)
{
    const int fd = port().fd;
    if (fd < 0)
        return false;
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, std::size_t(count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        count -= int(n);
    }
    return true;
}

void SetComBaud(int baud)
{
    const int fd = port().fd;
    speed_t speed;
    termios t{};
    if (fd < 0 || !speedOf(baud, speed) || ::tcgetattr(fd, &t) != 0)
        return;
    if (::cfgetospeed(&t) == speed)
        return;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
}

int GetComBaud()
{
    const int fd = port().fd;
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return 0;
    const speed_t speed = ::cfgetospeed(&t);
    for (const BaudEntry &e : kBauds) {
        if (e.speed == speed)
            return e.baud;
    }
    return 0;
}

void SendComBreak()
{
    const int fd = port().fd;
    if (fd < 0)
        return;
    ::ioctl(fd, TIOCSBRK);
    const DWORD start = plat::GetTickCount();
    // The wall clock bounds the wait as well, for a tick source that tests hold still.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (plat::GetTickCount() - start < 110 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::ioctl(fd, TIOCCBRK);
}

} // namespace corvane
