#pragma once
// The controller's breakpoint table and the command sequence that polls it and sends the user's
// changes, without the windows. Replies come in through run(kind, text); commands go out through
// the sender the caller hands in.

#include <array>
#include <functional>
#include <string>
#include <string_view>

constexpr int kBreakpointTableSize = 16;

enum BreakpointFlag : int {
    kBreakEachCycle = 0x0001,
    kBreakEnter = 0x0002,
    kBreakLeave = 0x0004,
    kBreakRunToHere = 0x0100,
    kBreakRunSingle = 0x0200,
    kBreakRunThisStep = 0x0400,
    kBreakAllPrograms = 0x8000,
    kBreakTemporary = kBreakRunToHere | kBreakRunSingle | kBreakRunThisStep,
};

struct BreakpointEntry
{
    int program = 0;
    int step = 0;
    int flags = 0; // 0 ends the table
};

using BreakpointTable = std::array<BreakpointEntry, kBreakpointTableSize>;

// The one table of the process, filled from the controller's replies.
BreakpointTable &GetBreakpointTable();

// A "BRL" reply ("=" and the count, then per entry a line "n,program,step,flags") into the table:
// at most 16 entries, fewer when a line is missing or does not give four numbers; the entry after
// the last stored one gets flags 0. False, table untouched, when the reply does not begin with "="
// and a count.
bool ParseBreakpointReply(std::string_view reply, BreakpointTable &table);

// Flags from the seven check boxes (in the order each cycle, enter, leave, run to here, run single,
// run this step, all programs): enter, leave and the two temporary step kinds only for a step
// above 0; flags that are only "all programs" become 0.
int BreakpointFlagsFromChecks(const std::array<bool, 7> &checks, int step);
std::array<bool, 7> BreakpointChecksFromFlags(int flags);

// The command of an edited breakpoint: "BRD" of the old values when they had flags, ";" and "BRS"
// of the new ones when they have flags; empty when nothing changed.
std::string MakeBreakpointCommand(const BreakpointEntry &before, const BreakpointEntry &after);

bool IsBreakpointShown(int flags, bool hideTemporary);
// The type column: the texts of the set bits, joined by ", ".
std::string BreakpointTypeText(int flags, bool hideTemporary);

// The polling sequence of one breakpoint window. At most one window of the process polls the
// controller; the others show the table it fills.
class BreakpointPoller
{
public:
    enum Kind { Reply = 0, Error = 1, TimeOut = 2, ConnectionLost = 4, Tick = 99, Next = 100, Send = 101 };
    enum State { Idle = 0, Start = 1, Polling = 2, Sending = 3 };

    struct Hooks
    {
        // False when the command could not go out (no reply will follow).
        std::function<bool(const std::string &command)> send;
        std::function<void()> refill;
        std::function<void(int textId)> message;
        std::function<void()> login;
    };

    explicit BreakpointPoller(Hooks hooks);
    ~BreakpointPoller();

    // After the login: state 1 and the first request.
    void begin();
    void run(int kind, const std::string &text = {});

    // False while a user command waits: the caller shows 7000 instead.
    bool setPending(const std::string &command);
    const std::string &pending() const { return m_pending; }
    bool outstanding() const { return m_outstanding; }
    State state() const { return m_state; }
    bool isPolling() const;
    // Stops polling (the window goes).
    void stop();

private:
    void toSending();

    Hooks m_hooks;
    State m_state = Idle;
    bool m_outstanding = false;
    std::string m_pending;
};

// Texts of the breakpoint windows by id (7000, 7002, 7003, 7011, 7061, 8901, 9100-9111).
const char *BreakpointText(int id);
