/*
 * Runs a job as a chain of states, each of which sends a command and decides from the answer where
 * to go. Go enters a state through Step and RunStep, Send counts the try and logs the command, and
 * Transmit gives it to the port with the state number as request id. The answer arrives later as a
 * message in OnReply, which feeds it to Step, and the result of the state's function goes back to
 * Go. A single timer carries the pauses between sends, and any new input to Step cancels the one
 * pending. The module part adds the walk over slots and channels that the state functions use.
 */
#include "terminal/online/qzvsequencer.h"

#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvreplyscan.h"
#include "terminal/online/qzvsequencerview.h"

#include "platform/atoms.h"
#include "platform/stringtable.h"
#include "terminal/model/modulerecord.h"

#include <QTimer>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr WPARAM kFlagError = 0x10000;

} // namespace

// Null also when the slot is valid but has no record.
ModuleRecord *CQZVModuleSequencer::Rec() const
{
    return m_slot >= 0 && m_slot < 48 ? m_modules[m_slot] : nullptr;
}

int CQZVModuleSequencer::ChannelCount() const
{
    ModuleRecord *rec = Rec();
    return rec && rec->channelTable ? rec->inputCount + rec->outputCount : 0;
}

// Only the pointer is captured, so the text must live as long as the state definition, as a
// literal does.
std::function<std::string()> CQZVModuleSequencer::Text(const char *text)
{
    return [text] { return std::string(text); };
}

// The slot is read when the text is made, not when the state is defined, so one definition serves
// the whole walk.
std::function<std::string()> CQZVModuleSequencer::SlotText(const char *format) const
{
    return [this, format] { return QZVFormat(format, m_slot); };
}

// Remaining is tested first: a walk that finds its last item in the last place has also moved past
// lastPlace, and must end as done.
int CQZVModuleSequencer::WalkEnd(int lastPlace, int total, unsigned doneText, unsigned missingText, int next)
{
    if (m_remaining <= 0) {
        SetProgressValue(100);
        SetStatus(QZVFormat(String(doneText).c_str(), total));
        return next;
    }
    if (m_slot > lastPlace) {
        SetStatus(QZVFormat(String(missingText).c_str(), m_remaining, total));
        return kFailQuiet;
    }
    return kRun;
}

bool CQZVModuleSequencer::WalkIsOutput(int index) const
{
    return index < Rec()->outputCount;
}

int CQZVModuleSequencer::WalkSideNumber(int index) const
{
    return WalkIsOutput(index) ? index : index - Rec()->outputCount;
}

int CQZVModuleSequencer::WalkTextNumber(int index) const
{
    return WalkIsOutput(index) ? index : 128 + WalkSideNumber(index);
}

// With 4 inputs and 2 outputs, walk index 1 is output 1 at table entry 5, and walk index 2 is
// input 0 at entry 0, shown as 128 in the texts. The current record and its channel table must
// exist.
ChannelEntry &CQZVModuleSequencer::WalkEntry(int index) const
{
    ModuleRecord *rec = Rec();
    return WalkIsOutput(index) ? rec->channelTable[rec->inputCount + index] : rec->channelTable[WalkSideNumber(index)];
}

bool CQZVModuleSequencer::IsBitwiseForce(int index) const
{
    ModuleRecord *rec = Rec();
    return rec && rec->typeCode == 183 && WalkSideNumber(index) == 2;
}

std::string CQZVModuleSequencer::ForceTableStatus(const char *verb, bool byBit) const
{
    const int number = WalkTextNumber(m_channel);
    if (byBit)
        return QZVFormat("#%d: Force-Tabelle (Kanal %d.%d) %s", m_slot, number, m_bit, verb);
    return QZVFormat("#%d: Force-Tabelle (Kanal %d) %s", m_slot, number, verb);
}

