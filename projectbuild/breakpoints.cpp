/*
 * Keeps the breakpoint table of the process, translates between flags, check boxes, texts and
 * commands, and runs the polling sequence. A cycle goes from Idle on a Tick to Polling, where
 * "BRL" is sent and its reply parsed into the table, then to Sending, where a waiting user command
 * goes out, and back to Idle. The pollers share the table and one pointer to the poller that may
 * ask the controller; the others only refill from the table. Call begin before feeding events,
 * since it clears what an earlier connection left behind.
 */
#include "projectbuild/breakpoints.h"

#include <cstdio>
#include <cstdlib>

namespace {

BreakpointTable g_table{};
// Null while nobody polls. The first poller to reach Polling with Next takes it, and stop gives it
// back; a destroyed poller left in here would keep the others from ever polling.
const BreakpointPoller *g_pollingWindow = nullptr;

// Bits in the order of the check boxes and of the type texts.
constexpr int kFlagOrder[7] = {kBreakEachCycle, kBreakEnter, kBreakLeave, kBreakRunToHere,
                               kBreakRunSingle, kBreakRunThisStep, kBreakAllPrograms};
// Runs parallel to the first six entries of kFlagOrder; the seventh, all programs, has no type
// text.
constexpr int kTypeTextIds[6] = {9106, 9107, 9108, 9109, 9110, 9111};

// A decimal number at p (sign allowed); false without digits.
bool readNumber(std::string_view text, std::size_t &p, long long &value)
{
    // Works on a copy, so p stays where it was when no number is found.
    std::size_t q = p;
    bool negative = false;
    if (q < text.size() && (text[q] == '-' || text[q] == '+'))
        negative = text[q++] == '-';
    if (q >= text.size() || text[q] < '0' || text[q] > '9')
        return false;
    value = 0;
    // From 100000000000 upwards further digits are passed over but no longer added, so a long run
    // of digits cannot overflow the value.
    for (; q < text.size() && text[q] >= '0' && text[q] <= '9'; ++q)
        value = value < 100000000000LL ? value * 10 + (text[q] - '0') : value;
    if (negative)
        value = -value;
    p = q;
    return true;
}

} // namespace

BreakpointTable &GetBreakpointTable()
{
    return g_table;
}

bool ParseBreakpointReply(std::string_view reply, BreakpointTable &table)
{
    std::size_t p = 1;
    long long count = 0;
    // The count must be there but is not used further: the lines that follow decide how many
    // entries are stored.
    if (reply.empty() || reply[0] != '=' || !readNumber(reply, p, count))
        return false;
    int stored = 0;
    std::size_t line = reply.find('\n', p);
    while (stored < kBreakpointTableSize && line != std::string_view::npos) {
        p = line + 1;
        long long numbers[4] = {};
        bool whole = true;
        for (int i = 0; i < 4 && whole; ++i) {
            while (p < reply.size() && reply[p] == ' ')
                ++p;
            // The first three numbers need a comma behind them, which is consumed here; the fourth
            // may be followed by anything. The line "1,5,3,32769" gives program 5, step 3 and
            // flags 0x8001, and its leading 1 is dropped.
            whole = readNumber(reply, p, numbers[i]) && (i == 3 || (p < reply.size() && reply[p++] == ','));
        }
        // A broken or empty line ends the table; the entries stored before it are kept.
        if (!whole)
            break;
        table[std::size_t(stored++)] = {int(numbers[1]), int(numbers[2]), int(numbers[3] & 0xFFFF)};
        line = reply.find('\n', p);
    }
    // A full table has no end mark, so whoever walks it must also stop at kBreakpointTableSize.
    if (stored < kBreakpointTableSize)
        table[std::size_t(stored)].flags = 0;
    return true;
}

// With the first two boxes ticked, step 4 gives 0x0003, but step 0 gives 0x0001 because enter
// needs a step. Run single is allowed without one.
int BreakpointFlagsFromChecks(const std::array<bool, 7> &checks, int step)
{
    int flags = 0;
    for (int i = 0; i < 7; ++i) {
        const bool stepOnly = i == 1 || i == 2 || i == 3 || i == 5;
        if (checks[std::size_t(i)] && (!stepOnly || step > 0))
            flags |= kFlagOrder[i];
    }
    return flags == kBreakAllPrograms ? 0 : flags;
}

std::array<bool, 7> BreakpointChecksFromFlags(int flags)
{
    std::array<bool, 7> checks{};
    // All programs only widens another kind, so alone it ticks no box, matching what
    // BreakpointFlagsFromChecks returns for it.
    if (flags == kBreakAllPrograms)
        flags = 0;
    for (int i = 0; i < 7; ++i)
        checks[std::size_t(i)] = (flags & kFlagOrder[i]) != 0;
    return checks;
}

// Changing program 5, step 3 from flags 1 to flags 2 gives "BRD5,3,1;BRS5,3,2": the old entry is
// removed before the new one is set. With new flags 0 only the "BRD" part remains.
std::string MakeBreakpointCommand(const BreakpointEntry &before, const BreakpointEntry &after)
{
    if (before.program == after.program && before.step == after.step && before.flags == after.flags)
        return {};
    char text[256];
    std::string command;
    if (before.flags != 0) {
        std::snprintf(text, sizeof text, "BRD%d,%d,%d", before.program, before.step, before.flags);
        command = text;
    }
    if (after.flags != 0) {
        std::snprintf(text, sizeof text, "BRS%d,%d,%d", after.program, after.step, after.flags);
        if (!command.empty())
            command += ";";
        command += text;
    }
    return command;
}

