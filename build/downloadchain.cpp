/*
 * Downloads a project to the controller on a worker thread, as a chain of step functions sharing
 * one DownloadState. The worker loop turns queued replies, time-outs, transfer ends and a cancel
 * request into a kind and passes it to the current step, which sends again, moves on with go() or
 * finishes with endRun(). InitDownloadState and PrepareDownloadRun fill the state the thread
 * reads, so they belong before StartDownloadThread. JoinDownloadThread has to follow before
 * another start is accepted.
 */
#include "build/downloadchain.h"

#include "app/core/filehelpers.h"
#include "app/core/msgwnd.h"
#include "app/core/shellhelpers.h"
#include "build/controllerdrive.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/dirtransfer.h"
#include "link/filetransferengine.h"
#include "link/ticktimer.h"
#include "link/transferreplies.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/tickcount.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kTimeoutMs = 500;
constexpr int kAutostartTimeoutMs = 9000;
constexpr int kAutostartDelayMs = 1000;
// Together with kIdCancel this is the message a Cancel button sends; the worker posts it to the
// dialog as its last act.
constexpr UINT kWmCommand = 0x0111;
constexpr WPARAM kIdCancel = 2;

// Stays joinable after the worker function has returned, until JoinDownloadThread is called.
std::thread g_thread;

DownloadState &S()
{
    return GetDownloadState();
}

bool equalNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The text goes through "%s" so that a percent sign in it is not taken as a format.
void post(const char *text)
{
    MsgWndPost("%s", text);
}

void postText(UINT id)
{
    post(DownloadText(id));
}

// The posted message carries no text: the name is put into stepText first, cut to the size of that
// array.
void setObject(const std::string &text)
{
    std::snprintf(S().stepText, sizeof S().stepText, "%s", text.c_str());
    plat::PostMessage(S().dialogWindow, GetDownloadWhatNameMessage(), 0, 0);
}

void postProgress()
{
    plat::PostMessage(S().dialogWindow, GetFtpProgressMessage(), WPARAM(DownloadPercent()), 0);
}

// Reads the atom without deleting it. The worker loop deletes it after the step has returned, so a
// step may read its reply more than once.
std::string replyText(int value)
{
    std::string text;
    if (value != 0)
        plat::GlobalGetAtomName(ATOM(value), text);
    return text;
}

// Ends the run; code < 0 leaves the result as it is.
void endRun(int code)
{
    // Success and cancel both end with -1. The result then stays at the 0 set by
    // InitDownloadState, and the worker puts resultOverride over it after a cancel.
    if (code >= 0)
        S().result = code;
    // This only lowers a flag: the calling step still runs to its return, and the worker loop
    // leaves at its next test.
    S().threadRun = false;
}

// The next step begins inside this call, and may itself go on or end the run before it returns.
// Callers therefore return right after go() and do not touch the state again.
void go(DownloadStep next)
{
    // Set before the call, because failedAttempt and the worker loop reach the current step
    // through this pointer.
    S().step = next;
    next(DSK_BEGIN, 0, 0);
}

// The attempts include the first send. With 3, failedAttempt counts down to 2 and 1 and sends
// again each time; at 0 it ends the run, so the command went out three times.
void begin(DownloadStep self, int attempts)
{
    S().step = self;
    S().retries = attempts;
    S().lastFailureWasError = false;
}

// Sends one command. A command the library does not take produces no reply at all, so the run
// would wait for ever: it ends here with "no acceptable reply".
void send(const std::string &command, int timeoutMs = kTimeoutMs)
{
    DownloadState &s = S();
    // A run without a binding is handled like a refused send and ends the same way.
    const int sent = s.binding ? s.binding->CICommandThread(s.threadId, 0, command.c_str(), timeoutMs, command.c_str())
                               : CI_NOT_CONNECTED;
    if (sent != CI_SENT) {
        MsgWndPost("ERROR: Command %s could not be sent (%d).\r\n", command.c_str(), sent);
        endRun(DL_NO_REPLY);
    }
}

// A failed attempt: sends again while attempts are left, else ends the run with code.
void failedAttempt(int kind, int code)
{
    DownloadState &s = S();
    s.lastFailureWasError = kind == DSK_ERROR;
    // The repeat goes through the step pointer, so each step decides for itself what its
    // DSK_SEND_AGAIN sends.
    if (--s.retries > 0)
        s.step(DSK_SEND_AGAIN, 0, 0);
    else
        endRun(code);
}

// A value of 0 means that there is no atom; it gives an empty text and so counts as no acceptance.
bool beginsWithBlank(int value)
{
    const std::string text = replyText(value);
    return !text.empty() && text[0] == ' ';
}

