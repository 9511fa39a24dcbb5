// The terminal's replies as the upload and download engines read them. The first byte chooses the
// job and the far end (a terminal or a controller in front of it); each command is answered by
// the next line of the input. A line starting with byte 1 is an error reply, with byte 2 a
// time-out; when the lines run out every command gets an error, so the job comes to its end.
#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvdownloadengine.h"
#include "terminal/online/qzvoperationmask.h"
#include "terminal/online/qzvsequencerview.h"
#include "terminal/online/qzvuploadengine.h"

#include "corvane/corvane.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registers the message once and keeps the number, so the port that posts replies and the targets
// that test for them compare against the same id.
UINT replyMessage()
{
    static const UINT id = plat::RegisterWindowMessage("JQX4CIWindowMsg");
    return id;
}

// Stands in for the link to the terminal. Sending only queues a reply and returns 0 at once; the
// engine gets the text later, through the OnReply call in the message target, and sends its next
// command from there. The command text itself is ignored, so the replies depend on nothing but
// their order.
class ScriptPort : public CQZVCommandPort
{
public:
    ScriptPort(std::string_view script, int remotePlatform) : m_remotePlatform(remotePlatform)
    {
        std::size_t pos = 0;
        // The test is <= so that the text after a final newline counts as a line too: "a\n" gives
        // "a" and an empty line, and an empty script gives one empty line.
        while (pos <= script.size()) {
            std::size_t end = script.find('\n', pos);
            if (end == std::string_view::npos)
                end = script.size();
            m_lines.emplace_back(script.substr(pos, end - pos));
            pos = end + 1;
        }
    }

    int SendCommand(HWND window, int requestId, const std::string &, int) override { return answer(window, requestId); }
    int SendDirect(HWND window, int requestId, const std::string &, int) override { return answer(window, requestId); }
    int RemotePlatform() const override { return m_remotePlatform; }
    int ReplyMessage() const override { return int(replyMessage()); }
    bool HasCapability(int bit) const override { return (m_capabilities & bit) != 0; }
    void ClearCapability(int bit) override { m_capabilities &= ~bit; }
    bool AddBusy() override { return true; }
    void ReleaseBusy() override {}

    int m_sent = 0;

private:
    int answer(HWND window, int requestId)
    {
        std::string text;
        WPARAM flags = CI_REPLY_ERROR;
        // Two limits lead to the error reply: no line left, or 5000 commands already sent. The
        // second stops an engine that keeps repeating commands on a long input.
        if (m_next < m_lines.size() && m_sent < 5000) {
            text = m_lines[m_next++];
            flags = 0;
            // The marker byte is cut off and the rest still travels as the text, so an error or a
            // time-out can carry content. A line that is empty from the start is a normal reply.
            if (!text.empty() && (text[0] == 1 || text[0] == 2)) {
                flags = text[0] == 1 ? CI_REPLY_ERROR : CI_REPLY_TIMEOUT;
                text.erase(0, 1);
            }
        }
        ++m_sent;
        // An atom name can't be empty and holds at most 255 bytes, so an empty reply becomes one
        // blank and a longer one is cut. The atom is 16 bits wide and shares the WPARAM with the
        // flags.
        const ATOM atom = plat::GlobalAddAtom(text.empty() ? std::string(" ") : text.substr(0, 255));
        // An atom whose message was not queued has no receiver to release it, so it is deleted
        // here.
        if (!plat::PostMessage(window, replyMessage(), WPARAM(atom) | flags, requestId))
            plat::GlobalDeleteAtom(atom);
        return 0;
    }

    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    int m_remotePlatform = 0;
    // The three lowest bits start set. ClearCapability takes them away for the rest of this input,
    // since each input builds a new port.
    int m_capabilities = 7;
};

