// Commands per second through the access library against the terminal simulator, over UDP on
// loopback and over a pseudo-terminal at 115200 baud. Run by hand:
//   out/bench/corvane_bench
// "wire_ratio" compares the rate with what the line could carry at best: bytes on the wire
// (command, carriage return, echo, answer, prompt) x 10 bits / baud per command.

#include "corvane/tests/corvaneapi.h"

#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/terminalsimulator.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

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

BENCHMARK(BM_UdpOneByOne)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UdpQueued50)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialOneByOne)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SerialQueued50)->UseRealTime()->MinTime(2.0);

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
