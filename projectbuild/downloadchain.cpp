#include "projectbuild/downloadchain.h"

#include "appservices/filehelpers.h"
#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/controllerdrive.h"
#include "projectbuild/projectlists.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/dirtransfer.h"
#include "link/filetransferengine.h"
#include "platform/ticktimer.h"
#include "link/transferworker.h"
#include "link/transferreplies.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/textfold.h"
#include "platform/tickcount.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"

#include <QFile>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kTimeoutMs = 500;
constexpr int kAutostartTimeoutMs = 9000;
constexpr int kAutostartDelayMs = 1000;
constexpr UINT kWmCommand = 0x0111;
constexpr WPARAM kIdCancel = 2;

std::thread g_thread;

DownloadState &S()
{
    return GetDownloadState();
}

void post(const char *text)
{
    MsgWndPost("%s", text);
}

void postText(UINT id)
{
    post(DownloadText(id));
}

void setObject(const std::string &text)
{
    SetDownloadStepText(text);
    plat::PostMessage(S().dialogWindow, GetDownloadWhatNameMessage(), 0, 0);
}

void postProgress()
{
    plat::PostMessage(S().dialogWindow, GetFtpProgressMessage(), WPARAM(DownloadPercent()), 0);
}

// Ends the run; code < 0 leaves the result as it is.
void endRun(int code)
{
    if (code >= 0)
        S().result = code;
    S().threadRun = false;
}

void go(DownloadStep next)
{
    S().step = next;
    next(DSK_BEGIN, 0, 0);
}

void begin(DownloadStep self, int attempts)
{
    S().step = self;
    S().retries = attempts;
}

// Sends one command. A command the library does not take produces no reply at all, so the run
// would wait for ever: it ends here with "no acceptable reply".
void send(const std::string &command, int timeoutMs = kTimeoutMs)
{
    DownloadState &s = S();
    const int sent = s.binding ? s.binding->CICommandThread(s.threadId, 0, command.c_str(), timeoutMs, command.c_str())
                               : CI_NOT_CONNECTED;
    if (sent != CI_SENT) {
        MsgWndPost("ERROR: Command %s could not be sent (%d).\r\n", command.c_str(), sent);
        endRun(DL_NO_REPLY);
    }
}

// Sends the step's command again while attempts are left; false when none are.
bool sendAgain()
{
    DownloadState &s = S();
    if (--s.retries <= 0)
        return false;
    s.step(DSK_SEND_AGAIN, 0, 0);
    return true;
}

// A failed attempt: sends again while attempts are left, else ends the run with code.
void failedAttempt(int code)
{
    if (!sendAgain())
        endRun(code);
}

void goAfterResetError(int, int, int)
{
    go(S().commPlatform == 2 ? DownloadStepCheckDrives : DownloadStepCheckPort);
}

} // namespace

namespace {

// One decimal number: blanks before it and a sign allowed; false beyond the range of int.
bool readInt(std::string_view text, std::size_t &at, int *value)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-')
        ++at;
    const char *begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), *value);
    if (error != std::errc())
        return false;
    at += std::size_t(end - begin);
    return true;
}

bool expectText(std::string_view text, std::size_t &at, std::string_view what)
{
    if (text.substr(at, what.size()) != what)
        return false;
    at += what.size();
    return true;
}

} // namespace

bool ParseModuleStateReply(const std::string &reply, int *subNumber)
{
    std::size_t at = 0;
    int numbers[5] = {};
    const bool ok = expectText(reply, at, "=") && readInt(reply, at, &numbers[0]) && expectText(reply, at, ",0,")
                    && readInt(reply, at, &numbers[1]) && expectText(reply, at, ",")
                    && readInt(reply, at, &numbers[2]) && expectText(reply, at, ",")
                    && readInt(reply, at, &numbers[3]) && expectText(reply, at, ",")
                    && readInt(reply, at, &numbers[4]);
    if (ok)
        *subNumber = numbers[2];
    return ok;
}

bool ParseFileSizeReply(const std::string &reply, std::uint32_t *size)
{
    if (ParseRemoteFileSize(reply, size))
        return true;
    std::string_view text = reply;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.size() < 2 || text[0] != '=' || !std::isdigit(static_cast<unsigned char>(text[1])))
        return false;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    *size = value;
    return true;
}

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
        if (end != rest.c_str() + comma)
            return false;
        rest.erase(0, comma + 1);
        return true;
    };
    std::int64_t n = 0;
    if (withSize) {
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
    if (started != 0)
        endRun(DL_TRANSFER_FAILED + started);
}