class QuietView : public CQZVSequencerView
{
public:
    void SetStatusText(const std::string &) override {}
    void AddLogLine(const std::string &) override {}
    void SetProgress(int) override {}
    bool ConfirmWrite() override { return true; }
    bool AskPassword(std::string &password) override
    {
        password = "secret";
        // The first two calls return true and the third returns false, so an engine that asks
        // again after each wrong password comes to an end.
        return ++m_asked < 3;
    }
    void ShowWrongPassword() override {}
    void DownloadEnded(End) override {}
    int m_asked = 0;
};

// Runs the thread's events until done or the job has run too long for one input.
void runUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most about 5 ms and then tests done again; after five
    // seconds the job is given up.
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, because the event loop has to live as long as the process and not just for one
    // input.
    static QCoreApplication app(*argc, *argv);
    QByteArray source = qgetenv("QZV_SOURCE_DIR");
    if (source.isEmpty())
        source = QZV_FUZZ_SOURCE_DIR;
    for (const char *table : {"online", "pages", "terminal", "views", "app"})
        plat::programStrings().loadFile(source.toStdString() + "/resources/strings/" + table + ".txt");
    SetCatalogFile(source.toStdString() + "/resources", "QZV", "GB", 0, "4.20");
    SetOnlineMode(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 chooses the job, bit 1 the far end, and the bits from 2 upwards the module index.
    const int mode = data[0];
    ScriptPort port(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1), (mode >> 1) & 1);
    QuietView view;
    if (!(mode & 1)) {
        CQZVUploadEngine engine;
        engine.SetPort(&port);
        engine.SetView(&view);
        engine.SetRetryDelay(0);
        engine.SetPollDelay(0);
        engine.m_operationMask = QZVOp::All;
        // The upper six bits give 0 to 63. Multiples of 8 become 48, one past the last slot; the
        // others wrap into the slots, so 9 stays 9 and 57 also becomes 9.
        engine.m_moduleIndex = (mode >> 2) % 8 == 0 ? 48 : (mode >> 2) % 48;
        bool ended = false;
        // Declared after the engine it refers to, so it is destroyed first and no reply can reach
        // an engine that is gone.
        plat::MessageTarget target([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
            if (message == replyMessage())
                return engine.OnReply(w, l);
            if (message == GetUploadCompleteMsg())
                ended = true;
            return 0;
        });
        engine.Start(target.handle());
        runUntil([&] { return ended; });
        engine.FreeResults();
    } else {
        // A terminal of a few modules of each kind to write to.
        ModuleRecord *records[48] = {};
        // The six rows fill slots 0 to 5; the remaining slots stay null.
        const int kinds[][5] = {{208, 1, 8, 1, 8}, {10, 8, 1, 0, 0}, {20, 0, 0, 8, 1}, {30, 2, 16, 2, 16},
                                {183, 3, 32, 3, 32}, {195, 8, 8, 8, 8}};
        int slot = 0;
        for (const auto &k : kinds)
            records[slot++] = CreateModuleFromIds(k[0], 0, k[1], k[2], k[3], k[4]);
        {
            // The engine works on raw pointers to the records, so this block ends its life before
            // they are freed below.
            CQZVDownloadEngine engine;
            engine.SetPort(&port);
            engine.SetView(&view);
            engine.SetRetryDelay(0);
            engine.SetPollDelay(0);
            engine.m_operationMask = QZVOp::All;
            // Multiples of 8 give -1, which is no slot at all; the others give 0 to 5, the slots
            // filled above.
            engine.m_moduleIndex = (mode >> 2) % 8 == 0 ? -1 : (mode >> 2) % 6;
            std::copy(std::begin(records), std::end(records), engine.m_modules);
            plat::MessageTarget target([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
                return message == replyMessage() ? engine.OnReply(w, l) : 0;
            });
            engine.Start(target.handle());
            runUntil([&] { return engine.Outcome() != 0; });
        }
        for (ModuleRecord *rec : records)
            FreeModule(rec);
    }
    // Replies still queued for a target that is gone are dropped with their atoms.
    QCoreApplication::processEvents();
    ClearCatalogSupplement();
    return 0;
}
