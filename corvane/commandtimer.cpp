#include "corvane/commandtimer.h"

#include "corvane/ciengine.h"
#include "corvane/library.h"

#include "platform/ticktimer.h"

#include "platform/messages.h"
#include "platform/namedmutex.h"

#include <atomic>
#include <mutex>

namespace corvane {

namespace {

std::atomic<unsigned> g_generation{0};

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
    // Under the queue's lock: only post.
    plat::PostMessage(LibraryWindow(), kTimeoutMessage, WPARAM(unsigned(value)), 0);
}

} // namespace

void StartLibraryTick()
{
    commandTimer();
    corvanetick::StartTickTimers();
}

void StopLibraryTick()
{
    commandTimer().Stop();
    corvanetick::StopTickTimers();
}

void StartCommandTimer(int timeoutMs)
{
    const unsigned generation = ++g_generation;
    commandTimer().Start(timeoutMs > 0 ? timeoutMs : 0, &timerCallback, int(generation));
}

void StopCommandTimer()
{
    ++g_generation;
    commandTimer().Stop();
}

void CommandTimerExpired(unsigned generation)
{
    std::lock_guard lock(engineMutex());
    // A reply that completed, or a new command that started, after the expiry was posted wins.
    if (generation != g_generation)
        return;
    OnCommandTimeout();
}

} // namespace corvane
