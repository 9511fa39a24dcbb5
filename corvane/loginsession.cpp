/*
 * Drives the login as a chain of requests: each step sends one and returns, and the next runs when
 * the reply is posted to the dialog's window. conn().loginState tells which reply is awaited: 0
 * the probe, 1 the speed change, 2 the first "L?", 3 the password, 4 the second "L?", 5 the build
 * date; 6 means logged in. Failures mostly lead back to the probe until the retries are used up.
 * Success and final failure both post conn().loginResult to the caller unless the login flags
 * forbid it.
 */
#include "corvane/loginsession.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/libtexts.h"
#include "corvane/login.h"
#include "corvane/serialtransport.h"

#include "platform/atoms.h"

#include <QTimer>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace corvane {

namespace {

enum ReplyKind { kPlain, kError, kTimeout, kOther };

// Bits of the number in the second field of an "L?" reply. Two of them are negative:
// kFlagNoPassword and kFlagNoBinary say that something is absent when set.
constexpr unsigned kFlagBinaryFiles = 1u << 3;
constexpr unsigned kFlagNoPassword = 1u << 4;
constexpr unsigned kFlagNoBinary = 1u << 7;
constexpr unsigned kFlagForce = 1u << 8;
constexpr unsigned kFlagBreakPoints = 1u << 10;
constexpr unsigned kFlagIoMode = 1u << 11;

// The fields of an "L?" reply, each ended by a comma.
struct StateFields
{
    std::string field[4];
    bool ended[4] = {};
};

// Text after the last comma is kept but not marked as ended, so callers can tell a finished field
// from a cut one. "YKV1,$18,Pump" gives "YKV1" and "$18" as ended, "Pump" as not ended and an
// empty fourth field.
StateFields splitFields(const std::string &text)
{
    StateFields f;
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) {
            f.field[i] = text.substr(std::min(from, text.size()));
            return f;
        }
        f.field[i] = text.substr(from, comma - from);
        f.ended[i] = true;
        from = comma + 1;
    }
    return f;
}

} // namespace

LoginSession::LoginSession(View &view, HWND dialogWindow) : m_view(view), m_window(dialogWindow)
{
    conn().loginDialog = dialogWindow;
}

LoginSession::~LoginSession()
{
    conn().loginDialog = nullptr;
}

void LoginSession::setStatus(UINT textId, const std::string &suffix)
{
    m_view.setField(kFieldState, LoadLibText(textId) + suffix);
}

void LoginSession::clearFields()
{
    m_view.setField(kFieldTarget, {});
    m_view.setField(kFieldVersion, {});
    m_view.setField(kFieldProject, {});
}

void LoginSession::start()
{
    setStatus(2012);
    m_view.setRetryEnabled(false);
    startSearchCycle();
}

void LoginSession::retry()
{
    // Without a reference to the connection nothing is started, and the fields keep what they
    // show.
    if (conn().referenceCount <= 0)
        return;
    clearFields();
    setStatus(2012);
    m_view.setRetryEnabled(false);
    startSearchCycle();
}

void LoginSession::startSearchCycle()
{
    m_cycleOver = false;
    conn().loginRetries = 0;
    sendProbe();
}

void LoginSession::sendProbeLater()
{
    // Made on first use and then reused; starting it again restarts the wait. The session owns the
    // timer, so its callback cannot outlive the session.
    if (!m_probeTimer) {
        m_probeTimer = std::make_unique<QTimer>();
        m_probeTimer->setSingleShot(true);
        QObject::connect(m_probeTimer.get(), &QTimer::timeout, [this] { sendProbe(); });
    }
    m_probeTimer->start(kProbeTimeoutMs);
}

bool LoginSession::sendProbe()
{
    // A probe still waiting on the timer is dropped, or it would set the state back to 0 in the
    // middle of a later step.
    if (m_probeTimer)
        m_probeTimer->stop();
    static const BYTE probe[1] = {kProbeByte};
    conn().loginState = 0;
    return checkSent(QueueOrSendCommand(0, m_window, 0, 0, probe, 1, conn().timeoutLogin, nullptr));
}

void LoginSession::send(const std::string &command, int nextState)
{
    // Set before sending, so that the reply is matched with the step it belongs to.
    conn().loginState = nextState;
    const auto *bytes = reinterpret_cast<const BYTE *>(command.data());
    checkSent(QueueOrSendCommand(int(command.size()), m_window, 0, nextState, bytes, int(command.size()),
                                 conn().timeoutLogin, bytes));
}

