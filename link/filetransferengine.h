#pragma once
// The per-file transfer between the PC and a controller over an open controller binding. One
// transfer at a time per process runs in a worker thread of its own: it checks the controller,
// the remote volume and its room (deleting the old remote file and running the controller's flash
// check when room is short), opens the remote file, moves the data in hexadecimal or binary
// blocks (or lets the access library move it by TFTP or on the line), closes the file and, for a
// file sent to the controller, sets its date and time to the PC file's.
//
// The caller is never blocked: progress ("JQX4FTPWindowMsgProgress": percent, value) and the end
// ("JQX4FTPWindowMsgComplete": result, value) are posted to the notify window when it exists,
// else to the notify thread's queue.

#include "platform/wintypes.h"

class CControllerLink;

enum FileTransferResult {
    FT_TRANSFERRED = 0,
    FT_NO_SOURCE = 1,      // empty source name, PC file cannot be opened, remote file missing
    FT_NO_DESTINATION = 2, // empty destination name, remote file cannot be made
    FT_BUSY = 3,           // another transfer is running
    FT_NO_CONNECTION = 4,  // no transport, or the controller is not the one logged in to
    FT_CANCELLED = 5,
    FT_NO_THREAD = 6,
    FT_PROTOCOL_ERROR = 7, // answers missing or wrong after the step's tries
    FT_NO_ROOM = 8,        // not enough room on the remote drive, or the flash check failed
};

// Texts shown in the messages output.
enum : UINT {
    IDS_FT_TERMINATED = 5601,
    IDS_FT_CANNOT_START = 5602,
    IDS_FT_BUSY = 5603,
    IDS_FT_NO_SOURCE = 5604,
    IDS_FT_NO_DESTINATION = 5605,
    IDS_FT_NO_CONNECTION = 5608,
    IDS_FT_DOWNLOAD_FILE = 5610,
    IDS_FT_UPLOAD_FILE = 5611,
};

// fromController 1: source is the remote file, destination the PC file; 0: the other way. notify
// may be null (then notifyThread receives the messages). Returns 0 when the worker started, else
// the result (1-4, 6), which is then also the engine's result and no completion follows.
int StartFileTransfer(CControllerLink *link, const char *destination, const char *source, HWND notify, int value,
                      int fromController, DWORD notifyThread);
// 1 when no transfer runs; else 0: the transfer ends with 5 (its completion still follows).
int AbortFileTransfer();
int IsFileTransferBusy();
UINT GetFtpCompleteMessage();
UINT GetFtpProgressMessage();
// The result of the last transfer (or of the last refused start).
int GetFileTransferResult();
// Sends that had to be repeated in the last transfer.
int GetFileTransferRetries();
