/*
 * Delivers messages between threads on top of Qt's event loop. A posted message becomes an event
 * for a Receiver living on the target's thread; a sent one is put in that thread's incoming list
 * with a wake event, and the sender blocks until it is completed. Process-wide tables map handles
 * and thread ids to shared states, so a state found there outlives its removal. Table locks are
 * taken before a thread's or queue's mutex, and handlers run with none of these locks held. Socket
 * watches run here too, because a message posted from their callback may skip the event loop.
 */
#include "platform/messages.h"
#include "platform/socketwatch.h"
#include "platform/socketwatchglib.h"

#include "platform/textfold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

// ---- registered messages ----

struct MessageNames
{
    std::mutex mutex;
    std::unordered_map<std::string, UINT> ids;
    UINT next = 0xC000;
};

MessageNames &messageNames()
{
    // Never deleted, so it remains usable while other statics are destroyed at exit.
    static auto *names = new MessageNames;
    return *names;
}

// ---- per-thread state: messages sent to this thread's targets, waiting to run ----

struct SendRequest;

struct TargetState;

// Shared by the thread's targets, queues, events and requests, so it can outlive the thread
// itself.
struct ThreadState
{
    std::mutex mutex;
    // Signalled both when a request arrives for this thread and when one of its own sends
    // completes; SendMessage waits for either.
    std::condition_variable cv;
    std::deque<std::shared_ptr<SendRequest>> incoming;
    // Posted messages for this thread's targets and queues not yet run or dropped.
    std::atomic<int> postedWaiting{0};
    // Owner thread only: inside a socket watch's callback, and the one message it posted to a
    // target of this thread, held back to be run when the callback returns.
    int watchDepth = 0;
    std::shared_ptr<TargetState> heldTarget;
    Msg heldMsg;
};

struct TargetState
{
    HWND handle = nullptr;
    MessageHandler handler;
    std::shared_ptr<ThreadState> owner;
    QThread *thread = nullptr;
    QObject *receiver = nullptr;
    // Cleared when the MessageTarget is destroyed. Requests and events may still hold this state,
    // so it is tested before the handler is called.
    std::atomic<bool> alive{true};
};

// Held by both the waiting sender and the target thread's incoming list, so neither side depends
// on the other's lifetime.
struct SendRequest
{
    std::shared_ptr<TargetState> target;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false; // guarded by sender->mutex
    std::shared_ptr<ThreadState> sender;
};

const std::shared_ptr<ThreadState> &currentThreadState()
{
    thread_local std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
    return state;
}

// Sets the result under the sender's mutex, the one its wait condition is tested under, so the
// wake-up cannot fall between test and wait. Callers hold no other thread's mutex here.
void complete(const std::shared_ptr<SendRequest> &request, LRESULT result)
{
    std::lock_guard lock(request->sender->mutex);
    request->result = result;
    request->done = true;
    request->sender->cv.notify_all();
}

// Runs the messages that other threads sent to this thread's targets.
void processIncoming(const std::shared_ptr<ThreadState> &state)
{
    for (;;) {
        std::shared_ptr<SendRequest> request;
        {
            std::lock_guard lock(state->mutex);
            if (state->incoming.empty())
                return;
            // Taken out under the lock but run without it, so the handler may send messages itself
            // and other threads can keep queueing.
            request = std::move(state->incoming.front());
            state->incoming.pop_front();
        }
        LRESULT result = 0;
        if (request->target->alive.load())
            result = request->target->handler(request->message, request->wParam, request->lParam);
        // Also done for a dead target, with result 0; otherwise its sender would wait for ever.
        complete(request, result);
    }
}

QEvent::Type postedEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type sendWakeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type threadEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PostedEvent : public QEvent
{
public:
    PostedEvent(std::shared_ptr<TargetState> target, const Msg &msg)
        : QEvent(postedEventType()), m_target(std::move(target)), m_msg(msg)
    {
        // Counted from construction to destruction, so events that Qt drops undelivered are
        // subtracted too. Qt deletes an event after delivery, so a message still counts while its
        // handler runs.
        ++m_target->owner->postedWaiting;
    }
    ~PostedEvent() override { --m_target->owner->postedWaiting; }
    std::shared_ptr<TargetState> m_target;
    Msg m_msg;
};

class ThreadEvent : public QEvent
{
public:
    ThreadEvent(std::shared_ptr<ThreadState> owner, MessageHandler handler, const Msg &msg)
        : QEvent(threadEventType()), m_owner(std::move(owner)), m_handler(std::move(handler)), m_msg(msg)
    {
        ++m_owner->postedWaiting;
    }
    ~ThreadEvent() override { --m_owner->postedWaiting; }
    std::shared_ptr<ThreadState> m_owner;
    MessageHandler m_handler;
    Msg m_msg;
};

