// The access library against a bare client doing the same work with nothing but system calls, on
// the same terminal simulator:
//   - commands one by one over UDP on loopback (socket, sendto, poll, read); besides, the same
//     client waiting on the Qt event loop (a socket notifier) as the library's callers do, which
//     tells the loop's own share of the library's time;
//   - commands one by one over a pseudo-terminal that the simulator paces to 115200 baud (write,
//     poll, read);
//   - a file of 1 MB read and written by TFTP (a plain RFC 1350 client in C).
// Every measurement runs in turn, round after round, so that a drifting machine touches each
// alike. The report gives each one's median, minimum and maximum and the medians of the
// per-round ratios library / bare client (time per command; for TFTP, rate of the plain client /
// rate of the library, so that above 1 always means the library is slower).
//
//   corvane_bench [--rounds N] [--only TEXT]
//
// --only keeps the measurements whose name holds TEXT (for strace -c -f or perf on one of them).
//
// A failed run (a refused or failed command, a file that did not arrive unchanged) ends the
// benchmark with its reason and exit status 1: no figure is printed for work that was not done.

#include "corvane/tests/corvaneapi.h"

#include "platform/atoms.h"
#include "platform/messages.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kBaud = 115200;
constexpr int kUdpCommands = 2000;
constexpr int kSerialCommands = 200;
const char kCommand[] = "A";
const char kAnswer[] = "=1";

struct BenchFailure
{
    std::string why;
};

[[noreturn]] void fail(const std::string &why)
{
    throw BenchFailure{why};
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The simulated terminal for the command measurements, one per line kind.
struct TerminalSim
{
    std::shared_ptr<qzvsim::QzvTerminalPersonality> terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    qzvsim::TerminalSimulator sim{terminal};

    explicit TerminalSim(bool serial)
    {
        terminal->addCommand(kCommand, [](const std::string &) { return qzvsim::SimReply::ok(kAnswer); });
        if (!sim.start())
            fail("cannot start the simulator");
        // The pseudo-terminal would carry bytes far faster than the line it stands for.
        if (serial)
            sim.setLinePace(kBaud);
    }
};

constexpr int kOwner = 4242;

void connectLibrary(const std::string &text)
{
    const int result = corvane().Connect(kOwner, text.c_str());
    if (result != 0)
        fail("Connect(" + text + ") gave " + std::to_string(result));
}

// Commands one by one through the library; seconds per command.
double libraryCommands(const std::string &connection, int count)
{
    connectLibrary(connection);
    ReplyWindow window;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (corvane().CICommand(window.handle(), i, kCommand, 2000, nullptr) != CI_SENT) {
            corvane().Disconnect(kOwner);
            fail("command refused");
        }
        // Waits on the event loop itself, so that no sleep of ours adds to the time measured.
        while (window.replies.size() < std::size_t(i + 1))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double seconds = secondsSince(start);
    corvane().Disconnect(kOwner);
    for (const CiReply &r : window.replies) {
        if (r.flags != 0 || r.text != kAnswer)
            fail("a library command failed: flags " + std::to_string(r.flags) + ", text \"" + r.text + "\"");
    }
    return seconds / count;
}

// The bare client: one command, then its whole answer; seconds per command.
double bareCommands(qzvsim::TerminalSimulator &sim, bool serial, int count)
{
    int fd = -1;
    sockaddr_in far{};
    if (serial) {
        fd = ::open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, B115200);
            ::cfsetospeed(&t, B115200);
            ::tcsetattr(fd, TCSANOW, &t);
            ::tcflush(fd, TCIOFLUSH);
        }
    } else {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        far.sin_family = AF_INET;
        far.sin_port = htons(991);
        far.sin_addr.s_addr = ::inet_addr(sim.address().c_str());
    }
    if (fd < 0)
        fail("the bare client cannot open the line");
    // Serial: the command with its carriage return; the answer ends with the prompt and XON.
    const std::string out = serial ? std::string(kCommand) + "\r" : std::string(kCommand);
    const std::string end = serial ? std::string("\r\n>\x11") : std::string(kAnswer);
    std::string failure;
    const auto start = Clock::now();
    for (int i = 0; i < count && failure.empty(); ++i) {
        const ssize_t sent = serial ? ::write(fd, out.data(), out.size())
                                    : ::sendto(fd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&far),
                                               sizeof far);
        if (sent != ssize_t(out.size())) {
            failure = "the bare client cannot send";
            break;
        }
        std::string got;
        while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            const ssize_t n = ::poll(&p, 1, 2000) == 1 ? ::read(fd, buffer, sizeof buffer) : -1;
            if (n <= 0) {
                failure = "the bare client got no answer";
                break;
            }
            got.append(buffer, std::size_t(n));
        }
        if (failure.empty() && got.find(kAnswer) == std::string::npos)
            failure = "a bare command failed";
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    if (!failure.empty())
        fail(failure);
    return seconds / count;
}

