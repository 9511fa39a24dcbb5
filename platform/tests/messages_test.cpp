/*
 * Exercises Windows-style atoms, registered messages, message targets, thread queues and socket
 * watches on top of a live Qt event loop. A posted message waits until the thread that owns the
 * target runs its loop, so the tests post first and then pump with pumpUntil, while a sent message
 * hands its result straight back to the caller. An atom passed in an LPARAM changes owner with the
 * message: the receiver deletes it after a successful post, the sender after a failed one. The
 * atom table is shared by the whole process, so tests that add atoms compare its count with one
 * taken at their start. The socket tests set a watch on a socket that is already readable and do
 * their posting from within its callback.
 */
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/socketwatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the calling thread's event loop until done() or a few seconds have passed.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    // The condition is tested before the clock, so one that already holds returns true without
    // processing an event, and one met during the last pass still counts as success.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Without a flag to wait, processEvents returns once nothing is pending, so this loop
        // polls. The 10 ms bound one pass when events keep arriving, so that the condition and the
        // time-out are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A thread with its own Qt event loop and one message target on it.
class TargetThread : public QThread
{
public:
    explicit TargetThread(plat::MessageHandler handler) : m_handler(std::move(handler)) {}
    // The thread must have ended before the members go, because run() uses m_handler and m_handle.
    // Leaving this to the base class would be too late, since members are destroyed before the
    // base destructor runs.
    ~TargetThread() override
    {
        quit();
        wait();
    }
    // Spins until run() has published the handle, so start() must have been called first or this
    // does not return.
    HWND handle()
    {
        while (!m_ready.load())
            std::this_thread::yield();
        return m_handle;
    }

protected:
    void run() override
    {
        // Built inside run() so that the target belongs to this thread and not to the one that
        // created the object. As a local it is also destroyed here, after exec() returns.
        plat::MessageTarget target(m_handler);
        // The plain handle is written before the atomic flag. A caller that sees m_ready set is
        // therefore sure to see the handle too; swapping the two lines would let handle() return
        // null.
        m_handle = target.handle();
        m_ready = true;
        exec();
    }

private:
    plat::MessageHandler m_handler;
    HWND m_handle = nullptr;
    std::atomic<bool> m_ready{false};
};

TEST(Atoms, CountedCaseInsensitiveAndLimited)
{
    const std::size_t before = plat::GlobalAtomCount();
    const ATOM a = plat::GlobalAddAtom("Reply Text");
    ASSERT_GE(a, 0xC000);
    // The same name in another case finds the existing atom and adds a second reference, which is
    // why it takes two deletes below before the name is no longer found.
    EXPECT_EQ(plat::GlobalAddAtom("REPLY TEXT"), a);
    EXPECT_EQ(plat::GlobalFindAtom("reply text"), a);
    std::string text;
    ASSERT_TRUE(plat::GlobalGetAtomName(a, text));
    EXPECT_EQ(text, "Reply Text") << "the first spelling is kept";
    // Six bytes hold five characters and the terminator, so "Reply Text" is cut to "Reply" and the
    // returned length, 5, leaves the terminator out.
    char small[6];
    EXPECT_EQ(plat::GlobalGetAtomName(a, small, sizeof small), 5u);
    EXPECT_STREQ(small, "Reply");
    // The result reads the opposite way to a boolean: 0 means the reference was released, the atom
    // itself means failure.
    EXPECT_EQ(plat::GlobalDeleteAtom(a), 0);
    EXPECT_EQ(plat::GlobalFindAtom("Reply Text"), a) << "one reference left";
    EXPECT_EQ(plat::GlobalDeleteAtom(a), 0);
    EXPECT_EQ(plat::GlobalFindAtom("Reply Text"), 0);
    EXPECT_EQ(plat::GlobalDeleteAtom(a), a) << "deleting a dead atom fails";
    EXPECT_FALSE(plat::GlobalGetAtomName(a, text));

    EXPECT_EQ(plat::GlobalAddAtom(""), 0);
    // Marks the length limit from both sides: 256 characters are refused with 0, 255 are accepted.
    EXPECT_EQ(plat::GlobalAddAtom(std::string(256, 'x')), 0);
    const ATOM longest = plat::GlobalAddAtom(std::string(255, 'x'));
    EXPECT_NE(longest, 0);
    plat::GlobalDeleteAtom(longest);
    EXPECT_EQ(plat::GlobalAtomCount(), before);

    // A freed id comes back only after the whole range went round; one still held never does.
    const ATOM held = plat::GlobalAddAtom("held");
    const ATOM freed = plat::GlobalAddAtom("freed");
    plat::GlobalDeleteAtom(freed);
    bool freedCameBack = false;
    // The ids from 0xC000 to 0xFFFF number 0x4000, or 16384. One is held, so at most 16383 can be
    // handed out before they repeat, and this many adds must bring the freed id round again.
    for (int i = 0; i < 0x4000; ++i) {
        const ATOM id = plat::GlobalAddAtom("t" + std::to_string(i));
        ASSERT_NE(id, 0);
        ASSERT_NE(id, held);
        freedCameBack = freedCameBack || id == freed;
        if (i < 10)
            EXPECT_NE(id, freed) << "not at once";
        ASSERT_TRUE(plat::GlobalGetAtomName(id, text));
        EXPECT_EQ(text, "t" + std::to_string(i));
        // Deleting at once keeps the table nearly empty, so the loop tests the order in which ids
        // are given out and not what happens when they run short.
        plat::GlobalDeleteAtom(id);
    }
    EXPECT_TRUE(freedCameBack);
    ASSERT_TRUE(plat::GlobalGetAtomName(held, text));
    EXPECT_EQ(text, "held");
    plat::GlobalDeleteAtom(held);
    EXPECT_EQ(plat::GlobalAtomCount(), before);
}

