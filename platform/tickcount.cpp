/*
 * Supplies a millisecond count from the steady clock, or from a function put in its place. A flag
 * lets readers skip the mutex that guards the function while none is set.
 */
#include "platform/tickcount.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace plat {

namespace {

std::mutex g_sourceMutex;
std::shared_ptr<std::function<DWORD()>> g_source;
// Readers check the flag first so the common case (real clock) takes no lock.
std::atomic<bool> g_hasSource{false};

DWORD realTickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<DWORD>(static_cast<unsigned long long>(ms));
}

} // namespace

DWORD GetTickCount()
{
    if (!g_hasSource.load(std::memory_order_acquire))
        return realTickCount();
    // Holding a share keeps the function alive if it is replaced meanwhile, and lets it run
    // outside the lock.
    std::shared_ptr<std::function<DWORD()>> source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    // Null when the source was removed after the flag was read.
    return source ? (*source)() : realTickCount();
}

void SetTickCountSource(std::function<DWORD()> source)
{
    std::lock_guard lock(g_sourceMutex);
    if (source)
        g_source = std::make_shared<std::function<DWORD()>>(std::move(source));
    else
        g_source.reset();
    g_hasSource.store(static_cast<bool>(g_source), std::memory_order_release);
}

} // namespace plat
