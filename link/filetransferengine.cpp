/*
 * Runs one file transfer as a chain of steps in a detached worker thread: enter() picks a step and
 * sends its command, the answer arrives in the worker's message queue, and onInput() chooses the
 * next step, a repeat or the end. StartFileTransfer fills the single Engine while it is idle and
 * then leaves it to the worker; during a run other threads touch just its atomic members. A step
 * ends the chain through endChain() or endPending(), which stop the worker's loop. The loop's exit
 * then settles the result: a cancel beats a pending reason, and a pending reason beats the chain's
 * own result.
 */
#include "link/filetransferengine.h"

#include "appservices/msgwnd.h"
#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/notifytarget.h"
#include "platform/ticktimer.h"
#include "link/transferreplies.h"
#include "link/transferworker.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "platform/tickcount.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCommandTimeoutMs = 500;
constexpr int kFlashCheckTimeoutMs = 120000;
// Room a file needs beyond its own size on the controller's drive.
constexpr std::uint64_t kRoomReserve = 768;
constexpr std::size_t kHexBlock = 32;
constexpr std::size_t kBinaryBlock = 256;
// A library transfer that reports nothing for this long is given up.
constexpr int kLibrarySilenceMs = 30000;
// After a failure or a cancel on the line, the library's end report is awaited this long.
constexpr int kLibraryEndWaitMs = 5000;

// The string table comes first and the built-in text stands in when it yields nothing. An id known
// to neither gives an empty string. A replacement text needs the same %u and %s places, since
// formatted() fills them by searching.
std::string text(UINT id)
{
    std::string t = plat::LoadString(id);
    if (!t.empty())
        return t;
    switch (id) {
    case IDS_FT_TERMINATED: return "File transfer has been terminated\r\n";
    case IDS_FT_CANNOT_START: return "ERROR in File Transfer: Could not start.";
    case IDS_FT_BUSY: return "ERROR in File Transfer: File Transfer is busy. Only one File at a time.\r\n";
    case IDS_FT_NO_SOURCE: return "ERROR in File Transfer: No Source File given\r\n";
    case IDS_FT_NO_DESTINATION: return "ERROR in File Transfer: No Destination File given\r\n";
    case IDS_FT_NO_CONNECTION: return "ERROR: File Transfer could not connect to the Controller\r\n";
    case IDS_FT_DOWNLOAD_FILE: return "Download File  (%u Bytes)\r\n      from %s\r\n      to   %s\r\n";
    case IDS_FT_UPLOAD_FILE: return "Upload File\r\n      from %s\r\n      to   %s\r\n";
    default: return {};
    }
}

void show(const std::string &message)
{
    // The message goes in as an argument, not as the format, because file names in it may contain
    // percent signs.
    MsgWndPost("%s", message.c_str());
}

enum Step {
    S_CHECK,
    S_SIZE,
    S_VOLUME_QUERY,
    S_VOLUME_SET,
    S_FLASH_QUERY,
    S_FREE,
    S_EXISTS,
    S_DELETE,
    S_FLASH_CHECK,
    S_FREE_AGAIN,
    S_DRIVE,
    S_OPEN,
    S_CLOSE_REOPEN,
    S_REOPEN,
    S_READ,
    S_WRITE,
    S_POSITION,
    S_CLOSE,
    S_SET_TIME,
    S_LIBRARY,
};

enum Input { I_REPLY, I_ERROR, I_TIMEOUT, I_CANCEL, I_BINARY };

// The number counts sends, the first one included: 3 means one send and two repeats. For S_READ
// and S_WRITE the positioning commands are paid from the same five.
int triesOf(Step step)
{
    switch (step) {
    case S_EXISTS:
    case S_DELETE:
    case S_OPEN:
    case S_CLOSE_REOPEN:
    case S_REOPEN:
        return 2;
    case S_READ:
    case S_WRITE:
        return 5;
    case S_CLOSE:
    case S_SET_TIME:
        return 4;
    case S_FLASH_CHECK:
        return 1;
    default:
        return 3;
    }
}

