/*
 * Wraps eight timers of the library's queue in plain functions and records the value of each
 * expiry. start gives onExpiry to the timer, advance makes it run once the timer is due, and
 * takeFired empties the record.
 */
#include "link/tests/ticktimer/libcopy.h"

#include "platform/ticktimer.h"

#include <array>
#include <mutex>

namespace libcopy {

namespace {

std::array<corvanetick::CTickTimer, 8> &timers()
{
    // Not freed on purpose of lifetime: no timer destructor runs during static destruction.
    static auto *t = new std::array<corvanetick::CTickTimer, 8>;
    return *t;
}

std::mutex g_firedMutex;
std::vector<int> g_fired;
void (*g_hook)(int) = nullptr;

void onExpiry(int value)
{
    // Runs before g_firedMutex is taken, because a hook may block or start a timer; a start with
    // delay zero would come back into this function and lock the mutex twice.
    if (g_hook)
        g_hook(value);
    std::lock_guard lock(g_firedMutex);
    g_fired.push_back(value);
}

} // namespace

int number()
{
    return corvanetick::GetTickTimerNumber();
}

UINT message()
{
    return corvanetick::GetTickTimerMessage();
}

void advance(DWORD now)
{
    corvanetick::AdvanceTickTimers(now);
}

void start(int slot, DWORD delay, int value)
{
    timers().at(static_cast<std::size_t>(slot)).Start(delay, &onExpiry, value);
}

int stop(int slot)
{
    return timers().at(static_cast<std::size_t>(slot)).Stop();
}

bool queued(int slot)
{
    return timers().at(static_cast<std::size_t>(slot)).IsQueued();
}

std::vector<int> takeFired()
{
    std::lock_guard lock(g_firedMutex);
    std::vector<int> out;
    out.swap(g_fired);
    return out;
}

void setCallbackHook(void (*hook)(int value))
{
    g_hook = hook;
}

} // namespace libcopy
