/*
 * Unpacks the WPARAM of a posted reply into its text and kind, and keeps the atoms and the tick
 * timer in order around a worker's loop. A reply is to be used up once, by ReadReply or by
 * DropReplyAtom, since both free its atom.
 */
#include "link/transferworker.h"

#include "corvane/corvane.h"
#include "platform/ticktimer.h"
#include "platform/atoms.h"
#include "platform/tickcount.h"

#include <chrono>

std::int64_t TransferClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DropReplyAtom(WPARAM wParam)
{
    const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
    if (wParam != CI_REPLY_BINARY_READY && atom)
        plat::GlobalDeleteAtom(atom);
}

bool IsLateCommandAnswer(WPARAM wParam)
{
    return (wParam & ~CI_REPLY_ATOM_MASK) == 0 && wParam > 1;
}

ReplyKind ReadReply(WPARAM wParam, std::string *text)
{
    text->clear();
    const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
    if (atom) {
        plat::GlobalGetAtomName(atom, *text);
        plat::GlobalDeleteAtom(atom);
    }
    const WPARAM flags = wParam & ~CI_REPLY_ATOM_MASK;
    // The order sets the precedence: a reply flagged both as error and as timeout is read as
    // Error.
    if (flags & CI_REPLY_MORE_CHUNKS)
        return ReplyKind::MoreChunks;
    if (flags & CI_REPLY_ERROR)
        return ReplyKind::Error;
    if (flags & (CI_REPLY_TIMEOUT | CI_REPLY_CONNECTION_LOST))
        return ReplyKind::Timeout;
    return ReplyKind::Answer;
}

void AdvanceTickTimer(std::uint32_t *lastTick)
{
    // A late call advances one step only: after 200 ms the timer moves once, not three times.
    if (plat::GetTickCount() - *lastTick >= 55) {
        *lastTick = plat::GetTickCount();
        TickTimerAdvance();
    }
}

void DropQueuedReplies(plat::ThreadMessageQueue &queue, UINT replyMessage)
{
    plat::Msg msg;
    while (queue.peekMessage(msg)) {
        if (msg.message == replyMessage)
            DropReplyAtom(msg.wParam);
    }
}