// Lives on the owning thread and turns queued events into handler calls there.
class Receiver : public QObject
{
public:
    explicit Receiver(std::shared_ptr<ThreadState> owner) : m_owner(std::move(owner)) {}

    bool event(QEvent *e) override
    {
        if (e->type() == postedEventType()) {
            auto *posted = static_cast<PostedEvent *>(e);
            if (posted->m_target->alive.load())
                posted->m_target->handler(posted->m_msg.message, posted->m_msg.wParam, posted->m_msg.lParam);
            return true;
        }
        if (e->type() == sendWakeEventType()) {
            // One wake event may drain several requests; the wake events left over then find an
            // empty list and do nothing.
            processIncoming(m_owner);
            return true;
        }
        if (e->type() == threadEventType()) {
            auto *te = static_cast<ThreadEvent *>(e);
            // The event carries its own handler, since the receiver knows only its thread's state.
            te->m_handler(te->m_msg.message, te->m_msg.wParam, te->m_msg.lParam);
            return true;
        }
        return QObject::event(e);
    }

private:
    std::shared_ptr<ThreadState> m_owner;
};

void destroyReceiver(QObject *receiver)
{
    if (!receiver)
        return;
    // A QObject may be deleted directly only on its own thread; from elsewhere the deletion is
    // handed to that thread's event loop.
    if (receiver->thread() == QThread::currentThread())
        delete receiver; // drops the events still queued for it
    else
        receiver->deleteLater();
}

struct TargetTable
{
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<TargetState>> targets;
    // Grows by 4 per target (0x10000, 0x10004, ...) and is never lowered, which keeps handles
    // unique.
    std::uintptr_t nextHandle = 0x10000;
};

TargetTable &targetTable()
{
    static auto *t = new TargetTable;
    return *t;
}

// Returns a shared reference, so the state stays valid after the lock is released even if the
// target is removed meanwhile.
std::shared_ptr<TargetState> findTarget(HWND target)
{
    auto &t = targetTable();
    std::lock_guard lock(t.mutex);
    auto it = t.targets.find(target);
    return it == t.targets.end() ? nullptr : it->second;
}

// The message a socket watch's callback held back goes through the event loop after all, ahead
// of what the thread posts next. Owner thread only.
void postHeld(ThreadState &owner)
{
    if (!owner.heldTarget)
        return;
    const std::shared_ptr<TargetState> target = std::move(owner.heldTarget);
    owner.heldTarget = nullptr;
    // A held message whose target has since been destroyed is dropped.
    if (target->alive.load())
        QCoreApplication::postEvent(target->receiver, new PostedEvent(target, owner.heldMsg));
}

// ---- thread queues ----

struct QueueState
{
    DWORD threadId = 0;
    std::shared_ptr<ThreadState> owner;
    MessageHandler handler;
    // Null when the queue has no handler; messages then collect in the list below for getMessage
    // and peekMessage.
    QObject *receiver = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Msg> messages;
};

struct QueueTable
{
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<QueueState>> queues;
};

QueueTable &queueTable()
{
    static auto *t = new QueueTable;
    return *t;
}

std::shared_ptr<QueueState> findQueue(DWORD threadId)
{
    auto &t = queueTable();
    std::lock_guard lock(t.mutex);
    auto it = t.queues.find(threadId);
    return it == t.queues.end() ? nullptr : it->second;
}

// Starts at 1, so 0 stays free to mean no thread.
std::atomic<DWORD> g_nextThreadId{1};

} // namespace

UINT RegisterWindowMessage(std::string_view name)
{
    if (name.empty())
        return 0;
    auto &names = messageNames();
    // Folded names are the keys, so "Refresh" and "REFRESH" share one id.
    std::string key = foldCase(name);
    std::lock_guard lock(names.mutex);
    auto it = names.ids.find(key);
    if (it != names.ids.end())
        return it->second;
    // Ids already given out are still found above when the range is used up; only new names fail.
    if (names.next > 0xFFFF)
        return 0;
    const UINT id = names.next++;
    names.ids.emplace(std::move(key), id);
    return id;
}

