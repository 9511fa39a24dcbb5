#include "corvane/filetransfer.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/library.h"
#include "corvane/udptransport.h"

#include "platform/messages.h"
#include "platform/atoms.h"
#include "platform/tickcount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace corvane {

namespace {

struct TransferSlot
{
    std::string pcFile;
    std::string remoteFile;
    int direction = 0;
    std::atomic<bool> run{false};
    std::atomic<bool> active{false};
    std::atomic<bool> lost{false}; // stopped because the connection went away
    DWORD caller = 0;
    std::thread thread;
};

TransferSlot &serialSlot()
{
    static auto *slot = OwnedByLibrary(new TransferSlot);
    return *slot;
}

TransferSlot &tftpSlot()
{
    static auto *slot = OwnedByLibrary(new TransferSlot);
    return *slot;
}

std::mutex g_startMutex;

constexpr int kBlockTftp = 512;
constexpr DWORD kTftpReportMs = 55;
constexpr int kBlockBinary = 256;
constexpr int kBlockWrite = 32;
const char kCannotOpen[] = "Could not open PC file";
const char kCannotWrite[] = "Could not write PC file";
const char kNoWriteCommands[] = "File writing needs binary file commands";

void report(DWORD caller, WPARAM wParam, LPARAM lParam)
{
    plat::PostThreadMessage(caller, conn().replyMessage, wParam, lParam);
}

void reportText(DWORD caller, const char *text)
{
    PostCIReply(text, CI_REPLY_ERROR, nullptr, caller, 0);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case digits do not decode
}

unsigned asciiSum(const char *text, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<unsigned char>(text[i]);
    return sum & 0xFF;
}

// Decodes "FXR" + hexadecimal pairs + two check digits; false for a bad block.
bool decodeHexBlock(const std::string &text, std::string &bytes)
{
    if (text.size() < 5 || (text.size() - 5) % 2 != 0)
        return false;
    const std::size_t digits = text.size() - 5;
    const int hi = hexDigit(text[text.size() - 2]);
    const int lo = hexDigit(text[text.size() - 1]);
    if (hi < 0 || lo < 0 || unsigned(hi * 16 + lo) != asciiSum(text.data() + 3, digits))
        return false;
    bytes.clear();
    for (std::size_t i = 3; i < 3 + digits; i += 2) {
        const int a = hexDigit(text[i]);
        const int b = hexDigit(text[i + 1]);
        if (a < 0 || b < 0)
            return false;
        bytes += char(a * 16 + b);
    }
    return true;
}

std::string encodeHexBlock(const unsigned char *bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0xF];
    }
    const unsigned sum = asciiSum(hex.data(), hex.size());
    return "FXW" + hex + digits[sum >> 4] + digits[sum & 0xF];
}

// What ends a transfer, posted only after the PC file is closed and the transfer no longer counts
// as running, so that the caller may read the file or start the next transfer at once.
struct Ending
{
    WPARAM failure = 0; // 0: none; else the failure's flags
    std::string text;   // a failure with a text
    bool endReport = false;

    void fail(WPARAM flags)
    {
        if (!failure)
            failure = flags;
    }
    void fail(const char *why)
    {
        if (!failure) {
            failure = CI_REPLY_ERROR;
            text = why;
        }
    }
};

// Closes the PC file, marks the slot idle, then reports.
void finish(TransferSlot *slot, DWORD caller, std::FILE *file, bool reading, Ending ending)
{
    // A file read from the far end that cannot be completed on disk is no success.
    if (file && std::fclose(file) != 0 && reading)
        ending.fail(kCannotWrite);
    if (!slot->run && slot->lost)
        ending.fail(CI_REPLY_CONNECTION_LOST);
    slot->run = false;
    slot->active = false;
    if (!ending.text.empty())
        reportText(caller, ending.text.c_str());
    else if (ending.failure)
        report(caller, ending.failure, 0);
    if (ending.endReport)
        report(caller, 1, 0);
}

