// Full upload of a 48-slot terminal (counter and interface modules among them) from the simulator
// through the access library, over UDP loopback and over a pseudo-terminal paced by the simulator
// at 115200 baud. The engine's time is set against a replay of the very commands it sent, each
// sent when the one before was answered and after the same pause the engine asked for (1.0: the
// engine adds nothing of its own); the pauses the protocol asks for (a busy terminal is polled
// again only after the pause of a resend) are shown apart, as long as the replay took for them.
// The same upload through the upload dialog is set against the engine alone, as the user starts it
// (an upload that ends within a frame shows no window) and with the dialog shown from the start.
// The pauses hide the dialog's own cost, so the same terminal without counter and interface
// modules (an upload without a single pause) is measured over UDP too, whole and for one slot.
// Run by hand: terminalonline_bench [rounds] [udp|serial|plain]; it fails when an upload or a replay
// fails.
#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvuploaddlg.h"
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
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The port the engine sends through while it is measured: passes every command on to the link
// and notes it, with the pause the engine asked for since the one before, for the replay.
class RecordingPort : public CQZVCommandPort
{
public:
    struct Sent
    {
        bool direct = false;
        std::string command;
        int timeoutMs = 0;
        long long pauseBeforeMs = 0;
    };

    RecordingPort(CQZVCommandPort &link, const CQZVSequencer &engine) : m_link(link), m_engine(engine) {}

    int SendCommand(HWND window, int requestId, const std::string &command, int timeoutMs) override
    {
        note(false, command, timeoutMs);
        return m_link.SendCommand(window, requestId, command, timeoutMs);
    }
    int SendDirect(HWND window, int requestId, const std::string &command, int timeoutMs) override
    {
        note(true, command, timeoutMs);
        return m_link.SendDirect(window, requestId, command, timeoutMs);
    }
    int RemotePlatform() const override { return m_link.RemotePlatform(); }
    int ReplyMessage() const override { return m_link.ReplyMessage(); }
    bool HasCapability(int bit) const override { return m_link.HasCapability(bit); }
    void ClearCapability(int bit) override { m_link.ClearCapability(bit); }
    bool AddBusy() override { return m_link.AddBusy(); }
    void ReleaseBusy() override { m_link.ReleaseBusy(); }

    std::vector<Sent> sent;

private:
    void note(bool direct, const std::string &command, int timeoutMs)
    {
        sent.push_back({direct, command, timeoutMs, m_engine.PausedMs() - m_pausedSoFar});
        m_pausedSoFar = m_engine.PausedMs();
    }

    CQZVCommandPort &m_link;
    const CQZVSequencer &m_engine;
    long long m_pausedSoFar = 0;
};

struct Upload
{
    bool ok = false;
    int commands = 0;
    double ms = 0;
    long long askedPauseMs = 0;
    int pauses = 0;
    std::vector<RecordingPort::Sent> sent;
};

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// One upload job of the engine alone over the open link. Kept apart (not inlined) so that a
// profile can be taken of it alone.
[[gnu::noinline]] Upload uploadByEngine(OperationMask mask, int moduleIndex)
{
    Upload result;
    CQZVUploadEngine engine;
    RecordingPort port(TerminalLinkPort(), engine);
    engine.SetPort(&port);
    engine.m_operationMask = mask;
    engine.m_moduleIndex = moduleIndex;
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
    result.ms = elapsedMs(timer);
    result.commands = engine.CommandsSent();
    result.askedPauseMs = engine.PausedMs();
    result.ok = engine.Outcome() == 1;
    if (!result.ok)
        std::printf("  engine failed: %s\n", engine.StatusText().c_str());
    result.sent = std::move(port.sent);
    for (const auto &s : result.sent)
        result.pauses += s.pauseBeforeMs > 0;
    engine.FreeResults();
    return result;
}

// The same upload through the modal upload dialog, as the user starts it; atOnce: the dialog is
// shown from the start, as if the upload lasted longer than its wait before it shows.
[[gnu::noinline]] Upload uploadByDialog(OperationMask mask, int moduleIndex, bool atOnce)
{
    Upload result;
    CQZVUploadDlg dialog;
    dialog.m_autoClose = 1;
    if (atOnce)
        dialog.m_showDelayMs = 0;
    dialog.Engine().m_operationMask = mask;
    dialog.Engine().m_moduleIndex = moduleIndex;
    QElapsedTimer timer;
    timer.start();
    const int answer = dialog.DoModal();
    result.ms = elapsedMs(timer);
    result.commands = dialog.Engine().CommandsSent();
    result.ok = answer == QDialog::Accepted && dialog.Engine().Outcome() == 1;
    if (!result.ok)
        std::printf("  dialog failed: %s\n", dialog.Engine().StatusText().c_str());
    dialog.Engine().FreeResults();
    return result;
}

