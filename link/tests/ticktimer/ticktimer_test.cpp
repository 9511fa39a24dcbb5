/*
 * Checks the two copies of the tick-timer queue: the program's, which posts a message to a window,
 * and the library's, which calls back. The fixture makes m_now the tick source, so time stands
 * still until a test moves it, and advancing a list then expires what is due. Program expiries are
 * read through advanceTo or takeMessages, library expiries through libcopy::takeFired. Later tests
 * cover callbacks that restart a timer or block, advancing from a worker thread, and the real
 * tick.
 */
#include "platform/ticktimer.h"

#include "link/tests/ticktimer/libcopy.h"

#include "platform/messages.h"
#include "platform/namedmutex.h"
#include "platform/tickcount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives both copies with a clock of the test's own. The lists keep their last tick from test to
// test, so each test starts a little later than the one before and names its times relative to
// that start (a test begins at 1000).
class TickTimers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes at(1000) equal to s_clock + 100000. If the last test ended at 104000, m_offset
        // becomes 203000 and this test begins at 204000; DWORD arithmetic keeps this right across
        // a wrap.
        m_offset = s_clock + 100000 - 1000;
        plat::SetTickCountSource([this] { return m_now.load(); });
        m_now = at(1000);
        // Both lists have to reach the new start before a test queues anything, or the jump would
        // count towards its delays. Values called back by this advance are thrown away.
        AdvanceTickTimers(m_now);
        libcopy::advance(m_now);
        libcopy::takeFired();
    }
    void TearDown() override
    {
        // Keeps the end time for the next test, then removes the source, whose lambda refers to
        // this fixture.
        s_clock = m_now;
        plat::SetTickCountSource({});
    }

    DWORD at(DWORD t) const { return m_offset + t; }
    void setClock(DWORD t) { m_now = at(t); }

    // Moves the clock and the program's list; returns the values whose message arrived.
    std::vector<int> advanceTo(DWORD t)
    {
        m_now = at(t);
        AdvanceTickTimers(m_now);
        return takeMessages();
    }
    // Moves both lists forward to an absolute count, in steps the lists take as time passing.
    void advanceAbsolute(DWORD target)
    {
        // The unsigned difference stays right across a wrap. A distance of 0xFFFE0000 takes three
        // steps of 0x40000000 and leaves 0x3FFE0000 for the last advance.
        while (target - m_now > 0x40000000u) {
            m_now = m_now + 0x40000000u;
            AdvanceTickTimers(m_now);
            libcopy::advance(m_now);
        }
        m_now = target;
        AdvanceTickTimers(m_now);
        libcopy::advance(m_now);
        // Moves the base so that at(1000) is the target, and a test can go on counting from 1000.
        m_offset = target - 1000;
    }
    std::vector<int> takeMessages()
    {
        // Expiries are only posted; this delivers them to m_window, whose handler fills m_values.
        QCoreApplication::sendPostedEvents();
        std::vector<int> out;
        out.swap(m_values);
        return out;
    }

    // Static because gtest makes a new fixture object for each test, while the lists live as long
    // as the process.
    static inline DWORD s_clock = 0;
    DWORD m_offset = 0;
    // Atomic because worker threads may read the clock through the tick source.
    std::atomic<DWORD> m_now{0};
    std::vector<int> m_values;
    // Declared after m_values, so the window and its handler are destroyed before the vector they
    // fill. Other messages are ignored, including the library copy's, which has a number of its
    // own.
    plat::MessageTarget m_window{[this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == GetTickTimerMessage() && lParam == 0)
            m_values.push_back(static_cast<int>(wParam));
        return 0;
    }};
};

TEST_F(TickTimers, OneShotExpiresOnceAtItsTime)
{
    CTickTimer t;
    t.Start(300, m_window.handle(), 7);
    EXPECT_TRUE(t.IsQueued());
    // Started at 1000 with delay 300: nothing may arrive at 1299, and the message comes at exactly
    // 1300.
    EXPECT_TRUE(advanceTo(1299).empty());
    EXPECT_EQ(advanceTo(1300), std::vector<int>{7});
    EXPECT_TRUE(t.IsExpired());
    EXPECT_FALSE(t.IsQueued());
    EXPECT_TRUE(advanceTo(5000).empty());
    EXPECT_EQ(t.Stop(), 0);
    // Started at 5000, so due at 5100. The value passes through the unsigned WPARAM, and the cast
    // in the handler has to give -3 back.
    t.Start(100, m_window.handle(), -3);
    EXPECT_FALSE(t.IsExpired()) << "a new start clears the expired mark";
    EXPECT_EQ(advanceTo(5100), std::vector<int>{-3}) << "negative values travel intact";
}