MessageTarget::MessageTarget(MessageHandler handler)
{
    auto state = std::make_shared<TargetState>();
    state->handler = std::move(handler);
    state->owner = currentThreadState();
    state->thread = QThread::currentThread();
    // A QObject belongs to the thread that creates it, which is what makes this target's events
    // run on the constructing thread.
    state->receiver = new Receiver(state->owner);
    auto &t = targetTable();
    std::lock_guard lock(t.mutex);
    state->handle = reinterpret_cast<HWND>(t.nextHandle);
    t.nextHandle += 4;
    m_handle = state->handle;
    // Entered last, when the state is complete: from here on other threads can find it.
    t.targets.emplace(m_handle, std::move(state));
}

// The order matters: leaving the table first stops new posts and sends, then waiting requests are
// answered, and only then does the receiver go.
MessageTarget::~MessageTarget()
{
    std::shared_ptr<TargetState> state;
    {
        auto &t = targetTable();
        std::lock_guard lock(t.mutex);
        auto it = t.targets.find(m_handle);
        if (it == t.targets.end())
            return;
        state = std::move(it->second);
        t.targets.erase(it);
    }
    state->alive.store(false);
    // Senders still waiting for this target get 0.
    std::vector<std::shared_ptr<SendRequest>> orphaned;
    {
        std::lock_guard lock(state->owner->mutex);
        auto &q = state->owner->incoming;
        for (auto it = q.begin(); it != q.end();) {
            if ((*it)->target == state) {
                orphaned.push_back(std::move(*it));
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Completed after the owner's mutex is released, because complete locks each sender's mutex
    // and two thread mutexes are never held together.
    for (const auto &request : orphaned)
        complete(request, 0);
    destroyReceiver(state->receiver);
}

bool IsWindow(HWND target)
{
    return target && findTarget(target) != nullptr;
}

bool PostMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return false;
    auto &t = targetTable();
    // Posted under the table lock so that the receiver cannot be destroyed in between.
    std::lock_guard lock(t.mutex);
    auto it = t.targets.find(target);
    if (it == t.targets.end())
        return false;
    const std::shared_ptr<TargetState> &state = it->second;
    ThreadState &owner = *state->owner;
    // The watch state belongs to the owner thread: looked at only there.
    if (state->owner == currentThreadState() && owner.watchDepth > 0) {
        // Held back only while nothing posted before it waits, and only one: a second posting
        // sends the first ahead of it through the event loop.
        if (!owner.heldTarget && owner.postedWaiting.load() == 0) {
            // If a callback posts A and then B, A is held here. B then finds it held, so A is
            // posted to the loop first and B after it, keeping their order.
            owner.heldTarget = state;
            owner.heldMsg = Msg{message, wParam, lParam};
            return true;
        }
        postHeld(owner);
    }
    QCoreApplication::postEvent(state->receiver, new PostedEvent(state, Msg{message, wParam, lParam}));
    return true;
}

LRESULT SendMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto state = target ? findTarget(target) : nullptr;
    if (!state)
        return 0;
    // On the target's own thread the handler is called directly, ahead of anything already posted.
    if (state->thread == QThread::currentThread())
        return state->alive.load() ? state->handler(message, wParam, lParam) : 0;

    auto me = currentThreadState();
    auto request = std::make_shared<SendRequest>();
    request->target = state;
    request->message = message;
    request->wParam = wParam;
    request->lParam = lParam;
    request->sender = me;
    {
        auto &t = targetTable();
        std::lock_guard tableLock(t.mutex);
        // Checked again under the table lock, as the target may have gone since it was looked up.
        // A request queued after the destructor has swept the list would never be completed.
        if (!t.targets.count(target))
            return 0;
        {
            std::lock_guard lock(state->owner->mutex);
            state->owner->incoming.push_back(request);
        }
        // Still under the table lock, so the receiver exists. High priority puts the wake ahead of
        // ordinary posted messages.
        QCoreApplication::postEvent(state->receiver, new QEvent(sendWakeEventType()), Qt::HighEventPriority);
        // The target thread may be waiting in a send of its own: wake it as well.
        std::lock_guard lock(state->owner->mutex);
        state->owner->cv.notify_all();
    }
    // While waiting, run what other threads send to this thread, so that two threads sending to
    // each other do not lock up.
    for (;;) {
        {
            std::unique_lock lock(me->mutex);
            // Both conditions are guarded by this thread's mutex. A finished request is taken
            // first, even if incoming messages still wait; their own wake events run those later.
            me->cv.wait(lock, [&] { return request->done || !me->incoming.empty(); });
            if (request->done)
                return request->result;
        }
        processIncoming(me);
    }
}

DWORD GetCurrentThreadId()
{
    // Assigned on a thread's first call and kept for its lifetime; not the operating system's
    // thread id.
    thread_local const DWORD id = g_nextThreadId.fetch_add(1);
    return id;
}

ThreadMessageQueue::ThreadMessageQueue(MessageHandler handler)
{
    m_threadId = GetCurrentThreadId();
    auto state = std::make_shared<QueueState>();
    state->threadId = m_threadId;
    state->owner = currentThreadState();
    // The receiver exists only with a handler, and PostThreadMessage chooses between event loop
    // and list by it.
    if (handler) {
        state->handler = std::move(handler);
        state->receiver = new Receiver(currentThreadState());
    }
    auto &t = queueTable();
    std::lock_guard lock(t.mutex);
    t.queues[m_threadId] = std::move(state);
}

ThreadMessageQueue::~ThreadMessageQueue()
{
    std::shared_ptr<QueueState> state;
    {
        auto &t = queueTable();
        std::lock_guard lock(t.mutex);
        auto it = t.queues.find(m_threadId);
        if (it == t.queues.end())
            return;
        state = std::move(it->second);
        t.queues.erase(it);
    }
    destroyReceiver(state->receiver);
}

bool ThreadMessageQueue::getMessage(Msg &msg, int timeoutMs)
{
    auto state = findQueue(m_threadId);
    if (!state)
        return false;
    std::unique_lock lock(state->mutex);
    auto ready = [&] { return !state->messages.empty(); };
    // A negative time-out waits without limit, 0 only looks, and a positive one fails only if the
    // list is still empty at the end.
    if (timeoutMs < 0)
        state->cv.wait(lock, ready);
    else if (!state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    msg = state->messages.front();
    state->messages.pop_front();
    return true;
}

bool ThreadMessageQueue::peekMessage(Msg &msg)
{
    auto state = findQueue(m_threadId);
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    if (state->messages.empty())
        return false;
    msg = state->messages.front();
    state->messages.pop_front();
    return true;
}

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto &t = queueTable();
    std::lock_guard tableLock(t.mutex);
    auto it = t.queues.find(threadId);
    if (it == t.queues.end())
        return false;
    auto &state = it->second;
    if (state->receiver) {
        // A message held back for a target was posted earlier, so it enters the event loop before
        // this one.
        if (state->owner == currentThreadState() && state->owner->watchDepth > 0)
            postHeld(*state->owner);
        QCoreApplication::postEvent(state->receiver,
                                    new ThreadEvent(state->owner, state->handler, Msg{message, wParam, lParam}));
        return true;
    }
    std::lock_guard lock(state->mutex);
    state->messages.push_back(Msg{message, wParam, lParam});
    state->cv.notify_all();
    return true;
}

namespace {

// Runs a watch's callback, then the one message it held back (see socketwatch.h).
void runSocketWatch(SocketWatch::Callback callback, void *context)
{
    // Lives as long as the thread.
    ThreadState &me = *currentThreadState();
    // A count and not a flag, so that a callback entered again through a nested event loop does
    // not end the outer one's state.
    ++me.watchDepth;
    callback(context);
    --me.watchDepth;
    if (!me.heldTarget)
        return;
    // Taken out before the handler runs, so the handler finds no held message if it posts or
    // enters another watch.
    std::shared_ptr<TargetState> target = std::move(me.heldTarget);
    me.heldTarget = nullptr;
    // The watch may be gone by now; only the thread's state is touched after the handler.
    if (target->alive.load())
        target->handler(me.heldMsg.message, me.heldMsg.wParam, me.heldMsg.lParam);
}

void runGlibWatch(void *watch)
{
    const auto *w = static_cast<const SocketWatch::Target *>(watch);
    // Copied first: the callback may delete the watch.
    const SocketWatch::Callback callback = w->callback;
    void *const context = w->context;
    runSocketWatch(callback, context);
}

bool loopRunsOnGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Without a dispatcher on this thread the answer is false, and the watch uses a
    // QSocketNotifier.
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

SocketWatch::SocketWatch(int fd, Callback callback, void *context) : m_target{callback, context}
{
    if (loopRunsOnGlib())
        m_glibSource = watchglib::attach(fd, &runGlibWatch, &m_target);
    // A null source, from another kind of loop or a failed attach, falls through to the notifier.
    if (m_glibSource)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    // Captures the callback and context by value and not this, since the callback may delete the
    // watch.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                     [callback, context] { runSocketWatch(callback, context); });
}

SocketWatch::~SocketWatch()
{
    if (m_glibSource)
        watchglib::detach(m_glibSource);
    // Deleted in its own callback, the notifier returns safely from its signal.
    delete m_notifier;
}

} // namespace plat
