/*
 * Lets the online engines run in a test without a real link. A command given to the port is
 * answered at once by a simulator personality, but the answer is posted as a window message and
 * reaches the engine through ReplyTarget once the event loop runs, which RunUntil sees to. Faults,
 * silence and refused sends can be set to exercise the error paths. The remaining helpers write a
 * terminal configuration file and find the string tables and the library folder.
 */
#include "terminal/online/tests/onlinetestsupport.h"

#include "terminal/online/qzvsequencer.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/atoms.h"
#include "platform/stringtable.h"
#include "tests/simulator/simpersonality.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <fstream>

namespace {

UINT replyMessageId()
{
    static const UINT id = plat::RegisterWindowMessage("JQX4CIWindowMsg");
    return id;
}

} // namespace

SimCommandPort::SimCommandPort(std::shared_ptr<qzvsim::SimPersonality> terminal) : m_terminal(std::move(terminal)) {}

int SimCommandPort::ReplyMessage() const
{
    return int(replyMessageId());
}

int SimCommandPort::SendCommand(HWND window, int requestId, const std::string &command, int)
{
    // Only remote platform 1 gets the prefix, so DM47 is sent as !49DM47; SendDirect leaves it out
    // on any platform.
    return send(window, requestId, command, m_remotePlatform == 1);
}

int SimCommandPort::SendDirect(HWND window, int requestId, const std::string &command, int)
{
    return send(window, requestId, command, false);
}

int SimCommandPort::send(HWND window, int requestId, const std::string &command, bool prefix)
{
    // A refused send returns 2, is not recorded and posts no reply. Accepted commands return 0,
    // even if their answer is an error or a time-out.
    if (m_refuseSends)
        return 2;
    const std::string text = prefix ? "!49" + command : command;
    m_sent.push_back(text);
    // Counts down per command: with 3, the next three time out and the fourth is answered
    // normally.
    if (m_silentFor > 0) {
        --m_silentFor;
        PostReply(window, requestId, {}, 0x20000);
        return 0;
    }
    if (!m_terminal)
        return 0; // the test answers itself
    // The hook sees the text with its prefix. 1 gives an error, 2 a time-out, 3 an unreadable
    // answer; other values, or no hook, let the personality answer.
    switch (m_fault ? m_fault(text) : 0) {
    case 1:
        PostReply(window, requestId, {}, 0x10000);
        return 0;
    case 2:
        PostReply(window, requestId, {}, 0x20000);
        return 0;
    case 3:
        PostReply(window, requestId, "?garbled");
        return 0;
    default:
        break;
    }
    qzvsim::SimReply reply = m_terminal->handle(text);
    switch (reply.kind) {
    case qzvsim::SimReply::Text:
        PostReply(window, requestId, reply.text);
        break;
    case qzvsim::SimReply::Error:
        PostReply(window, requestId, {}, 0x10000);
        break;
    default:
        PostReply(window, requestId, {}, 0x20000);
        break;
    }
    return 0;
}

void PostReply(HWND window, int requestId, const std::string &text, WPARAM flags)
{
    // Empty answers, errors and time-outs carry one blank, as the library sends them.
    ATOM atom = plat::GlobalAddAtom(text.empty() ? std::string(" ") : text.substr(0, 255));
    // The atom fills the low 16 bits and the flags lie above them, so both fit in one WPARAM. Once
    // posted, the atom is left to the receiver; if posting fails nobody will take it, so it is
    // deleted here.
    if (!plat::PostMessage(window, replyMessageId(), WPARAM(atom) | flags, requestId))
        plat::GlobalDeleteAtom(atom);
}

ReplyTarget::ReplyTarget(CQZVSequencer &engine)
{
    // The engine is held by reference and must outlive this target.
    m_target = std::make_unique<plat::MessageTarget>([this, &engine](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == replyMessageId())
            return engine.OnReply(w, l);
        if (message == GetUploadCompleteMsg())
            m_completions.emplace_back(w, l);
        return 0;
    });
}

bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done())
            QThread::usleep(200);
    }
    // One more pass delivers messages queued behind the one that met the condition.
    QCoreApplication::processEvents();
    return true;
}