TEST_F(TickTimers, ExpireInDueOrderAtMostOneTickLate)
{
    CTickTimer a, b, c;
    a.Start(300, m_window.handle(), 300);
    b.Start(100, m_window.handle(), 100);
    c.Start(200, m_window.handle(), 200);
    std::vector<int> order;
    std::map<int, DWORD> firedAt;
    // The steps fall on 1055, 1110, 1165, 1220, 1275, 1330 and 1385 after the start, so the timers
    // due at 1100, 1200 and 1300 fire at 1110, 1220 and 1330.
    for (DWORD now = 1000; now <= 1400; now += 55)
        for (int v : advanceTo(now)) {
            order.push_back(v);
            firedAt[v] = now;
        }
    EXPECT_EQ(order, (std::vector<int>{100, 200, 300}));
    for (auto [v, at] : firedAt) {
        EXPECT_GE(at, 1000u + static_cast<DWORD>(v));
        EXPECT_LT(at, 1000u + static_cast<DWORD>(v) + 55);
    }
}

TEST_F(TickTimers, StopKeepsTheOthersTimes)
{
    CTickTimer a, b, c;
    a.Start(100, m_window.handle(), 1);
    b.Start(200, m_window.handle(), 2);
    c.Start(300, m_window.handle(), 3);
    // b is due between the other two; taking it out must not shift c from 1300. Stop answers 1 for
    // a queued timer and 0 when there is nothing left to stop.
    EXPECT_EQ(b.Stop(), 1);
    EXPECT_EQ(b.Stop(), 0);
    EXPECT_EQ(advanceTo(1150), std::vector<int>{1});
    EXPECT_EQ(a.Stop(), 0) << "already expired";
    EXPECT_TRUE(advanceTo(1299).empty());
    EXPECT_EQ(advanceTo(1300), std::vector<int>{3});
}

TEST_F(TickTimers, RestartMovesTheTimer)
{
    CTickTimer t, other;
    t.Start(100, m_window.handle(), 1);
    other.Start(150, m_window.handle(), 2);
    advanceTo(1050);
    t.Start(200, m_window.handle(), 1); // now due at 1250
    // The first due time of t, 1100, has passed by now as well, and t must not fire for it.
    EXPECT_EQ(advanceTo(1200), std::vector<int>{2});
    EXPECT_TRUE(advanceTo(1249).empty());
    EXPECT_EQ(advanceTo(1250), std::vector<int>{1});
}

TEST_F(TickTimers, SeveralTimersOnTheSameTick)
{
    CTickTimer a, b, c, later;
    // The four starts build the queue as a; b a; b a later; b a later c. With the values 2, 1, 4
    // and 3 this is the order expected below.
    a.Start(100, m_window.handle(), 1);
    b.Start(100, m_window.handle(), 2);
    later.Start(120, m_window.handle(), 4);
    c.Start(120, m_window.handle(), 3);
    // Due with the head: in front of it; further down: after the ones due at the same time.
    EXPECT_EQ(advanceTo(1200), (std::vector<int>{2, 1, 4, 3}));
}

TEST_F(TickTimers, DelayZeroExpiresAtOnce)
{
    CTickTimer t;
    t.Start(0, m_window.handle(), 9);
    EXPECT_TRUE(t.IsExpired());
    EXPECT_FALSE(t.IsQueued());
    EXPECT_EQ(takeMessages(), std::vector<int>{9}) << "posted without any advance";
}

TEST_F(TickTimers, WrapAroundOfTheTickCount)
{
    advanceAbsolute(0xFFFFFF00u); // now "1000"
    CTickTimer t;
    // Due at 0xFFFFFF00 + 0x200, which wraps to 0x100. The first check, at 0xFFFFFFF0, is still
    // before the wrap and the second, at 0xFF, is one tick short.
    t.Start(0x200, m_window.handle(), 5);
    EXPECT_TRUE(advanceTo(1000 + 0xF0).empty());
    EXPECT_TRUE(advanceTo(1000 + 0x1FF).empty()) << "wrapped: 0x1FF ms have passed";
    EXPECT_EQ(m_now.load(), 0x000000FFu);
    EXPECT_EQ(advanceTo(1000 + 0x200), std::vector<int>{5});
}

TEST_F(TickTimers, CountReadJustBeforeAnotherThreadAdvancedExpiresNothing)
{
    CTickTimer t;
    t.Start(500, m_window.handle(), 1);
    advanceTo(1100);
    // Taken as an unsigned difference, ten ticks back would be 0xFFFFFFF6 ticks forward and expire
    // everything queued. The timer must also keep its due time of 1500.
    EXPECT_TRUE(advanceTo(1090).empty()) << "slightly behind the last advance: no time passes";
    EXPECT_TRUE(advanceTo(1499).empty());
    EXPECT_EQ(advanceTo(1500), std::vector<int>{1});
}

