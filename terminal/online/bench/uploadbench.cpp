// Full upload of a 48-slot terminal from the simulator through the access library, over UDP
// loopback and over a pseudo-terminal at 115200 baud: commands sent, wall time and the ratio to
// the time the bytes need on the wire. Run by hand: terminalonline_bench.
#include "terminal/online/qzvuploadengine.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/messages.h"
#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// One upload job over the open link; returns false when it failed.
bool uploadOnce(OperationMask mask, int &commands, std::size_t &bytes, qint64 &ms)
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
    RunUntil([&] { return done; }, 600000);
    ms = timer.elapsed();
    commands = engine.CommandsSent();
    bytes = 0;
    // Command, CR and echo go out and come back; the answer and the prompt come back.
    for (const std::string &line : engine.LogLines())
        bytes += line.rfind("<-- '", 0) == 0 ? line.size() - 6 + 4 : 2 * (line.size() + 1);
    const bool ok = engine.Outcome() == 1;
    engine.FreeResults();
    return ok;
}

void run(const char *name, bool serial)
{
    auto terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules(), "bench.qzv"));
    qzvsim::TerminalSimulator sim(terminal);
    std::string error;
    if (!sim.start(&error)) {
        std::printf("%s: simulator: %s\n", name, error.c_str());
        return;
    }
    plat::MessageTarget owner([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string connection = serial ? sim.serialConnection(115200) : sim.ipConnection();
    if (g_pTerminalLink->Open(owner.handle(), connection.c_str()) != 0
        || g_pTerminalLink->StartLogin(owner.handle(), 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE) != 1) {
        std::printf("%s: cannot go online\n", name);
        g_pTerminalLink->Close();
        return;
    }
    for (OperationMask mask : {OperationMask(0xC504EF), OperationMask(0x402)}) {
        int commands = 0;
        std::size_t bytes = 0;
        qint64 ms = 0;
        const bool ok = uploadOnce(mask, commands, bytes, ms);
        // 10 bits per byte on the line; over UDP the same bytes are taken as the reference.
        const double wireMs = double(bytes) * 10.0 * 1000.0 / 115200.0;
        std::printf("%-6s mask 0x%06X: %s, %d commands, %zu bytes, %lld ms wall, wire time at 115200 baud %.0f ms,"
                    " ratio %.2f\n",
                    name, unsigned(mask), ok ? "ok" : "FAILED", commands, bytes, static_cast<long long>(ms), wireMs,
                    wireMs > 0 ? double(ms) / wireMs : 0.0);
    }
    g_pTerminalLink->Close();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CControllerLink::SetLibraryFolder(CorvaneFolder());
    run("udp", false);
    run("serial", true);
    return 0;
}