// The bare UDP client, but waiting for each answer on the event loop; seconds per command.
double eventLoopCommands(qzvsim::TerminalSimulator &sim, int count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        fail("the event-loop client cannot open its socket");
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(991);
    far.sin_addr.s_addr = ::inet_addr(sim.address().c_str());
    int answers = 0;
    bool wrong = false;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        wrong |= std::string(buffer, std::size_t(n)).find(kAnswer) == std::string::npos;
        ++answers;
    });
    const auto start = Clock::now();
    for (int i = 0; i < count && !wrong; ++i) {
        if (::sendto(fd, kCommand, 1, 0, reinterpret_cast<const sockaddr *>(&far), sizeof far) != 1) {
            wrong = true;
            break;
        }
        while (answers < i + 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    if (wrong)
        fail("an event-loop client command failed");
    return seconds / count;
}

// The far end of the file transfers: a controller with its files, the library logged in to it.
struct TftpSim
{
    std::shared_ptr<qzvsim::SimFileSystem> files = std::make_shared<qzvsim::SimFileSystem>();
    std::shared_ptr<qzvsim::VjqControllerPersonality> controller =
        std::make_shared<qzvsim::VjqControllerPersonality>(files);
    qzvsim::TerminalSimulator sim{controller, files};
    QTemporaryDir dir;
    std::string data = std::string(1 << 20, '\0');
    std::string readPath;
    std::string writePath;

    TftpSim()
    {
        if (!sim.start() || !dir.isValid())
            fail("cannot start the simulator or make a work folder");
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = char((i * 31 + i / 512) & 0xFF);
        // Room for the file and its copies: a full drive is the far end's error, not a slow transfer.
        files->setCapacity('A', 8 << 20);
        files->put("BIG.BIN", data);
        readPath = dir.filePath("read.bin").toStdString();
        writePath = dir.filePath("write.bin").toStdString();
        std::ofstream(writePath, std::ios::binary) << data;
    }

    // A read leaves the PC file, a write the remote file; either must hold the data unchanged.
    void checkArrived(const std::string &pcFile, const std::string &remote, const char *who)
    {
        std::string got;
        if (!pcFile.empty()) {
            std::ifstream in(pcFile, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            got = all.str();
            std::remove(pcFile.c_str());
        } else {
            got = files->get(remote).value_or("");
            files->remove(remote);
        }
        if (got != data)
            fail(std::string(who) + ": the file did not arrive unchanged");
    }
};

// One transfer through the library to its end; seconds.
double libraryTransfer(TftpSim &t, const std::string &pc, const char *remote, int direction)
{
    connectLibrary(t.sim.ipConnection());
    if (corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE) != 1) {
        corvane().Disconnect(kOwner);
        fail("cannot log in to the controller");
    }
    bool ended = false;
    std::string why;
    plat::ThreadMessageQueue queue([&](UINT message, WPARAM w, LPARAM) -> LRESULT {
        if (message != corvane().JQX4CIWindowMsg())
            return 0;
        const ATOM atom = ATOM(w & CI_REPLY_ATOM_MASK);
        if (w > 1 && atom) {
            std::string text;
            plat::GlobalGetAtomName(atom, text);
            plat::GlobalDeleteAtom(atom);
            if (w >= CI_REPLY_ERROR)
                why = text;
        }
        if (w == 1) {
            ended = true;
        } else if (w >= CI_REPLY_ERROR) {
            ended = true;
            if (why.empty() || why == " ")
                why = "report 0x" + QByteArray::number(qulonglong(w), 16).toStdString();
        }
        return 0;
    });
    const auto start = Clock::now();
    const int started = corvane().FileTransferStart(queue.threadId(), pc.c_str(), remote, direction);
    if (started != 0) {
        corvane().Disconnect(kOwner);
        fail("FileTransferStart gave " + std::to_string(started));
    }
    // Waits on the event loop (processEvents with a time limit would spin without waiting).
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
    limit.start(120000);
    while (!ended && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = secondsSince(start);
    if (!ended)
        corvane().FileTransferCancel();
    corvane().Disconnect(kOwner);
    if (!ended)
        fail("library transfer: no end report within 120 s");
    if (!why.empty())
        fail("library transfer failed: " + why);
    return seconds;
}

// A plain TFTP client (octet mode, 512-byte blocks, the last datagram again after 1 s without an
// answer); seconds.
double plainTransfer(TftpSim &t, const std::string &pc, const std::string &remote, bool read)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(69);
    far.sin_addr.s_addr = ::inet_addr(t.sim.address().c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&far), sizeof far) != 0)
        fail("the plain TFTP client cannot open its socket");
    std::string source;
    if (!read) {
        std::ifstream in(pc, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        source = all.str();
    }
    FILE *out = read ? std::fopen(pc.c_str(), "wb") : nullptr;
    unsigned char last[516];
    std::size_t lastLength = 0;
    auto sendLast = [&] { return ::send(fd, last, lastLength, 0) == ssize_t(lastLength); };
    // The request.
    last[0] = 0;
    last[1] = read ? 1 : 2;
    lastLength = 2;
    for (const std::string &part : {remote, std::string("octet")}) {
        std::memcpy(last + lastLength, part.c_str(), part.size() + 1);
        lastLength += part.size() + 1;
    }
    std::string failure;
    const auto start = Clock::now();
    unsigned block = read ? 1 : 0; // the DATA block awaited, or the block whose ACK is awaited
    std::size_t offset = 0;
    bool done = false;
    int timeouts = 0;
    if (!sendLast())
        failure = "cannot send the request";
    while (failure.empty() && !done) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) {
            if (++timeouts > 5 || !sendLast())
                failure = "no answer";
            continue;
        }
        unsigned char in[1024];
        const ssize_t n = ::recv(fd, in, sizeof in, 0);
        if (n < 4)
            continue;
        const unsigned opcode = unsigned(in[0] << 8 | in[1]);
        const unsigned number = unsigned(in[2] << 8 | in[3]);
        if (opcode == 5) {
            failure = "error packet: " + std::string(reinterpret_cast<char *>(in) + 4, std::size_t(n - 4));
        } else if (read && opcode == 3 && number == (block & 0xFFFF)) {
            std::fwrite(in + 4, 1, std::size_t(n - 4), out);
            last[0] = 0;
            last[1] = 4;
            last[2] = in[2];
            last[3] = in[3];
            lastLength = 4;
            sendLast();
            done = n < 516;
            ++block;
            timeouts = 0;
        } else if (!read && opcode == 4 && number == (block & 0xFFFF)) {
            if (block > 0 && lastLength < 516) {
                done = true;
                break;
            }
            ++block;
            const std::size_t size = std::min<std::size_t>(512, source.size() - offset);
            last[0] = 0;
            last[1] = 3;
            last[2] = (block >> 8) & 0xFF;
            last[3] = block & 0xFF;
            std::memcpy(last + 4, source.data() + offset, size);
            offset += size;
            lastLength = 4 + size;
            sendLast();
            timeouts = 0;
        }
    }
    const double seconds = secondsSince(start);
    if (out)
        std::fclose(out);
    ::close(fd);
    if (!failure.empty())
        fail("plain TFTP client: " + failure);
    return seconds;
}