TEST(RegisteredMessages, SameNameSameId)
{
    const UINT a = plat::RegisterWindowMessage("QZVTestMsgOne");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(plat::RegisterWindowMessage("qzvtestmsgONE"), a);
    EXPECT_NE(plat::RegisterWindowMessage("QZVTestMsgTwo"), a);
    EXPECT_EQ(plat::RegisterWindowMessage(""), 0u);
    // Registered from another thread: still the same id.
    UINT fromThread = 0;
    // Joining before the comparison orders the other thread's write before the read, so a plain
    // variable is enough.
    std::thread([&] { fromThread = plat::RegisterWindowMessage("QZVTESTMSGONE"); }).join();
    EXPECT_EQ(fromThread, a);
}

TEST(MessageTargets, PostsFromWorkerArriveOnOwnerThreadInOrder)
{
    // Counted before the message name is registered, so the equality at the end also requires that
    // registering a message does not add to the global atom count.
    const std::size_t atomsBefore = plat::GlobalAtomCount();
    const UINT msg = plat::RegisterWindowMessage("QZVTestReply");
    std::vector<std::string> received;
    std::vector<WPARAM> ids;
    bool wrongThread = false;
    QThread *const mainThread = QThread::currentThread();
    plat::MessageTarget target([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        wrongThread |= QThread::currentThread() != mainThread;
        if (m != msg)
            return 0;
        std::string text;
        const auto atom = static_cast<ATOM>(l);
        // The name has to be fetched before the delete, which may drop the last reference and the
        // text with it.
        plat::GlobalGetAtomName(atom, text);
        plat::GlobalDeleteAtom(atom); // the receiver owns it
        received.push_back(text);
        ids.push_back(w);
        return 0;
    });
    EXPECT_TRUE(plat::IsWindow(target.handle()));
    constexpr int kCount = 500;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            const ATOM atom = plat::GlobalAddAtom("reply " + std::to_string(i));
            if (!plat::PostMessage(target.handle(), msg, static_cast<WPARAM>(i), atom))
                plat::GlobalDeleteAtom(atom);
        }
    });
    // With the worker finished before any pumping, all its posts are made while the owner's loop
    // stands still. That makes the check for an empty list exact instead of a matter of timing.
    worker.join();
    EXPECT_TRUE(received.empty()) << "nothing is delivered outside the owner's event loop";
    ASSERT_TRUE(pumpUntil([&] { return received.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(ids[static_cast<std::size_t>(i)], static_cast<WPARAM>(i));
        EXPECT_EQ(received[static_cast<std::size_t>(i)], "reply " + std::to_string(i));
    }
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(plat::GlobalAtomCount(), atomsBefore);
}

TEST(MessageTargets, PostToATargetThatIsGoneFailsAndLeaksNoAtom)
{
    const std::size_t atomsBefore = plat::GlobalAtomCount();
    int delivered = 0;
    HWND handle = nullptr;
    {
        plat::MessageTarget target([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++delivered; });
        handle = target.handle();
        // Queued before the target goes: dropped with it.
        ASSERT_TRUE(plat::PostMessage(handle, 0xC123, 0, 0));
    }
    EXPECT_FALSE(plat::IsWindow(handle));
    const ATOM atom = plat::GlobalAddAtom("never delivered");
    const bool posted = plat::PostMessage(handle, 0xC123, 0, atom);
    if (!posted)
        plat::GlobalDeleteAtom(atom); // the sender keeps ownership when posting fails
    EXPECT_FALSE(posted);
    // A send to a dead handle has to come back with 0 instead of waiting for a thread that will
    // not answer.
    EXPECT_EQ(plat::SendMessage(handle, 0xC123, 0, 0), 0);
    // The condition cannot become true, so this simply runs the loop for about 50 ms, giving a
    // message that wrongly survived its target the chance to show up. The false result is expected
    // and ignored.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(plat::GlobalAtomCount(), atomsBefore);

    // Handles are never reused.
    plat::MessageTarget next([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // The new target may occupy the same stack memory as the dead one, so a handle derived from
    // the object's address could repeat. A repeat would send late messages for the old target to
    // the new one.
    EXPECT_NE(next.handle(), handle);
    EXPECT_FALSE(plat::PostMessage(nullptr, 1, 0, 0));
}

TEST(MessageTargets, SendRunsOnTheTargetThreadAndReturnsItsResult)
{
    // Declared before the thread object, so it is destroyed after it: the handler that writes here
    // has stopped running by then.
    std::atomic<Qt::HANDLE> handlerThread{nullptr};
    TargetThread other([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        handlerThread = QThread::currentThreadId();
        return static_cast<LRESULT>(m + w + static_cast<WPARAM>(l));
    });
    other.start();
    const HWND h = other.handle();
    EXPECT_EQ(plat::SendMessage(h, 100, 20, 3), 123);
    EXPECT_NE(handlerThread.load(), QThread::currentThreadId());

    // On the same thread the handler runs directly.
    plat::MessageTarget local([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        handlerThread = QThread::currentThreadId();
        return static_cast<LRESULT>(w * 2);
    });
    // No event loop is running at this point, so 42, twice 21, can only come from calling the
    // handler directly. Queueing the send and waiting for it would block the thread on itself.
    EXPECT_EQ(plat::SendMessage(local.handle(), 1, 21, 0), 42);
    EXPECT_EQ(handlerThread.load(), QThread::currentThreadId());
}

TEST(MessageTargets, SendsBetweenTwoThreadsDoNotDeadlock)
{
    // The main thread sends to the other thread, whose handler sends back to the main thread
    // while the main thread still waits for its own send.
    plat::MessageTarget mainTarget([](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w + 1); });
    const HWND mainHandle = mainTarget.handle();
    // For the 4 sent below, the inner send carries 40, the main target returns 41 and this handler
    // doubles it to 82. That works only if the main thread serves incoming sends while it waits.
    // The main target is declared first, so it outlives the thread that sends to it.
    TargetThread other([mainHandle](UINT, WPARAM w, LPARAM) -> LRESULT {
        return plat::SendMessage(mainHandle, 1, w * 10, 0) * 2;
    });
    other.start();
    EXPECT_EQ(plat::SendMessage(other.handle(), 1, 4, 0), 82);
}

TEST(MessageTargets, SendToATargetDestroyedWhileWaitingReturnsZero)
{
    std::atomic<bool> stop{false};
    auto holder = std::make_shared<std::unique_ptr<plat::MessageTarget>>();
    std::atomic<HWND> handle{nullptr};
    // A thread that owns a target but never runs an event loop: the send can only end when the
    // target is destroyed.
    std::thread owner([&] {
        *holder = std::make_unique<plat::MessageTarget>([](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
        // Published after construction, so a handle that is not null names a target that exists.
        handle = (*holder)->handle();
        while (!stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reset on the thread that created the target, so it is destroyed by its owner even though
        // another thread asks for the stop.
        holder->reset();
    });
    while (!handle.load())
        std::this_thread::yield();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    // A result of 5 would mean the handler had run. The killer's delay gives this send time to
    // start waiting; should it begin late, it meets a dead handle, for which 0 is expected as
    // well.
    EXPECT_EQ(plat::SendMessage(handle.load(), 1, 0, 0), 0);
    owner.join();
    killer.join();
}

TEST(ThreadQueues, WorkerFetchesPostedMessagesInOrder)
{
    std::atomic<DWORD> workerId{0};
    std::vector<plat::Msg> got;
    std::atomic<bool> timedOut{false};
    std::thread worker([&] {
        plat::ThreadMessageQueue queue;
        // The id is published only once the queue exists, so the posts made by the main thread
        // after seeing it have somewhere to go.
        workerId = queue.threadId();
        plat::Msg m;
        for (int i = 0; i < 3; ++i)
            if (queue.getMessage(m, 5000))
                got.push_back(m);
        // The three messages have been taken by now, so this fourth fetch must give up after its
        // 20 ms.
        timedOut = !queue.getMessage(m, 20);
    });
    while (!workerId.load())
        std::this_thread::yield();
    EXPECT_NE(workerId.load(), plat::GetCurrentThreadId());
    // The negative LPARAM values 0, -1 and -2 check that the sign survives the trip as well as the
    // order.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(plat::PostThreadMessage(workerId, 0xC200, static_cast<WPARAM>(i), -i));
    worker.join();
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[static_cast<std::size_t>(i)].lParam, -i);
    }
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(plat::PostThreadMessage(workerId, 1, 0, 0)) << "the queue is gone with its thread";
}

TEST(ThreadQueues, HandlerQueueDispatchesThroughTheEventLoop)
{
    std::vector<WPARAM> got;
    // Given a handler, the queue is emptied by its owner's event loop, and nobody has to call
    // getMessage on it.
    plat::ThreadMessageQueue queue([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        got.push_back(w);
        return 0;
    });
    EXPECT_EQ(queue.threadId(), plat::GetCurrentThreadId());
    std::thread([&] {
        for (WPARAM i = 1; i <= 3; ++i)
            plat::PostThreadMessage(queue.threadId(), 0xC201, i, 0);
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
}

// A datagram socket on loopback with one datagram waiting to be read on it.
class ReadySocket
{
public:
    ReadySocket()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The zeroed port asks the system for a free one. getsockname then puts the real port into
        // the same structure, and the socket sends the datagram to itself.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        ::sendto(m_fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
        pollfd p{m_fd, POLLIN, 0};
        // A step above that failed leaves no datagram, so it shows up here as a poll that runs out
        // of time and returns 0. The tests therefore need to ask only for ready().
        m_ready = ::poll(&p, 1, 5000) == 1;
    }
    ~ReadySocket() { ::close(m_fd); }
    int fd() const { return m_fd; }
    bool ready() const { return m_ready; }
    void drain() const
    {
        char buffer[16];
        // The socket does not block, so recv fails once it is empty and ends the loop. Reading
        // everything means that the socket becomes readable again only through a new datagram.
        while (::recv(m_fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

private:
    int m_fd = -1;
    bool m_ready = false;
};

// What a watch's callback does, and what the targets received.
struct WatchCase
{
    // The socket and the work must both be set before the event loop runs, because the callback
    // uses them without a check.
    const ReadySocket *socket = nullptr;
    std::function<void()> work;
    bool called = false;
    bool inside = false;
};

void runWatchCase(void *context)
{
    auto *c = static_cast<WatchCase *>(context);
    c->socket->drain();
    // Set only around the work, so a handler that finds it true knows it was called from within
    // the post and not later by the loop.
    c->inside = true;
    // The work may delete the watch that is calling. What follows touches the context alone, which
    // belongs to the test.
    c->work();
    c->inside = false;
    c->called = true;
}

TEST(SocketWatch, TheOneReplyItPostsRunsAsSoonAsTheCallbackReturns)
{
    ReadySocket socket;
    ASSERT_TRUE(socket.ready());
    std::vector<WPARAM> got;
    bool handledInCallback = false;
    WatchCase c;
    plat::MessageTarget target([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        handledInCallback |= c.inside;
        got.push_back(w);
        return 0;
    });
    c.socket = &socket;
    c.work = [&] { EXPECT_TRUE(plat::PostMessage(target.handle(), 0xC301, 1, 0)); };
    // Declared after the socket, the context and the target, so it is destroyed before them and
    // cannot call back into something already gone.
    plat::SocketWatch watch(socket.fd(), &runWatchCase, &c);
    // The turn of the event loop that reads the socket also delivers the reply: no second turn
    // (and no wake-up of the thread by itself) for it.
    for (int turns = 0; !c.called && turns < 100; ++turns)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The loop above stops after the turn in which the callback ran. The reply must already be in
    // the list here, with no further turn to fetch it.
    ASSERT_TRUE(c.called);
    EXPECT_EQ(got, (std::vector<WPARAM>{1}));
    EXPECT_FALSE(handledInCallback);
}

TEST(SocketWatch, PostingOrderHoldsAcrossTargetsQueuesAndOtherThreads)
{
    struct Case
    {
        const char *name;
        // Posts through the two targets (a, b) and the thread queue (q) from within the callback.
        std::function<void(HWND a, HWND b, DWORD q)> work;
        std::vector<WPARAM> expected;
    };
    const UINT msg = 0xC302;
    const std::vector<Case> cases = {
        {"two targets",
         [&](HWND a, HWND b, DWORD) {
             plat::PostMessage(a, msg, 1, 0);
             plat::PostMessage(b, msg, 2, 0);
         },
         {1, 2}},
        {"target then thread queue",
         [&](HWND a, HWND, DWORD q) {
             plat::PostMessage(a, msg, 1, 0);
             plat::PostThreadMessage(q, msg, 2, 0);
         },
         {1, 2}},
        {"another thread posted first",
         [&](HWND a, HWND, DWORD) {
             // The join completes the other thread's post before this one posts, so the expected
             // order is fixed.
             std::thread([&] { plat::PostMessage(a, msg, 1, 0); }).join();
             plat::PostMessage(a, msg, 2, 0);
         },
         {1, 2}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ReadySocket socket;
        ASSERT_TRUE(socket.ready());
        std::vector<WPARAM> got;
        // Both targets and the queue share one recorder, so the list shows the order across
        // receivers and not just the order within each.
        auto record = [&](UINT, WPARAM w, LPARAM) -> LRESULT {
            got.push_back(w);
            return 0;
        };
        plat::MessageTarget a(record);
        plat::MessageTarget b(record);
        plat::ThreadMessageQueue queue(record);
        WatchCase c;
        c.socket = &socket;
        c.work = [&] { test.work(a.handle(), b.handle(), queue.threadId()); };
        plat::SocketWatch watch(socket.fd(), &runWatchCase, &c);
        // Waiting for at least the expected number lets a surplus message end the wait and then
        // fail the comparison.
        ASSERT_TRUE(pumpUntil([&] { return got.size() >= test.expected.size(); }));
        EXPECT_EQ(got, test.expected);
    }
}

TEST(SocketWatch, AWatchDeletedInItsCallbackStillDeliversTheReply)
{
    ReadySocket socket;
    ASSERT_TRUE(socket.ready());
    std::vector<WPARAM> got;
    plat::MessageTarget target([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        got.push_back(w);
        return 0;
    });
    WatchCase c;
    c.socket = &socket;
    auto *watch = new plat::SocketWatch(socket.fd(), &runWatchCase, &c);
    // The reply is posted before the watch is deleted, so it is still undelivered when the object
    // that triggered it goes away.
    c.work = [&] {
        plat::PostMessage(target.handle(), 0xC303, 7, 0);
        delete watch;
    };
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<WPARAM>{7}));
}

TEST(SocketWatch, AHandlerRunningANestedLoopStillGetsTheNextReply)
{
    // A handler that opens a modal dialog on one reply must still see the next one.
    ReadySocket socket;
    ASSERT_TRUE(socket.ready());
    std::vector<WPARAM> got;
    bool nestedDone = false;
    // Numbers the replies across callbacks: the first datagram yields 1, the second 2, and only 1
    // starts the nested loop.
    WPARAM next = 1;
    WatchCase c;
    plat::MessageTarget target([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        got.push_back(w);
        if (w == 1) {
            // Another datagram for the watch, read while this handler is still running.
            sockaddr_in address{};
            socklen_t length = sizeof address;
            ::getsockname(socket.fd(), reinterpret_cast<sockaddr *>(&address), &length);
            ::sendto(socket.fd(), "y", 1, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
            // True only if the watch fires again and its reply is delivered while the handler for
            // the first reply is still on the stack. The outer wait alone could not tell this from
            // a reply that came after the handler had returned.
            nestedDone = pumpUntil([&] { return got.size() == 2; });
        }
        return 0;
    });
    c.socket = &socket;
    c.work = [&] { plat::PostMessage(target.handle(), 0xC304, next++, 0); };
    plat::SocketWatch watch(socket.fd(), &runWatchCase, &c);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2}));
}

} // namespace