void abortTransfers()
{
    if (IsFileTransferBusy())
        AbortFileTransfer();
    if (IsDirectoryTransferBusy())
        AbortDirectoryTransfer();
}

void removeTempFile()
{
    if (!S().tempPath.empty()) {
        QFile::remove(QString::fromStdString(S().tempPath));
        S().tempPath.clear();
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

namespace {
// The worker writes the step text while the dialog reads it.
std::mutex g_stepTextLock;
std::string g_stepText;
} // namespace

void SetDownloadStepText(const std::string &text)
{
    std::lock_guard lock(g_stepTextLock);
    g_stepText = text;
}

std::string DownloadStepText()
{
    std::lock_guard lock(g_stepTextLock);
    return g_stepText;
}

UINT GetDownloadWhatNameMessage()
{
    static const UINT id = plat::RegisterWindowMessage("JQX4DownloadMsgWhatName");
    return id;
}

int DownloadPercent()
{
    const DownloadState &s = S();
    if (s.totalSize == 0 || s.bytesDone > s.totalSize)
        return 100;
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
    s.moduleNumber = s.moduleSubNumber = -1;
    s.result = s.resultOverride = 0;
    SetDownloadStepText({});
}

void PrepareDownloadRun(CControllerLink *binding)
{
    DownloadState &s = S();
    CJQXProject *project = GetProject();
    auto readList = [project](const char *prefix) { return ReadNumberedSettings(*project, "DOWNLOAD", prefix); };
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
    s.kernelVersion = 0;
    if (binding)
        binding->RemoteKernelVersion(&s.kernelVersion);
    s.remotePlatformPortDigit = GetRemotePlatformClass();
}

// ---- The steps --------------------------------------------------------------------------------

namespace {

bool blank(const std::string &reply)
{
    return !reply.empty() && reply[0] == ' ';
}

// A step that sends one command and waits for its answer. The frame is the same for every such
// step: the log line and the object at the start, the command, sending again while attempts are
// left and the end of the run when none are; a step names only what differs.
struct CommandStep
{
    DownloadStep self = nullptr;
    int attempts = 3;
    UINT logId = 0;               // a line to the log at the start (0: none)
    const char *object = nullptr; // the object shown at the start (null: none)
    // The rest of the start; false when the step went on or ended without a command.
    bool (*start)(DownloadState &) = nullptr;
    // The command: this text followed by what argument gives.
    const char *command = "";
    std::string (*argument)(const DownloadState &) = nullptr;
    int timeoutMs = kTimeoutMs;
    // The command goes out this long after the start (the worker loop sends it); the log line and
    // the object are shown then.
    int delayMs = 0;
    // A reply: true when the step took it (went on or ended the run), false for a failed attempt.
    // Without it a reply that begins with a blank goes on to next.
    bool (*reply)(DownloadState &, const std::string &reply) = nullptr;
    DownloadStep next = nullptr;
    // An error or a time-out: true when the step took it, false for a failed attempt.
    bool (*failure)(DownloadState &, int kind) = nullptr;
    int wrongReply = DL_NO_REPLY; // the result when the last attempt's reply is not taken
};

void announce(const CommandStep &step)
{
    if (step.logId != 0)
        postText(step.logId);
    if (step.object)
        setObject(step.object);
}

void commandStep(const CommandStep &step, int kind)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        if (step.delayMs == 0)
            announce(step);
        if (step.start && !step.start(s))
            return;
        begin(step.self, step.attempts);
        if (step.delayMs != 0) {
            s.sendAt = std::int64_t(plat::GetTickCount()) + step.delayMs;
            return;
        }
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        if (s.sendAt != 0) {
            s.sendAt = 0;
            announce(step);
        }
        send(step.command + (step.argument ? step.argument(s) : std::string()), step.timeoutMs);
        return;
    case DSK_REPLY: {
        const std::string &reply = s.reply;
        if (step.reply) {
            if (step.reply(s, reply))
                return;
        } else if (blank(reply)) {
            go(step.next);
            return;
        }
        failedAttempt(step.wrongReply);
        return;
    }
    case DSK_ERROR:
    case DSK_TIMEOUT:
        if (!step.failure || !step.failure(s, kind))
            failedAttempt(DL_NO_REPLY);
        return;
    case DSK_CANCEL:
        s.sendAt = 0;
        endRun(-1);
        return;
    default:
        return;
    }
}

// A step that moves one file with the transfer engine: the file's share of the progress bar,
// sending again while attempts are left and the end of the run with the engine's result when none
// are; a step names how it picks the file and where it goes on.
struct TransferStep
{
    DownloadStep self = nullptr;
    int attempts = 2;
    // Picks the file and its paths; false when the step went on without one.
    bool (*start)(DownloadState &) = nullptr;
    bool fetch = false; // from the controller into the temporary file, else the local file to it
    void (*done)(DownloadState &) = nullptr; // the file has arrived
};

void sendFile(const TransferStep &step, DownloadState &s)
{
    if (!step.fetch) {
        startTransfer(s.remotePath, s.localPath, 0);
        return;
    }
    startTransfer(s.tempPath, s.remotePath, 1);
    if (!s.threadRun)
        removeTempFile();
}

void transferStep(const TransferStep &step, int kind, int value)
{
    DownloadState &s = S();
    switch (kind) {
    case DSK_BEGIN:
        s.bytesAtStepStart = s.bytesDone;
        if (step.start && !step.start(s))
            return;
        setObject(s.remotePath);
        begin(step.self, step.attempts);
        [[fallthrough]];
    case DSK_SEND_AGAIN:
        sendFile(step, s);
        return;
    case DSK_TRANSFER_END:
        if (value == 0) {
            step.done(s);
        } else if (--s.retries > 0) {
            s.bytesDone = s.bytesAtStepStart;
            sendFile(step, s);
        } else {
            removeTempFile();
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

// The bar moves on by the file just sent.
void fileSent(DownloadState &s)
{
    s.bytesDone = s.bytesAtStepStart + s.currentFileSize;
    postProgress();
}

// A file sent because the controller's copy was old or different: the run ends with a reboot.
bool startReplacement(DownloadState &s)
{
    s.rebootNeeded = true;
    return true;
}

template <DownloadStep Next>
void replacementSent(DownloadState &s)
{
    fileSent(s);
    go(Next);
}

// An error on the last attempt to ask for the file's details: it is missing on the controller, and
// is sent.
template <DownloadStep Transfer>
bool sendWhenMissing(DownloadState &s, int kind)
{
    if (kind != DSK_ERROR || s.retries > 1)
        return false;
    go(Transfer);
    return true;
}

std::string remotePathOf(const DownloadState &s)
{
    return s.remotePath;
}

// A check of the file in hand: the controller is asked for its details ("FT" and the path), four
// times at the most.
CommandStep fileCheck(DownloadStep self, bool (*start)(DownloadState &),
                      bool (*reply)(DownloadState &, const std::string &), bool (*failure)(DownloadState &, int))
{
    return {.self = self, .attempts = 4, .start = start, .command = "FT", .argument = remotePathOf,
            .reply = reply, .failure = failure};
}

// The controller's copy from an "FT" reply: its size, and whether it is older than the time the
// list stored (more than the 3 s a copy may lose). False when the reply is not of that form.
bool remoteCopy(const DownloadState &s, const std::string &reply, std::uint32_t *size, bool *older)
{
    std::int64_t time = 0;
    if (!remoteFileTime(reply, size, &time))
        return false;
    *older = time + 3 < s.storedTime;
    return true;
}

// Shows the file a check asks the controller about.
void announceCheck(const std::string &path)
{
    MsgWndPost("%s%s\r\n", DownloadText(5432), path.c_str());
    setObject(path);
}

// The next file to delete; a "*" drive stands for each drive of the controller in turn. In update
// mode the run file stays.
bool startDelete(DownloadState &s)
{
    for (;;) {
        std::string path;
        if (s.pendingDrives.empty()) {
            if (s.deleteIndex >= int(s.deleteList.size())) {
                go(DownloadStepCheckFilesExist);
                return false;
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
            if (s.pendingDrives.empty())
                ++s.deleteIndex;
        }
        if (s.updateMode && plat::equalNoCase(path, s.remoteRunFile))
            continue;
        s.remotePath = path;
        break;
    }
    MsgWndPost(DownloadText(5440), s.remotePath.c_str());
    setObject(s.remotePath);
    return true;
}

// Takes the next readable entry of a download list into the state; an unreadable one is skipped
// with a warning. At the end of the list the run goes on to after, and the result is false.
bool takeListEntry(const std::vector<std::string> &list, int &index, bool withSize, bool withTime, bool withLocal,
                   DownloadStep after)
{
    DownloadState &s = S();
    DownloadListEntry entry;
    for (;;) {
        if (index >= int(list.size())) {
            go(after);
            return false;
        }
        const std::string &value = list[std::size_t(index++)];
        if (ParseDownloadListEntry(value, withSize, withTime, withLocal, entry))
            break;
        MsgWndPostEx(2, "WARNING: Download list entry \"%s\" is not readable and is skipped.\r\n", value.c_str());
    }
    if (withSize)
        s.currentFileSize = entry.size;
    if (withTime)
        s.storedTime = entry.time;
    s.remotePath = entry.remote;
    if (withLocal)
        s.localPath = localPath(entry.local);
    return true;
}

// The list of files that must exist on the controller: "time,remote".
bool startCheckExists(DownloadState &s)
{
    if (!takeListEntry(s.existsList, s.existsIndex, false, true, false, DownloadStepCheckNewerFiles))
        return false;
    announceCheck(s.remotePath);
    return true;
}

// The files sent when the controller's copy is older or of another size: "size,time,remote local".
bool startCheckNewer(DownloadState &s)
{
    if (!takeListEntry(s.newerList, s.newerIndex, true, true, true, DownloadStepCheckModifiedFiles))
        return false;
    announceCheck(s.remotePath);
    return true;
}

// The files sent when their content differs: "size,remote local".
bool startCheckModified(DownloadState &s)
{
    if (!takeListEntry(s.modifiedList, s.modifiedIndex, true, false, true, DownloadStepTransferFiles))
        return false;
    announceCheck(s.remotePath);
    return true;
}

// The files always sent: "size,time,remote local".
bool startTransferFile(DownloadState &s)
{
    if (!takeListEntry(s.transferList, s.transferIndex, true, true, true,
                       s.updateMode ? DownloadStepUpdateProject : DownloadStepWebPages))
        return false;
    if (s.updateMode && plat::equalNoCase(s.remotePath, s.remoteRunFile)) {
        // The run file goes as its update file; the bar reaches the end with it.
        s.remotePath = s.remoteUpdateFile;
        s.localPath = s.localUpdateFile;
        s.currentFileSize = s.totalSize > s.bytesDone ? s.totalSize - s.bytesDone : 0;
    }
    return true;
}

} // namespace

void DownloadStepIdentify(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepIdentify,
        .logId = 5429,
        .object = "Info",
        .command = "L?",
        .reply = [](DownloadState &s, const std::string &reply) {
            const std::string &name = s.remotePlatform;
            if (name.empty() || reply.size() < name.size()
                || ::strncasecmp(reply.c_str(), name.c_str(), name.size()) != 0)
                return false;
            postText(5452);
            if (s.moduleMode)
                go(DownloadStepCheckDrives);
            else if (s.commPlatform == 2)
                go(s.stopFirst ? DownloadStepStop : DownloadStepCheckDrives);
            else if (s.unloadFirst)
                go(DownloadStepUnload);
            else
                go(s.stopFirst ? DownloadStepStop : DownloadStepCheckPort);
            return true;
        },
        .wrongReply = DL_WRONG_CONTROLLER,
    };
    commandStep(step, kind);
}

void DownloadStepUnload(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepUnload, .logId = 5430, .command = "Y!", .next = DownloadStepResetError};
    commandStep(step, kind);
}

void DownloadStepStop(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepStop, .logId = 5449, .command = "S", .next = DownloadStepStopIoScan};
    commandStep(step, kind);
}

void DownloadStepStopIoScan(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepStopIoScan, .logId = 5453, .command = "LS=3", .next = DownloadStepResetError};
    commandStep(step, kind);
}