// The serial transfer: command-interpreter file commands through the protocol engine, with the
// replies coming back to this thread's own queue.
void comFileTransferThread(TransferSlot *slot)
{
    const bool reading = slot->direction == FILE_TRANSFER_READ;
    const DWORD caller = slot->caller;
    Ending ending;
    // The serial transfer always ends with its end report, after a failure too.
    ending.endReport = true;
    std::FILE *file = std::fopen(slot->pcFile.c_str(), reading ? "wb" : "rb");
    if (!file) {
        ending.fail(kCannotOpen);
        finish(slot, caller, file, reading, ending);
        return;
    }
    plat::ThreadMessageQueue queue;
    std::string command = "FO" + slot->remoteFile;
    int step = 1;
    int retries = 0;
    long total = 0;
    int lastBlock = 0;
    WPARAM lastFlags = 0;
    const auto sendCommand = [&]() -> bool {
        if (++retries > 3) {
            // A bad block leaves no flags; it is a failure all the same.
            ending.fail(lastFlags ? lastFlags : CI_REPLY_ERROR);
            return false;
        }
        const int sent = QueueOrSendCommand(0, nullptr, queue.threadId(), step,
                                            reinterpret_cast<const BYTE *>(command.data()), int(command.size()),
                                            conn().timeoutSerialFile, nullptr);
        switch (sent) {
        case CI_SENT:
            return true;
        case CI_NOT_CONNECTED:
            // The line went down between two blocks.
            ending.fail(CI_REPLY_CONNECTION_LOST);
            return false;
        default:
            // The queue is full or the line refused the bytes: no answer will ever come.
            ending.fail(CI_REPLY_ERROR);
            return false;
        }
    };
    bool going = sendCommand();
    while (going && slot->run) {
        plat::Msg msg;
        if (!queue.getMessage(msg, 25))
            continue;
        if (msg.message != conn().replyMessage)
            continue;
        const WPARAM flags = msg.wParam == CI_REPLY_BINARY_READY ? 0 : (msg.wParam & ~CI_REPLY_ATOM_MASK);
        std::string text;
        if (msg.wParam != CI_REPLY_BINARY_READY) {
            const ATOM atom = ATOM(msg.wParam & CI_REPLY_ATOM_MASK);
            if (atom) {
                char buffer[513] = {};
                plat::GlobalGetAtomName(atom, buffer, sizeof buffer);
                plat::GlobalDeleteAtom(atom);
                text = buffer;
            }
        }
        if (flags & CI_REPLY_CONNECTION_LOST) {
            // No try can get through any more: the failure report, then the end.
            ending.fail(CI_REPLY_CONNECTION_LOST);
            break;
        }
        lastFlags = flags & (CI_REPLY_ERROR | CI_REPLY_TIMEOUT);
        if (lastFlags) {
            going = sendCommand(); // the same command again
            continue;
        }
        if (flags & ~CI_REPLY_ATOM_MASK)
            continue; // a chunk of an over-long answer: not a file answer
        if (reading) {
            std::string data;
            bool good = false;
            if (msg.wParam == CI_REPLY_BINARY_READY) {
                unsigned char buffer[CORVANE_BINARY_SIZE];
                int length = 0;
                int address = 0;
                good = GetBinaryReceiveBuffer(buffer, &length, &address) == 1 && long(address) * 256 == total;
                if (good)
                    data.assign(reinterpret_cast<char *>(buffer), std::size_t(length));
            } else if (text.compare(0, 3, "FXR") == 0) {
                good = decodeHexBlock(text, data);
            } else if (text.compare(0, 2, "FO") == 0 || text.compare(0, 3, "FXS") == 0) {
                good = true;
            }
            if (!good) {
                command = "FXS" + std::to_string(total);
                going = sendCommand();
                continue;
            }
            const bool ack = msg.wParam != CI_REPLY_BINARY_READY && text.compare(0, 3, "FXR") != 0;
            // The answer to a reposition does not clear the tries, or a far end that keeps
            // sending bad blocks would keep the transfer going for ever.
            if (text.compare(0, 3, "FXS") != 0)
                retries = 0;
            if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
                ending.fail(kCannotWrite);
                break;
            }
            report(caller, 0, LPARAM(data.size()));
            total += long(data.size());
            const bool binary = MayUseBinaryFileCommandsFlag();
            if (!binary) {
                if (!ack && data.empty())
                    break; // an empty block ends the file
                command = "FXR";
            } else {
                if (!ack && data.size() < std::size_t(kBlockBinary))
                    break;
                command = "%R";
            }
            ++step;
            going = sendCommand();
        } else {
            retries = 0;
            if (step == 1) {
                if (!MayUseBinaryFileCommandsFlag()) {
                    // This far end takes no file writes on this line; say so rather than
                    // end as if the file had gone over.
                    ending.fail(kNoWriteCommands);
                    break;
                }
                step = 2;
            } else {
                report(caller, 0, LPARAM(lastBlock));
                if (step == 4)
                    break;
            }
            unsigned char block[kBlockWrite];
            const std::size_t count = std::fread(block, 1, sizeof block, file);
            if (count == 0)
                ++step;
            lastBlock = int(count);
            command = encodeHexBlock(block, count);
            going = sendCommand();
        }
    }
    // Answers that came after the transfer stopped reading (a hang-up or a cancel) give back
    // their atoms.
    for (plat::Msg left; queue.peekMessage(left);) {
        if (left.message == conn().replyMessage && left.wParam != CI_REPLY_BINARY_READY
            && (left.wParam & CI_REPLY_ATOM_MASK))
            plat::GlobalDeleteAtom(ATOM(left.wParam & CI_REPLY_ATOM_MASK));
    }
    finish(slot, caller, file, reading, ending);
}