std::string WriteQzvFixture(const std::vector<FixtureModule> &modules, const std::string &name)
{
    const std::string dir = QDir::tempPath().toStdString() + "/qzv-online-" + std::to_string(QCoreApplication::applicationPid());
    QDir().mkpath(QString::fromStdString(dir));
    // The folder is this process's own and goes with it.
    static const struct Cleanup
    {
        std::string dir;
        ~Cleanup() { QDir(QString::fromStdString(dir)).removeRecursively(); }
    } cleanup{dir};
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << "[YKVX_IO]\r\n";
    int iw = 0, ow = 0;
    for (std::size_t slot = 0; slot < modules.size(); ++slot) {
        const FixtureModule &m = modules[slot];
        // Bits are rounded up to whole 16-bit words: 8 x 1 bit gives 23 / 16 = 1 word, 2 x 16 bits
        // give 47 / 16 = 2.
        const int inWords = (m.inCount * m.inBits + 15) / 16, outWords = (m.outCount * m.outBits + 15) / 16;
        char line[200];
        std::snprintf(line, sizeof line, "IO_%zu=%d,%d,%d,%d,%d,%d,%d,\"Slot %zu\"\r\n", slot, m.typeCode, m.inCount,
                      m.inBits, m.outCount, m.outBits, inWords ? iw : -1, outWords ? ow : -1, slot);
        out << line;
        // Running word offsets. In the full fixture slot 0 starts at 0 and takes one word, slot 1
        // has none and gets -1, slot 2 starts at 1 and slot 3 at 3.
        iw += inWords;
        ow += outWords;
        // The first and fourth bytes vary by slot; slot 9 gets 09 11 22 1b 00 80 01 02.
        std::snprintf(line, sizeof line, "PARAM_%zu=%02x %02x %02x %02x %02x %02x %02x %02x\r\n", slot,
                      unsigned(slot), 0x11u, 0x22u, unsigned(slot * 3 & 0xFF), 0u, 0x80u, 1u, 2u);
        out << line;
        std::string idle, fail;
        // Eight outputs give idle 0,x,0,x,0,x,0,x and fail 1,1,x,1,1,x,1,1.
        for (int i = 0; i < m.outCount; ++i) {
            idle += (i ? "," : "") + std::string(i % 2 ? "x" : std::to_string(i & 1));
            fail += (i ? "," : "") + std::string(i % 3 == 2 ? "x" : "1");
        }
        out << "IDLE_" << slot << "=" << idle << "\r\nFAIL_" << slot << "=" << fail << "\r\n";
        out << "REV_" << slot << "=" << (slot % 7 + 1) << "," << (1000000 + slot * 4099) << "\r\n";
    }
    out << "SYS_DATA=01 02 21 00 00 00 00 07\r\nTRACE_PARAMS=02 05 03 04 fe\r\n";
    return path;
}

std::vector<FixtureModule> FullTerminalModules()
{
    std::vector<FixtureModule> modules;
    modules.push_back({208, 1, 8, 1, 8});    // front-end controller module
    modules.push_back({210, 0, 0, 0, 0});    // bus node
    // Slots 2 to 47 repeat four kinds by remainder, so slot 9 (9 % 4 = 1) is an output module.
    for (int slot = 2; slot < 48; ++slot) {
        switch (slot % 4) {
        case 0: modules.push_back({10, 8, 1, 0, 0}); break;  // 8 digital inputs
        case 1: modules.push_back({20, 0, 0, 8, 1}); break;  // 8 digital outputs
        case 2: modules.push_back({30, 2, 16, 2, 16}); break; // analogue
        default: modules.push_back({40, 1, 32, 1, 32}); break;
        }
    }
    return modules;
}

void LoadOnlineStrings()
{
    // An empty string 4024 means the tables are not loaded yet, so later calls skip the work.
    if (plat::LoadString(4024).empty()) {
        QByteArray source = qgetenv("QZV_SOURCE_DIR");
        if (source.isEmpty())
            source = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath("../../..").toUtf8();
        // The program's tables: the sequencer's own, and the pages' and views' texts.
        for (const char *table : {"online", "pages", "terminal", "views", "app"})
            plat::programStrings().loadFile(source.toStdString() + "/resources/strings/" + table + ".txt");
    }
}

std::string CorvaneFolder()
{
    // The environment variable wins; otherwise the folder bin beside the test program's own folder
    // is used.
    const QByteArray bin = qgetenv("QZV_BIN_DIR");
    if (!bin.isEmpty())
        return bin.toStdString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin").toStdString();
}