void DownloadStepResetError(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepResetError, .logId = 5456, .command = "MF=0", .next = goAfterResetError};
    commandStep(step, kind);
}

void DownloadStepCheckPort(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepCheckPort,
        .object = "Port",
        .start = [](DownloadState &s) {
            if (s.kernelVersion > 0x215)
                return true;
            // Old kernels have no "LV": the port comes from the controller type.
            if ('0' + s.remotePlatformPortDigit == s.portDigit)
                go(DownloadStepCheckDrives);
            else
                endRun(DL_NO_PORT);
            return false;
        },
        .command = "LV",
        .reply = [](DownloadState &s, const std::string &reply) {
            if (reply.size() < 2 || reply[0] != '=' || reply[1] < '0' || reply[1] > '9')
                return false;
            if (reply.find(s.portDigit, 1) != std::string::npos)
                go(DownloadStepCheckDrives);
            else
                endRun(DL_NO_PORT);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepCheckDrives(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepCheckDrives,
        .logId = 5431,
        .object = "Drives",
        .command = "FP",
        .reply = [](DownloadState &s, const std::string &reply) {
            if (reply.empty() || reply[0] < 'A' || reply[0] > 'Z')
                return false;
            s.driveList.clear();
            for (char c : reply) {
                if (c >= 'A' && c <= 'Z')
                    s.driveList += c;
            }
            for (char c : s.requiredDrives) {
                if (s.driveList.find(char(std::toupper(static_cast<unsigned char>(c)))) == std::string::npos) {
                    endRun(DL_NO_DRIVE);
                    return true;
                }
            }
            go(s.moduleMode ? DownloadStepModuleState : DownloadStepDeleteFiles);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepDeleteFiles(int kind, int, int)
{
    // A delete never fails the run: whatever the answer, the next file follows.
    static const CommandStep step{
        .self = DownloadStepDeleteFiles,
        .attempts = 2,
        .start = startDelete,
        .command = "FD",
        .argument = remotePathOf,
        .reply = [](DownloadState &, const std::string &) {
            go(DownloadStepDeleteFiles);
            return true;
        },
        .failure = [](DownloadState &, int kind) {
            if (kind == DSK_ERROR || !sendAgain())
                go(DownloadStepDeleteFiles);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepCheckFilesExist(int kind, int, int)
{
    static const CommandStep step = fileCheck(
        DownloadStepCheckFilesExist, startCheckExists,
        [](DownloadState &s, const std::string &reply) {
            std::uint32_t size = 0;
            bool older = false;
            if (!remoteCopy(s, reply, &size, &older))
                return false;
            if (older)
                MsgWndPost(DownloadText(5427), s.remotePath.c_str());
            else
                postText(5452);
            go(DownloadStepCheckFilesExist);
            return true;
        },
        [](DownloadState &s, int kind) {
            if (kind != DSK_ERROR || s.retries > 1)
                return false;
            MsgWndPost(DownloadText(5428), s.remotePath.c_str());
            endRun(DL_FILE_MISSING);
            return true;
        });
    commandStep(step, kind);
}

void DownloadStepCheckNewerFiles(int kind, int, int)
{
    static const CommandStep step = fileCheck(
        DownloadStepCheckNewerFiles, startCheckNewer,
        [](DownloadState &s, const std::string &reply) {
            std::uint32_t size = 0;
            bool older = false;
            if (!remoteCopy(s, reply, &size, &older))
                return false;
            if (older || size != s.currentFileSize) {
                if (s.downloadNewDrivers) {
                    go(DownloadStepTransferNewerFile);
                    return true;
                }
                // Without new drivers the controller's copy stays: a warning, then on as for a current one.
                MsgWndPost(DownloadText(older ? 5427 : 5446), s.remotePath.c_str());
            }
            s.bytesDone += s.currentFileSize;
            postProgress();
            postText(5452);
            go(DownloadStepCheckNewerFiles);
            return true;
        },
        sendWhenMissing<DownloadStepTransferNewerFile>);
    commandStep(step, kind);
}

void DownloadStepTransferNewerFile(int kind, int value, int)
{
    static const TransferStep step{
        .self = DownloadStepTransferNewerFile,
        .start = startReplacement,
        .done = replacementSent<DownloadStepCheckNewerFiles>,
    };
    transferStep(step, kind, value);
}

void DownloadStepCheckModifiedFiles(int kind, int, int)
{
    static const CommandStep step = fileCheck(
        DownloadStepCheckModifiedFiles, startCheckModified,
        [](DownloadState &s, const std::string &reply) {
            std::uint32_t size = 0;
            if (!ParseFileSizeReply(reply, &size))
                return false;
            go(size == s.currentFileSize ? DownloadStepCompareModifiedFile : DownloadStepTransferModifiedFile);
            return true;
        },
        sendWhenMissing<DownloadStepTransferModifiedFile>);
    commandStep(step, kind);
}

void DownloadStepCompareModifiedFile(int kind, int value, int)
{
    // The controller's copy is fetched into a temporary file and compared with the local one.
    static const TransferStep step{
        .self = DownloadStepCompareModifiedFile,
        .attempts = 3,
        .start = [](DownloadState &s) {
            char name[40];
            std::snprintf(name, sizeof name, "/_%lu.tmp",
                          static_cast<unsigned long>(std::uint32_t(GetCurrentTime64())));
            s.tempPath = s.projectDir + name;
            return true;
        },
        .fetch = true,
        .done = [](DownloadState &s) {
            const bool same = CompareFiles(s.tempPath, s.localPath) == 1;
            s.bytesDone = s.bytesAtStepStart;
            postProgress();
            removeTempFile();
            go(same ? DownloadStepCheckModifiedFiles : DownloadStepTransferModifiedFile);
        },
    };
    transferStep(step, kind, value);
}

void DownloadStepTransferModifiedFile(int kind, int value, int)
{
    static const TransferStep step{
        .self = DownloadStepTransferModifiedFile,
        .start = startReplacement,
        .done = replacementSent<DownloadStepCheckModifiedFiles>,
    };
    transferStep(step, kind, value);
}

void DownloadStepTransferFiles(int kind, int value, int)
{
    static const TransferStep step{
        .self = DownloadStepTransferFiles,
        .start = startTransferFile,
        .done = [](DownloadState &s) {
            fileSent(s);
            postText(5452);
            go(DownloadStepTransferFiles);
        },
    };
    transferStep(step, kind, value);
}

void DownloadStepUpdateProject(int kind, int, int)
{
    // One attempt: the controller applies the update file or refuses it.
    static const CommandStep step{
        .self = DownloadStepUpdateProject,
        .attempts = 1,
        .logId = 6122,
        .object = DownloadText(6106),
        .command = "LU",
        .argument = [](const DownloadState &s) { return s.remoteUpdateFile; },
        .reply = [](DownloadState &, const std::string &reply) {
            if (reply == "=1")
                go(DownloadStepWebPages);
            else
                endRun(DL_NO_REPLY);
            return true;
        },
        .failure = [](DownloadState &, int kind) {
            endRun(kind == DSK_ERROR ? DL_UPDATE_REFUSED : DL_NO_REPLY);
            return true;
        },
    };
    commandStep(step, kind);
}


void DownloadStepWebPages(int kind, int value, int extra)
{
    DownloadState &s = S();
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
        while (!object.empty() && (object.back() == '\n' || object.back() == '\r'))
            object.pop_back();
        setObject(object);
        s.bytesDone = 0;
        postProgress();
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

void DownloadStepReboot(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepReboot,
        .logId = 5435,
        .object = DownloadText(5443),
        .command = "L_BOOT",
        .reply = [](DownloadState &, const std::string &) { return false; },
        // A controller that reboots does not answer.
        .failure = [](DownloadState &, int kind) {
            if (kind != DSK_TIMEOUT)
                return false;
            endRun(-1);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepReloadProject(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepReloadProject,
        .attempts = 2,
        .logId = 5433,
        .object = DownloadText(5441),
        .argument = [](const DownloadState &s) { return (s.moduleMode ? "LZ" : "LP") + s.remoteRunFile; },
        .reply = [](DownloadState &s, const std::string &reply) {
            if (!blank(reply))
                return false;
            if (s.autostart || s.moduleMode)
                go(DownloadStepAutostart);
            else
                endRun(-1);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepAutostart(int kind, int, int)
{
    // The controller needs a moment after the reload.
    static const CommandStep step{
        .self = DownloadStepAutostart,
        .logId = 5434,
        .object = DownloadText(5442),
        .start = [](DownloadState &s) {
            if (!s.moduleMode)
                return true;
            endRun(-1);
            return false;
        },
        .command = "R",
        .timeoutMs = kAutostartTimeoutMs,
        .delayMs = kAutostartDelayMs,
        .reply = [](DownloadState &, const std::string &reply) {
            if (!blank(reply))
                return false;
            endRun(-1);
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepModuleState(int kind, int, int)
{
    static const CommandStep step{
        .self = DownloadStepModuleState,
        .start = [](DownloadState &s) {
            if (s.moduleNumber == -1) {
                go(DownloadStepTransferModule);
                return false;
            }
            setObject("PState");
            return true;
        },
        .command = "DP",
        .argument = [](const DownloadState &s) { return std::to_string(s.moduleNumber); },
        .reply = [](DownloadState &s, const std::string &reply) {
            int subNumber = 0;
            if (ParseModuleStateReply(reply, &subNumber)) {
                s.moduleSubNumber = subNumber;
                go(DownloadStepTransferModule);
            } else {
                endRun(DL_NO_REPLY);
            }
            return true;
        },
        // An error on each attempt leaves the module's sub-number at 0; silence ends the run.
        .failure = [](DownloadState &s, int kind) {
            if (kind == DSK_TIMEOUT) {
                endRun(DL_NO_REPLY);
            } else if (!sendAgain()) {
                s.moduleSubNumber = 0;
                go(DownloadStepTransferModule);
            }
            return true;
        },
    };
    commandStep(step, kind);
}

void DownloadStepTransferModule(int kind, int value, int)
{
    // The module's run file alone: the bar counts from nought to the end with it.
    static const TransferStep step{
        .self = DownloadStepTransferModule,
        .start = [](DownloadState &s) {
            s.bytesAtStepStart = 0;
            s.remotePath = s.remoteRunFile;
            s.localPath = s.projectDir + "/MODULE.RUN";
            return true;
        },
        .done = [](DownloadState &s) {
            s.bytesDone = s.totalSize;
            postProgress();
            postText(5452);
            go(DownloadStepReloadProject);
        },
    };
    transferStep(step, kind, value);
}


// ---- The worker thread ------------------------------------------------------------------------

namespace {

void downloadThread()
{
    DownloadState &s = S();
    InitTimeBias();
    plat::ThreadMessageQueue queue;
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
    s.reply.clear();
    s.replyPieces.clear();
    s.threadRun = true;
    go(DownloadStepIdentify);
    DWORD lastTick = plat::GetTickCount();
    while (s.threadRun) {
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
        if (queue.getMessage(msg, 25)) {
            if (msg.message == replyMessage && (msg.wParam >> 16) == DSK_TOTAL_SIZE) {
                s.step(DSK_TOTAL_SIZE, 0, int(msg.lParam));
            } else if (msg.message == replyMessage) {
                std::string text;
                const ReplyKind reply = ReadReply(msg.wParam, &text);
                // A long reply comes in pieces; the step gets it once whole.
                if (reply == ReplyKind::MoreChunks) {
                    s.replyPieces += text;
                } else {
                    s.reply = s.replyPieces + text;
                    s.replyPieces.clear();
                    // A lost connection is no reply: it counts like a time-out.
                    const int kind = reply == ReplyKind::Answer  ? DSK_REPLY
                                     : reply == ReplyKind::Error ? DSK_ERROR
                                                                 : DSK_TIMEOUT;
                    s.step(kind, 0, int(msg.lParam));
                }
            } else if (msg.message == progressMessage) {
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
        if (plat::GetTickCount() - lastTick >= 55) {
            lastTick = plat::GetTickCount();
            TickTimerAdvance();
        }
    }
    // A transfer still under way uses the binding: it must be over before the dialog may drop it.
    abortTransfers();
    const DWORD waitStart = plat::GetTickCount();
    while ((IsFileTransferBusy() || IsDirectoryTransferBusy()) && plat::GetTickCount() - waitStart < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    removeTempFile();
    // Replies still queued are dropped with their atoms.
    plat::Msg msg;
    while (queue.peekMessage(msg)) {
        if (msg.message == replyMessage && (msg.wParam >> 16) != DSK_TOTAL_SIZE && (msg.wParam & CI_REPLY_ATOM_MASK))
            plat::GlobalDeleteAtom(ATOM(msg.wParam & CI_REPLY_ATOM_MASK));
        else if (msg.message == fileInfoMessage)
            plat::GlobalDeleteAtom(ATOM(msg.wParam));
    }
    if (s.resultOverride != 0)
        s.result = s.resultOverride;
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
    if (g_thread.joinable())
        return DL_NO_THREAD;
    s.threadRun = true; // alive from here on, so a cancel right after the start is not lost
    s.threadId = 0;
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
    return g_thread.joinable() && (S().threadRun || S().threadId != 0) ? 1 : 0;
}

void JoinDownloadThread()
{
    if (g_thread.joinable())
        g_thread.join();
}