// The engine's state: set by the caller while idle, then owned by the worker until it ends.
struct Engine
{
    // Held for the whole of StartFileTransfer, so two callers cannot both find the engine idle and
    // fill it.
    std::mutex startMutex;
    std::atomic<bool> busy{false};
    std::atomic<bool> abort{false};
    std::atomic<DWORD> workerId{0};
    std::atomic<int> result{0};
    std::atomic<int> retryStatistics{0};

    CControllerLink *link = nullptr;
    std::string pcName;
    std::string remoteName;
    std::string driveRoot;
    int fromController = 0;
    HWND notify = nullptr;
    DWORD notifyThread = 0;
    int value = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;

    // Worker only.
    bool running = false;
    Step step = S_CHECK;
    int tries = 0;
    // The reason a transfer failed, kept apart from result so that the chain can still close the
    // remote file before it ends. Nonzero, it overrides whatever endChain() stored.
    int pending = 0;
    std::FILE *file = nullptr;
    // In the block steps this grows only once a block is written here or acknowledged by the
    // controller, so it is also the offset to go back to after a bad block.
    std::uint64_t count = 0;
    std::size_t blockBytes = 0;
    int lastPercent = -1;
    std::uint64_t freeSpace = 0;
    int flash = 0;
    std::string volume;
    bool binary = false;
    bool libraryFailed = false;
    bool libraryCancelled = false;
    std::int64_t libraryDeadline = 0;
    std::string chunks; // an answer that came in several chunks
    DWORD self = 0;
};

Engine &engine()
{
    static Engine e;
    return e;
}

void post(UINT message, WPARAM wParam, LPARAM lParam)
{
    Engine &e = engine();
    PostToWindowOrThread(e.notify, e.notifyThread, message, wParam, lParam);
}

void progress()
{
    Engine &e = engine();
    // An empty file counts as complete, which also avoids a division by zero. With 1000 bytes in
    // all and 256 done the result is 25; the cap at 100 covers a count that outruns the size. An
    // unchanged percentage is not posted again, so small blocks do not flood the receiver.
    const int percent = e.size ? int(std::min<std::uint64_t>(100, e.count * 100 / e.size)) : 100;
    if (percent == e.lastPercent)
        return;
    e.lastPercent = percent;
    post(GetFtpProgressMessage(), WPARAM(percent), LPARAM(e.value));
}

void closePcFile()
{
    Engine &e = engine();
    if (e.file) {
        std::fclose(e.file);
        e.file = nullptr;
    }
}

// Only marks the end: the caller must return without entering another step, and the worker's loop
// stops when it next tests running.
void endChain(int result)
{
    Engine &e = engine();
    e.result = result;
    e.running = false;
}

void endPending(int pending)
{
    engine().pending = pending;
    endChain(0);
}

// ---- Sending ---------------------------------------------------------------------------------

// Inputs that come from the worker itself (a command the library refused to take).
std::deque<Input> &localInputs()
{
    static thread_local std::deque<Input> inputs;
    return inputs;
}

void sendText(const std::string &command, int timeoutMs = kCommandTimeoutMs)
{
    Engine &e = engine();
    // The try is spent before the send, so a refused command uses one up too and a library that
    // keeps refusing cannot make the step repeat forever. A lost connection ends the chain at
    // once, without repeats.
    --e.tries;
    const int sent = e.link->CICommandThread(e.self, e.value, command.c_str(), timeoutMs);
    if (sent == CI_NOT_CONNECTED)
        endChain(FT_NO_CONNECTION);
    else if (sent != CI_SENT)
        localInputs().push_back(I_ERROR);
}

void sendBinary(const std::vector<unsigned char> &frame)
{
    Engine &e = engine();
    --e.tries;
    const int sent = e.link->CIBinaryCommandThread(e.self, e.value, frame.data(), unsigned(frame.size()),
                                                   kCommandTimeoutMs, nullptr, 0);
    if (sent == CI_NOT_CONNECTED)
        endChain(FT_NO_CONNECTION);
    else if (sent != CI_SENT)
        localInputs().push_back(I_ERROR);
}

// The block shrinks to what was read, so the end of the file shows as a short or empty block with
// a true return. False means a read error, which the caller must not mistake for the end.
bool readBlock(std::vector<unsigned char> &block, std::size_t most)
{
    Engine &e = engine();
    block.resize(most);
    const std::size_t n = e.file ? std::fread(block.data(), 1, most, e.file) : 0;
    block.resize(n);
    return !e.file || !std::ferror(e.file);
}