// The common form of a step that sends one command and goes on when the reply begins with a blank.
void simpleStep(DownloadStep self, int kind, int value, UINT logId, const char *command, DownloadStep next)
{
    // The first send and the repeats share one path: DSK_BEGIN logs, sets the attempts and falls
    // into DSK_SEND_AGAIN. A reply without the leading blank leaves the switch and uses up an
    // attempt, just like an error or a time-out.
    switch (kind) {
    case DSK_BEGIN:
        postText(logId);
        begin(self, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send(command);
        return;
    case DSK_REPLY:
        if (beginsWithBlank(value)) {
            go(next);
            return;
        }
        break;
    case DSK_ERROR:
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

// Platform 2 passes over the port check here, as it does in DownloadStepIdentify.
void afterResetError()
{
    go(S().commPlatform == 2 ? DownloadStepCheckDrives : DownloadStepCheckPort);
}

// Gives afterResetError the signature of a step, so that simpleStep can take it as its next one.
// It ignores the kind and moves on as soon as it is begun.
void goAfterResetError(int, int, int)
{
    afterResetError();
}

using ListEntry = DownloadListEntry;

// The next readable entry of a download list from index on; an unreadable one is skipped with a
// warning. False at the end of the list.
bool nextListEntry(const std::vector<std::string> &list, int &index, bool withSize, bool withTime, bool withLocal,
                   ListEntry &out)
{
    // The index moves on before the entry is parsed, so an unreadable entry is not met again. It
    // lives in DownloadState, which is how each new DSK_BEGIN of a checking step gets the
    // following entry.
    while (index < int(list.size())) {
        const std::string &value = list[std::size_t(index++)];
        if (ParseDownloadListEntry(value, withSize, withTime, withLocal, out))
            return true;
        MsgWndPostEx(2, "WARNING: Download list entry \"%s\" is not readable and is skipped.\r\n", value.c_str());
    }
    return false;
}

} // namespace

// The fields come in the order size, time, remote path, local path, and the flags must match what
// the list holds. With all three flags, "1200,500,A:\X.DRV drv/x.drv" gives size 1200, time 500,
// remote "A:\X.DRV" and local "drv/x.drv". When it returns false, out may already hold some of the
// fields.
bool ParseDownloadListEntry(const std::string &value, bool withSize, bool withTime, bool withLocal,
                            DownloadListEntry &out)
{
    std::string rest = value;
    auto number = [&rest](std::int64_t &n) {
        const auto comma = rest.find(',');
        if (comma == std::string::npos)
            return false;
        char *end = nullptr;
        n = std::strtoll(rest.c_str(), &end, 10);
        // The number has to reach exactly to the comma: "12x,..." is refused. An empty field
        // passes as 0.
        if (end != rest.c_str() + comma)
            return false;
        rest.erase(0, comma + 1);
        return true;
    };
    std::int64_t n = 0;
    if (withSize) {
        // The size is kept in 32 bits, so anything negative or larger is refused and not cut down.
        if (!number(n) || n < 0 || n > 0xFFFFFFFFll)
            return false;
        out.size = std::uint32_t(n);
    }
    if (withTime) {
        if (!number(n))
            return false;
        out.time = n;
    }
    if (withLocal) {
        // The first blank separates the paths. The local path may contain blanks of its own, the
        // remote one may not.
        const auto blank = rest.find(' ');
        if (blank == std::string::npos)
            return false;
        out.remote = rest.substr(0, blank);
        out.local = rest.substr(blank + 1);
    } else {
        out.remote = rest;
    }
    return !out.remote.empty();
}

namespace {

// The controller's time of a file from an "FT" reply; false when the reply is not of that form.
bool remoteFileTime(const std::string &reply, std::uint32_t *size, std::int64_t *time)
{
    // When the reply cannot be parsed, size and time are left as the caller set them.
    RemoteFileInfo info;
    if (!ParseRemoteFileInfo(reply, &info))
        return false;
    *size = info.size;
    *time = MakeControllerTime64(int(info.year), int(info.month), int(info.day), int(info.hour), int(info.minute),
                                 int(info.second));
    return true;
}

// A local path of the DOWNLOAD section: the build writes "/", older files may hold "\".
std::string localPath(const std::string &path)
{
    std::string p = path;
    for (char &c : p) {
        if (c == '\\')
            c = '/';
    }
    return p;
}

// Starts a transfer of the current file; a start that fails ends the run.
void startTransfer(const std::string &destination, const std::string &source, int fromController)
{
    DownloadState &s = S();
    const int started =
        StartFileTransfer(s.binding, destination.c_str(), source.c_str(), nullptr, 0, fromController, s.threadId);
    // The transfer's own code is added to the base, so the result still tells which failure it
    // was. No further attempt is made after a failed start.
    if (started != 0)
        endRun(DL_TRANSFER_FAILED + started);
}

// This asks the transfers to stop; the worker waits for them to become idle after its loop.
void abortTransfers()
{
    if (IsFileTransferBusy())
        AbortFileTransfer();
    if (IsDirectoryTransferBusy())
        AbortDirectoryTransfer();
}

// Clearing the path makes a second call do nothing, so both the compare step and the end of the
// worker may call it.
void removeTempFile()
{
    if (!S().tempPath.empty()) {
        QFile::remove(QString::fromStdString(S().tempPath));
        S().tempPath.clear();
    }
}

// The transfer steps differ only in where they go on.
void transferStep(DownloadStep self, int kind, int value, DownloadStep next)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        // The base for the progress of this file: the worker adds the transferred share to it, and
        // a repeat goes back to it.
        s.bytesAtStepStart = s.bytesDone;
        // DownloadStepWebPages reads this later and then reboots the controller instead of only
        // reloading the project.
        s.rebootNeeded = true;
        setObject(s.remotePath);
        begin(self, 2);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        startTransfer(s.remotePath, s.localPath, 0);
        return;
    case DSK_TRANSFER_END:
        if (value == 0) {
            // The full size is added to the base, so the sum is exact whatever the last progress
            // message said.
            s.bytesDone = s.bytesAtStepStart + s.currentFileSize;
            postProgress();
            go(next);
        } else if (--s.retries > 0) {
            s.bytesDone = s.bytesAtStepStart;
            startTransfer(s.remotePath, s.localPath, 0);
        } else {
            endRun(DL_TRANSFER_FAILED + value);
        }
        return;
    case DSK_CANCEL:
        abortTransfers();
        endRun(-1);
        return;
    default:
        return;
    }
}

} // namespace

DownloadState &GetDownloadState()
{
    static DownloadState state;
    return state;
}

int IsDownloadRunning()
{
    return S().running;
}