TEST_F(TickTimers, NoMessageForAWindowThatIsGone)
{
    CTickTimer t;
    auto gone = std::make_unique<plat::MessageTarget>([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    t.Start(10, gone->handle(), 1);
    // The window goes while the timer is still queued. The expiry marks the timer as usual, but no
    // message may reach anyone.
    gone.reset();
    EXPECT_TRUE(advanceTo(1100).empty());
    EXPECT_TRUE(t.IsExpired());
}

TEST_F(TickTimers, DestroyedTimerLeavesTheList)
{
    CTickTimer keep;
    keep.Start(300, m_window.handle(), 2);
    {
        CTickTimer brief;
        // Leaves its scope while queued, so the destructor has to unlink it; otherwise the list
        // would reach a dead timer at 1100.
        brief.Start(100, m_window.handle(), 1);
    }
    EXPECT_TRUE(advanceTo(1299).empty());
    EXPECT_EQ(advanceTo(1300), std::vector<int>{2});
}

// Compares the queue with an array of due times: about half of the steps start a timer, a quarter
// stop one and a quarter let time pass.
TEST_F(TickTimers, MatchesAPlainModelUnderRandomUse)
{
    constexpr int kTimers = 12;
    std::array<CTickTimer, kTimers> timers;
    std::array<long long, kTimers> due{}; // -1: not running
    due.fill(-1);
    // The fixed seed gives the same sequence in each run, so a failing step can be repeated.
    std::mt19937 rng(4711);
    long long now = 1000;
    for (int step = 0; step < 3000; ++step) {
        const int i = static_cast<int>(rng() % kTimers);
        switch (rng() % 4) {
        case 0:
        case 1: {
            // From 1 to 400. Zero is left out because such a timer expires inside Start, while the
            // model expects expiries only when time passes.
            const DWORD delay = 1 + rng() % 400;
            timers[i].Start(delay, m_window.handle(), i);
            // Overwriting the due time models a restart too, as Start may hit a timer that is
            // still running.
            due[i] = now + delay;
            break;
        }
        case 2:
            EXPECT_EQ(timers[i].Stop(), due[i] >= 0 ? 1 : 0);
            due[i] = -1;
            break;
        default: {
            now += rng() % 120;
            std::vector<int> expected;
            for (int k = 0; k < kTimers; ++k)
                if (due[k] >= 0 && due[k] <= now) {
                    expected.push_back(k);
                    due[k] = -1;
                }
            auto fired = advanceTo(static_cast<DWORD>(now));
            // The model collects its values by index and the queue delivers them by due time, so
            // the order is taken out of the comparison.
            std::sort(fired.begin(), fired.end());
            ASSERT_EQ(fired, expected) << "step " << step;
        }
        }
    }
}

TEST_F(TickTimers, NamesOfTheTwoCopies)
{
    // Which copy gets number 1 depends on which asked first, so the pair is checked and not each
    // number alone.
    const int program = GetTickTimerNumber();
    const int library = libcopy::number();
    EXPECT_EQ(std::min(program, library), 1);
    EXPECT_EQ(std::max(program, library), 2) << "the second copy takes the next free number";
    EXPECT_EQ(GetTickTimerMessage(), plat::RegisterWindowMessage("JQXVJQDTimerWindowMsg " + std::to_string(program)));
    EXPECT_EQ(libcopy::message(), plat::RegisterWindowMessage("JQXVJQDTimerWindowMsg " + std::to_string(library)));
    EXPECT_NE(GetTickTimerMessage(), libcopy::message());
    // Each copy holds a mutex named after its number; the missing third one shows that only two
    // numbers are taken.
    EXPECT_TRUE(plat::NamedMutex::exists("JQXVJQDTimerMutex 1"));
    EXPECT_TRUE(plat::NamedMutex::exists("JQXVJQDTimerMutex 2"));
    EXPECT_FALSE(plat::NamedMutex::exists("JQXVJQDTimerMutex 3"));
}

TEST_F(TickTimers, TheTwoQueuesAreIndependent)
{
    CTickTimer programTimer;
    programTimer.Start(100, m_window.handle(), 1);
    libcopy::start(0, 100, 11);
    libcopy::start(1, 50, 12);
    EXPECT_EQ(advanceTo(1200), std::vector<int>{1});
    EXPECT_TRUE(libcopy::takeFired().empty()) << "the program's tick does not move the library's list";
    EXPECT_TRUE(libcopy::queued(0));
    // The library's timers are due at 1100 and 1050, so one advance fires both, the shorter delay
    // first.
    libcopy::advance(at(1100));
    EXPECT_EQ(libcopy::takeFired(), (std::vector<int>{12, 11})) << "delivered by callback";
    EXPECT_TRUE(takeMessages().empty());
    libcopy::start(2, 0, 13);
    EXPECT_EQ(libcopy::takeFired(), std::vector<int>{13});
}

// The expiry of 1 starts 2 and that of 2 starts 3; 3 starts nothing, so the chain ends there.
void restartFromCallback(int value)
{
    if (value < 3)
        libcopy::start(3, 100, value + 1); // a periodic user starts its node again when it expires
}

TEST_F(TickTimers, CallbackRestartsItsOwnTimer)
{
    libcopy::setCallbackHook(&restartFromCallback);
    libcopy::start(3, 100, 1);
    for (DWORD t = 1050; t <= 1400; t += 50)
        libcopy::advance(at(t));
    libcopy::setCallbackHook(nullptr);
    EXPECT_EQ(libcopy::takeFired(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(libcopy::queued(3));
}

// The library's callback takes the library's lock while another thread that holds that lock
// starts a timer: the callback must not run under the list lock.
std::mutex g_libraryLock;
// Set on the thread that runs the callback and polled on the one that holds the lock.
std::atomic<bool> g_callbackEntered{false};

void takeLibraryLock(int)
{
    // Set before the lock is requested, so the holder learns that the callback is running even
    // though it is about to block.
    g_callbackEntered = true;
    std::lock_guard lock(g_libraryLock);
}

TEST_F(TickTimers, CallbackTakingAnotherLockDoesNotDeadlock)
{
    libcopy::setCallbackHook(&takeLibraryLock);
    libcopy::start(0, 10, 1);
    std::atomic<bool> holderHasLock{false};
    // Moves the clock only. The timer is now due, but it expires on the ticker thread, when that
    // one advances the list.
    setClock(1010);

    auto holder = std::async(std::launch::async, [&] {
        std::lock_guard lock(g_libraryLock);
        holderHasLock = true;
        // Waits at most about 2 seconds, less than the 5 allowed below, so a callback that does
        // not come shows as a failed check and not as a deadlock.
        for (int i = 0; i < 400 && !g_callbackEntered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        libcopy::start(1, 50, 2); // needs the list lock while the callback waits for ours
    });
    auto ticker = std::async(std::launch::async, [&] {
        // Advancing earlier could let the callback take the lock first, and the two threads would
        // not meet.
        while (!holderHasLock)
            std::this_thread::yield();
        libcopy::advance(at(1010));
    });
    const bool finished = holder.wait_for(std::chrono::seconds(5)) == std::future_status::ready
        && ticker.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The destructor of a std::async future waits for its thread, so returning from the test would
    // hang; _Exit runs no destructors.
    if (!finished) {
        ADD_FAILURE() << "deadlock between the list lock and the library's lock";
        std::_Exit(1); // the threads cannot be joined
    }
    libcopy::setCallbackHook(nullptr);
    EXPECT_TRUE(g_callbackEntered);
    EXPECT_EQ(libcopy::takeFired(), std::vector<int>{1});
    EXPECT_TRUE(libcopy::queued(1));
    // The slots outlive the fixture, so a queued one would carry over into the next test.
    libcopy::stop(1);
}

TEST_F(TickTimers, WorkerThreadsAdvanceTheListThemselves)
{
    CTickTimer t;
    t.Start(100, m_window.handle(), 8);
    setClock(1100);
    // The join guarantees that the message has been posted before takeMessages looks for it.
    std::thread([] { TickTimerAdvance(); }).join();
    EXPECT_EQ(takeMessages(), std::vector<int>{8}) << "posted to the window's thread";
}

TEST_F(TickTimers, TheTickDrivesTheList)
{
    StartTickTimers();
    CTickTimer t;
    t.Start(100, m_window.handle(), 4);
    setClock(1200);
    // The tick source is faked, so the waiting is limited by real time. The loop ends as soon as
    // the tick has delivered the message.
    QElapsedTimer waited;
    waited.start();
    while (m_values.empty() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    StopTickTimers();
    EXPECT_EQ(m_values, std::vector<int>{4});
    m_values.clear();
    t.Start(100, m_window.handle(), 5);
    // The timer is overdue from here on, so silence during the next 200 ms can only come from the
    // stopped tick.
    setClock(1400);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(m_values.empty()) << "no tick after StopTickTimers";
    t.Stop();
}

} // namespace