bool LoginSession::checkSent(int result)
{
    if (result == CI_SENT)
        return true;
    // No answer and no time-out will ever come for it. A cycle already ended (the line went while
    // the password was asked for) has told its failure once.
    if (!m_cycleOver) {
        setStatus(2004);
        failCycle();
    }
    return false;
}

// wParam carries flags and, in its low bits, an atom that names the reply text. The text is read
// for plain, error and time-out replies only, but the atom is deleted for every kind, since it
// would otherwise stay in the table.
void LoginSession::onReply(WPARAM wParam)
{
    const WPARAM flags = wParam & ~CI_REPLY_ATOM_MASK;
    const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
    std::string text;
    bool readable = true;
    if (flags == 0 || flags == CI_REPLY_ERROR || flags == CI_REPLY_TIMEOUT) {
        char buffer[261] = {};
        readable = atom != 0 && plat::GlobalGetAtomName(atom, buffer, sizeof buffer) > 0;
        text = buffer;
    }
    // String atoms start at 0xC000; smaller values are integer atoms, which have no table entry to
    // delete.
    if (atom >= 0xC000)
        plat::GlobalDeleteAtom(atom);
    if (flags == CI_REPLY_CONNECTION_LOST) {
        // The line hung up or was closed under the login: no reply or time-out follows.
        if (m_probeTimer)
            m_probeTimer->stop();
        if (!m_cycleOver) {
            setStatus(2004);
            failCycle();
        }
        return;
    }
    if (flags != 0 && flags != CI_REPLY_ERROR && flags != CI_REPLY_TIMEOUT)
        return;
    if (!readable) {
        setStatus(2014);
        return;
    }
    loginStep(flags, text);
}

void LoginSession::loginStep(WPARAM flags, const std::string &text)
{
    const int kind = flags == 0 ? kPlain : flags == CI_REPLY_ERROR ? kError : flags == CI_REPLY_TIMEOUT ? kTimeout : kOther;
    switch (conn().loginState) {
    case 0:
        stepProbe(kind, text);
        return;
    case 1:
        if (kind == kPlain) {
            setStatus(2007);
            send("L?", 2);
        } else if (kind == kTimeout) {
            // The controller changed its speed at once; follow it.
            SetComBaud(conn().baud);
            setStatus(2005);
            send("L?", 2);
        } else if (kind == kError) {
            loginRetry();
        } else {
            badReply();
        }
        return;
    case 2:
        stepStateQuery(kind, text);
        return;
    // A plain reply to the password is not judged here; the flags of a fresh "L?" tell whether it
    // was accepted.
    case 3:
        if (kind == kPlain)
            send("L?", 4);
        else if (kind == kError || kind == kTimeout)
            loginRetry();
        else
            badReply();
        return;
    case 4:
        stepPasswordCheck(kind, text);
        return;
    case 5:
        // An error reply to "LB" does not spoil the login, it only sets the build date to 0.
        // "=1234" stores 1234; plain text without the "=" leaves the date as it was.
        if (kind == kPlain || kind == kError) {
            if (kind == kError)
                conn().buildDate = 0;
            else if (!text.empty() && text[0] == '=')
                conn().buildDate = unsigned(std::strtoul(text.c_str() + 1, nullptr, 10));
            loginSucceeded();
        } else if (kind == kTimeout) {
            loginRetry();
        } else {
            badReply();
        }
        return;
    default:
        setStatus(2011);
        m_view.beep();
        m_view.setRetryEnabled(true);
        return;
    }
}

