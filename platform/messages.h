#pragma once
// Registered window messages and message targets.
//
// A MessageTarget stands in for a window: it belongs to the thread that created it and receives
// posted and sent messages through that thread's Qt event loop, in the order they were posted.
// A ThreadMessageQueue stands in for a thread's message queue. Handles are never reused, so a post
// to a target that is gone fails instead of reaching a stranger.

#include "platform/export.h"
#include "platform/wintypes.h"

#include <functional>
#include <string_view>

namespace plat {

// Same name (without regard to case), same id, for the program and the access library alike.
// Ids run from 0xC000 to 0xFFFF; 0 when the name is empty or the range is used up.
QZVPLATFORM_EXPORT UINT RegisterWindowMessage(std::string_view name);

using MessageHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

class QZVPLATFORM_EXPORT MessageTarget
{
public:
    explicit MessageTarget(MessageHandler handler);
    ~MessageTarget();
    MessageTarget(const MessageTarget &) = delete;
    MessageTarget &operator=(const MessageTarget &) = delete;

    HWND handle() const { return m_handle; }

private:
    HWND m_handle = nullptr;
};

QZVPLATFORM_EXPORT bool IsWindow(HWND target);
// Queues the message for the target's thread; false when the target does not exist.
QZVPLATFORM_EXPORT bool PostMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the target's handler on its own thread and waits for the result; 0 when the target is gone.
// While waiting, the caller's thread runs the messages other threads send to its own targets, so
// two threads sending to each other do not lock up; posted messages wait for its event loop.
QZVPLATFORM_EXPORT LRESULT SendMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam);

struct Msg
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Small, stable, never-zero number of the calling thread.
QZVPLATFORM_EXPORT DWORD GetCurrentThreadId();

// A thread's message queue. With a handler, messages are dispatched through the owning thread's
// Qt event loop (for threads that run one); without, the owner fetches them with getMessage.
class QZVPLATFORM_EXPORT ThreadMessageQueue
{
public:
    explicit ThreadMessageQueue(MessageHandler handler = {});
    ~ThreadMessageQueue();
    ThreadMessageQueue(const ThreadMessageQueue &) = delete;
    ThreadMessageQueue &operator=(const ThreadMessageQueue &) = delete;

    DWORD threadId() const { return m_threadId; }
    // Waits for the next message; timeoutMs < 0 waits for ever. False on time-out.
    bool getMessage(Msg &msg, int timeoutMs = -1);
    bool peekMessage(Msg &msg);

private:
    DWORD m_threadId = 0;
};

// False when the thread has no queue.
QZVPLATFORM_EXPORT bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace plat
