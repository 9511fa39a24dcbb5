#include "platform/ticktimer.h"

#include "platform/messages.h"
#include "platform/namedmutex.h"
#include "platform/tickcount.h"

#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>

#ifdef QZV_TICKTIMER_LIBRARY
namespace corvanetick {
#endif

namespace {

constexpr int kTickInterval = 55;
// How far behind the last advance a count may come in and still be taken as "no time passed".
constexpr DWORD kBehindTolerance = 60000;

struct Delivery
{
    UINT message = 0;
    HWND window = nullptr;
    DWORD thread = 0;
    int value = 0;
    TickTimerCallback callback = nullptr;
};

// Called without the list lock (see the lock rule in the header).
void deliver(const Delivery &d)
{
    const auto wParam = static_cast<WPARAM>(static_cast<LPARAM>(d.value));
    if (d.thread)
        plat::PostThreadMessage(d.thread, d.message, wParam, 0);
    else if (d.window) {
        if (plat::IsWindow(d.window))
            plat::PostMessage(d.window, d.message, wParam, 0);
    } else if (d.callback)
        d.callback(d.value);
}

} // namespace

struct TickTimerQueue
{
    std::unique_ptr<plat::NamedMutex> mutex;
    int number = 0;
    UINT message = 0;
    DWORD last = 0;
    CTickTimer *head = nullptr;
    // Nodes taken off the list by an advance whose message or callback is still to go out.
    CTickTimer *dueHead = nullptr;
    CTickTimer *dueTail = nullptr;
    QTimer *timer = nullptr;

    // The program's copy lives to the end of the process (nodes may outlive statics); the
    // library's copy is freed at the library's end with FreeTickTimers.
    static inline TickTimerQueue *queue = nullptr;

    static TickTimerQueue &get()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            queue = new TickTimerQueue;
            queue->last = plat::GetTickCount();
            // The first number whose mutex does not exist yet is this copy's.
            for (int n = 1;; ++n) {
                auto mutex = std::make_unique<plat::NamedMutex>("JQXVJQDTimerMutex " + std::to_string(n));
                if (!mutex->alreadyExisted()) {
                    queue->mutex = std::move(mutex);
                    queue->number = n;
                    break;
                }
            }
            queue->message = plat::RegisterWindowMessage("JQXVJQDTimerWindowMsg " + std::to_string(queue->number));
        });
        return *queue;
    }

    // Takes one due node off the due chain and marks it expired; false when there is none.
    bool popDue(Delivery &d)
    {
        std::lock_guard lock(*mutex);
        CTickTimer *node = dueHead;
        if (!node)
            return false;
        dueHead = node->m_next;
        if (!dueHead)
            dueTail = nullptr;
        node->m_next = nullptr;
        node->m_flags = (node->m_flags & ~CTickTimer::kDue) | CTickTimer::kExpired;
        d = Delivery{message, node->m_window, node->m_thread, node->m_value, node->m_callback};
        return true;
    }

    void deliverDue()
    {
        Delivery d;
        while (popDue(d))
            deliver(d);
    }

    // Moves the nodes due by now from the list to the due chain.
    void advance(DWORD now)
    {
        std::lock_guard lock(*mutex);
        DWORD elapsed = now - last; // modulo 2^32: a wrapped count still gives the true time
        // A thread that read the count just before another one advanced comes in slightly behind;
        // taken as a step of almost 2^32 ms it would expire every timer at once, so it is ignored.
        if (elapsed == 0 || elapsed > 0u - kBehindTolerance)
            return;
        last = now;
        while (CTickTimer *node = head) {
            if (elapsed < node->m_remaining) {
                node->m_remaining -= elapsed;
                break;
            }
            elapsed -= node->m_remaining;
            head = node->m_next;
            node->m_next = nullptr;
            node->m_remaining = 0;
            node->m_flags = (node->m_flags & ~CTickTimer::kQueued) | CTickTimer::kDue;
            (dueTail ? dueTail->m_next : dueHead) = node;
            dueTail = node;
        }
    }

    // Called with the lock held.
    bool unlinkDue(CTickTimer *node)
    {
        CTickTimer *prev = nullptr;
        for (CTickTimer *n = dueHead; n; prev = n, n = n->m_next) {
            if (n != node)
                continue;
            (prev ? prev->m_next : dueHead) = n->m_next;
            if (dueTail == n)
                dueTail = prev;
            n->m_next = nullptr;
            return true;
        }
        return false;
    }
};

CTickTimer::CTickTimer()
{
    TickTimerQueue::get();
}

CTickTimer::~CTickTimer()
{
    Stop();
}