// 1 MB one way, through the library or the plain client, checked; kB/s.
double tftpRate(TftpSim &t, bool library, bool read)
{
    const std::string pc = read ? t.readPath : t.writePath;
    const char *remote = read ? "BIG.BIN" : "COPY.BIN";
    const double seconds = library ? libraryTransfer(t, pc, remote, read ? FILE_TRANSFER_READ : FILE_TRANSFER_WRITE)
                                   : plainTransfer(t, pc, remote, read);
    t.checkArrived(read ? pc : std::string(), remote, library ? "library" : "plain client");
    return double(t.data.size()) / 1024.0 / seconds;
}

struct Measure
{
    const char *name;
    const char *unit;
    double scale; // from the figure returned to the unit shown
    std::function<double()> run;
    std::vector<double> values;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int benchMain(int argc, char **argv)
{
    int rounds = 7;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: corvane_bench [--rounds N] [--only TEXT]\n");
            return 2;
        }
    }
    if (rounds < 1) {
        std::fprintf(stderr, "corvane_bench: --rounds needs a number of at least 1\n");
        return 2;
    }
    TerminalSim udp(false);
    TerminalSim serial(true);
    TftpSim tftp;
    const std::string serialText = serial.sim.serialConnection(kBaud);
    std::vector<Measure> measures = {
        {"udp library", "us/command", 1e6, [&] { return libraryCommands(udp.sim.ipConnection(), kUdpCommands); }, {}},
        {"udp bare client", "us/command", 1e6, [&] { return bareCommands(udp.sim, false, kUdpCommands); }, {}},
        {"udp event-loop client", "us/command", 1e6, [&] { return eventLoopCommands(udp.sim, kUdpCommands); }, {}},
        {"serial library", "us/command", 1e6, [&] { return libraryCommands(serialText, kSerialCommands); }, {}},
        {"serial bare client", "us/command", 1e6, [&] { return bareCommands(serial.sim, true, kSerialCommands); }, {}},
        {"tftp read library", "kB/s", 1, [&] { return tftpRate(tftp, true, true); }, {}},
        {"tftp read plain client", "kB/s", 1, [&] { return tftpRate(tftp, false, true); }, {}},
        {"tftp write library", "kB/s", 1, [&] { return tftpRate(tftp, true, false); }, {}},
        {"tftp write plain client", "kB/s", 1, [&] { return tftpRate(tftp, false, false); }, {}},
    };
    if (!only.empty()) {
        for (Measure &m : measures) {
            if (std::string(m.name).find(only) == std::string::npos)
                m.run = nullptr;
        }
    }
    // One unmeasured round first: it fills caches and starts the library.
    for (Measure &m : measures) {
        if (m.run)
            m.run();
    }
    for (int r = 0; r < rounds; ++r) {
        for (Measure &m : measures) {
            if (m.run)
                m.values.push_back(m.run() * m.scale);
        }
    }

    std::printf("%d rounds; %d UDP commands, %d serial commands at %d baud, 1 MB by TFTP each way per round\n",
                rounds, kUdpCommands, kSerialCommands, kBaud);
    std::printf("%-24s %12s %10s %10s %10s\n", "", "unit", "median", "min", "max");
    for (const Measure &m : measures) {
        if (m.values.empty())
            continue;
        std::printf("%-24s %12s %10.1f %10.1f %10.1f\n", m.name, m.unit, median(m.values),
                    *std::min_element(m.values.begin(), m.values.end()),
                    *std::max_element(m.values.begin(), m.values.end()));
    }
    // Each ratio whose two measurements ran (with --only, those that it kept).
    auto ratio = [&](const char *name, std::size_t a, std::size_t b) {
        if (measures[a].values.empty() || measures[b].values.empty())
            return;
        std::vector<double> perRound;
        for (int r = 0; r < rounds; ++r)
            perRound.push_back(measures[a].values[r] / measures[b].values[r]);
        std::printf("  %-46s %.2f\n", name, median(perRound));
    };
    std::printf("median of the per-round ratios (time per command; for TFTP plain rate / library rate):\n");
    ratio("udp library / bare", 0, 1);
    ratio("udp event-loop client / bare (the loop alone)", 2, 1);
    ratio("udp library / event-loop client", 0, 2);
    ratio("serial library / bare", 3, 4);
    ratio("tftp read", 6, 5);
    ratio("tftp write", 8, 7);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return benchMain(argc, argv);
    } catch (const BenchFailure &failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "corvane_bench: FAILED: %s\n", failure.why.c_str());
        return 1;
    }
}