// Slot 3 asks for DO79 (3 * 16 + 31). The low seven bits of the answer are the count: 136 is
// stored as 8, while 193 would mean 65, above the 64 allowed, and is asked again. The record must
// exist by the time the reply comes.
CQZVSequencer::StateDef CQZVModuleSequencer::ParamByteCountState(std::function<int()> skip,
                                                                  std::function<int()> counted, int limit)
{
    StateDef def;
    def.enter = [this, skip] { return Mask(QZVOp::Parameters) ? kRun : skip(); };
    def.status = SlotText("#%d: Anzahl Parambytes  abfragen");
    def.repeatStatus = [this](int n) { return QZVFormat("#%d: Anzahl Parambytes abfragen(%d)", m_slot, n); };
    def.command = [this] { return QZVFormat("DO%d", m_slot * 16 + 31); };
    def.reply = [this, counted](const std::string &r) {
        int v;
        if (!QZVReply::FirstNumberInRange(r, 255, v) || (v & 0x7F) > 64)
            return kResend;
        Rec()->paramBytes = v & 0x7F;
        m_position = 0;
        return counted();
    };
    def.limit = limit;
    return def;
}

std::string QZVFormat(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    // vsnprintf returns the length the full text would have had, so a longer text is cut to the
    // 511 characters the buffer really holds.
    return std::string(buffer, std::size_t(n) < sizeof buffer ? std::size_t(n) : sizeof buffer - 1);
}

CQZVSequencer::CQZVSequencer(std::size_t replyLimit) : m_replyLimit(replyLimit) {}

CQZVSequencer::~CQZVSequencer() = default;

bool CQZVSequencer::Waiting() const
{
    return m_waitTimer && m_waitTimer->isActive();
}

void CQZVSequencer::Wait(int ms, std::function<void()> next)
{
    // Without a pause next runs inside this call, before Wait returns.
    if (ms <= 0) {
        StopWaiting();
        next();
        return;
    }
    if (!m_waitTimer) {
        m_waitTimer = std::make_unique<QTimer>();
        m_waitTimer->setSingleShot(true);
        // A coarse timer may fire up to 5% early; the terminal needs the whole pause.
        m_waitTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_waitTimer.get(), &QTimer::timeout, [this] {
            // Moved out before the call, because next may itself call Wait and store a new
            // function in m_afterWait.
            std::function<void()> next = std::move(m_afterWait);
            m_afterWait = nullptr;
            if (next)
                next();
        });
    }
    m_afterWait = std::move(next);
    m_pausedMs += ms;
    m_waitTimer->start(ms);
}

void CQZVSequencer::StopWaiting()
{
    if (m_waitTimer)
        m_waitTimer->stop();
    m_afterWait = nullptr;
}

// "PW=a,b" becomes "PW=****,****". An empty field is masked as well, so the log does not tell it
// from a filled one.
std::string CQZVSequencer::MaskedCommand(const std::string &command)
{
    std::string::size_type prefix = command.find("PW=");
    if (prefix == std::string::npos)
        return command;
    // Every comma-separated field after "PW=" is a password.
    std::string out = command.substr(0, prefix + 3);
    std::string::size_type pos = prefix + 3;
    while (true) {
        std::string::size_type comma = command.find(',', pos);
        out += "****";
        if (comma == std::string::npos)
            break;
        out += ',';
        pos = comma + 1;
    }
    return out;
}

std::string CQZVSequencer::LogText() const
{
    std::string text;
    for (const std::string &line : m_log)
        text += line + "\r\n";
    return text;
}

std::string CQZVSequencer::String(unsigned id) const
{
    return plat::LoadString(id);
}

void CQZVSequencer::SetStatus(const std::string &text)
{
    m_statusText = text;
    if (m_view)
        m_view->SetStatusText(text);
}

void CQZVSequencer::AddLog(const std::string &line)
{
    m_log.push_back(line);
    if (m_view)
        m_view->AddLogLine(line);
}

