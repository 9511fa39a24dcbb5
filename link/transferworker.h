#pragma once
// What the two transfer workers (one file, a directory tree) share: the clock of their
// deadlines, the reading of the replies the library posts to their queues and the care of
// their loop.

#include "appservices/registeredmessages.h"
#include "link/notifytarget.h"
#include "platform/messages.h"

#include <cstdint>
#include <string>

std::int64_t TransferClockMs();

// Frees the atom of a reply (the binary-ready report carries none).
void DropReplyAtom(WPARAM wParam);

// While the library moves a file: a plain answer (an atom without flags) is a late reply to an
// earlier command, never one of the library's reports.
bool IsLateCommandAnswer(WPARAM wParam);

enum class ReplyKind { Answer, MoreChunks, Error, Timeout };
// Takes the reply's text out of its atom (freeing it) and says what the reply is.
ReplyKind ReadReply(WPARAM wParam, std::string *text);

// Moves the tick timer on when 55 ms have passed since *lastTick.
void AdvanceTickTimer(std::uint32_t *lastTick);

// What is still queued for the worker is dropped with its atoms.
void DropQueuedReplies(plat::ThreadMessageQueue &queue, UINT replyMessage);

// A worker's last step: the engine lets go of the link and of where it reports to and turns idle
// before the completion is posted, so that its receiver may start the next transfer.
template <class Engine>
void EndTransferWorker(Engine &e, WPARAM result)
{
    const HWND notify = e.notify;
    const DWORD notifyThread = e.notifyThread;
    const int value = e.value;
    e.link = nullptr;
    e.notify = nullptr;
    e.notifyThread = 0;
    e.value = 0;
    e.busy = false;
    PostToWindowOrThread(notify, notifyThread, GetJQX4FTPWindowMsgComplete(), result, LPARAM(value));
}