void LoginSession::stepProbe(int kind, const std::string &text)
{
    ConnectionRecord &c = conn();
    if (kind == kPlain) {
        if (c.remotePlatform == REMOTE_VJQ) {
            const std::size_t blank = text.find(' ');
            const std::string word = blank == std::string::npos ? std::string() : text.substr(blank + 1);
            // The second word must be exactly "V2.20" to "V2.99"; a longer word fails the size
            // test.
            const bool good = word.size() == 5 && word.compare(0, 3, "V2.") == 0 && word[3] >= '2' && word[3] <= '9'
                              && word[4] >= '0' && word[4] <= '9';
            if (good) {
                setField(c.kernelVersion, word.c_str());
                int major = 0;
                int minor = 0;
                std::sscanf(word.c_str() + 1, "%d.%d", &major, &minor);
                // Major and minor share one number that compares in order: "V2.25" gives 2 * 256 +
                // 25 = 537, which is 0x219.
                c.kernelVersionNumber = major * 256 + minor;
            } else {
                setField(c.kernelVersion, "?");
            }
            m_view.setField(kFieldVersion, c.kernelVersion);
            if (!good) {
                sendProbeLater();
                return;
            }
            // The probe may have been answered at another speed than the configured one. With
            // 19200 configured and an answer at 9600, "MV=19200" goes out and state 1 waits for
            // its outcome; 57600 is requested as 56000.
            if (c.transport == kSerial && GetComBaud() != c.baud) {
                send("MV=" + std::to_string(c.baud == 57600 ? 56000 : c.baud), 1);
            } else {
                send("L?", 2);
            }
            return;
        }
        if (c.remotePlatform == REMOTE_QZV || c.remotePlatform == REMOTE_QZV_M) {
            m_view.setField(kFieldVersion, text.size() > 4 ? text.substr(4) : std::string());
            setField(c.loginResult, text.c_str());
            // The version is the second word, taken only if another blank follows it: "ABC 1.2 X"
            // gives "1.2". These platforms are logged in by the banner alone, with no "L?" or
            // password.
            const std::size_t first = text.find(' ');
            const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
            if (second != std::string::npos)
                setField(c.kernelVersion, text.substr(first + 1, second - first - 1).c_str());
            loginSucceeded();
            return;
        }
        sendProbeLater();
        m_view.setRetryEnabled(true);
        return;
    }
    if (kind == kError) {
        setStatus(2004);
        loginRetry();
        return;
    }
    // Three time-outs make one retry, and on a serial line each one also switches the speed. If
    // nothing ever answers, a cycle that starts with a zero count sends 5 * 3 = 15 probes before
    // it fails.
    if (kind == kTimeout) {
        ClearOutstanding();
        ++c.probeCount;
        if (c.transport == kSerial)
            SetComBaud(ToggleProbeBaud());
        if (c.probeCount < 3) {
            sendProbe();
            return;
        }
        c.probeCount = 0;
        ClearCurrentRequest();
        setStatus(2005);
        loginRetry();
        return;
    }
    badReply();
}

void LoginSession::stepStateQuery(int kind, const std::string &text)
{
    ConnectionRecord &c = conn();
    if (!plainReply(kind))
        return;
    unsigned flags = 0;
    const std::size_t comma = text.find(',');
    // The fields count only if the second one starts with "$". Any other plain reply leaves flags
    // at 0, which below means no binary file commands and a password to ask for.
    if (comma != std::string::npos && comma + 1 < text.size() && text[comma + 1] == '$') {
        const StateFields f = splitFields(text);
        std::string result = "VALTARO VJQ " + std::string(c.kernelVersion);
        std::string platform = f.field[0];
        // Both names are shortened to "YKV" before they are stored and shown.
        if (strcasecmp(platform.c_str(), "YKV0") == 0 || strcasecmp(platform.c_str(), "YKV1") == 0)
            platform.resize(3);
        setField(c.platformName, platform.c_str());
        m_view.setField(kFieldTarget, c.platformName);
        result += ", " + std::string(c.platformName);
        if (f.ended[1]) {
            int value = 0;
            ParseCINumber(f.field[1].c_str(), &value);
            flags = unsigned(value);
        }
        if (f.ended[2]) {
            setField(c.projectName, f.field[2].c_str());
            result += ", " + std::string(c.projectName);
            if (f.field[3].empty())
                c.projectName[0] = 0;
            if (f.ended[3])
                setField(c.runFile, f.field[3].c_str());
        }
        m_view.setField(kFieldProject, c.projectName);
        setField(c.loginResult, result.c_str());
    }
    // Binary file commands need bit 3 set and bit 7 clear: 8 allows them, 8 + 128 = 136 does not.
    if (!(flags & kFlagBinaryFiles) || (flags & kFlagNoBinary))
        c.noBinaryFileCommands = true;
    c.passwordUsed = !(flags & kFlagNoPassword);
    c.timeoutsInRow = 0;
    SetProbeAlternation(false);
    // From V2.25 (0x219) on the reply's flag decides; for older kernels the platform name does.
    if (c.kernelVersionNumber >= 0x219)
        c.canForce = (flags & kFlagForce) != 0;
    else
        c.canForce = strcasecmp(c.platformName, "QRV1") == 0 || strcasecmp(c.platformName, "QRV2") == 0;
    c.canBreakPoints = (flags & kFlagBreakPoints) != 0;
    c.ioMode = (flags & kFlagIoMode) != 0;
    if (c.passwordUsed) {
        // Locked before asking, so a cancelled or wrong password leaves the mark set; only
        // stepPasswordCheck() lifts it.
        c.lockedByPassword = true;
        setStatus(2008);
        askAndSendPassword(true);
        return;
    }
    sendBuildDateQuery();
}

