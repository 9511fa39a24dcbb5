#include "corvane/ciengine.h"

#include "corvane/citransport.h"
#include "corvane/commandtimer.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/filetransfer.h"
#include "corvane/library.h"
#include "corvane/login.h"
#include "corvane/serialtransport.h"
#include "corvane/udptransport.h"

#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/namedmutex.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace corvane {

namespace {

struct CiRequest
{
    HWND window = nullptr;
    DWORD thread = 0;
    int userValue = 0;
    BYTE command[kCommandSize] = {};
    int commandLength = 0;
    int timeoutMs = 0;
    BYTE echo[kEchoSize] = {};
    int echoLength = 0;
};

enum Unanswered { kNothingUnanswered, kProbeUnanswered, kCommandUnanswered };

struct EngineState
{
    std::atomic<bool> outstanding{false};
    HWND window = nullptr;
    DWORD thread = 0;
    int userValue = 0;
    int phase = kPhaseAwaitEcho;
    char kind = 0;
    BYTE reply[kReplySize + 1] = {};
    int replyLength = 0;
    BYTE echo[kEchoSize] = {};
    int echoLength = 0;
    bool probeAlternation = false;
    // UDP: what was sent on the current sockets and never answered (given up by a time-out, the
    // login or a closed link). A terminal's answer carries nothing to tell whose it is, so a
    // request that could meet such a late answer goes out from new ports (a late banner is a
    // good answer to another probe).
    Unanswered unanswered = kNothingUnanswered;

    CiRequest ring[kRingSize];
    int ringWrite = 0;
    int ringRead = 0;
    int ringCount = 0;

