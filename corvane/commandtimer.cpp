#include "corvane/commandtimer.h"

#include "corvane/ciengine.h"
#include "corvane/library.h"

#include "platform/ticktimer.h"

#include "platform/messages.h"
#include "platform/namedmutex.h"
#include "platform/tickcount.h"

#include <mutex>

namespace corvane {

namespace {

// The command's deadline is kept here and the queue node is left running between commands: a
// command answered in microseconds would otherwise take the node off the queue and put it back
// each time. A node that fires before the command's deadline is armed again for the rest; one
// that fires with nothing outstanding is ignored. Guarded by the engine's lock.
struct CommandClock
{
    bool running = false;
    DWORD deadline = 0;
    // The node is queued, or its expiry is on its way to the loading thread.
    bool armed = false;
    DWORD armedUntil = 0;
    // Numbers each arming; an expiry carries the number of the arming it belongs to.
    unsigned arming = 0;
};

CommandClock g_clock;

corvanetick::CTickTimer &commandTimer()
{
    // The queue goes after its last timer.
    static auto *timer = [] {
        FreeAtLibraryEnd(&corvanetick::FreeTickTimers);
        return OwnedByLibrary(new corvanetick::CTickTimer);
    }();
    return *timer;
}

void timerCallback(int value)
{
    // Possibly on a thread that holds the engine's lock (an advance made by another start): only post.
    plat::PostMessage(LibraryWindow(), kTimeoutMessage, WPARAM(unsigned(value)), 0);
}

void armCommandTimer(DWORD now, DWORD delay)
{
    g_clock.armed = true;
    g_clock.armedUntil = now + delay;
    ++g_clock.arming;
    commandTimer().Start(delay, &timerCallback, int(g_clock.arming));
}

} // namespace

void StartLibraryTick()
{
    commandTimer();
    corvanetick::StartTickTimers();
}

void StopLibraryTick()
{
    {
        std::lock_guard lock(engineMutex());
        g_clock = CommandClock{};
    }
    commandTimer().Stop();
    corvanetick::StopTickTimers();
}

void StartCommandTimer(int timeoutMs)
{
    std::lock_guard lock(engineMutex());
    const DWORD delay = timeoutMs > 0 ? DWORD(timeoutMs) : 0;
    const DWORD now = plat::GetTickCount();
    g_clock.running = true;
    g_clock.deadline = now + delay;
    // A node that fires no later than the new deadline can stay: its expiry arms it for the rest.
    if (!g_clock.armed || int(g_clock.armedUntil - g_clock.deadline) > 0)
        armCommandTimer(now, delay);
}

void StopCommandTimer()
{
    std::lock_guard lock(engineMutex());
    g_clock.running = false;
}

void CommandTimerExpired(unsigned arming)
{
    std::lock_guard lock(engineMutex());
    // An expiry of a node armed again since, for a shorter time-out.
    if (arming != g_clock.arming || !g_clock.armed)
        return;
    g_clock.armed = false;
    // A reply that completed after the expiry was posted wins.
    if (!g_clock.running)
        return;
    // Armed for an earlier command: the one outstanding now has time left.
    const DWORD now = plat::GetTickCount();
    const DWORD left = g_clock.deadline - now;
    if (int(left) > 0) {
        armCommandTimer(now, left);
        return;
    }
    g_clock.running = false;
    OnCommandTimeout();
}

} // namespace corvane