// Flags 0x0100 disappear when temporary kinds are hidden, while 0x0101 still shows for its
// each-cycle bit.
bool IsBreakpointShown(int flags, bool hideTemporary)
{
    int ignored = kBreakAllPrograms;
    if (hideTemporary)
        ignored |= kBreakTemporary;
    return (flags & ~ignored) != 0;
}

std::string BreakpointTypeText(int flags, bool hideTemporary)
{
    std::string text;
    for (int i = 0; i < 6; ++i) {
        if (!(flags & kFlagOrder[i]) || (hideTemporary && (kFlagOrder[i] & kBreakTemporary)))
            continue;
        if (!text.empty())
            text += ", ";
        text += BreakpointText(kTypeTextIds[i]);
    }
    return text;
}

BreakpointPoller::BreakpointPoller(Hooks hooks)
    : m_hooks(std::move(hooks))
{}

BreakpointPoller::~BreakpointPoller()
{
    stop();
}

bool BreakpointPoller::isPolling() const
{
    return g_pollingWindow == this;
}

// Only the owner gives up the place, so closing a window that merely shows the table leaves the
// polling one alone. The next poller to start a cycle takes over.
void BreakpointPoller::stop()
{
    if (g_pollingWindow == this)
        g_pollingWindow = nullptr;
}

// Only stores the command; it goes out when the sequence next reaches Sending.
bool BreakpointPoller::setPending(const std::string &command)
{
    if (!m_pending.empty())
        return false;
    m_pending = command;
    return true;
}

void BreakpointPoller::begin()
{
    m_outstanding = false;
    m_pending.clear();
    m_state = Start;
    run(Next);
}

void BreakpointPoller::toSending()
{
    // Straight on to the user's command: waiting for the next tick in this state would wait for ever.
    m_state = Sending;
    run(Next);
}

// Next is the sequence's own push into the state just entered, Tick starts a cycle from Idle, and
// the low kinds are answers. An event that does not suit the state is ignored, so a Tick during an
// open request changes nothing.
void BreakpointPoller::run(int kind, const std::string &text)
{
    switch (m_state) {
    case Idle:
        if (kind == Tick) {
            m_state = Polling;
            run(Next);
        }
        return;
    case Start:
        if (kind == Next) {
            m_state = Polling;
            run(Next);
        }
        return;
    case Polling:
        if (kind == Next || kind == Send) {
            if (kind == Next) {
                if (!g_pollingWindow)
                    g_pollingWindow = this;
                // Another window polls, so this one shows the shared table as it is and goes on to
                // its own command.
                if (g_pollingWindow != this) {
                    if (m_hooks.refill)
                        m_hooks.refill();
                    toSending();
                    return;
                }
            }
            // No reply will come for a command that did not go out, so waiting here would stall
            // the sequence.
            if (!m_hooks.send("BRL")) {
                toSending();
                return;
            }
            // Set after send returns, so the answer has to come in later and not from inside the
            // send hook.
            m_outstanding = true;
            return;
        }
        if (!m_outstanding)
            return;
        if (kind == Reply) {
            m_outstanding = false;
            // A reply that is not a table skips this cycle.
            if (ParseBreakpointReply(text, g_table) && m_hooks.refill)
                m_hooks.refill();
            toSending();
        } else if (kind == Error || kind == TimeOut || kind == ConnectionLost) {
            // A failed poll shows no message and still lets the user's command have its turn; the
            // next Tick polls again.
            m_outstanding = false;
            if (kind == ConnectionLost && m_hooks.login)
                m_hooks.login();
            toSending();
        }
        return;
    case Sending:
        if (kind == Next || kind == Send) {
            // An ordinary cycle without a user command ends here quietly.
            if (kind == Next && m_pending.empty()) {
                m_state = Idle;
                return;
            }
            // Reached without a command only through Send. A command that cannot go out is
            // dropped, not kept for the next cycle.
            if (m_pending.empty() || !m_hooks.send(m_pending)) {
                m_hooks.message(7011);
                m_pending.clear();
                m_state = Idle;
                return;
            }
            m_outstanding = true;
            return;
        }
        if (!m_outstanding)
            return;
        if (kind == Reply) {
            m_outstanding = false;
        } else if (kind == Error) {
            m_outstanding = false;
            m_hooks.message(7002);
        } else if (kind == TimeOut || kind == ConnectionLost) {
            m_outstanding = false;
            m_hooks.message(7003);
            if (kind == ConnectionLost && m_hooks.login)
                m_hooks.login();
        } else {
            return;
        }
        // Any answer, good or bad, uses up the command, which lets setPending accept the next one.
        m_pending.clear();
        m_state = Idle;
        return;
    }
}

// An unknown id gives an empty text, not null, so the result can be appended directly. Text 8901
// still holds a %s for the caller to fill.
const char *BreakpointText(int id)
{
    switch (id) {
    case 7000:
        return "The interface is still busy with the previous modify command.\nOnly one modify request can be "
               "processed at the same time.";
    case 7002:
        return "Your request has returned \"ACCESS ERROR\".";
    case 7003:
        return "Your request has timed out.";
    case 7011:
        return "CI - Interface not ready.";
    case 7061:
        return "Sorry, this controller does not support breakpoints.";
    case 8901:
        return "[ONLINE %s]";
    case 9100:
        return "Program";
    case 9101:
        return "Step";
    case 9102:
        return "Type";
    case 9103:
        return "Break All";
    case 9104:
        return "yes";
    case 9105:
        return "no";
    case 9106:
        return "Break after Each Cycle";
    case 9107:
        return "Breakpoint (Enter)";
    case 9108:
        return "Breakpoint (Leave)";
    case 9109:
        return "Run To Here";
    case 9110:
        return "Run Single";
    case 9111:
        return "Run This Step";
    }
    return "";
}