enum TftpStep { kStart, kAwaitAck, kAwaitData, kAckReceived, kDataReceived };

void putWord(unsigned char *at, unsigned value)
{
    at[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
    at[1] = static_cast<unsigned char>(value & 0xFF);
}

void tftpTransferThread(TransferSlot *slot)
{
    const bool reading = slot->direction == FILE_TRANSFER_READ;
    const DWORD caller = slot->caller;
    const DWORD timeout = DWORD(conn().timeoutTftp);
    Ending ending;
    std::FILE *file = std::fopen(slot->pcFile.c_str(), reading ? "wb" : "rb");
    if (!file) {
        ending.fail(kCannotOpen);
        finish(slot, caller, file, reading, ending);
        return;
    }
    DiscardTftpDatagram();
    unsigned char sent[4 + kBlockTftp + 300];
    int sentLength = 0;
    bool sentData = false;
    unsigned char received[1024];
    unsigned block = 0;
    int step = kStart;
    int events = 0;
    DWORD lastEvent = plat::GetTickCount() - timeout - 1;
    const auto transmit = [&](int length) {
        sentLength = length;
        SendTftpDatagram(sent, length);
    };
    // Progress goes to the caller in sums a few times a second: a message per block would flood
    // its queue and cost each block a wake-up of the caller's thread. The first block is told at
    // once, so that the caller sees the transfer under way.
    LPARAM unreported = 0;
    DWORD lastReport = plat::GetTickCount() - kTftpReportMs;
    const auto reportProgress = [&](std::size_t bytes, bool now) {
        unreported += LPARAM(bytes);
        if (unreported && (now || plat::GetTickCount() - lastReport >= kTftpReportMs)) {
            report(caller, 0, unreported);
            unreported = 0;
            lastReport = plat::GetTickCount();
        }
    };
    while (slot->run) {
        // Each datagram is answered as soon as it arrives; without one the time-out since the
        // last event decides. The wait is cut short now and then to see a cancel.
        const DWORD waited = plat::GetTickCount() - lastEvent;
        const int waitMs = waited > timeout ? 0 : int(std::min<DWORD>(timeout - waited + 1, 50));
        const int n = TakeTftpDatagram(received, sizeof received, waitMs);
        const DWORD now = plat::GetTickCount();
        if (n == 0 && now - lastEvent <= timeout)
            continue;
        lastEvent = now;
        if (n >= 4) {
            const unsigned opcode = (unsigned(received[0]) << 8) | received[1];
            const unsigned number = (unsigned(received[2]) << 8) | received[3];
            if (opcode == 3 && step == kAwaitData && number == block) {
                const std::size_t size = std::size_t(n - 4);
                if (size && std::fwrite(received + 4, 1, size, file) != size) {
                    ending.fail(kCannotWrite);
                    break;
                }
                if (size < std::size_t(kBlockTftp))
                    ending.endReport = true;
                reportProgress(size, ending.endReport);
                step = kDataReceived;
            } else if (opcode == 4 && step == kAwaitAck && number == block) {
                // The acknowledgement of a request carries no bytes of the file.
                if (sentData)
                    reportProgress(std::size_t(sentLength - 4), sentLength < 4 + kBlockTftp);
                step = kAckReceived;
            } else if (opcode == 5) {
                char text[1024] = {};
                std::memcpy(text, received + 4, std::size_t(n - 4));
                ending.fail(text[0] ? text : "TFTP error");
                break;
            }
        }
        if (ending.endReport) {
            // The last block is acknowledged, so that the far end need not send it again.
            putWord(sent, 4);
            putWord(sent + 2, block);
            SendTftpDatagram(sent, 4);
            break;
        }
        if (++events > 5) {
            ending.fail(CI_REPLY_TIMEOUT);
            break;
        }
        switch (step) {
        case kStart: {
            const std::string &name = slot->remoteFile;
            sent[0] = 0;
            sent[1] = reading ? 1 : 2;
            std::memcpy(sent + 2, name.data(), name.size());
            int length = 2 + int(name.size());
            sent[length++] = 0;
            std::memcpy(sent + length, "octet", 6);
            length += 6;
            sentData = false;
            transmit(length);
            events = 0;
            block = reading ? 1 : 0;
            step = reading ? kAwaitData : kAwaitAck;
            break;
        }
        case kAwaitAck:
        case kAwaitData:
            transmit(sentLength);
            break;
        case kAckReceived:
            if (sentData && sentLength < 4 + kBlockTftp) {
                ending.endReport = true;
                break;
            }
            block = (block + 1) & 0xFFFF;
            putWord(sent, 3);
            putWord(sent + 2, block);
            sentData = true;
            transmit(4 + int(std::fread(sent + 4, 1, kBlockTftp, file)));
            events = 0;
            step = kAwaitAck;
            break;
        case kDataReceived:
            putWord(sent, 4);
            putWord(sent + 2, block);
            sentData = false;
            transmit(4);
            block = (block + 1) & 0xFFFF;
            events = 0;
            step = kAwaitData;
            break;
        }
        if (ending.endReport)
            break;
    }
    // What was transferred is told before the end or the failure; a cancel tells nothing more.
    if (slot->run || slot->lost || ending.failure || ending.endReport)
        reportProgress(0, true);
    // A cancel ends without a report (finish reports only an ending or a lost connection).
    finish(slot, caller, file, reading, ending);
}

void joinFinished(TransferSlot &slot)
{
    if (!slot.active && slot.thread.joinable())
        slot.thread.join();
}

} // namespace