void enter(Step step);

void sendStep()
{
    Engine &e = engine();
    switch (e.step) {
    case S_CHECK: sendText("L?"); break;
    case S_SIZE: sendText("FT" + e.remoteName); break;
    case S_VOLUME_QUERY: sendText("FVG"); break;
    case S_VOLUME_SET: sendText("FVC" + e.volume); break;
    case S_FLASH_QUERY: sendText("L_FLASH"); break;
    case S_FREE:
    case S_FREE_AGAIN: sendText("FS"); break;
    case S_EXISTS: sendText("FE" + e.remoteName); break;
    case S_DELETE: sendText("FD" + e.remoteName); break;
    case S_FLASH_CHECK: sendText("LEA:\\CHKFFS.EXE /q /f", kFlashCheckTimeoutMs); break;
    case S_DRIVE: sendText("FVC" + e.driveRoot); break;
    case S_OPEN:
    case S_REOPEN: sendText("FO" + e.remoteName); break;
    case S_CLOSE_REOPEN:
    case S_CLOSE: sendText("FC"); break;
    case S_READ:
        if (e.binary)
            sendBinary({'%', 'R'});
        else
            sendText("FXR");
        break;
    case S_WRITE: {
        std::vector<unsigned char> block;
        if (!readBlock(block, e.binary ? kBinaryBlock : kHexBlock)) {
            // The remote file is already open at this point, so it is closed first; the pending
            // reason survives a good close and becomes the result.
            e.pending = FT_NO_SOURCE;
            enter(S_CLOSE);
            return;
        }
        e.blockBytes = block.size();
        // Binary frames carry a block number, not an offset: count 768 is block 3. The division is
        // exact because a short block is the last one, so count is a multiple of 256 whenever
        // another block is due.
        if (e.binary)
            sendBinary(BinaryWriteFrame(unsigned(e.count / kBinaryBlock), block.data(), block.size()));
        else
            sendText(EncodeHexBlock(block.data(), block.size()));
        break;
    }
    case S_POSITION:
        if (e.binary)
            sendBinary(BinaryPositionFrame(unsigned(e.count / kBinaryBlock)));
        else
            sendText("FXS" + std::to_string(e.count));
        break;
    case S_SET_TIME: sendText(FileTimeCommand(e.remoteName, e.modified)); break;
    case S_LIBRARY: break;
    }
}

void startLibraryTransfer()
{
    Engine &e = engine();
    e.libraryFailed = false;
    e.libraryCancelled = false;
    // The deadline must be set before the library starts, since the step was already changed and
    // libraryWatch() measures silence against it. Each report moves it on.
    e.libraryDeadline = TransferClockMs() + kLibrarySilenceMs;
    // The library reports a transfer's end only once it is over, so a refusal as busy is real.
    const int started = e.link->FileTransferStart(e.self, e.pcName.c_str(), e.remoteName.c_str(),
                                                  e.fromController ? FILE_TRANSFER_READ : FILE_TRANSFER_WRITE);
    if (started == 0)
        return;
    // The library took nothing on and will report nothing: its reason is the result.
    switch (started) {
    case FT_NO_SOURCE:
    case FT_NO_DESTINATION:
    case FT_BUSY:
    case FT_NO_CONNECTION:
    case FT_NO_THREAD: endPending(started); break;
    default: endPending(FT_PROTOCOL_ERROR); break;
    }
}

void enter(Step step)
{
    Engine &e = engine();
    // The library moves the data itself when it can (TFTP, or reading on the line).
    if (step == S_OPEN && CControllerLink::CanTransferFiles(e.fromController) == 1)
        step = S_LIBRARY;
    e.step = step;
    // Entering a step renews its tries and drops chunks of an earlier answer. Code that must keep
    // the remaining tries sets the step itself and calls sendStep(), as the positioning does.
    e.tries = triesOf(step);
    e.chunks.clear();
    if (step == S_LIBRARY) {
        startLibraryTransfer();
        return;
    }
    sendStep();
}