// Sends the recorded commands again one after another, each when the one before has been
// answered, with the same pauses before them or none: what the upload costs with no engine.
// Less than zero when a command could not be sent or was not answered.
double replay(const std::vector<RecordingPort::Sent> &sent, bool withPauses)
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
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer); // as the engine's own pauses
    CQZVCommandPort &port = TerminalLinkPort();
    QElapsedTimer timer;
    timer.start();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto &s = sent[i];
        if (withPauses && s.pauseBeforeMs > 0) {
            pause.start(int(s.pauseBeforeMs));
            waitUntil([&] { return !pause.isActive(); });
        }
        const int rc = s.direct ? port.SendDirect(target.handle(), 6001, s.command, s.timeoutMs)
                                : port.SendCommand(target.handle(), 6001, s.command, s.timeoutMs);
        if (rc != 0)
            return -1;
        waitUntil([&] { return answered > int(i); });
    }
    return elapsedMs(timer);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each figure is the median of the rounds (the dialog/engine ratio also per round, with its
// range); in each round the engine, the dialog and the two
// replays run in turn, so that a drift of the machine's speed meets them all alike. False when
// any run failed: then no figure is printed for this mask.
bool measure(const char *name, OperationMask mask, int moduleIndex, int rounds)
{
    std::vector<double> engine, dialog, shown, replayed, replayedNoPauses, ratio, shownRatio;
    Upload first;
    for (int round = 0; round < rounds; ++round) {
        Upload byEngine = uploadByEngine(mask, moduleIndex);
        const Upload byDialog = uploadByDialog(mask, moduleIndex, false);
        const Upload byShownDialog = uploadByDialog(mask, moduleIndex, true);
        if (!byEngine.ok || !byDialog.ok || !byShownDialog.ok) {
            std::printf("%-6s mask 0x%06X: FAILED\n", name, unsigned(mask));
            return false;
        }
        const double withPauses = replay(byEngine.sent, true);
        const double noPauses = replay(byEngine.sent, false);
        if (withPauses < 0 || noPauses < 0) {
            std::printf("%-6s mask 0x%06X: FAILED (the replay was not answered)\n", name, unsigned(mask));
            return false;
        }
        engine.push_back(byEngine.ms);
        dialog.push_back(byDialog.ms);
        ratio.push_back(byEngine.ms > 0 ? byDialog.ms / byEngine.ms : 0.0);
        shown.push_back(byShownDialog.ms);
        shownRatio.push_back(byEngine.ms > 0 ? byShownDialog.ms / byEngine.ms : 0.0);
        replayed.push_back(withPauses);
        replayedNoPauses.push_back(noPauses);
        if (round == 0)
            first = std::move(byEngine);
    }
    const double e = median(engine), d = median(dialog), r = median(replayed), r0 = median(replayedNoPauses);
    std::printf("%-6s mask 0x%06X, %s: %d commands, %d pauses asking %lld ms (medians of %d rounds)\n", name,
                unsigned(mask), moduleIndex > 47 ? "all slots" : ("slot " + std::to_string(moduleIndex)).c_str(),
                first.commands, first.pauses, first.askedPauseMs, rounds);
    std::printf("%-6s   engine %.1f ms, replay of its commands and pauses %.1f ms: engine/replay %.3f\n", name, e, r,
                r > 0 ? e / r : 0.0);
    std::printf("%-6s   pauses as the replay took them %.1f ms (replay without them %.1f ms)\n", name, r - r0, r0);
    std::printf("%-6s   through the upload dialog %.1f ms: dialog/engine %.3f\n", name, d, e > 0 ? d / e : 0.0);
    const auto [least, most] = std::minmax_element(ratio.begin(), ratio.end());
    std::printf("%-6s   dialog/engine of each round: median %.3f, %.3f to %.3f\n", name, median(ratio), *least, *most);
    const double s = median(shown);
    const auto [shownLeast, shownMost] = std::minmax_element(shownRatio.begin(), shownRatio.end());
    std::printf("%-6s   through the dialog shown at once %.1f ms: dialog/engine %.3f; of each round: median %.3f, "
                "%.3f to %.3f\n",
                name, s, e > 0 ? s / e : 0.0, median(shownRatio), *shownLeast, *shownMost);
    return true;
}

struct Case
{
    OperationMask mask;
    int moduleIndex; // 48: every slot
};

bool run(const char *name, bool serial, const std::string &fixture, const std::vector<Case> &cases, int rounds)
{
    auto terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    terminal->loadConfiguration(fixture);
    qzvsim::TerminalSimulator sim(terminal);
    std::string error;
    if (!sim.start(&error)) {
        std::printf("%s: simulator: %s\n", name, error.c_str());
        return false;
    }
    if (serial)
        sim.setLinePace(kBaud);
    plat::MessageTarget owner([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string connection = serial ? sim.serialConnection(kBaud) : sim.ipConnection();
    if (g_pTerminalLink->Open(owner.handle(), connection.c_str()) != 0
        || g_pTerminalLink->StartLogin(owner.handle(), 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE) != 1) {
        std::printf("%s: cannot go online\n", name);
        g_pTerminalLink->Close();
        return false;
    }
    bool ok = true;
    for (const Case &c : cases)
        ok = measure(name, c.mask, c.moduleIndex, rounds) && ok;
    g_pTerminalLink->Close();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CControllerLink::SetLibraryFolder(CorvaneFolder());
    // terminalonline_bench [rounds per figure, 5 by default] [udp|serial|plain, all by default]
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string fixture = WriteQzvFixture(benchModules(), "bench.qzv");
    const std::string plain = WriteQzvFixture(FullTerminalModules(), "plain.qzv");
    const std::vector<Case> full = {{OperationMask(0x4C2), 48}, {OperationMask(0xC504EF), 48}};
    const std::vector<Case> noPauses = {{OperationMask(0x4C2), 48}, {OperationMask(0xC504EF), 48}, {OperationMask(0x4C2), 5}};
    auto wanted = [&](const char *name) { return only.empty() || only == name; };
    // A failed run prints no figures and fails the program.
    bool ok = true;
    if (wanted("udp"))
        ok = run("udp", false, fixture, full, rounds) && ok;
    if (wanted("plain"))
        ok = run("plain", false, plain, noPauses, rounds) && ok;
    if (wanted("serial"))
        ok = run("serial", true, fixture, full, rounds) && ok;
    return ok ? 0 : 1;
}