// Cancelling does not end the login: it goes on to the build date with the lock still in place.
// The warning is left out if the very first question is cancelled.
void LoginSession::askAndSendPassword(bool first)
{
    std::string password;
    if (m_view.askPassword(password)) {
        if (first)
            m_passwordAttempts = 3;
        if (password.size() > 29)
            password.resize(29);
        send("LX" + password, 3);
        // The password lives no longer than needed.
        std::fill(password.begin(), password.end(), '\0');
        return;
    }
    if (!first)
        m_view.showPasswordWarning();
    sendBuildDateQuery();
}

void LoginSession::stepPasswordCheck(int kind, const std::string &text)
{
    ConnectionRecord &c = conn();
    if (!plainReply(kind))
        return;
    unsigned flags = 0;
    const StateFields f = splitFields(text);
    if (f.ended[1]) {
        int value = 0;
        ParseCINumber(f.field[1].c_str(), &value);
        flags = unsigned(value);
    }
    if (flags & kFlagNoPassword) {
        m_passwordAttempts = 0;
        // The count starts at 3: the first and second wrong password lower it to 2 and 1 and ask
        // again, the third reaches 0, warns and lets the login go on locked.
        c.lockedByPassword = false;
    } else if (--m_passwordAttempts > 0) {
        askAndSendPassword(false);
        return;
    } else {
        m_passwordAttempts = 0;
        m_view.showPasswordWarning();
    }
    sendBuildDateQuery();
}

void LoginSession::sendBuildDateQuery()
{
    setStatus(2013);
    send("LB", 5);
}

// conn().loginResult must be filled before this is called, since it is what the caller gets. State
// 6 makes any later reply fall into the default branch of loginStep().
void LoginSession::loginSucceeded()
{
    ConnectionRecord &c = conn();
    setStatus(2010);
    m_view.setRetryEnabled(true);
    c.loginDialogResult = 1;
    c.loginState = 6;
    m_cycleOver = true;
    if (c.loginFlags & LOGIN_CLOSE_ON_SUCCESS)
        m_view.closeLater();
    if (!(c.loginFlags & LOGIN_NO_RESULT_MESSAGE))
        PostCIReply(c.loginResult, 0, c.loginCaller, c.loginCallerThread, 0);
}

void LoginSession::loginRetry()
{
    ConnectionRecord &c = conn();
    ++c.loginRetries;
    // The first four calls probe again and show "(1)" to "(4)"; the fifth ends the cycle.
    if (c.loginRetries >= 5) {
        failCycle();
        return;
    }
    clearFields();
    setStatus(2012, "(" + std::to_string(c.loginRetries) + ")");
    m_view.setRetryEnabled(false);
    // Cleared only if the current request is aimed at this dialog, so another window's request is
    // left alone.
    if (CurrentTargetWindow() == m_window)
        ClearOutstanding();
    sendProbe();
}

void LoginSession::failCycle()
{
    ConnectionRecord &c = conn();
    // Marks the failure as told, so that a line lost afterwards does not post a second message.
    m_cycleOver = true;
    m_view.setRetryEnabled(true);
    setField(c.loginResult, LoadLibText(2004).c_str());
    if (!(c.loginFlags & LOGIN_NO_RESULT_MESSAGE))
        PostCIReply(c.loginResult, 0, c.loginCaller, c.loginCallerThread, 0);
}

// The cycle is not ended and the caller hears nothing; Retry is left to the user.
void LoginSession::badReply()
{
    setStatus(2006);
    m_view.beep();
    m_view.setRetryEnabled(true);
}

// On false the caller must return at once, as a new probe may already be on its way.
bool LoginSession::plainReply(int kind)
{
    if (kind == kError || kind == kTimeout)
        loginRetry();
    else if (kind != kPlain)
        badReply();
    return kind == kPlain;
}

} // namespace corvane
