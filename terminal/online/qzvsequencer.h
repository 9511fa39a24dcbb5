#pragma once
// The scheme both terminal engines share: one short command per state, sent with the state number
// as request id, a reply accepted only for the current state, retries up to the state's limit, a
// log of every command, reply and failure, and the busy count on the terminal link. Free of
// widgets: a progress dialog watches it through CQZVSequencerView, a terminal job runs without.

#include "platform/wintypes.h"
#include "terminal/online/qzvoperationmask.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class CQZVCommandPort;
class CQZVSequencerView;
struct ChannelEntry;
struct ModuleRecord;

class CQZVSequencer
{
public:
    // Inputs of a step.
    enum Input { InReply = 0, InError = 1, InTimeout = 2, InEnter = 100, InResend = 101, InCancel = 102, InFailed = 103 };
    static constexpr int kStateStart = 6000;
    static constexpr int kStateFailed = 6098;
    static constexpr int kStateDone = 6099;
    static constexpr int kTimeoutMs = 500;

    virtual ~CQZVSequencer();
    CQZVSequencer(const CQZVSequencer &) = delete;
    CQZVSequencer &operator=(const CQZVSequencer &) = delete;

    void SetPort(CQZVCommandPort *port) { m_port = port; }
    CQZVCommandPort *Port() const { return m_port; }
    void SetView(CQZVSequencerView *view) { m_view = view; }
    // The target the replies are addressed to.
    void SetReplyWindow(HWND window) { m_replyWindow = window; }
    // The pause before a send is repeated (also before a busy poll is repeated) and the short one
    // before each busy poll. Both run on a timer: the thread's event loop goes on meanwhile.
    void SetRetryDelay(int ms) { m_retryDelayMs = ms; }
    void SetPollDelay(int ms) { m_pollDelayMs = ms; }

    // Handler of JQX4CIWindowMsg: atom in the low 16 bits of wParam, flags above, request id in
    // lParam. Returns 0.
    LRESULT OnReply(WPARAM wParam, LPARAM lParam);
    void Step(int input);

    int State() const { return m_state; }
    const std::string &StatusText() const { return m_statusText; }
    const std::vector<std::string> &LogLines() const { return m_log; }
    // Every log line followed by CR LF, as the Copy button puts it on the clipboard.
    std::string LogText() const;
    const std::string &Command() const { return m_command; }
    const std::string &Reply() const { return m_reply; }
    int CommandsSent() const { return m_commandsSent; }
    // True while a pause runs before the next send.
    bool Waiting() const;
    // The pauses asked for so far (resends, busy polls), in milliseconds.
    long long PausedMs() const { return m_pausedMs; }

    // A command as the log shows it: password fields masked.
    static std::string MaskedCommand(const std::string &command);

protected:
    explicit CQZVSequencer(std::size_t replyLimit);

    // Results of a state's functions.
    static constexpr int kRun = 0;        // enter: the state sends
    static constexpr int kResend = -1;    // send again (counted, after the retry pause)
    static constexpr int kSendNext = -2;  // send at once with the send counter reset
    static constexpr int kFail = -3;      // "Command '%s' failed.", 6098 with input 103
    static constexpr int kFailQuiet = -4; // 6098 with input 103, status already set
    static constexpr int kCancel = -5;    // "<-- aborted.", "Aborted.", 6098 with input 102
    static constexpr int kClose = -6;     // "Command '%s' failed.", 6098 with input 102
    static constexpr int kWait = -7;      // nothing more now
    static constexpr int kRepeatPoll = -8; // a busy poll again after the retry pause: counted, no resend step
    static constexpr int kResendFresh = -9; // send again after the retry pause, send counter reset

    struct StateDef
    {
        // Condition on entering: kRun, or the next state after the skip's own work.
        std::function<int()> enter;
        // Status text of the first send; the repeat text (send number) defaults to it + " (%d)".
        std::function<std::string()> status;
        std::function<std::string(int sendNumber)> repeatStatus;
        std::function<std::string()> command;
        // A plain reply: the next state, or kResend for one that does not parse.
        std::function<int(const std::string &reply)> reply;
        // Error (1) and time-out (2) replies after they are logged; default kResend.
        std::function<int(int input)> error;
        // The send limit reached; default kFail.
        std::function<int()> limitReached;
        int limit = 3;
        bool direct = false; // straight through the binding, no controller prefix
        bool poll = false;   // busy poll: a short pause before each send
    };