// One more send of the step, or false when its tries are used up.
bool again()
{
    Engine &e = engine();
    if (e.tries <= 0)
        return false;
    ++e.retryStatistics;
    sendStep();
    return true;
}

bool roomFor()
{
    Engine &e = engine();
    // A file of 1000 bytes needs at least 1768 bytes free. The figure is the last one the
    // controller gave, so after a deletion it is stale until S_FREE_AGAIN asks anew.
    return e.freeSpace >= e.size + kRoomReserve;
}

void openPcFile()
{
    Engine &e = engine();
    closePcFile();
    // The PC file is opened only after the remote one, so an earlier failure leaves an existing
    // destination file untouched, although "wb" would empty it. If the open fails, the remote file
    // still has to be closed.
    e.file = std::fopen(e.pcName.c_str(), e.fromController ? "wb" : "rb");
    if (!e.file) {
        e.pending = FT_NO_SOURCE;
        enter(S_CLOSE);
        return;
    }
    e.count = 0;
    enter(e.fromController ? S_READ : S_WRITE);
}

// Back to the last good block: the PC file is set to the count and the far end positioned.
void reposition()
{
    Engine &e = engine();
    // A block that was sent has moved the read position past count, so without this the repeat
    // would send the following block. The seek also clears the end-of-file mark left by a short
    // read.
    if (e.file)
        std::fseek(e.file, long(e.count), SEEK_SET);
    if (e.tries <= 0) {
        e.pending = FT_PROTOCOL_ERROR;
        if (e.fromController)
            endChain(0);
        else
            enter(S_CLOSE);
        return;
    }
    ++e.retryStatistics;
    // The step is set without enter(), so positioning draws on the block's own tries. With five
    // tries the sends are block, position, block, position, block; a third bad block then finds
    // none left and the transfer fails. A good block goes through enter() and starts again with
    // five.
    e.step = S_POSITION;
    sendStep();
}

void afterWrittenOrRead()
{
    Engine &e = engine();
    // A file that failed on the way keeps its remote time; only a complete one gets the PC's.
    if (!e.fromController && e.pending == 0)
        enter(S_SET_TIME);
    else if (e.pending == 0)
        endChain(FT_TRANSFERRED);
    else
        endChain(0);
}

// ---- The steps -------------------------------------------------------------------------------