    int binaryAddress = 0;
    int binaryCount = -1;
    BYTE binaryData[CORVANE_BINARY_SIZE] = {};
};

EngineState &engine()
{
    static EngineState *e = OwnedByLibrary(new EngineState);
    return *e;
}

const BYTE kPrompt[] = {'\r', '\n', '>', 0x11};
const BYTE kColonPrompt[] = {':', 0x11};
constexpr BYTE kBel = 0x07;

int find(const BYTE *data, int length, const void *pattern, int patternLength, int from = 0)
{
    if (patternLength <= 0)
        return from;
    for (int i = from; i + patternLength <= length; ++i) {
        if (std::memcmp(data + i, pattern, patternLength) == 0)
            return i;
    }
    return -1;
}

int find(const BYTE *data, int length, const char *text)
{
    return find(data, length, text, int(std::strlen(text)));
}

bool startsWith(const BYTE *data, int length, const char *text)
{
    const int n = int(std::strlen(text));
    return length >= n && std::memcmp(data, text, n) == 0;
}

void moveToStart(EngineState &e, int from)
{
    if (from <= 0)
        return;
    std::memmove(e.reply, e.reply + from, e.replyLength - from);
    e.replyLength -= from;
    e.reply[e.replyLength] = 0;
}

void cutAt(EngineState &e, int length)
{
    e.replyLength = length;
    e.reply[length] = 0;
}

void clearReply(EngineState &e)
{
    e.replyLength = 0;
    e.reply[0] = 0;
}

// Forgets the request in hand, with its timer and reply; the caller holds the engine mutex.
void dropRequest(EngineState &e)
{
    StopCommandTimer();
    e.outstanding = false;
    e.window = nullptr;
    e.thread = 0;
    e.kind = 0;
    clearReply(e);
}

bool isSerial()
{
    return conn().transport == kSerial;
}

bool farEndIsController()
{
    return conn().remotePlatform == REMOTE_VJQ;
}

// A banner ended the probe: post it to whoever sent the probe and go on with the queue.
void completeBanner(EngineState &e)
{
    e.unanswered = kNothingUnanswered;
    conn().probeCount = 0;
    StopCommandTimer();
    ++conn().activityCount;
    e.probeAlternation = false;
    e.outstanding = false;
    e.phase = kPhaseAwaitEcho;
    const HWND window = e.window;
    const DWORD thread = e.thread;
    const int userValue = e.userValue;
    e.window = nullptr;
    e.thread = 0;
    const std::string_view text(reinterpret_cast<const char *>(e.reply), std::strlen(reinterpret_cast<const char *>(e.reply)));
    PostCIReply(text, 0, window, thread, userValue);
    clearReply(e);
    SendNextQueued();
}

void parseBanner(EngineState &e)
{
    const bool serial = isSerial();
    if (conn().loginFlags & LOGIN_TERMINAL) {
        const int at = find(e.reply, e.replyLength, "QZV ");
        if (at >= 0) {
            moveToStart(e, at);
            const int prompt = find(e.reply, e.replyLength, kPrompt, 4);
            if (serial && prompt < 0)
                return;
            if (prompt >= 0)
                cutAt(e, prompt);
            conn().remotePlatform = e.reply[4] == 'M' ? REMOTE_QZV_M : REMOTE_QZV;
            completeBanner(e);
            return;
        }
    }
    const int at = find(e.reply, e.replyLength, "VJQ V2.");
    if (at < 0)
        return;
    moveToStart(e, at);
    if (serial && find(e.reply, e.replyLength, kPrompt, 4) < 0)
        return;
    // "VJQ V2." and two digits; the login step decides whether the version is one it can serve.
    const int dot = 6;
    if (e.replyLength < dot + 3)
        return;
    const BYTE a = e.reply[dot + 1];
    const BYTE b = e.reply[dot + 2];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return;
    cutAt(e, dot + 3);
    conn().remotePlatform = REMOTE_VJQ;
    completeBanner(e);
}

// Checks a "%R" frame; a good one is held for GetBinaryReceiveBuffer, a bad one becomes an error.
// Returns false while the frame is still incomplete.
bool parseBinaryFrame(EngineState &e)
{
    if (e.replyLength < 5)
        return false;
    int count;
    int address;
    int dataAt;
    int checkAt;
    if (e.reply[1] == 'W') {
        if (e.replyLength < 262)
            return false;
        count = 256;
        address = e.reply[2] | (e.reply[3] << 8);
        dataAt = 4;
        checkAt = 260;
    } else {
        count = e.reply[2];
        if (e.replyLength < count + 7)
            return false;
        address = e.reply[3] | (e.reply[4] << 8);
        dataAt = 5;
        checkAt = 5 + count;
    }
    if (CIChecksum(checkAt, e.reply) == e.reply[checkAt]) {
        e.binaryAddress = address;
        e.binaryCount = count;
        std::memcpy(e.binaryData, e.reply + dataAt, count);
    } else {
        e.binaryCount = -1;
        e.kind = 0;
        e.reply[0] = kBel;
        cutAt(e, 1);
    }
    return true;
}

void completeAnswer(EngineState &e)
{
    StopCommandTimer();
    const HWND window = e.window;
    const DWORD thread = e.thread;
    const int userValue = e.userValue;
    switch (e.kind) {
    case 0: {
        if (e.replyLength > 0 && e.reply[0] == kBel) {
            PostCIReply({}, CI_REPLY_ERROR, window, thread, userValue);
            break;
        }
        int length = e.replyLength;
        const int prompt = find(e.reply, length, kPrompt, 4);
        if (prompt >= 0)
            length = prompt;
        const int colon = find(e.reply, length, kColonPrompt, 2);
        if (colon >= 0)
            length = colon + 1;
        e.reply[length] = 0;
        // The text ends at its first zero byte, as an atom cannot hold one.
        const auto *text = reinterpret_cast<const char *>(e.reply);
        PostCIReply(std::string_view(text, std::strlen(text)), 0, window, thread, userValue);
        break;
    }
    case 'L':
    case 'P':
    case 'W': {
        const char first = e.replyLength > 0 ? char(e.reply[0]) : 0;
        PostCIReply(first ? std::string_view(&first, 1) : std::string_view(), 0, window, thread, userValue);
        break;
    }
    case 'R':
        PostCIStatus(thread, userValue, window, CI_REPLY_BINARY_READY);
        break;
    default:
        PostCIReply({}, CI_REPLY_ERROR, window, thread, userValue);
        break;
    }
    ++conn().activityCount;
    e.unanswered = kNothingUnanswered;
    e.window = nullptr;
    e.thread = 0;
    e.kind = 0;
    clearReply(e);
    e.outstanding = false;
    conn().timeoutsInRow = 0;
    e.phase = kPhaseAwaitEcho;
    SendNextQueued();
}

// UDP: gives the request about to go out new ports when an earlier one may still be answered.
void avoidLateAnswers(EngineState &e, bool probe)
{
    const bool renew = e.unanswered == kCommandUnanswered || (e.unanswered == kProbeUnanswered && !probe);
    if (renew && RenewCommandSockets())
        e.unanswered = kNothingUnanswered;
}

} // namespace