#ifdef QZV_TICKTIMER_LIBRARY
void CTickTimer::Start(DWORD delay, TickTimerCallback callback, int value)
{
    Stop();
    m_flags &= ~kExpired;
    m_delay = delay;
    m_window = nullptr;
    m_thread = 0;
    m_value = value;
    m_callback = callback;
    Arm();
}
#else
void CTickTimer::Start(DWORD delay, HWND window, int value)
{
    Stop();
    m_flags &= ~kExpired;
    m_delay = delay;
    m_window = window;
    m_thread = 0;
    m_value = value;
    m_callback = nullptr;
    Arm();
}
#endif

int CTickTimer::Stop()
{
    auto &q = TickTimerQueue::get();
    std::lock_guard lock(*q.mutex);
    if (m_flags & kDue) {
        q.unlinkDue(this);
        m_flags &= ~kDue;
        return 1;
    }
    if (!(m_flags & kQueued))
        return 0;
    CTickTimer *prev = nullptr;
    for (CTickTimer *n = q.head; n; prev = n, n = n->m_next) {
        if (n != this)
            continue;
        (prev ? prev->m_next : q.head) = m_next;
        if (m_next)
            m_next->m_remaining += m_remaining;
        break;
    }
    m_next = nullptr;
    m_remaining = 0;
    m_flags &= ~kQueued;
    return 1;
}

bool CTickTimer::IsQueued() const
{
    std::lock_guard lock(*TickTimerQueue::get().mutex);
    return (m_flags & (kQueued | kDue)) != 0;
}

bool CTickTimer::IsExpired() const
{
    std::lock_guard lock(*TickTimerQueue::get().mutex);
    return (m_flags & kExpired) != 0;
}

void CTickTimer::Arm()
{
    {
        std::lock_guard lock(*TickTimerQueue::get().mutex);
        if (m_flags & (kQueued | kDue))
            return;
        m_flags &= ~kExpired;
    }
    if (m_delay == 0)
        Expire();
    else
        Insert();
}

void CTickTimer::Insert()
{
    AdvanceTickTimers(plat::GetTickCount());
    auto &q = TickTimerQueue::get();
    std::lock_guard lock(*q.mutex);
    DWORD r = m_delay;
    if (!q.head) {
        m_next = nullptr;
        q.head = this;
    } else if (q.head->m_remaining >= r) {
        // Due with or before the head: in front of it.
        q.head->m_remaining -= r;
        m_next = q.head;
        q.head = this;
    } else {
        // Further down, after the nodes due at the same time.
        CTickTimer *prev = q.head;
        r -= prev->m_remaining;
        while (prev->m_next && r >= prev->m_next->m_remaining) {
            prev = prev->m_next;
            r -= prev->m_remaining;
        }
        m_next = prev->m_next;
        if (m_next)
            m_next->m_remaining -= r;
        prev->m_next = this;
    }
    m_remaining = r;
    m_flags |= kQueued;
}

void CTickTimer::Expire()
{
    auto &q = TickTimerQueue::get();
    Delivery d;
    {
        std::lock_guard lock(*q.mutex);
        m_flags = (m_flags & ~(kQueued | kDue)) | kExpired;
        m_remaining = 0;
        d = Delivery{q.message, m_window, m_thread, m_value, m_callback};
    }
    deliver(d);
}

void AdvanceTickTimers(DWORD now)
{
    auto &q = TickTimerQueue::get();
    q.advance(now);
    q.deliverDue();
}

void TickTimerAdvance()
{
    AdvanceTickTimers(plat::GetTickCount());
}

UINT GetTickTimerMessage()
{
    return TickTimerQueue::get().message;
}

int GetTickTimerNumber()
{
    return TickTimerQueue::get().number;
}

void StartTickTimers()
{
    auto &q = TickTimerQueue::get();
    StopTickTimers();
    {
        std::lock_guard lock(*q.mutex);
        q.last = plat::GetTickCount();
    }
    auto *timer = new QTimer;
    timer->setInterval(kTickInterval);
    QObject::connect(timer, &QTimer::timeout, [] { AdvanceTickTimers(plat::GetTickCount()); });
    timer->start();
    std::lock_guard lock(*q.mutex);
    q.timer = timer;
}

void StopTickTimers()
{
    auto &q = TickTimerQueue::get();
    QTimer *timer = nullptr;
    {
        std::lock_guard lock(*q.mutex);
        timer = q.timer;
        q.timer = nullptr;
    }
    if (!timer)
        return;
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater();
}

#ifdef QZV_TICKTIMER_LIBRARY
void FreeTickTimers()
{
    StopTickTimers();
    delete TickTimerQueue::queue;
    TickTimerQueue::queue = nullptr;
}
#endif

#ifdef QZV_TICKTIMER_LIBRARY
} // namespace corvanetick
#endif
