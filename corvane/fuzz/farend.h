#pragma once
// Fuzz support: the access library loaded by name with short time-outs from its settings file, and
// a far end on UDP ports of a loopback address of its own that answers each datagram it receives
// with the next piece of the fuzz input (a 16-bit little-endian length, then that many bytes).
// Out of pieces, it stays silent.

#include "corvane/tests/corvaneapi.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace corvanefuzz {

// The far end's script: the fuzz input cut into pieces (a 16-bit little-endian length, then that
// many bytes), handed out one an answer.
class Script
{
public:
    void set(const uint8_t *data, size_t size)
    {
        m_pieces.clear();
        m_next = 0;
        for (size_t pos = 0; pos < size;) {
            size_t length = data[pos++];
            if (pos < size)
                length |= size_t(data[pos++]) << 8;
            const size_t take = length < size - pos ? length : size - pos;
            m_pieces.emplace_back(reinterpret_cast<const char *>(data + pos), take);
            pos += take;
        }
    }
    bool exhausted() const { return m_next >= m_pieces.size(); }
    // The next piece, or none when the script has run out.
    const std::string *next() { return exhausted() ? nullptr : &m_pieces[m_next++]; }

private:
    std::vector<std::string> m_pieces;
    std::size_t m_next = 0;
};

// Before the library starts: a folder of its own holding "jqx.ini" with time-outs of 40 ms.
inline const CorvaneApi &setUp(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("jqx.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[CORVANE]\r\nusertimeouts=1\r\ntimeout login=40\r\ntimeout short=40\r\n"
                  "timeout rs232 file=40\r\ntimeout tftp=40\r\n");
    ini.close();
    QDir::setCurrent(dir.path());
    static QLibrary library(QString::fromStdString(corvaneLibraryPath()));
    if (!library.load())
        qFatal("cannot load %s", qPrintable(library.errorString()));
    static const CorvaneApi api = resolveCorvane(library);
    if (!api.missing.empty())
        qFatal("the library lacks %s", api.missing.front().c_str());
    return api;
}

class FarEnd
{
public:
    // Binds the ports on a loopback address of its own (random, like the simulator's), so that
    // runs side by side do not meet.
    explicit FarEnd(const std::vector<quint16> &ports)
    {
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 200 && m_sockets.empty(); ++attempt) {
            const unsigned x = random() % 256, y = random() % 256, z = 1 + random() % 254;
            if (x == 0 && y == 0)
                continue;
            const in_addr_t address = htonl((127u << 24) | (x << 16) | (y << 8) | z);
            std::vector<int> fds;
            for (const quint16 port : ports) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(port);
                at.sin_addr.s_addr = address;
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
                    if (fd >= 0)
                        ::close(fd);
                    break;
                }
                fds.push_back(fd);
            }
            if (fds.size() != ports.size()) {
                for (const int fd : fds)
                    ::close(fd);
                continue;
            }
            m_address = "127." + std::to_string(x) + "." + std::to_string(y) + "." + std::to_string(z);
            for (const int fd : fds) {
                auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, fd] { answer(fd); });
                m_sockets.push_back({fd, std::move(notifier)});
            }
        }
        if (m_sockets.empty())
            qFatal("cannot bind the far end's UDP ports on loopback");
    }
    // "TCPIP <address>", the library's connection text for this far end.
    std::string connection() const { return "TCPIP " + m_address; }
    ~FarEnd()
    {
        for (Socket &s : m_sockets) {
            s.notifier.reset();
            ::close(s.fd);
        }
    }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    void setScript(const uint8_t *data, size_t size) { m_script.set(data, size); }
    bool exhausted() const { return m_script.exhausted(); }

private:
    void answer(int fd)
    {
        char buffer[70000];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        while (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length) >= 0) {
            if (const std::string *piece = m_script.next())
                ::sendto(fd, piece->data(), piece->size(), 0, reinterpret_cast<sockaddr *>(&from), length);
            length = sizeof from;
        }
    }

    struct Socket
    {
        int fd;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    std::string m_address;
    std::vector<Socket> m_sockets;
    Script m_script;
};

} // namespace corvanefuzz