UINT GetDownloadWhatNameMessage()
{
    // The name is registered on the first call only; later calls return the stored id.
    static const UINT id = plat::RegisterWindowMessage("JQX4DownloadMsgWhatName");
    return id;
}

int DownloadPercent()
{
    const DownloadState &s = S();
    // An empty download counts as complete, and more bytes than expected are held at 100.
    if (s.totalSize == 0 || s.bytesDone > s.totalSize)
        return 100;
    // The product is formed in 64 bits, since 100 times the byte count would overflow 32 bits from
    // about 43 million bytes on. With 50 of 200 bytes done the result is 25.
    return int(std::uint64_t(s.bytesDone) * 100 / s.totalSize);
}

void InitDownloadState(bool updateMode)
{
    DownloadState &s = S();
    CJQXProject *project = GetProject();
    s.projectName = project->GetName();
    s.projectDir = project->GetFolder();
    s.localRunFile = s.projectDir + "/Project.RUN";
    s.localUpdateFile = s.projectDir + "/Update.RUN";
    s.localLastDownload = s.projectDir + "/Download.RUN";
    s.target = project->GetTarget();
    s.deleteIndex = s.existsIndex = s.newerIndex = s.modifiedIndex = s.transferIndex = 0;
    s.bytesDone = s.totalSize = s.bytesAtStepStart = s.currentFileSize = 0;
    // cancelRequest is the wish to stop, cancelDelivered records that the worker has passed it on.
    // Both are cleared here, or a new run would stop at once or ignore its cancel.
    s.cancelRequest = false;
    s.cancelDelivered = false;
    s.noMakeWarning = false;
    // The build names the controller's files the same way, so update mode compares equal paths.
    const std::string drive = project->GetProjectDrive();
    s.remoteRunFile = ControllerFilePath(drive, "PROJECT.RUN");
    s.remoteUpdateFile = ControllerFilePath(drive, "Update.RUN");
    s.updateMode = updateMode;
    s.makeStarted = false;
    s.moduleMode = false;
    // With -1 as module number, DownloadStepModuleState skips its query.
    s.moduleNumber = s.moduleSubNumber = -1;
    s.result = s.resultOverride = 0;
    s.stepText[0] = 0;
}

void PrepareDownloadRun(CControllerLink *binding)
{
    DownloadState &s = S();
    CJQXProject *project = GetProject();
    auto readList = [project](const char *prefix) {
        std::vector<std::string> list;
        // The keys are numbered from 0 and the first empty value ends the list, so a gap hides
        // what follows: with numbers 0, 1 and 3 present, only the first two are read. It also
        // means that no list holds an empty string, which DownloadStepDeleteFiles relies on.
        for (int i = 0;; ++i) {
            const std::string value = project->ReadSetting("DOWNLOAD", std::string(prefix) + std::to_string(i));
            if (value.empty())
                break;
            list.push_back(value);
        }
        return list;
    };
    s.deleteList = readList("DELETEFILE_");
    s.existsList = readList("CHECKFILEEXISTS_");
    s.newerList = readList("TRANSFERFILENEWER_");
    s.modifiedList = readList("TRANSFERFILEMODIFIED_");
    s.transferList = readList("TRANSFERFILE_");
    s.downloadNewDrivers = project->GetDownloadNewDrivers() != 0;
    s.webDownload = ProjectHasWebServerDriver() && project->IsWebDownload();
    s.webSync = project->IsWebSync() != 0;
    s.webPath = localPath(project->GetWebPath());
    s.webRoot = project->GetWebRootDir();
    s.binding = binding;
    s.commPlatform = CControllerLink::UsedCommPlatform();
    s.remotePlatform = CControllerLink::RemoteKernelPlatform();
    // Without a binding this stays 0, which DownloadStepCheckPort treats as an old kernel.
    s.kernelVersion = 0;
    if (binding)
        binding->RemoteKernelVersion(&s.kernelVersion);
    s.remotePlatformPortDigit = GetRemotePlatformClass();
}

// ---- The steps --------------------------------------------------------------------------------