plat::NamedMutex &engineMutex()
{
    // Lives as long as the library: the reader thread, the loading thread and callers may all
    // still reach for it while a transport closes.
    static plat::NamedMutex *m = OwnedByLibrary(new plat::NamedMutex("JQX_4_00_CI_MUTEX"));
    return *m;
}

void ResetProtocolState()
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    dropRequest(e);
    e.probeAlternation = false;
    e.phase = kPhaseAwaitEcho;
    e.ringCount = e.ringRead = e.ringWrite = 0;
    e.binaryCount = -1;
    e.unanswered = kNothingUnanswered;
    conn().probeCount = 0;
    conn().timeoutsInRow = 0;
    conn().remotePlatform = 0;
}

bool IsOutstanding()
{
    return engine().outstanding;
}

void ReportLineLost()
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (!conn().transportOpen)
        return;
    // Nothing more can be sent or received: every waiting caller hears of it once, and later
    // commands are refused as not connected until the line is opened again.
    conn().transportOpen = false;
    conn().loginState = 0;
    // A transfer between two of its commands has nothing waiting here to hear of it.
    SerialLineLost();
    const HWND window = e.window;
    const DWORD thread = e.thread;
    const int userValue = e.userValue;
    const bool outstanding = e.outstanding;
    dropRequest(e);
    e.phase = kPhaseAwaitEcho;
    const HWND dialog = conn().loginDialog;
    bool dialogTold = false;
    if (outstanding && (window || thread)) {
        PostCIReply({}, CI_REPLY_CONNECTION_LOST, window, thread, userValue);
        dialogTold = window == dialog && !thread;
    } else if (conn().owner) {
        PostCIReply({}, CI_REPLY_CONNECTION_LOST, reinterpret_cast<HWND>(std::intptr_t(conn().owner)), 0, 0);
    }
    while (e.ringCount > 0) {
        const CiRequest &r = e.ring[e.ringRead];
        e.ringRead = (e.ringRead + 1) % kRingSize;
        --e.ringCount;
        PostCIReply({}, CI_REPLY_CONNECTION_LOST, r.window, r.thread, r.userValue);
        dialogTold = dialogTold || (r.window == dialog && !r.thread);
    }
    // A login between two of its requests waits for nothing here, but must end as well.
    if (!dialogTold)
        TellLoginLineClosed();
}

void TellLoginLineClosed()
{
    if (const HWND dialog = conn().loginDialog)
        PostCIReply({}, CI_REPLY_CONNECTION_LOST, dialog, 0, 0);
}

int QueueOrSendCommand(int echoLength, HWND window, DWORD thread, int userValue, const BYTE *command,
                       int commandLength, int timeoutMs, const BYTE *echo)
{
    if (!conn().owner || !conn().transportOpen)
        return CI_NOT_CONNECTED;
    // What does not fit a ring entry is refused rather than cut.
    if (!command || commandLength <= 0 || commandLength > kCommandSize || echoLength < 0 || echoLength > kEchoSize)
        return CI_SEND_FAILED;
    static const BYTE kEmpty[1] = {0};
    if (!echo) {
        echo = kEmpty;
        echoLength = 0;
    }
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (!e.outstanding) {
        if (e.ringCount > 0)
            SendNextQueued();
        if (!e.outstanding)
            return SendCIRequest(window, thread, userValue, command, commandLength, timeoutMs, echo, echoLength)
                       ? CI_SENT
                       : CI_SEND_FAILED;
    }
    if (e.ringCount >= kRingSize)
        return CI_QUEUE_FULL;
    CiRequest &r = e.ring[e.ringWrite];
    r.window = window;
    r.thread = thread;
    r.userValue = userValue;
    std::memcpy(r.command, command, commandLength);
    r.commandLength = commandLength;
    r.timeoutMs = timeoutMs;
    std::memcpy(r.echo, echo, echoLength);
    r.echoLength = echoLength;
    e.ringWrite = (e.ringWrite + 1) % kRingSize;
    ++e.ringCount;
    return CI_SENT;
}