void CQZVSequencer::SetProgressValue(int percent)
{
    if (m_view)
        m_view->SetProgress(percent);
}

// Raises the link's count at most once per sequencer, however often it is called. When the port
// declines, the flag stays clear and ReleaseBusy gives nothing back.
void CQZVSequencer::AddBusy()
{
    if (m_busyRaised || !m_port)
        return;
    if (m_port->AddBusy())
        m_busyRaised = 1;
}

void CQZVSequencer::ReleaseBusy()
{
    if (!m_busyRaised)
        return;
    m_busyRaised = 0;
    if (m_port)
        m_port->ReleaseBusy();
}

// RunStep holds a reference to the definition while its functions run, so a state must not be
// redefined from within its own functions.
void CQZVSequencer::Define(int state, StateDef def)
{
    m_states[state] = std::move(def);
}

LRESULT CQZVSequencer::OnReply(WPARAM wParam, LPARAM lParam)
{
    const ATOM atom = ATOM(wParam & 0xFFFF);
    const WPARAM flags = wParam & ~WPARAM(0xFFFF);
    const int id = int(lParam);
    bool deleteAtom = atom != 0;
    if (id > kStateStart && id < kStateDone) {
        int input;
        std::string text;
        if (flags == 0) {
            if (plat::GlobalGetAtomName(atom, text)) {
                if (text.size() > m_replyLimit - 1)
                    text.resize(m_replyLimit - 1);
                input = InReply;
            } else {
                // An atom that cannot be read stays where it is.
                input = InError;
                text.clear();
                deleteAtom = false;
            }
        } else if (flags == kFlagError) {
            input = InError;
        } else {
            input = InTimeout;
        }
        // The text has been copied, so the atom is released before Step can start the next
        // command. This also covers a late reply whose id no longer matches the state; its atom
        // would otherwise stay in the global table.
        if (deleteAtom)
            plat::GlobalDeleteAtom(atom);
        deleteAtom = false;
        if (id == m_state) {
            m_reply = text;
            Step(input);
        }
    }
    if (deleteAtom)
        plat::GlobalDeleteAtom(atom);
    return 0;
}

void CQZVSequencer::Step(int input)
{
    // Whatever comes in (a late reply, a cancel) replaces a pending send.
    StopWaiting();
    if (input == InResend && m_retryDelayMs > 0) {
        // RunStep, not Step: Step would begin the pause anew each time and the command would never
        // go out.
        Wait(m_retryDelayMs, [this] { RunStep(InResend); });
        return;
    }
    RunStep(input);
}

// The start state reacts to InEnter alone, and the failed and done states pass their input to the
// derived class. The remaining states are looked up in the table, after a cancel has been dealt
// with for all of them.
void CQZVSequencer::RunStep(int input)
{
    switch (m_state) {
    case kStateStart:
        if (input == InEnter)
            OnStart();
        return;
    case kStateFailed:
        OnFailed(input);
        return;
    case kStateDone:
        // A cancel after the end still counts as a failure: OnFailed gets it, not OnDone.
        if (input == InCancel) {
            m_state = kStateFailed;
            Step(InCancel);
        } else {
            OnDone(input);
        }
        return;
    default:
        break;
    }
    if (input == InCancel) {
        Go(kCancel);
        return;
    }
    auto it = m_states.find(m_state);
    // A jump to a state that was never defined ends the job as failed.
    if (it == m_states.end()) {
        Go(kFail);
        return;
    }
    const StateDef &def = it->second;
    switch (input) {
    case InEnter: {
        int r = def.enter ? def.enter() : kRun;
        // A state may be skipped without sending: enter then returns the next state or another
        // result code.
        if (r != kRun) {
            Go(r);
            return;
        }
        m_tries = 0;
        Send(def);
        return;
    }
    case InResend:
        Send(def);
        return;
    case InReply:
        AddLog("<-- '" + m_reply + "'");
        Go(def.reply ? def.reply(m_reply) : kResend);
        return;
    case InError:
    case InTimeout:
        AddLog(String(input == InError ? 4022 : 4021));
        Go(def.error ? def.error(input) : kResend);
        return;
    default:
        return;
    }
}

