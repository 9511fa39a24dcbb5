// Full upload of a 48-slot terminal (counter and interface modules among them) from the simulator
// through the access library, over UDP loopback and over a pseudo-terminal paced by the simulator
// at 115200 baud: commands sent, wall time, the measured round trip of one short command, and the
// ratio of the upload's time to commands x round trip (1.0: the engine adds nothing of its own).
// The pauses the protocol asks for (a busy terminal is polled again only after the pause of a
// resend) are shown apart and left out of the ratio. Run by hand: terminalonline_bench.
#include "terminal/online/qzvuploadengine.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kBaud = 115200;

// Waits on the event loop itself: no sleep of ours adds to the time measured.
void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::vector<FixtureModule> benchModules()
{
    std::vector<FixtureModule> modules = FullTerminalModules();
    // Counter modules and interface modules bring the object and line-table polls in.
    for (int slot : {12, 24, 36})
        modules[std::size_t(slot)] = {183, 3, 32, 3, 32};
    for (int slot : {13, 25, 37})
        modules[std::size_t(slot)] = {195, 1, 8, 1, 8};
    return modules;
}

// The average time of one short command and its answer over the open link.
double roundTripMs(int count)
{
    int answered = 0;
    const int message = int(CQZVTerminalLink::GetReplyMessage());
    plat::MessageTarget target([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (int(m) == message) {
            if (w & 0xFFFF)
                plat::GlobalDeleteAtom(ATOM(w & 0xFFFF));
            ++answered;
        }
        return 0;
    });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (TerminalLinkPort().SendCommand(target.handle(), 6001, "DM", 2000) != 0)
            return -1;
        waitUntil([&] { return answered > i; });
    }
    return double(timer.nsecsElapsed()) / 1e6 / count;
}

// One upload job over the open link; returns false when it failed.
bool uploadOnce(OperationMask mask, int &commands, qint64 &ms, qint64 &pausedMs)
{
    CQZVUploadEngine engine;
    engine.SetPort(&TerminalLinkPort());
    engine.m_operationMask = mask;
    engine.m_moduleIndex = 48;
    bool done = false;
    plat::MessageTarget target([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (int(message) == int(CQZVTerminalLink::GetReplyMessage()))
            return engine.OnReply(w, l);
        if (message == GetUploadCompleteMsg())
            done = true;
        return 0;
    });
    QElapsedTimer timer;
    timer.start();
    engine.Start(target.handle());
    waitUntil([&] { return done; });
    ms = timer.elapsed();
    commands = engine.CommandsSent();
    pausedMs = engine.PausedMs();
    const bool ok = engine.Outcome() == 1;
    if (!ok)
        std::printf("  failed: %s\n", engine.StatusText().c_str());
    engine.FreeResults();
    return ok;
}

void run(const char *name, bool serial, const std::string &fixture)
{
    auto terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    terminal->loadConfiguration(fixture);
    qzvsim::TerminalSimulator sim(terminal);
    std::string error;
    if (!sim.start(&error)) {
        std::printf("%s: simulator: %s\n", name, error.c_str());
        return;
    }
    if (serial)
        sim.setLinePace(kBaud);
    plat::MessageTarget owner([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string connection = serial ? sim.serialConnection(kBaud) : sim.ipConnection();
    if (g_pTerminalLink->Open(owner.handle(), connection.c_str()) != 0
        || g_pTerminalLink->StartLogin(owner.handle(), 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE) != 1) {
        std::printf("%s: cannot go online\n", name);
        g_pTerminalLink->Close();
        return;
    }
    const double rtt = roundTripMs(200);
    std::printf("%-6s round trip of \"DM\": %.3f ms\n", name, rtt);
    for (OperationMask mask : {OperationMask(0xC504EF), OperationMask(0x4C2)}) {
        int commands = 0;
        qint64 ms = 0, paused = 0;
        const bool ok = uploadOnce(mask, commands, ms, paused);
        const double reference = commands * rtt;
        std::printf("%-6s mask 0x%06X: %s, %d commands, %lld ms wall of which %lld ms protocol pauses,"
                    " %d x round trip %.0f ms, ratio without the pauses %.2f\n",
                    name, unsigned(mask), ok ? "ok" : "FAILED", commands, static_cast<long long>(ms),
                    static_cast<long long>(paused), commands, reference,
                    reference > 0 ? double(ms - paused) / reference : 0.0);
    }
    g_pTerminalLink->Close();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CControllerLink::SetLibraryFolder(CorvaneFolder());
    const std::string fixture = WriteQzvFixture(benchModules(), "bench.qzv");
    run("udp", false, fixture);
    run("serial", true, fixture);
    return 0;
}