bool SendCIRequest(HWND window, DWORD thread, int userValue, const BYTE *command, int commandLength, int timeoutMs,
                   const BYTE *echo, int echoLength)
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    const CiTransport *transport = currentTransport();
    e.window = window;
    e.thread = thread;
    e.userValue = userValue;
    clearReply(e);
    e.outstanding = true;
    if (!echo) {
        echo = command;
        echoLength = commandLength;
    }
    e.echoLength = std::min(echoLength, kEchoSize);
    std::memcpy(e.echo, echo, e.echoLength);

    bool sent = false;
    if (command[0] == kProbeByte) {
        conn().loginState = 0;
        conn().loginDialogResult = 0;
        e.phase = kPhaseProbe;
        e.kind = 0;
        e.echoLength = 0;
        StartCommandTimer(kProbeTimeoutMs);
        if (isSerial()) {
            if (e.probeAlternation) {
                SetComBaud(ToggleProbeBaud());
                SendComBreak();
                sent = true;
            } else {
                sent = transport && transport->sendByte(kProbeByte);
            }
            e.probeAlternation = !e.probeAlternation;
        } else {
            avoidLateAnswers(e, true);
            if (transport && transport->sendByte(kProbeByte))
                e.unanswered = std::max(e.unanswered, kProbeUnanswered);
            sent = true;
        }
    } else if (command[0] == kNoAnswerByte) {
        e.outstanding = false;
        if (isSerial()) {
            sent = transport && transport->sendByte(kNoAnswerByte);
        } else {
            if (transport)
                transport->sendByte(kNoAnswerByte);
            sent = true;
        }
        e.window = nullptr;
        e.thread = 0;
        return sent;
    } else {
        e.kind = (command[0] == '%' && commandLength > 1) ? char(command[1]) : 0;
        if (e.kind == 'R')
            e.binaryCount = -1;
        // Whatever an earlier probe left behind (a login given up after its last search), this
        // command's answer comes with an echo, not a banner.
        e.phase = kPhaseAwaitEcho;
        const bool udp = !isSerial();
        if (udp)
            avoidLateAnswers(e, false);
        sent = transport && transport->sendCommand(command, commandLength);
        // Started once the command is out, so that the far end can begin on it sooner; its answer
        // is parsed under this lock, so it cannot come in before the timer runs.
        if (sent)
            StartCommandTimer(timeoutMs);
        if (sent && udp)
            e.unanswered = kCommandUnanswered;
    }
    if (!sent) {
        StopCommandTimer();
        e.outstanding = false;
        e.window = nullptr;
        e.thread = 0;
        return false;
    }
    return true;
}

void SendNextQueued()
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    // A failed send consumes its entry and the next one goes out, so the queue never stalls.
    while (e.ringCount > 0 && !e.outstanding) {
        const CiRequest &r = e.ring[e.ringRead];
        e.ringRead = (e.ringRead + 1) % kRingSize;
        --e.ringCount;
        if (!SendCIRequest(r.window, r.thread, r.userValue, r.command, r.commandLength, r.timeoutMs, r.echo,
                           r.echoLength))
            PostCIReply({}, CI_REPLY_ERROR, r.window, r.thread, r.userValue);
    }
}

void ReceiveSerialBytes(const BYTE *bytes, int count)
{
    EngineState &e = engine();
    if (!conn().transportOpen || !e.outstanding)
        return;
    std::lock_guard lock(engineMutex());
    if (!e.outstanding)
        return;
    const int room = kReplyLimit - e.replyLength;
    if (count > room)
        count = room;
    if (count > 0) {
        std::memcpy(e.reply + e.replyLength, bytes, count);
        e.replyLength += count;
    }
    e.reply[e.replyLength] = 0;
    ParseCIReply();
}

void ReceiveDatagram(const BYTE *bytes, int count, unsigned socketGeneration)
{
    EngineState &e = engine();
    if (!conn().transportOpen || !e.outstanding)
        return;
    std::lock_guard lock(engineMutex());
    // Read from a port given up since: an answer to an earlier request.
    if (!e.outstanding || socketGeneration != CommandSocketGeneration())
        return;
    // The first zero-terminated text, and for a controller the answer after its echo.
    int first = 0;
    while (first < count && bytes[first])
        ++first;
    int length = std::min(first, kReplyLimit);
    std::memcpy(e.reply, bytes, length);
    if (farEndIsController() && first < count) {
        const int from = first + 1;
        int second = from;
        while (second < count && bytes[second])
            ++second;
        const int add = std::min(second - from, kReplyLimit - length);
        std::memcpy(e.reply + length, bytes + from, add);
        length += add;
    }
    cutAt(e, length);
    ParseCIReply();
}

