// Commands per second through the access library against the terminal simulator, over UDP on
// loopback and over a pseudo-terminal that the simulator paces to 115200 baud. Run by hand:
//   out/bench/corvane_bench
// "wire_ratio" compares the rate with what the line could carry at best: bytes on the wire
// (command, carriage return, echo, answer, prompt) x 10 bits / baud per command; it cannot
// exceed 1.
// BM_UdpBareClient and BM_SerialBareClient are the yardstick: a bare C client (socket or
// terminal, write, poll, read) sending the same command to the same simulator one by one; the
// library's cost per command is BM_UdpOneByOne / BM_UdpBareClient and BM_SerialOneByOne /
// BM_SerialBareClient.
// BM_Tftp1MB reads and writes a file of 1 MB by TFTP over loopback and reports kB/s each way.
// A run whose work failed is reported as an error with its reason and prints no rate.

#include "corvane/tests/corvaneapi.h"

#include "platform/atoms.h"
#include "platform/messages.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int kBaud = 115200;
const char kCommand[] = "A";
const char kAnswer[] = "=1";

struct Bench
{
    std::shared_ptr<qzvsim::QzvTerminalPersonality> terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    qzvsim::TerminalSimulator sim{terminal};
    ReplyWindow window;
    int owner = 4242;

    bool open(bool serial)
    {
        terminal->addCommand(kCommand, [](const std::string &) { return qzvsim::SimReply::ok(kAnswer); });
        if (!sim.start())
            return false;
        // The pseudo-terminal would carry bytes far faster than the line it stands for.
        if (serial)
            sim.setLinePace(kBaud);
        const std::string text = serial ? sim.serialConnection(kBaud) : sim.ipConnection();
        return corvane().Connect(owner, text.c_str()) == 0;
    }
    ~Bench() { corvane().Disconnect(owner); }

    // Waits on the event loop itself, so that no sleep of ours adds to the time measured.
    void waitFor(std::size_t count)
    {
        while (window.replies.size() < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

void run(benchmark::State &state, bool serial, int batch)
{
    Bench b;
    if (!b.open(serial)) {
        state.SkipWithError("cannot start the simulator or connect");
        return;
    }
    std::size_t expected = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (corvane().CICommand(b.window.handle(), i, kCommand, 2000, nullptr) != CI_SENT) {
                state.SkipWithError("command refused");
                return;
            }
        }
        expected += std::size_t(batch);
        b.waitFor(expected);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const CiReply &r : b.window.replies) {
        if (r.flags != 0 || r.text != kAnswer) {
            state.SkipWithError("a command failed");
            return;
        }
    }
    const double commands = double(state.iterations()) * batch;
    state.counters["commands_per_s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
    if (serial) {
        // "A" CR out; echo "A", "=1", "\r\n>" and 0x11 back.
        const double bytes = 2 + 1 + 2 + 4;
        const double limit = kBaud / (bytes * 10);
        state.counters["wire_limit_per_s"] = limit;
        state.counters["wire_ratio"] = commands / seconds / limit;
    }
}

void BM_UdpOneByOne(benchmark::State &state)
{
    run(state, false, 1);
}
void BM_UdpQueued50(benchmark::State &state)
{
    run(state, false, 50);
}
void BM_SerialOneByOne(benchmark::State &state)
{
    run(state, true, 1);
}
void BM_SerialQueued50(benchmark::State &state)
{
    run(state, true, 50);
}

// The bare client: one command, then its whole answer, with nothing but system calls.
void runBare(benchmark::State &state, bool serial)
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand(kCommand, [](const std::string &) { return qzvsim::SimReply::ok(kAnswer); });
    qzvsim::TerminalSimulator sim{terminal};
    if (!sim.start()) {
        state.SkipWithError("cannot start the simulator");
        return;
    }
    int fd = -1;
    sockaddr_in far{};
    if (serial) {
        sim.setLinePace(kBaud);
        fd = ::open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, B115200);
            ::cfsetospeed(&t, B115200);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    } else {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        far.sin_family = AF_INET;
        far.sin_port = htons(991);
        far.sin_addr.s_addr = ::inet_addr(sim.address().c_str());
    }
    if (fd < 0) {
        state.SkipWithError("cannot open the line");
        return;
    }
    // Serial: the command with its carriage return; the answer ends with the prompt and XON.
    const std::string out = serial ? std::string(kCommand) + "\r" : std::string(kCommand);
    const std::string end = serial ? std::string("\r\n>\x11") : std::string(kAnswer);
    std::string failure;
    for (auto _ : state) {
        const ssize_t sent = serial ? ::write(fd, out.data(), out.size())
                                    : ::sendto(fd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&far),
                                               sizeof far);
        if (sent != ssize_t(out.size())) {
            failure = "cannot send";
            break;
        }
        std::string got;
        while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            const ssize_t n = ::poll(&p, 1, 2000) == 1 ? ::read(fd, buffer, sizeof buffer) : -1;
            if (n <= 0) {
                failure = "no answer";
                break;
            }
            got.append(buffer, std::size_t(n));
        }
        if (!failure.empty())
            break;
        if (got.find(kAnswer) == std::string::npos) {
            failure = "a command failed";
            break;
        }
    }
    ::close(fd);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["commands_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_UdpBareClient(benchmark::State &state)
{
    runBare(state, false);
}
void BM_SerialBareClient(benchmark::State &state)
{
    runBare(state, true);
}

// One transfer to its end, timed; false with the reason when it failed.
bool transfer(const std::string &pc, const char *remote, int direction, double &seconds, std::string &why)
{
    bool ended = false, failed = false;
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
            failed = ended = true;
            if (why.empty() || why == " ")
                why = "report 0x" + QByteArray::number(qulonglong(w), 16).toStdString();
        }
        return 0;
    });
    const auto start = std::chrono::steady_clock::now();
    const int started = corvane().FileTransferStart(queue.threadId(), pc.c_str(), remote, direction);
    if (started != 0) {
        why = "FileTransferStart gave " + std::to_string(started);
        return false;
    }
    QElapsedTimer limit;
    limit.start();
    while (!ended && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ended) {
        why = "no end report within 120 s";
        corvane().FileTransferCancel();
        return false;
    }
    return !failed;
}