void DownloadStepIdentify(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        postText(5429);
        setObject("Info");
        begin(DownloadStepIdentify, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("L?");
        return;
    case DSK_REPLY: {
        const std::string reply = replyText(value);
        const std::string &name = s.remotePlatform;
        // Only the beginning has to match, without regard to case, so the controller may add more
        // text after its name. An empty platform name matches nothing.
        if (!name.empty() && reply.size() >= name.size() && ::strncasecmp(reply.c_str(), name.c_str(), name.size()) == 0) {
            postText(5452);
            // Module mode needs neither a stop nor a port check. Platform 2 skips unloading and
            // the port check, and on other platforms unloading takes precedence over stopping.
            if (s.moduleMode)
                go(DownloadStepCheckDrives);
            else if (s.commPlatform == 2)
                go(s.stopFirst ? DownloadStepStop : DownloadStepCheckDrives);
            else if (s.unloadFirst)
                go(DownloadStepUnload);
            else
                go(s.stopFirst ? DownloadStepStop : DownloadStepCheckPort);
            return;
        }
        // A reply with another name uses up an attempt as a time-out does. The run ends with the
        // code that belongs to the last attempt.
        failedAttempt(kind, DL_WRONG_CONTROLLER);
        return;
    }
    case DSK_ERROR:
    case DSK_TIMEOUT:
        failedAttempt(kind, DL_NO_REPLY);
        return;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
}

// Unloading leads straight to the error reset, while stopping first goes through
// DownloadStepStopIoScan. Both ways meet in DownloadStepResetError.
void DownloadStepUnload(int kind, int value, int)
{
    simpleStep(DownloadStepUnload, kind, value, 5430, "Y!", DownloadStepResetError);
}

void DownloadStepStop(int kind, int value, int)
{
    simpleStep(DownloadStepStop, kind, value, 5449, "S", DownloadStepStopIoScan);
}

void DownloadStepStopIoScan(int kind, int value, int)
{
    simpleStep(DownloadStepStopIoScan, kind, value, 5453, "LS=3", DownloadStepResetError);
}

void DownloadStepResetError(int kind, int value, int)
{
    simpleStep(DownloadStepResetError, kind, value, 5456, "MF=0", goAfterResetError);
}

void DownloadStepCheckPort(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        setObject("Port");
        if (s.kernelVersion <= 0x215) {
            // Old kernels have no "LV": the port comes from the controller type.
            if ('0' + s.remotePlatformPortDigit == s.portDigit)
                go(DownloadStepCheckDrives);
            else
                endRun(DL_NO_PORT);
            return;
        }
        begin(DownloadStepCheckPort, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("LV");
        return;
    case DSK_REPLY: {
        const std::string reply = replyText(value);
        if (reply.size() >= 2 && reply[0] == '=' && reply[1] >= '0' && reply[1] <= '9') {
            // Each character after the "=" is looked at as a port of its own: "=123" contains port
            // '2'. A readable list without the port ends the run at once, since asking again would
            // bring the same answer.
            if (reply.find(s.portDigit, 1) != std::string::npos)
                go(DownloadStepCheckDrives);
            else
                endRun(DL_NO_PORT);
            return;
        }
        break;
    }
    case DSK_ERROR:
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

void DownloadStepCheckDrives(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        postText(5431);
        setObject("Drives");
        begin(DownloadStepCheckDrives, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("FP");
        return;
    case DSK_REPLY: {
        const std::string reply = replyText(value);
        // A reply that does not start with a capital letter is no drive list and uses up an
        // attempt.
        if (!reply.empty() && reply[0] >= 'A' && reply[0] <= 'Z') {
            s.driveList.clear();
            // Separators are dropped, so "A,C,D" is kept as "ACD". DownloadStepDeleteFiles later
            // uses this list to expand its "*" entries.
            for (char c : reply) {
                if (c >= 'A' && c <= 'Z')
                    s.driveList += c;
            }
            // Required drives may be given in lower case; the list holds capitals only. The first
            // one not found ends the run before anything on the controller is deleted or sent.
            for (char c : s.requiredDrives) {
                if (s.driveList.find(char(std::toupper(static_cast<unsigned char>(c)))) == std::string::npos) {
                    endRun(DL_NO_DRIVE);
                    return;
                }
            }
            go(s.moduleMode ? DownloadStepModuleState : DownloadStepDeleteFiles);
            return;
        }
        break;
    }
    case DSK_ERROR:
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

void DownloadStepDeleteFiles(int kind, int, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        // Picks the next path to delete. An entry that starts with "*" stands for the same path on
        // each drive: with the drives "AC", "*:\X.TMP" is deleted as "A:\X.TMP" and, at the next
        // DSK_BEGIN, as "C:\X.TMP". The drives still to come wait in pendingDrives between the
        // calls.
        for (;;) {
            std::string path;
            if (s.pendingDrives.empty()) {
                if (s.deleteIndex >= int(s.deleteList.size())) {
                    go(DownloadStepCheckFilesExist);
                    return;
                }
                path = s.deleteList[std::size_t(s.deleteIndex)];
                if (path[0] == '*') {
                    s.pendingDrives = s.driveList;
                    if (s.pendingDrives.empty()) {
                        ++s.deleteIndex;
                        continue;
                    }
                } else {
                    ++s.deleteIndex;
                }
            } else {
                path = s.deleteList[std::size_t(s.deleteIndex)];
            }
            if (!s.pendingDrives.empty()) {
                path[0] = s.pendingDrives[0];
                s.pendingDrives.erase(0, 1);
                // The index moves on only after the last drive, since the entry is read again for
                // each of them.
                if (s.pendingDrives.empty())
                    ++s.deleteIndex;
            }
            // In update mode the run file on the controller is kept. The index or the pending
            // drive has already moved on here, so the loop cannot meet the same path again.
            if (s.updateMode && equalNoCase(path, s.remoteRunFile))
                continue;
            s.remotePath = path;
            break;
        }
        MsgWndPost(DownloadText(5440), s.remotePath.c_str());
        setObject(s.remotePath);
        begin(DownloadStepDeleteFiles, 2);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("FD" + s.remotePath);
        return;
    // Either answer finishes this file, so an error reply, for instance, does not hold up the rest
    // of the list.
    case DSK_REPLY:
    case DSK_ERROR:
        go(DownloadStepDeleteFiles);
        return;
    case DSK_TIMEOUT:
        // A delete never fails the run.
        if (--s.retries > 0)
            send("FD" + s.remotePath);
        else
            go(DownloadStepDeleteFiles);
        return;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepCheckFilesExist(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN: {
        ListEntry entry;
        if (!nextListEntry(s.existsList, s.existsIndex, false, true, false, entry)) {
            go(DownloadStepCheckNewerFiles);
            return;
        }
        s.storedTime = entry.time;
        s.remotePath = entry.remote;
        MsgWndPost("%s%s\r\n", DownloadText(5432), s.remotePath.c_str());
        setObject(s.remotePath);
        begin(DownloadStepCheckFilesExist, 4);
        [[fallthrough]];
    }
    case DSK_SEND_AGAIN:
        send("FT" + s.remotePath);
        return;
    case DSK_REPLY: {
        std::uint32_t size = 0;
        std::int64_t time = 0;
        if (remoteFileTime(replyText(value), &size, &time)) {
            // A difference of up to 3 is accepted: with a stored time of 1000, a file of 997
            // passes and one of 996 counts as older. An older file is only reported here and the
            // run goes on.
            if (time + 3 < s.storedTime)
                MsgWndPost(DownloadText(5427), s.remotePath.c_str());
            else
                postText(5452);
            go(DownloadStepCheckFilesExist);
            return;
        }
        break;
    }
    case DSK_ERROR:
        // An error counts as a missing file only on the last of the four attempts; before that the
        // question is sent again. A time-out on the last attempt ends with DL_NO_REPLY instead.
        if (s.retries <= 1) {
            MsgWndPost(DownloadText(5428), s.remotePath.c_str());
            endRun(DL_FILE_MISSING);
            return;
        }
        break;
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

// Compares each driver with the time and size stored in the list. A file that is missing on the
// controller is sent in any case, while one that is older or has another size is sent only if
// downloadNewDrivers is set.
void DownloadStepCheckNewerFiles(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN: {
        ListEntry entry;
        if (!nextListEntry(s.newerList, s.newerIndex, true, true, true, entry)) {
            go(DownloadStepCheckModifiedFiles);
            return;
        }
        s.currentFileSize = entry.size;
        s.storedTime = entry.time;
        s.remotePath = entry.remote;
        s.localPath = localPath(entry.local);
        MsgWndPost("%s%s\r\n", DownloadText(5432), s.remotePath.c_str());
        setObject(s.remotePath);
        begin(DownloadStepCheckNewerFiles, 4);
        [[fallthrough]];
    }
    case DSK_SEND_AGAIN:
        send("FT" + s.remotePath);
        return;
    case DSK_REPLY: {
        std::uint32_t size = 0;
        std::int64_t time = 0;
        if (remoteFileTime(replyText(value), &size, &time)) {
            const bool older = time + 3 < s.storedTime;
            if (!older && size == s.currentFileSize) {
                // The total includes this file, so its size is counted as done although nothing is
                // sent; otherwise the bar would fall behind.
                s.bytesDone += s.currentFileSize;
                postProgress();
                postText(5452);
                go(DownloadStepCheckNewerFiles);
            } else if (s.downloadNewDrivers) {
                go(DownloadStepTransferNewerFile);
            } else {
                // The file differs but must not be replaced: the log tells whether by age or by
                // size, and the file is counted like one that was sent.
                MsgWndPost(DownloadText(older ? 5427 : 5446), s.remotePath.c_str());
                s.bytesDone += s.currentFileSize;
                postProgress();
                postText(5452);
                go(DownloadStepCheckNewerFiles);
            }
            return;
        }
        break;
    }
    case DSK_ERROR:
        // Missing on the controller: it is sent.
        if (s.retries <= 1) {
            go(DownloadStepTransferNewerFile);
            return;
        }
        break;
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

// Goes back to the check, whose DSK_BEGIN takes the following entry, as newerIndex was moved on
// when this one was read.
void DownloadStepTransferNewerFile(int kind, int value, int)
{
    transferStep(DownloadStepTransferNewerFile, kind, value, DownloadStepCheckNewerFiles);
}

// These entries have no time, so the size decides first. A different size is enough to send the
// file; with equal sizes DownloadStepCompareModifiedFile loads the controller's copy and compares
// the contents.
void DownloadStepCheckModifiedFiles(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN: {
        ListEntry entry;
        if (!nextListEntry(s.modifiedList, s.modifiedIndex, true, false, true, entry)) {
            go(DownloadStepTransferFiles);
            return;
        }
        s.currentFileSize = entry.size;
        s.remotePath = entry.remote;
        s.localPath = localPath(entry.local);
        MsgWndPost("%s%s\r\n", DownloadText(5432), s.remotePath.c_str());
        setObject(s.remotePath);
        begin(DownloadStepCheckModifiedFiles, 4);
        [[fallthrough]];
    }
    case DSK_SEND_AGAIN:
        send("FT" + s.remotePath);
        return;
    case DSK_REPLY: {
        std::uint32_t size = 0;
        if (ParseRemoteFileSize(replyText(value), &size)) {
            go(size == s.currentFileSize ? DownloadStepCompareModifiedFile : DownloadStepTransferModifiedFile);
            return;
        }
        break;
    }
    case DSK_ERROR:
        // An error on the last attempt is taken as a file that is not there, and the file is sent.
        if (s.retries <= 1) {
            go(DownloadStepTransferModifiedFile);
            return;
        }
        break;
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

void DownloadStepCompareModifiedFile(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN: {
        s.bytesAtStepStart = s.bytesDone;
        char name[40];
        // The current time, cut to 32 bits, names the temporary file in the project folder.
        std::snprintf(name, sizeof name, "/_%lu.tmp", static_cast<unsigned long>(std::uint32_t(GetCurrentTime64())));
        s.tempPath = s.projectDir + name;
        setObject(s.remotePath);
        begin(DownloadStepCompareModifiedFile, 3);
        [[fallthrough]];
    }
    case DSK_SEND_AGAIN:
        // The last argument turns the direction round: here the controller's file is the source
        // and the temporary file the destination.
        startTransfer(s.tempPath, s.remotePath, 1);
        // startTransfer reports a failed start only by ending the run, so the flag is what tells
        // it here.
        if (!s.threadRun)
            removeTempFile();
        return;
    case DSK_TRANSFER_END:
        if (value == 0) {
            const bool same = CompareFiles(s.tempPath, s.localPath) == 1;
            // Loading the copy moved the bar. That is taken back, because nothing has been sent to
            // the controller yet.
            s.bytesDone = s.bytesAtStepStart;
            postProgress();
            removeTempFile();
            go(same ? DownloadStepCheckModifiedFiles : DownloadStepTransferModifiedFile);
        } else if (--s.retries > 0) {
            s.bytesDone = s.bytesAtStepStart;
            startTransfer(s.tempPath, s.remotePath, 1);
        } else {
            removeTempFile();
            endRun(DL_TRANSFER_FAILED + value);
        }
        return;
    // The temporary file is not removed here, as the transfer may still be writing to it. The
    // worker removes it once it has waited for the transfers.
    case DSK_CANCEL:
        abortTransfers();
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepTransferModifiedFile(int kind, int value, int)
{
    transferStep(DownloadStepTransferModifiedFile, kind, value, DownloadStepCheckModifiedFiles);
}

void DownloadStepTransferFiles(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN: {
        ListEntry entry;
        // The time is parsed because the entries contain it, but this step sends each file without
        // a check.
        if (!nextListEntry(s.transferList, s.transferIndex, true, true, true, entry)) {
            go(s.updateMode ? DownloadStepUpdateProject : DownloadStepWebPages);
            return;
        }
        s.currentFileSize = entry.size;
        s.remotePath = entry.remote;
        s.localPath = localPath(entry.local);
        if (s.updateMode && equalNoCase(entry.remote, s.remoteRunFile)) {
            // The run file goes as its update file; the bar reaches the end with it.
            s.remotePath = s.remoteUpdateFile;
            s.localPath = s.localUpdateFile;
            // Takes whatever is left of the total: with 700 of 1000 bytes done the file counts as
            // 300. The test avoids an unsigned subtraction below zero.
            s.currentFileSize = s.totalSize > s.bytesDone ? s.totalSize - s.bytesDone : 0;
        }
        s.bytesAtStepStart = s.bytesDone;
        setObject(s.remotePath);
        begin(DownloadStepTransferFiles, 2);
        [[fallthrough]];
    }
    case DSK_SEND_AGAIN:
        startTransfer(s.remotePath, s.localPath, 0);
        return;
    case DSK_TRANSFER_END:
        if (value == 0) {
            s.bytesDone = s.bytesAtStepStart + s.currentFileSize;
            postProgress();
            postText(5452);
            go(DownloadStepTransferFiles);
        } else if (--s.retries > 0) {
            s.bytesDone = s.bytesAtStepStart;
            startTransfer(s.remotePath, s.localPath, 0);
        } else {
            endRun(DL_TRANSFER_FAILED + value);
        }
        return;
    case DSK_CANCEL:
        abortTransfers();
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepUpdateProject(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        postText(6122);
        setObject(DownloadText(6106));
        // One attempt only: an error or a time-out ends the run and the command is not repeated.
        // An error reply has its own code, so a refused update can be told from a missing answer.
        begin(DownloadStepUpdateProject, 1);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("LU" + s.remoteUpdateFile);
        return;
    case DSK_REPLY:
        if (replyText(value) == "=1")
            go(DownloadStepWebPages);
        else
            endRun(DL_NO_REPLY);
        return;
    case DSK_ERROR:
        endRun(DL_UPDATE_REFUSED);
        return;
    case DSK_TIMEOUT:
        endRun(DL_NO_REPLY);
        return;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepWebPages(int kind, int value, int extra)
{
    DownloadState &s = S();
    // The one way out after success. The flag must be cleared first, because the worker reads
    // progress messages differently while it is set.
    auto next = [&s] {
        s.inWebStep = false;
        go(s.rebootNeeded ? DownloadStepReboot : DownloadStepReloadProject);
    };
    switch (kind) {
    case DSK_BEGIN: {
        s.step = DownloadStepWebPages;
        if (!s.webDownload) {
            next();
            return;
        }
        MsgWndPost("%s%s\r\n", DownloadText(5458), s.webPath.c_str());
        std::string object = DownloadText(5458);
        // The text ends in a line break for the log; the display gets it without.
        while (!object.empty() && (object.back() == '\n' || object.back() == '\r'))
            object.pop_back();
        setObject(object);
        // The bar starts again for the web pages, and the new total arrives later as
        // DSK_TOTAL_SIZE.
        s.bytesDone = 0;
        postProgress();
        // Set before the transfer starts, so that even its first progress message is taken as a
        // number of bytes.
        s.inWebStep = true;
        const int started = TransferDirectory(s.binding, s.webPath.c_str(), s.webRoot.c_str(), 1, s.webSync ? 1 : 0, 0,
                                              nullptr, 0, s.threadId);
        if (started != 0) {
            s.inWebStep = false;
            endRun(DL_TRANSFER_FAILED + started);
        }
        return;
    }
    case DSK_TOTAL_SIZE:
        // The size comes in the message's lParam, which the worker passes on as extra.
        s.totalSize = std::uint32_t(extra);
        s.bytesDone = 0;
        postProgress();
        MsgWndPost(DownloadText(5505), static_cast<unsigned long>(s.totalSize));
        return;
    case DSK_TRANSFER_END:
        if (value != 0) {
            s.inWebStep = false;
            endRun(DL_TRANSFER_FAILED + value);
        } else {
            next();
        }
        return;
    case DSK_CANCEL:
        s.inWebStep = false;
        abortTransfers();
        endRun(-1);
        return;
    default:
        return;
    }
}

// When drivers were sent, this takes the place of the reload and the autostart: a reboot that
// succeeds ends the run here.
void DownloadStepReboot(int kind, int, int)
{
    switch (kind) {
    case DSK_BEGIN:
        postText(5435);
        setObject(DownloadText(5443));
        begin(DownloadStepReboot, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("L_BOOT");
        return;
    case DSK_TIMEOUT:
        // A controller that reboots does not answer.
        endRun(-1);
        return;
    // An answer of either sort shows that the controller is still up, so the command goes out
    // again. After the third answer the run ends with DL_NO_REPLY.
    case DSK_REPLY:
    case DSK_ERROR:
        failedAttempt(kind, DL_NO_REPLY);
        return;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepReloadProject(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        postText(5433);
        setObject(DownloadText(5441));
        begin(DownloadStepReloadProject, 2);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        // Module mode loads from the same path, because DownloadStepTransferModule stores the
        // module file under the name of the run file.
        send((s.moduleMode ? "LZ" : "LP") + s.remoteRunFile);
        return;
    case DSK_REPLY:
        if (beginsWithBlank(value)) {
            // Module mode also goes through the autostart step, which then ends the run at once.
            if (s.autostart || s.moduleMode)
                go(DownloadStepAutostart);
            else
                endRun(-1);
            return;
        }
        break;
    case DSK_ERROR:
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

void DownloadStepAutostart(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        if (s.moduleMode) {
            endRun(-1);
            return;
        }
        begin(DownloadStepAutostart, 3);
        // The controller needs a moment after the reload; the worker loop sends when it is over.
        s.sendAt = std::int64_t(plat::GetTickCount()) + kAutostartDelayMs;
        return;
    case DSK_SEND_AGAIN:
        // A set sendAt marks the first send. It has to be cleared here, or the worker loop would
        // send the command again on each round; repeats after a failure find it 0 and skip the log
        // entry.
        if (s.sendAt != 0) {
            s.sendAt = 0;
            postText(5434);
            setObject(DownloadText(5442));
        }
        send("R", kAutostartTimeoutMs);
        return;
    case DSK_REPLY:
        if (beginsWithBlank(value)) {
            endRun(-1);
            return;
        }
        break;
    case DSK_ERROR:
    case DSK_TIMEOUT:
        break;
    case DSK_CANCEL:
        // Clears the pending start, so that no "R" is sent after the cancel.
        s.sendAt = 0;
        endRun(-1);
        return;
    default:
        return;
    }
    failedAttempt(kind, DL_NO_REPLY);
}

void DownloadStepModuleState(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        if (s.moduleNumber == -1) {
            go(DownloadStepTransferModule);
            return;
        }
        setObject("PState");
        begin(DownloadStepModuleState, 3);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        send("DP" + std::to_string(s.moduleNumber));
        return;
    case DSK_REPLY: {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        // All five numbers and the fixed 0 in second place are needed. "=1,0,4,7,2,9" fills a to e
        // with 1, 4, 7, 2 and 9, so the sub-number becomes 7.
        if (std::sscanf(replyText(value).c_str(), "=%d,0,%d,%d,%d,%d", &a, &b, &c, &d, &e) == 5) {
            s.moduleSubNumber = c;
            go(DownloadStepTransferModule);
        } else {
            endRun(DL_NO_REPLY);
        }
        return;
    }
    case DSK_ERROR:
        if (--s.retries > 0) {
            s.step(DSK_SEND_AGAIN, 0, 0);
        } else {
            // Errors on all three attempts do not fail the run: it goes on with sub-number 0. A
            // time-out, by contrast, ends the run without a repeat.
            s.moduleSubNumber = 0;
            go(DownloadStepTransferModule);
        }
        return;
    case DSK_TIMEOUT:
        endRun(DL_NO_REPLY);
        return;
    case DSK_CANCEL:
        endRun(-1);
        return;
    default:
        return;
    }
}

void DownloadStepTransferModule(int kind, int value, int)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        s.bytesAtStepStart = 0;
        // The local MODULE.RUN is written over the path of the controller's run file, which the
        // reload step then names in its command.
        s.remotePath = s.remoteRunFile;
        s.localPath = s.projectDir + "/MODULE.RUN";
        setObject(s.remotePath);
        begin(DownloadStepTransferModule, 2);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        startTransfer(s.remotePath, s.localPath, 0);
        return;
    case DSK_TRANSFER_END:
        if (value == 0) {
            // Sets the bar to 100 percent whatever the progress messages have added up to.
            s.bytesDone = s.totalSize;
            postProgress();
            postText(5452);
            go(DownloadStepReloadProject);
        } else if (--s.retries > 0) {
            startTransfer(s.remotePath, s.localPath, 0);
        } else {
            endRun(DL_TRANSFER_FAILED + value);
        }
        return;
    case DSK_CANCEL:
        abortTransfers();
        endRun(-1);
        return;
    default:
        return;
    }
}

// ---- The worker thread ------------------------------------------------------------------------

namespace {

void downloadThread()
{
    DownloadState &s = S();
    InitTimeBias();
    plat::ThreadMessageQueue queue;
    // Commands and transfers are given this id, so their replies arrive in this thread's queue. It
    // has to be set before the first step sends anything.
    s.threadId = queue.threadId();
    const UINT replyMessage = CControllerLink::JQX4CIWindowMsg();
    const UINT progressMessage = GetFtpProgressMessage();
    const UINT completeMessage = GetFtpCompleteMessage();
    const UINT fileInfoMessage = GetFileInfoMessage();
    s.bytesDone = 0;
    s.deleteIndex = s.existsIndex = s.newerIndex = s.modifiedIndex = s.transferIndex = 0;
    s.pendingDrives.clear();
    s.sendAt = 0;
    s.inWebStep = false;
    s.threadRun = true;
    go(DownloadStepIdentify);
    DWORD lastTick = plat::GetTickCount();
    while (s.threadRun) {
        // The request is passed on once only. The override is set before the step runs, so the run
        // ends as cancelled whatever code the step leaves. The next loop test then sees whether
        // the step has ended the run.
        if (s.cancelRequest && !s.cancelDelivered) {
            s.cancelDelivered = true;
            s.resultOverride = DL_CANCELLED;
            s.step(DSK_CANCEL, 0, 0);
            continue;
        }
        if (s.sendAt != 0 && std::int64_t(plat::GetTickCount()) - s.sendAt >= 0) {
            s.step(DSK_SEND_AGAIN, 0, 0);
            continue;
        }
        plat::Msg msg;
        // The wait is limited to 25 ms, so that a cancel, a due sendAt and the tick timer are
        // noticed even when no message comes.
        if (queue.getMessage(msg, 25)) {
            if (msg.message == replyMessage) {
                const int atom = int(msg.wParam & CI_REPLY_ATOM_MASK);
                // The low part of wParam holds the atom and the high part the flags.
                // DSK_TOTAL_SIZE travels in the same message but brings its number in lParam and
                // no atom, so it must be sorted out before the flags are tested.
                int kind = int(msg.wParam >> 16);
                // A lost connection is no reply: it counts like a time-out. Its flag would read
                // as the end of a transfer otherwise.
                if (kind != DSK_TOTAL_SIZE) {
                    if (msg.wParam & CI_REPLY_TIMEOUT)
                        kind = DSK_TIMEOUT;
                    else if (msg.wParam & CI_REPLY_CONNECTION_LOST)
                        kind = DSK_TIMEOUT;
                    else if (msg.wParam & CI_REPLY_ERROR)
                        kind = DSK_ERROR;
                    else
                        kind = DSK_REPLY;
                }
                s.step(kind, kind == DSK_TOTAL_SIZE ? 0 : atom, int(msg.lParam));
                // Deleted only now, because the step reads its text through replyText.
                if (kind != DSK_TOTAL_SIZE && atom != 0)
                    plat::GlobalDeleteAtom(ATOM(atom));
            } else if (msg.message == progressMessage) {
                // A directory transfer reports bytes to be added, a single file reports its
                // percentage. For a file of 2000 bytes that began at 300, a value of 50 sets
                // bytesDone to 1300.
                if (s.inWebStep)
                    s.bytesDone += std::uint32_t(msg.wParam);
                else
                    s.bytesDone = std::uint32_t(std::uint64_t(s.currentFileSize) * msg.wParam / 100) + s.bytesAtStepStart;
                postProgress();
            } else if (msg.message == completeMessage) {
                s.step(DSK_TRANSFER_END, int(msg.wParam), int(msg.lParam));
            } else if (msg.message == fileInfoMessage) {
                std::string text;
                plat::GlobalGetAtomName(ATOM(msg.wParam), text);
                plat::GlobalDeleteAtom(ATOM(msg.wParam));
                setObject(text);
            }
        }
        // Tick counts are subtracted as unsigned values, so the interval stays right when the
        // counter wraps round.
        if (plat::GetTickCount() - lastTick >= 55) {
            lastTick = plat::GetTickCount();
            TickTimerAdvance();
        }
    }
    // A transfer still under way uses the binding: it must be over before the dialog may drop it.
    abortTransfers();
    const DWORD waitStart = plat::GetTickCount();
    // The wait is bounded to 30 seconds, so a transfer that does not stop cannot hold the thread
    // for ever.
    while ((IsFileTransferBusy() || IsDirectoryTransferBusy()) && plat::GetTickCount() - waitStart < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    removeTempFile();
    // Replies still queued are dropped with their atoms.
    plat::Msg msg;
    while (queue.peekMessage(msg)) {
        // A total size message has no atom in its low part, so nothing may be deleted for it.
        if (msg.message == replyMessage && (msg.wParam >> 16) != DSK_TOTAL_SIZE && (msg.wParam & CI_REPLY_ATOM_MASK))
            plat::GlobalDeleteAtom(ATOM(msg.wParam & CI_REPLY_ATOM_MASK));
        else if (msg.message == fileInfoMessage)
            plat::GlobalDeleteAtom(ATOM(msg.wParam));
    }
    if (s.resultOverride != 0)
        s.result = s.resultOverride;
    // The handle is copied because the field is cleared before the message is posted. Posting
    // comes last, so that a dialog reacting to it finds the result final and the thread no longer
    // reported as alive.
    const HWND dialog = s.dialogWindow;
    s.binding = nullptr;
    s.dialogWindow = nullptr;
    s.threadId = 0;
    if (plat::IsWindow(dialog))
        plat::PostMessage(dialog, kWmCommand, kIdCancel, 0);
}

} // namespace

int StartDownloadThread()
{
    DownloadState &s = S();
    // A worker that has finished but was not joined still blocks a new start. Assigning to a
    // joinable std::thread would terminate the program.
    if (g_thread.joinable())
        return DL_NO_THREAD;
    s.threadRun = true; // alive from here on, so a cancel right after the start is not lost
    s.threadId = 0;
    // The constructor of std::thread throws when no thread can be created. The flag is then taken
    // back, or the run would look alive.
    try {
        g_thread = std::thread(downloadThread);
    } catch (...) {
        s.threadRun = false;
        return DL_NO_THREAD;
    }
    return 0;
}

int IsDownloadThreadAlive()
{
    // threadRun falls as soon as the run ends, but threadId stays set until the clean-up is over,
    // so the thread counts as alive while it still waits for transfers.
    return g_thread.joinable() && (S().threadRun || S().threadId != 0) ? 1 : 0;
}

void JoinDownloadThread()
{
    // Does nothing when no thread was started or it has been joined already; otherwise it blocks
    // until the worker's clean-up is done.
    if (g_thread.joinable())
        g_thread.join();
}