    void Define(int state, StateDef def);
    void Go(int result);

    // The three fixed states.
    virtual void OnStart() = 0;
    virtual void OnFailed(int input) = 0;
    virtual void OnDone(int input) = 0;

    void SetStatus(const std::string &text);
    void AddLog(const std::string &line);
    void SetProgressValue(int percent);
    std::string String(unsigned id) const;
    void AddBusy();
    void ReleaseBusy();

    CQZVCommandPort *m_port = nullptr;
    CQZVSequencerView *m_view = nullptr;
    HWND m_replyWindow = nullptr;
    int m_state = kStateStart;
    int m_tries = 0;
    std::string m_command;
    std::string m_reply;
    int m_busyRaised = 0;

private:
    void RunStep(int input);
    void Send(const StateDef &def);
    void Transmit(const StateDef &def);
    // Runs next after ms on the thread's event loop (at once for 0); a later wait or any other
    // input of the step replaces it.
    void Wait(int ms, std::function<void()> next);
    void StopWaiting();

    std::map<int, StateDef> m_states;
    std::size_t m_replyLimit = 320;
    std::string m_statusText;
    std::vector<std::string> m_log;
    int m_retryDelayMs = 200;
    int m_pollDelayMs = 10;
    int m_commandsSent = 0;
    std::unique_ptr<QTimer> m_waitTimer;
    std::function<void()> m_afterWait;
    long long m_pausedMs = 0;
};

// The scheme over the terminal's 48 slots, as both engines walk them: the request's operation mask
// and slot choice, the module records and the slot in hand.
class CQZVModuleSequencer : public CQZVSequencer
{
public:
    OperationMask m_operationMask;
    int m_moduleIndex = -1; // -1 none, 0..47 one slot, above 47 all slots
    ModuleRecord *m_modules[48] = {}; // upload: fresh records for the caller; download: the caller's, never owned

protected:
    CQZVModuleSequencer(std::size_t replyLimit, OperationMask mask) : CQZVSequencer(replyLimit), m_operationMask(mask) {}

    bool Mask(OperationMask bits) const { return (m_operationMask & bits) != 0; }
    ModuleRecord *Rec() const; // the current slot's record, null outside the slots
    int ChannelCount() const;  // inputs + outputs of the current record, 0 without a channel table

    // A fixed text of a state, and one with the slot in place of its "%d".
    static std::function<std::string()> Text(const char *text);
    std::function<std::string()> SlotText(const char *format) const;

    // The end of a walk over numbered places (slots, trace entries) once the one in hand is
    // chosen: with none remaining the bar is full, the done text (with total) is shown and the
    // walk goes on to next; past lastPlace with some remaining the missing text (with remaining
    // and total) is shown and the job fails; else kRun.
    int WalkEnd(int lastPlace, int total, unsigned doneText, unsigned missingText, int next);

    // The channels of the current record as both engines walk them: the outputs first, then the
    // inputs, while the channel table holds the inputs first. The entry of a walk index, whether
    // it is an output, its number on its own side and its number in the texts (inputs from 128).
    ChannelEntry &WalkEntry(int index) const;
    bool WalkIsOutput(int index) const;
    int WalkSideNumber(int index) const;
    int WalkTextNumber(int index) const;
    // Output 2 and input 2 of the counter module hold bit fields, forced bit by bit.
    bool IsBitwiseForce(int index) const;
    // "#slot: Force-Tabelle (Kanal n) <verb>", with ".bit" after n while a bit field is in hand.
    std::string ForceTableStatus(const char *verb, bool byBit) const;

    // The state that asks the size of a module's parameter image (stored in the record): skip
    // gives the next state when the mask reads or writes no parameters, counted the one after.
    StateDef ParamByteCountState(std::function<int()> skip, std::function<int()> counted, int limit);

    int m_slot = 0;
    int m_remaining = 0; // places of the walk still to do
    int m_channel = 0;   // walk index of the channel in hand
    int m_bit = 0;       // bit in hand of a bit field
    int m_position = 0;  // byte or item in hand
};

// printf-style formatting of the sequencer's own texts (never of a terminal or catalogue text).
std::string QZVFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