void BM_Tftp1MB(benchmark::State &state)
{
    auto files = std::make_shared<qzvsim::SimFileSystem>();
    auto controller = std::make_shared<qzvsim::VjqControllerPersonality>(files);
    qzvsim::TerminalSimulator sim(controller, files);
    QTemporaryDir dir;
    const int owner = 4343;
    if (!sim.start() || corvane().Connect(owner, sim.ipConnection().c_str()) != 0
        || corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE) != 1) {
        state.SkipWithError("cannot start the simulator, connect or log in");
        corvane().Disconnect(owner);
        return;
    }
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 31 + i / 512) & 0xFF);
    // Room for the file and its copy on the default drive: it holds 1 MB unless told otherwise, and
    // a full drive is the far end's error, not a slow transfer.
    files->setCapacity('A', 4 << 20);
    files->put("BIG.BIN", data);
    const std::string readPath = dir.filePath("read.bin").toStdString();
    const std::string writePath = dir.filePath("write.bin").toStdString();
    std::ofstream(writePath, std::ios::binary) << data;
    double readSeconds = 0, writeSeconds = 0;
    std::string failure;
    for (auto _ : state) {
        std::string why;
        if (!transfer(readPath, "BIG.BIN", FILE_TRANSFER_READ, readSeconds, why)) {
            failure = "reading failed: " + why;
            break;
        }
        if (!transfer(writePath, "COPY.BIN", FILE_TRANSFER_WRITE, writeSeconds, why)) {
            failure = "writing failed: " + why;
            break;
        }
    }
    if (failure.empty()) {
        std::ifstream in(readPath, std::ios::binary);
        std::ostringstream got;
        got << in.rdbuf();
        if (got.str() != data || files->get("COPY.BIN").value_or("") != data)
            failure = "the file did not arrive unchanged";
    }
    corvane().Disconnect(owner);
    // A failed run has no rate.
    if (!failure.empty()) {
        std::fprintf(stderr, "BM_Tftp1MB: %s\n", failure.c_str());
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["read_kB_per_s"] = readSeconds > 0 ? double(data.size()) / 1024.0 / readSeconds : 0;
    state.counters["write_kB_per_s"] = writeSeconds > 0 ? double(data.size()) / 1024.0 / writeSeconds : 0;
    std::printf("TFTP 1 MB: read %.0f kB/s, write %.0f kB/s\n", state.counters["read_kB_per_s"].value,
                state.counters["write_kB_per_s"].value);
}

BENCHMARK(BM_UdpBareClient)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UdpOneByOne)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UdpQueued50)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialBareClient)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialOneByOne)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialQueued50)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Tftp1MB)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
