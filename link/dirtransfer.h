#pragma once
// The directory transfer: copies a directory tree between the PC and a controller in a worker
// thread of its own. Towards the controller it makes the missing remote directories, lists the
// remote tree, compares it with the local one by size and time, deletes remote files that differ
// (and, on request, those without a local counterpart), removes remote directories that have no
// local counterpart, sends the remaining files and sets their remote date and time. From the
// controller it lists the remote tree, makes the local directories and fetches every file,
// setting each local file's time to the remote one. Each file goes through the access library's
// own transfer; everything else is command-interpreter commands. Local names travel in upper-case
// 8.3 form.
//
// Messages to the notify window (else the notify thread): "JQX4FTPWindowMsgFileInfo" per file
// (an atom "%s %d bytes" with the relative path and size, the value), "JQX4FTPWindowMsgProgress"
// (bytes of the block just moved or of a file found up to date, 0), "JQX4CIWindowMsg" once after
// the local scan (0x5A0000, total bytes of the local files) and "JQX4FTPWindowMsgComplete" at the
// end (0 or the error text id, the value).

#include "platform/wintypes.h"

#include <string>
#include <vector>

class CControllerLink;

enum : UINT {
    IDS_DT_SCANNING_LOCAL = 2100,
    IDS_DT_REQUEST_DRIVES = 2103,
    IDS_DT_CHECK_DIRECTORY = 2104,
    IDS_DT_CREATE_DIRECTORY = 2105,
    IDS_DT_REQUEST_FILES = 2106,
    IDS_DT_DELETING_FILES = 2107,
    IDS_DT_TRANSFERRING = 2109,
    IDS_DT_NO_THREAD = 2200,
    IDS_DT_CANNOT_OPEN = 2201,
    IDS_DT_CANNOT_LOGON = 2202,
    IDS_DT_BAD_COMMUNICATION = 2203,
    IDS_DT_NO_DRIVE = 2204,
    IDS_DT_NO_LOCAL_DIRECTORY = 2205,
    IDS_DT_CANNOT_CREATE_DIRECTORY = 2206,
    IDS_DT_NAMES_SKIPPED = 2207,
};
// The completion of a directory transfer that was aborted ("File transfer has been terminated").
constexpr UINT IDS_DT_ABORTED = 5601;

// The first parameter of the "JQX4CIWindowMsg" that carries the total size of the local files.
constexpr WPARAM kDirectoryTotalSize = 0x5A0000;

// 0 started; 1 the local root is given but does not exist; 2 the remote root is empty or holds
// no backslash; 3 a directory transfer is running; 6 the worker cannot be started. The
// connection of the library must be open and logged in.
int TransferDirectory(CControllerLink *link, const char *localRoot, const char *remoteRoot, int subdirectories,
                      int deleteRemoteExtras, int fromController, HWND notify, int value, DWORD notifyThread);
// The same for the transfer dialog, which shows the steps itself: it gets the status message
// (text id of each step, then of the error), the counter message (file number, number of files),
// the file info, the percent of the file under way as progress, and the completion.
int TransferDirectoryForDialog(CControllerLink *link, const char *localRoot, const char *remoteRoot,
                               int subdirectories, int deleteRemoteExtras, int fromController, HWND dialog);
UINT GetDirectoryTransferStatusMessage();
UINT GetDirectoryTransferCounterMessage();
// 1 when none runs; else 0: the transfer stops (cancelling the file under way) and completes with
// IDS_DT_ABORTED.
int AbortDirectoryTransfer();
int IsDirectoryTransferBusy();
UINT GetFileInfoMessage();
// The status text id of the step under way, and the error id of the last run (0 success).
UINT GetDirectoryTransferStatus();
UINT GetDirectoryTransferError();
// Text of a status or error id (from the program's string table). IDS_DT_NAMES_SKIPPED, the end
// of a run that moved everything else, is followed by the names left out, one per line, each with
// its reason.
std::string DirectoryTransferText(UINT id);
// The names the last run left out, "name: reason" each.
std::vector<std::string> GetDirectoryTransferSkipped();