void onInput(Input input, const std::string &answer)
{
    Engine &e = engine();
    if (input == I_CANCEL) {
        if (e.step == S_LIBRARY && !e.libraryCancelled) {
            e.link->FileTransferCancel();
            e.libraryCancelled = true;
            // On the line the library still reports its end, which is awaited; TFTP ends silently.
            if (CControllerLink::UsedCommPlatform() == CORVANE_SERIAL) {
                // The loop keeps running here, so the library's end report can still arrive;
                // libraryWatch() ends the chain if it does not.
                e.libraryDeadline = TransferClockMs() + kLibraryEndWaitMs;
                return;
            }
        }
        endChain(FT_CANCELLED);
        return;
    }
    const bool reply = input == I_REPLY;
    const std::string &t = answer;
    switch (e.step) {
    case S_CHECK:
        // The answer needs only to begin with the expected platform text; whatever follows is
        // ignored. A wrong answer ends as no connection, whereas errors and timeouts end as a
        // protocol error.
        if (reply && t.compare(0, CControllerLink::RemoteKernelPlatform().size(), CControllerLink::RemoteKernelPlatform()) == 0) {
            enter(e.fromController ? S_SIZE : S_VOLUME_QUERY);
        } else if (!again()) {
            endChain(reply ? FT_NO_CONNECTION : FT_PROTOCOL_ERROR);
        }
        return;
    case S_SIZE: {
        std::uint32_t size = 0;
        if (reply && ParseRemoteFileSize(t, &size)) {
            e.size = size;
            enter(S_OPEN);
        } else if (!again()) {
            // An answer that cannot be read is a protocol error, but an error or timeout on the
            // size query is taken as a missing remote file.
            endPending(reply ? FT_PROTOCOL_ERROR : FT_NO_SOURCE);
        }
        return;
    }
    case S_VOLUME_QUERY:
        if (reply && ParseVolumeAnswer(t, &e.volume))
            enter(S_VOLUME_SET);
        else if (!again())
            endPending(FT_PROTOCOL_ERROR);
        return;
    case S_VOLUME_SET:
        if (reply && IsBlankAnswer(t))
            enter(S_FLASH_QUERY);
        else if (!again())
            endPending(FT_PROTOCOL_ERROR);
        return;
    case S_FLASH_QUERY:
        if (reply && ParseFlagAnswer(t, &e.flash))
            enter(S_FREE);
        else if (!again())
            endPending(FT_PROTOCOL_ERROR);
        return;
    case S_FREE:
    case S_FREE_AGAIN: {
        std::uint64_t free = 0;
        if (reply && ParseNumberAnswer(t, &free)) {
            e.freeSpace = free;
            if (e.step == S_FREE_AGAIN)
                enter(S_DRIVE);
            else if (CControllerLink::CanTransferFiles(e.fromController) == 1)
                enter(S_EXISTS);
            else
                enter(roomFor() ? S_DRIVE : S_DELETE);
        } else if (!again()) {
            endPending(FT_PROTOCOL_ERROR);
        }
        return;
    }
    case S_EXISTS: {
        int exists = 0;
        if (reply && ParseFlagAnswer(t, &exists)) {
            if (exists)
                enter(S_DELETE);
            else
                goto roomCheck;
        } else if (!again()) {
            endPending(FT_PROTOCOL_ERROR);
        }
        return;
    }
    case S_DELETE:
        if (reply && IsBlankAnswer(t))
            goto roomCheck;
        if (again())
            return;
        // A deletion refused with an error does not end the transfer, as there may have been
        // nothing to delete. The flash check or a new count of free space follows, and S_DRIVE
        // decides on the room. A timeout or an odd answer does end it.
        if (input == I_ERROR)
            enter(e.flash ? S_FLASH_CHECK : S_FREE_AGAIN);
        else
            endPending(FT_PROTOCOL_ERROR);
        return;
    case S_FLASH_CHECK:
        // This command has one try and its own timeout of two minutes. Anything but "=0", a
        // timeout included, is reported as no room.
        if (reply && t == "=0")
            enter(S_FREE_AGAIN);
        else
            endPending(FT_NO_ROOM);
        return;
    case S_DRIVE:
        if (reply && IsBlankAnswer(t)) {
            // The final verdict on room falls here, since S_FREE_AGAIN leads to this step without
            // judging the new figure.
            if (roomFor())
                enter(S_OPEN);
            else
                endPending(FT_NO_ROOM);
        } else if (!again()) {
            endPending(FT_PROTOCOL_ERROR);
        }
        return;
    case S_OPEN:
    case S_REOPEN:
        if (reply && IsBlankAnswer(t)) {
            openPcFile();
        } else if (!again()) {
            // When both opens fail and the last failure is an error, a close is sent and the open
            // gets two more tries as S_REOPEN. That step is separate so that a second failure ends
            // the transfer instead of looping back to the close.
            if (e.step == S_OPEN && input == I_ERROR)
                enter(S_CLOSE_REOPEN);
            else if (e.step == S_REOPEN && !reply)
                endPending(e.fromController ? FT_NO_SOURCE : FT_NO_DESTINATION);
            else
                endPending(FT_PROTOCOL_ERROR);
        }
        return;
    case S_CLOSE_REOPEN:
        // The outcome of this close does not matter: once its tries are used up the reopen is
        // attempted anyway.
        if ((reply && IsBlankAnswer(t)) || !again())
            enter(S_REOPEN);
        return;
    case S_READ: {
        std::string data;
        bool good = false;
        if (e.binary && input == I_BINARY) {
            unsigned char buffer[CORVANE_BINARY_SIZE];
            int length = 0;
            int address = 0;
            // The block's address must match the bytes already stored: address 3 is good only when
            // count is 768. A repeated or skipped block is thus never written, and leads to
            // positioning instead.
            good = CControllerLink::GetBinaryReceiveBuffer(e.link->GetOwner(), buffer, &length, &address) == 1
                   && std::uint64_t(address) * 256 == e.count;
            if (good)
                data.assign(reinterpret_cast<char *>(buffer), std::size_t(length));
        } else if (!e.binary && reply) {
            good = DecodeHexBlock(t, &data);
        }
        if (good && !data.empty() && std::fwrite(data.data(), 1, data.size(), e.file) != data.size()) {
            endPending(FT_NO_DESTINATION);
            return;
        }
        if (!good) {
            reposition();
            return;
        }
        e.count += data.size();
        progress();
        // The end of the file: a short binary block or an empty text block; the file is closed.
        if ((e.binary && data.size() < kBinaryBlock) || (!e.binary && data.empty()))
            enter(S_CLOSE);
        else
            enter(S_READ);
        return;
    }
    case S_WRITE: {
        const bool good = e.binary ? (reply && !t.empty() && t[0] == '!') : (reply && IsBlankAnswer(t));
        if (!good) {
            reposition();
            return;
        }
        e.count += e.blockBytes;
        progress();
        // The end is signalled by a block that is not full, so a file that fills its last block
        // needs one more. In binary, 512 bytes go as 256, 256 and 0; 300 bytes go as 256 and 44.
        // In text the last block is an empty one: 70 bytes go as 32, 32, 6 and 0.
        const bool last = e.binary ? e.blockBytes < kBinaryBlock : e.blockBytes == 0;
        enter(last ? S_CLOSE : S_WRITE);
        return;
    }
    case S_POSITION: {
        std::uint64_t at = 0;
        const bool good = e.binary ? (reply && !t.empty() && t[0] == '!')
                                   : (reply && ParseNumberAnswer(t, &at) && at == e.count);
        if (good) {
            // Returns to the block step without renewing the tries; otherwise a block that fails
            // each time would be repeated without end.
            e.step = e.fromController ? S_READ : S_WRITE;
            sendStep();
        } else {
            reposition();
        }
        return;
    }
    case S_CLOSE:
        if (reply && IsBlankAnswer(t)) {
            afterWrittenOrRead();
        } else if (!again()) {
            // A close that keeps failing leaves the remote file in doubt: never a success.
            endPending(FT_PROTOCOL_ERROR);
        }
        return;
    case S_SET_TIME:
        if (reply && !t.empty() && t[0] == '=' && t.find(',') != std::string::npos)
            endChain(FT_TRANSFERRED);
        else if (!again())
            endPending(FT_PROTOCOL_ERROR);
        return;
    case S_LIBRARY:
        return;
    }
    return;

roomCheck:
    // Reached after a deletion or when there was no remote file. The free space is still the
    // figure from before, so a deletion that made room is noticed only through S_FREE_AGAIN.
    if (roomFor())
        enter(S_DRIVE);
    else if (e.flash)
        enter(S_FLASH_CHECK);
    else
        enter(S_FREE_AGAIN);
}