// On the serial line the bytes ahead of the echo can hold the end of an earlier answer (a banner
// to a probe given up by the login, a reply after its time-out). What ends with a prompt belongs
// to that earlier answer; the echo follows it.
static void dropEarlierAnswers(EngineState &e)
{
    if (e.echoLength == 0 || std::memcmp(e.reply, e.echo, std::min(e.replyLength, e.echoLength)) == 0)
        return;
    // The first prompt that the echo (or the part of it received so far) follows.
    for (int at = find(e.reply, e.replyLength, kPrompt, 4); at >= 0; at = find(e.reply, e.replyLength, kPrompt, 4, at + 1)) {
        const int next = at + 4;
        if (std::memcmp(e.reply + next, e.echo, std::min(e.replyLength - next, e.echoLength)) == 0) {
            moveToStart(e, next);
            return;
        }
    }
}

void ParseCIReply()
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (!e.outstanding)
        return;
    const bool serial = isSerial();
    if (e.phase == kPhaseProbe) {
        parseBanner(e);
        return;
    }
    if (e.phase == kPhaseAwaitEcho) {
        if (serial || farEndIsController()) {
            if (serial)
                dropEarlierAnswers(e);
            if (e.replyLength < e.echoLength)
                return;
            if (std::memcmp(e.reply, e.echo, e.echoLength) != 0)
                return;
            moveToStart(e, e.echoLength);
        } else {
            e.echoLength = 0;
        }
        e.phase = kPhaseAwaitAnswer;
    }
    // Awaiting the answer.
    if (serial) {
        if (e.replyLength < 2)
            return;
    } else {
        if (startsWith(e.reply, e.replyLength, "Executing")) {
            e.phase = kPhaseAwaitEcho;
            clearReply(e);
            return;
        }
        if (startsWith(e.reply, e.replyLength, "ReturnCode: ")) {
            e.reply[11] = '=';
            moveToStart(e, 11);
        }
    }
    switch (e.kind) {
    case 0: {
        // Looked for before the control characters behind a BEL go, so that a bare BEL and
        // prompt still ends the command.
        const bool prompted = find(e.reply, e.replyLength, kPrompt, 4) >= 0
                              || find(e.reply, e.replyLength, kColonPrompt, 2) >= 0;
        const int bel = find(e.reply, e.replyLength, &kBel, 1);
        if (bel >= 0) {
            moveToStart(e, bel);
            int end = 1;
            while (end < e.replyLength && e.reply[end] < 0x20)
                ++end;
            if (end > 1) {
                std::memmove(e.reply + 1, e.reply + end, e.replyLength - end);
                cutAt(e, e.replyLength - (end - 1));
            }
        }
        if (serial && !prompted)
            return;
        break;
    }
    case 'R':
        if (!parseBinaryFrame(e))
            return;
        break;
    default:
        break;
    }
    completeAnswer(e);
}

void OnCommandTimeout()
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (!e.outstanding)
        return;
    const HWND dialog = conn().loginDialog;
    if (e.phase == kPhaseProbe && dialog && e.window == dialog && !e.thread) {
        // The login step decides what follows; the probe stays outstanding.
        PostCIReply({}, CI_REPLY_TIMEOUT, e.window, 0, e.userValue);
        return;
    }
    const HWND window = e.window;
    const DWORD thread = e.thread;
    const int userValue = e.userValue;
    e.kind = 0;
    clearReply(e);
    e.outstanding = false;
    e.phase = kPhaseAwaitEcho;
    ++conn().timeoutsInRow;
    if (conn().timeoutsInRow > 10 && conn().loginState == 6 && conn().owner) {
        // The far end is gone: report it once and demand a new login, so that RemoteCIState
        // tells the same story until then.
        conn().timeoutsInRow = 0;
        conn().loginState = 0;
        e.window = nullptr;
        e.thread = 0;
        if (!window && !thread)
            PostCIReply({}, CI_REPLY_CONNECTION_LOST, reinterpret_cast<HWND>(std::intptr_t(conn().owner)), 0, 0);
        else
            PostCIReply({}, CI_REPLY_CONNECTION_LOST, window, thread, userValue);
    } else {
        e.window = nullptr;
        e.thread = 0;
        PostCIReply({}, CI_REPLY_TIMEOUT, window, thread, userValue);
    }
    SendNextQueued();
}