bool MayUseBinaryFileCommandsFlag()
{
    return !conn().noBinaryFileCommands;
}

void SerialLineLost()
{
    TransferSlot &slot = serialSlot();
    if (!slot.active)
        return;
    slot.lost = true;
    slot.run = false;
}

void StopFileTransfers(bool connectionClosed)
{
    for (TransferSlot *slot : {&serialSlot(), &tftpSlot()}) {
        slot->lost = connectionClosed && slot->active;
        slot->run = false;
        if (slot->thread.joinable())
            slot->thread.join();
        slot->lost = false;
    }
}

} // namespace corvane

using namespace corvane;

CORVANE_API int FileTransferStart(DWORD threadId, const char *pcFile, const char *remoteFile, int direction)
{
    EnsureLibraryStarted();
    const bool reading = direction == FILE_TRANSFER_READ;
    if (!pcFile || !*pcFile)
        return reading ? 2 : 1;
    if (!remoteFile || !*remoteFile)
        return reading ? 1 : 2;
    // Names are kept to 255 characters; a longer remote name would not fit the request either.
    if (std::strlen(pcFile) > 255 || std::strlen(remoteFile) > 255)
        return reading ? 2 : 1;
    if (!conn().transportOpen)
        return 4;
    std::lock_guard lock(g_startMutex);
    TransferSlot *slot;
    void (*body)(TransferSlot *);
    switch (conn().transport) {
    case kSerial:
        slot = &serialSlot();
        body = &comFileTransferThread;
        break;
    case kIp:
        slot = &tftpSlot();
        body = &tftpTransferThread;
        break;
    default:
        return 255;
    }
    if (slot->active)
        return 3;
    joinFinished(*slot);
    slot->pcFile = pcFile;
    slot->remoteFile = remoteFile;
    slot->direction = reading ? FILE_TRANSFER_READ : FILE_TRANSFER_WRITE;
    slot->caller = threadId;
    slot->run = true;
    slot->active = true;
    slot->lost = false;
    try {
        slot->thread = std::thread(body, slot);
    } catch (...) {
        slot->run = false;
        slot->active = false;
        return 6;
    }
    return 0;
}

CORVANE_API int FileTransferCancel()
{
    switch (conn().transport) {
    case kSerial:
        serialSlot().run = false;
        return 0;
    case kIp:
        tftpSlot().run = false;
        return 0;
    default:
        return -2;
    }
}