// The library's own transfer reports: (0, bytes) progress, (1, 0) the end, anything else a failure.
void onLibraryReport(WPARAM wParam, LPARAM lParam)
{
    Engine &e = engine();
    e.libraryDeadline = TransferClockMs() + (e.libraryFailed || e.libraryCancelled ? kLibraryEndWaitMs : kLibrarySilenceMs);
    if (wParam == 0) {
        if (lParam > 0) {
            // Each report carries the bytes since the last one, not a total. For a file of 1000
            // bytes, reports of 512 and 488 make the count equal the size, which the end report
            // requires for success.
            e.count += std::uint64_t(lParam);
            progress();
        }
        return;
    }
    if (wParam == 1) {
        if (e.libraryCancelled) {
            endChain(FT_CANCELLED);
        } else if (e.libraryFailed || e.count != e.size) {
            // A failure the library reported, or one it could not tell apart from progress.
            endPending(FT_PROTOCOL_ERROR);
        } else if (e.fromController && CControllerLink::UsedCommPlatform() == CORVANE_SERIAL) {
            // The library opened the remote file on the line and leaves it open.
            enter(S_CLOSE);
        } else {
            afterWrittenOrRead();
        }
        return;
    }
    e.libraryFailed = true;
    // A TFTP failure is the library's last word: end now. On the line its end report follows.
    if (CControllerLink::UsedCommPlatform() != CORVANE_SERIAL) {
        e.link->FileTransferCancel();
        endPending(FT_PROTOCOL_ERROR);
    }
}