void PostCIReply(std::string_view text, WPARAM flags, HWND window, DWORD thread, int userValue)
{
    if (text.empty())
        text = " ";
    const UINT message = conn().replyMessage;
    for (;;) {
        WPARAM chunkFlags = flags;
        std::string_view chunk = text;
        const bool cut = chunk.size() > plat::kMaxAtomLength;
        if (cut) {
            chunk = chunk.substr(0, plat::kMaxAtomLength);
            if (flags == 0)
                chunkFlags = CI_REPLY_MORE_CHUNKS;
        }
        ATOM atom = plat::GlobalAddAtom(chunk);
        if (!atom && chunkFlags == 0)
            chunkFlags = CI_REPLY_ERROR;
        bool posted;
        if (thread)
            posted = plat::PostThreadMessage(thread, message, WPARAM(atom) | chunkFlags, userValue);
        else if (window)
            // Fails for a window that is gone.
            posted = plat::PostMessage(window, message, WPARAM(atom) | chunkFlags, userValue);
        else
            posted = false;
        if (!posted) {
            if (atom)
                plat::GlobalDeleteAtom(atom);
            return;
        }
        if (!cut || flags != 0)
            return;
        text = text.substr(plat::kMaxAtomLength);
    }
}

void PostCIStatus(DWORD thread, int userValue, HWND window, WPARAM wParam)
{
    const UINT message = conn().replyMessage;
    if (thread)
        plat::PostThreadMessage(thread, message, wParam, userValue);
    else if (window)
        plat::PostMessage(window, message, wParam, userValue);
}

BYTE CIChecksum(int count, const BYTE *bytes)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return BYTE(sum);
}

const char *ParseCINumber(const char *text, int *value)
{
    unsigned result = 0;
    if (*text == '$') {
        ++text;
        for (;; ++text) {
            const char c = *text;
            if (c >= '0' && c <= '9')
                result = result * 16 + unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                result = result * 16 + unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                result = result * 16 + unsigned(c - 'A' + 10);
            else
                break;
        }
        *value = int(result);
        return text;
    }
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    for (; *text >= '0' && *text <= '9'; ++text)
        result = result * 10 + unsigned(*text - '0');
    // Digits beyond 32 bits wrap as the reply's number field does; the negation is done unsigned
    // so that "-2147483648" is the smallest value, not an overflow.
    *value = int(negative ? 0u - result : result);
    return text;
}

int GetBinaryReceiveBuffer(void *buffer, int *length, int *address)
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (e.binaryCount < 0)
        return 0;
    if (buffer)
        std::memcpy(buffer, e.binaryData, e.binaryCount);
    if (length)
        *length = e.binaryCount;
    if (address)
        *address = e.binaryAddress;
    e.binaryCount = -1;
    return 1;
}

HWND CurrentTargetWindow()
{
    std::lock_guard lock(engineMutex());
    return engine().outstanding ? engine().window : nullptr;
}

void ClearOutstanding()
{
    std::lock_guard lock(engineMutex());
    StopCommandTimer();
    engine().outstanding = false;
}

void AbandonRequestsOf(HWND window)
{
    std::lock_guard lock(engineMutex());
    EngineState &e = engine();
    if (e.outstanding && e.window == window && !e.thread) {
        dropRequest(e);
        e.phase = kPhaseAwaitEcho;
    }
    // Queued requests of that window leave the ring; the others keep their order.
    int to = e.ringRead;
    int kept = 0;
    for (int i = 0, from = e.ringRead; i < e.ringCount; ++i, from = (from + 1) % kRingSize) {
        if (e.ring[from].window == window && !e.ring[from].thread)
            continue;
        if (to != from)
            e.ring[to] = e.ring[from];
        to = (to + 1) % kRingSize;
        ++kept;
    }
    e.ringWrite = to;
    e.ringCount = kept;
    SendNextQueued();
}

void ClearCurrentRequest()
{
    std::lock_guard lock(engineMutex());
    dropRequest(engine());
}

void SetProbeAlternation(bool on)
{
    std::lock_guard lock(engineMutex());
    engine().probeAlternation = on;
}

} // namespace corvane