// Values from 6000 up are states to enter, negative ones are instructions. kRun and kWait reach
// the default branch, where nothing is sent and the state stays as it is.
void CQZVSequencer::Go(int result)
{
    if (result >= kStateStart) {
        m_state = result;
        Step(InEnter);
        return;
    }
    switch (result) {
    case kResend:
        Step(InResend);
        return;
    // Stays in the same state for its next item: the command function is called again, with a
    // fresh count and no retry pause.
    case kSendNext: {
        m_tries = 0;
        auto it = m_states.find(m_state);
        if (it != m_states.end())
            Send(it->second);
        return;
    }
    case kResendFresh:
        m_tries = 0;
        Step(InResend);
        return;
    // The count is kept, so a terminal that stays busy runs into the state's limit in the end.
    case kRepeatPoll:
        // A busy terminal gets the time of a resend before it is asked again.
        Wait(m_retryDelayMs, [this] {
            auto it = m_states.find(m_state);
            if (it != m_states.end())
                Send(it->second);
        });
        return;
    case kFail:
        SetStatus(QZVFormat(String(4024).c_str(), MaskedCommand(m_command).c_str()));
        m_state = kStateFailed;
        Step(InFailed);
        return;
    case kFailQuiet:
        m_state = kStateFailed;
        Step(InFailed);
        return;
    case kCancel:
        AddLog(String(4023));
        SetStatus(String(4025));
        m_state = kStateFailed;
        Step(InCancel);
        return;
    // Shows the text of a failed command, but OnFailed receives the input of a cancel.
    case kClose:
        SetStatus(QZVFormat(String(4024).c_str(), MaskedCommand(m_command).c_str()));
        m_state = kStateFailed;
        Step(InCancel);
        return;
    default:
        return;
    }
}

void CQZVSequencer::Send(const StateDef &def)
{
    // n is the number of sends before this one. With a limit of 3 the calls with n = 0, 1 and 2
    // send, and the fourth ends in limitReached or kFail. The second send shows "(2)".
    const int n = m_tries++;
    if (n >= def.limit) {
        Go(def.limitReached ? def.limitReached() : kFail);
        return;
    }
    // A state without a text of its own (a busy poll) leaves the line with the step it serves.
    if (def.status || (n > 0 && def.repeatStatus)) {
        std::string status = def.status ? def.status() : std::string();
        if (n > 0)
            status = def.repeatStatus ? def.repeatStatus(n + 1) : status + QZVFormat(" (%d)", n + 1);
        SetStatus(status);
    }
    m_command = def.command ? def.command() : std::string();
    AddLog(MaskedCommand(m_command));
    if (def.poll && m_pollDelayMs > 0) {
        // The state number is kept instead of def, and looked up again after the pause, so that
        // the command goes out only if its state is still current.
        const int state = m_state;
        Wait(m_pollDelayMs, [this, state] {
            auto it = m_states.find(state);
            if (m_state == state && it != m_states.end())
                Transmit(it->second);
        });
        return;
    }
    Transmit(def);
}

void CQZVSequencer::Transmit(const StateDef &def)
{
    ++m_commandsSent;
    int result = 2;
    if (m_port)
        result = def.direct ? m_port->SendDirect(m_replyWindow, m_state, m_command, kTimeoutMs)
                            : m_port->SendCommand(m_replyWindow, m_state, m_command, kTimeoutMs);
    // Any result but 0 means that no reply will come, and so does a missing port (2). The resend
    // counts against the limit, which ends the job if the port keeps declining.
    if (result != 0) {
        AddLog(String(4020));
        Step(InResend);
    }
}