void libraryWatch()
{
    Engine &e = engine();
    if (e.step != S_LIBRARY || !e.running || TransferClockMs() < e.libraryDeadline)
        return;
    if (!e.libraryCancelled)
        e.link->FileTransferCancel();
    // The library has been silent past its deadline. Pending may be set after endChain(), because
    // the result is worked out only when the loop has ended.
    endChain(e.libraryCancelled ? FT_CANCELLED : 0);
    if (!e.libraryCancelled)
        e.pending = FT_PROTOCOL_ERROR;
}

void onMessage(const plat::Msg &msg, UINT replyMessage)
{
    Engine &e = engine();
    if (msg.message != replyMessage)
        return;
    // Replies that arrive after the chain has ended must not drive a step, but their atoms are
    // still dropped.
    if (!e.running) {
        DropReplyAtom(msg.wParam);
        return;
    }
    if (e.step == S_LIBRARY) {
        DropReplyAtom(msg.wParam);
        if (IsLateCommandAnswer(msg.wParam))
            return;
        onLibraryReport(msg.wParam, msg.lParam);
        return;
    }
    if (msg.wParam == CI_REPLY_BINARY_READY) {
        onInput(I_BINARY, {});
        return;
    }
    std::string answer;
    switch (ReadReply(msg.wParam, &answer)) {
    // A partial answer is only collected; the step sees nothing until the final piece, which is
    // joined to the end. An error or timeout discards the pieces, so a repeated command starts
    // with an empty answer.
    case ReplyKind::MoreChunks: e.chunks += answer; return;
    case ReplyKind::Error:
        e.chunks.clear();
        onInput(I_ERROR, {});
        return;
    case ReplyKind::Timeout:
        e.chunks.clear();
        onInput(I_TIMEOUT, {});
        return;
    case ReplyKind::Answer:
        answer = e.chunks + answer;
        e.chunks.clear();
        onInput(I_REPLY, answer);
        return;
    }
}

void fileTransferThread()
{
    Engine &e = engine();
    InitTimeBias();
    int result = 0;
    {
        plat::ThreadMessageQueue queue;
        e.self = queue.threadId();
        e.workerId = e.self;
        const UINT replyMessage = CControllerLink::JQX4CIWindowMsg();
        localInputs().clear();
        e.pending = 0;
        e.result = 0;
        e.lastPercent = -1;
        e.count = 0;
        e.flash = 0;
        e.volume.clear();
        e.retryStatistics = 0;
        e.binary = CControllerLink::MayUseBinaryFileCommands() == 1;
        if (e.pcName.empty()) {
            e.result = FT_NO_SOURCE;
        } else if (e.remoteName.empty()) {
            e.result = FT_NO_DESTINATION;
        } else {
            e.running = true;
            enter(S_CHECK);
        }
        std::uint32_t lastTick = plat::GetTickCount();
        bool cancelled = false;
        while (e.running) {
            // The cancel is fed in once. A second I_CANCEL would find libraryCancelled set and end
            // the chain at once, cutting short the wait for the library's end report.
            if (e.abort && !cancelled) {
                cancelled = true;
                e.pending = FT_CANCELLED;
                onInput(I_CANCEL, {});
                continue;
            }
            if (!localInputs().empty()) {
                const Input input = localInputs().front();
                localInputs().pop_front();
                onInput(input, {});
                continue;
            }
            plat::Msg msg;
            // The limited wait lets the loop come round without a message, which the abort flag,
            // the library deadline and the tick timer depend on.
            if (queue.getMessage(msg, 25))
                onMessage(msg, replyMessage);
            libraryWatch();
            AdvanceTickTimer(&lastTick);
        }
        // Closed before the end is handed on, so a received file is flushed by the time the caller
        // hears of it.
        closePcFile();
        // An abort set at any time before this line gives FT_CANCELLED, even when the last step
        // had already succeeded.
        result = e.abort ? FT_CANCELLED : (e.pending ? e.pending : e.result.load());
        DropQueuedReplies(queue, replyMessage);
        e.workerId = 0;
    }
    e.result = result;
    EndTransferWorker(e, WPARAM(result));
}

