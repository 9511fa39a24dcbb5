#pragma once
// The download and update of a built project onto a controller: the state they share, the worker
// thread and its chain of command steps. The dialog (build/dialogs/download.h) runs the start
// checks on the UI thread, fills the state and starts the thread; the thread talks to the
// controller through the dialog's binding and reports to the dialog by posted messages only.

#include "platform/wintypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CControllerLink;

// Result codes of a run.
enum DownloadResult : int {
    DL_SUCCESS = 0,
    DL_CANCELLED = 3,
    DL_NO_THREAD = 4,
    DL_NO_REPLY = 5,
    DL_WRONG_CONTROLLER = 7,
    DL_NO_PORT = 8,
    DL_NO_DRIVE = 9,
    DL_FILE_MISSING = 10,
    DL_REMOTE_IO_MODE = 11,
    DL_UPDATE_REFUSED = 12,
    DL_OTHER_PROJECT = 13,
    DL_KERNEL_TOO_OLD = 14,
    DL_TRANSFER_FAILED = 50, // + the transfer engine's result
};

// Events a step receives.
enum DownloadStepKind : int {
    DSK_REPLY = 0,
    DSK_ERROR = 1,
    DSK_TIMEOUT = 2,
    DSK_CANCEL = 3,
    DSK_TRANSFER_END = 4,
    DSK_TOTAL_SIZE = 90,
    DSK_BEGIN = 98,
    DSK_SEND_AGAIN = 99,
};

using DownloadStep = void (*)(int kind, int value, int extra);

struct DownloadState
{
    int running = 0;
    bool updateMode = false;
    bool moduleMode = false;
    bool makeStarted = false;
    bool noMakeWarning = false;
    std::string projectName, projectDir;
    std::string localRunFile, localUpdateFile, localLastDownload;
    std::string target;
    std::string remoteRunFile, remoteUpdateFile;
    std::string requiredDrives, driveList, pendingDrives;
    char portDigit = '1';
    bool stopFirst = false, unloadFirst = false, autostart = false, rebootNeeded = false;
    std::uint32_t totalSize = 0, bytesDone = 0, bytesAtStepStart = 0, currentFileSize = 0;
    std::int64_t storedTime = 0;
    std::string remotePath, localPath, tempPath;
    int deleteIndex = 0, existsIndex = 0, newerIndex = 0, modifiedIndex = 0, transferIndex = 0;
    int retries = 0;
    DownloadStep step = nullptr;
    int result = 0, resultOverride = 0;
    std::atomic<bool> cancelRequest{false};
    bool cancelDelivered = false;
    std::atomic<bool> threadRun{false};
    std::atomic<DWORD> threadId{0};
    HWND dialogWindow = nullptr;
    CControllerLink *binding = nullptr;
    int moduleNumber = -1, moduleSubNumber = -1;

    // Read on the UI thread before the thread starts (PrepareDownloadRun), so that the worker never
    // touches the project object: the lists of the DOWNLOAD section, in key order up to the first
    // missing or empty entry, the web settings and what the login learnt.
    std::vector<std::string> deleteList, existsList, newerList, modifiedList, transferList;
    bool downloadNewDrivers = true;
    bool webDownload = false, webSync = false;
    std::string webPath, webRoot;
    int commPlatform = 0;          // 1 serial line, 2 TCP/IP
    std::string remotePlatform;    // from the login
    int kernelVersion = 0;         // major * 256 + minor
    int remotePlatformPortDigit = 1;
    bool inWebStep = false;
    std::int64_t sendAt = 0;       // tick at which a delayed command goes out (0: none)
    std::string reply;             // the whole text of the last reply, for the current step
    std::string replyPieces;       // the pieces of a long reply so far
};

// One value of a DOWNLOAD list: "size,time,remote local" (size and time as asked for, decimal); the
// remote path ends at the first blank, the local path is the rest. False for a value not of that form.
struct DownloadListEntry
{
    std::uint32_t size = 0;
    std::int64_t time = 0;
    std::string remote, local;
};
bool ParseDownloadListEntry(const std::string &value, bool withSize, bool withTime, bool withLocal,
                            DownloadListEntry &out);

// The controller's answer to "DP" (a module's state): "=" and five numbers, the second of them a
// literal 0; the third is the module's sub-number. False for anything else, also for a number beyond int.
bool ParseModuleStateReply(const std::string &reply, int *subNumber);

// The controller's answer to "FT" name: the size with the file's time after a comma, or "=" and
// the size alone. False for anything else, also for a size beyond 32 bits.
bool ParseFileSizeReply(const std::string &reply, std::uint32_t *size);

DownloadState &GetDownloadState();
int IsDownloadRunning();

// Entry of the Download and Update commands: fills the state from the open project.
void InitDownloadState(bool updateMode);
// Reads what the worker needs of the project and of the logged-in binding into the state.
void PrepareDownloadRun(CControllerLink *binding);
// Starts the worker thread; 0 when it runs, DL_NO_THREAD when it cannot.
int StartDownloadThread();
// Nonzero until the worker has ended (its id cleared).
int IsDownloadThreadAlive();
// Joins the ended worker (call once IsDownloadThreadAlive is 0; harmless when none ran).
void JoinDownloadThread();

// "JQX4DownloadMsgWhatName": the step text is new.
UINT GetDownloadWhatNameMessage();
// The step text the dialog shows: the worker sets it, the dialog reads a copy (both under a lock).
void SetDownloadStepText(const std::string &text);
std::string DownloadStepText();
// Overall percent of the run.
int DownloadPercent();
// Texts of the download (ids as in the table of the download's messages); empty for an unknown id.
const char *DownloadText(UINT id);

// The steps of the chain (the current one is in DownloadState::step).
void DownloadStepIdentify(int kind, int value, int extra);
void DownloadStepUnload(int kind, int value, int extra);
void DownloadStepStop(int kind, int value, int extra);
void DownloadStepStopIoScan(int kind, int value, int extra);
void DownloadStepResetError(int kind, int value, int extra);
void DownloadStepCheckPort(int kind, int value, int extra);
void DownloadStepCheckDrives(int kind, int value, int extra);
void DownloadStepDeleteFiles(int kind, int value, int extra);
void DownloadStepCheckFilesExist(int kind, int value, int extra);
void DownloadStepCheckNewerFiles(int kind, int value, int extra);
void DownloadStepTransferNewerFile(int kind, int value, int extra);
void DownloadStepCheckModifiedFiles(int kind, int value, int extra);
void DownloadStepCompareModifiedFile(int kind, int value, int extra);
void DownloadStepTransferModifiedFile(int kind, int value, int extra);
void DownloadStepTransferFiles(int kind, int value, int extra);
void DownloadStepUpdateProject(int kind, int value, int extra);
void DownloadStepWebPages(int kind, int value, int extra);
void DownloadStepReboot(int kind, int value, int extra);
void DownloadStepReloadProject(int kind, int value, int extra);
void DownloadStepAutostart(int kind, int value, int extra);
void DownloadStepModuleState(int kind, int value, int extra);
void DownloadStepTransferModule(int kind, int value, int extra);