std::string formatted(UINT id, const std::string &a, const std::string &b, unsigned size = 0, bool withSize = false)
{
    std::string t = text(id);
    if (withSize) {
        const auto at = t.find("%u");
        if (at != std::string::npos)
            t.replace(at, 2, std::to_string(size));
    }
    for (const std::string *s : {&a, &b}) {
        const auto at = t.find("%s");
        if (at != std::string::npos)
            t.replace(at, 2, *s);
    }
    return t;
}

int refuse(int result, UINT id, const char *suffix = "")
{
    engine().result = result;
    show(text(id) + suffix);
    return result;
}

} // namespace

UINT GetFtpCompleteMessage()
{
    return GetJQX4FTPWindowMsgComplete();
}

UINT GetFtpProgressMessage()
{
    return GetJQX4FTPWindowMsgProgress();
}

int IsFileTransferBusy()
{
    return engine().busy ? 1 : 0;
}

int GetFileTransferResult()
{
    return engine().result;
}

int GetFileTransferRetries()
{
    return engine().retryStatistics;
}

int StartFileTransfer(CControllerLink *link, const char *destination, const char *source, HWND notify, int value,
                      int fromController, DWORD notifyThread)
{
    Engine &e = engine();
    std::lock_guard lock(e.startMutex);
    e.result = 0;
    GetFtpCompleteMessage();
    GetFtpProgressMessage();
    if (e.busy) {
        // A transfer that is just finishing gets a moment to do so before the new one is refused.
        // The start mutex stays held meanwhile, so other starters wait as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (e.busy)
            return refuse(FT_BUSY, IDS_FT_BUSY);
    }
    const std::string src = source ? source : "";
    const std::string dst = destination ? destination : "";
    if (src.empty())
        return refuse(FT_NO_SOURCE, IDS_FT_NO_SOURCE);
    if (dst.empty())
        return refuse(FT_NO_DESTINATION, IDS_FT_NO_DESTINATION);
    if (!link || CControllerLink::UsedCommPlatform() == 0)
        return refuse(FT_NO_CONNECTION, IDS_FT_NO_CONNECTION);

    e.fromController = fromController ? 1 : 0;
    e.remoteName = e.fromController ? src : dst;
    e.pcName = e.fromController ? dst : src;
    e.link = link;
    e.notify = notify;
    e.notifyThread = notifyThread;
    e.value = value;
    e.driveRoot = e.remoteName.substr(0, 1) + ":\\";
    e.size = 0;
    e.modified = 0;
    if (!e.fromController) {
        std::FILE *file = std::fopen(e.pcName.c_str(), "rb");
        int size = 0;
        std::int64_t modified = 0;
        if (!file || !GetFileSizeAndTime(e.pcName, &size, &modified)) {
            if (file)
                std::fclose(file);
            e.link = nullptr;
            return refuse(FT_NO_SOURCE, IDS_FT_NO_SOURCE);
        }
        std::fclose(file);
        // Passing through 32 unsigned bits keeps a negative int from widening to a huge 64-bit
        // size: -2147483648 becomes 2147483648.
        e.size = std::uint32_t(size);
        e.modified = modified;
    }
    e.flash = 0;
    // Upload and download are seen from the controller: a file coming from it is an upload, one
    // sent to it a download.
    if (e.fromController)
        show(formatted(IDS_FT_UPLOAD_FILE, e.remoteName, e.pcName));
    else
        show(formatted(IDS_FT_DOWNLOAD_FILE, e.pcName, e.remoteName, unsigned(e.size), true));
    // The flag is cleared before busy is set. In the other order an abort arriving in between
    // would be accepted and then wiped out.
    e.abort = false;
    e.busy = true;
    try {
        std::thread(fileTransferThread).detach();
    } catch (...) {
        e.busy = false;
        e.link = nullptr;
        e.notify = nullptr;
        e.notifyThread = 0;
        e.value = 0;
        return refuse(FT_NO_THREAD, IDS_FT_CANNOT_START, "\r\n");
    }
    return 0;
}

int AbortFileTransfer()
{
    Engine &e = engine();
    if (!e.busy)
        return 1;
    // Only raises the flag; the worker acts on it at its next turn. The start mutex is not taken,
    // so a start waiting on a busy engine does not hold up the abort.
    e.abort = true;
    show(text(IDS_FT_TERMINATED));
    return 0;
}
