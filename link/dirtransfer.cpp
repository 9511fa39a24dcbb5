/*
 * Copies a directory tree between the PC and a controller as a state machine in a detached worker
 * thread. startTransfer() checks the arguments, fills the one static DirEngine and starts
 * transferThread(). enter() sets a step and sends its command; the answer arrives in the worker's
 * message queue, onDirMessage() assembles it, and onInput() picks the next step. File contents
 * bypass onInput(): startFile() hands a file to the library, and onDirLibraryReport() and
 * watchDirLibrary() follow it. The steps run strictly one after another, so the lists and indices
 * need no lock; callers on other threads see the atomics and the locked skipped list.
 */
#include "link/dirtransfer.h"

#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/filetransferengine.h"
#include "link/notifytarget.h"
#include "platform/ticktimer.h"
#include "link/transferreplies.h"
#include "link/transferworker.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "platform/tickcount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Passed with each command that sendCommand() sends; a timeout comes back as a reply of its own
// kind.
constexpr int kDirCommandTimeoutMs = 500;
// Counts sends, not repeats: enter() loads 3 and each send takes one, so a command goes out once
// and is repeated at most twice.
constexpr int kTries = 3;
// A file transfer of the library that reports nothing for this long is taken as failed.
constexpr int kDirLibrarySilenceMs = 30000;
// How long a failed or cancelled transfer may take to report its end before the worker goes on
// without that report.
constexpr int kDirLibraryEndWaitMs = 5000;
// The access library's file transfer takes paths of at most this many characters.
constexpr std::size_t kLongestTransferPath = 255;

// One file of either tree. The relative path starts with a backslash and also serves as the map
// key, so a local file and its remote counterpart meet under the same key.
struct DirEntry
{
    std::string fullPath;     // local path, or the full remote path
    std::string relativePath; // "\SUB\FILE.TXT" as the controller names it
    std::int64_t size = 0;
    // Comes from GetFileTime64() for local files and from MakeControllerTime64() for remote ones;
    // compare() subtracts the two directly.
    std::int64_t time = 0;
};

// Relative paths compare as the controller's names do, without regard to case.
struct NoCaseLess
{
    bool operator()(const std::string &a, const std::string &b) const
    {
        // The casts to unsigned char are needed because std::toupper is undefined for the negative
        // values a plain char can hold.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    }
};
using DirEntryMap = std::map<std::string, DirEntry, NoCaseLess>;

// Equal means that neither name sorts before the other, so this agrees with what the maps take as
// one key.
bool sameNoCase(const std::string &a, const std::string &b)
{
    return !NoCaseLess()(a, b) && !NoCaseLess()(b, a);
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What the worker is waiting for. All but S_TRANSFER stand for one command whose answer goes to
// onInput(); S_TRANSFER waits for the reports of the library's file transfer.
enum DirStep { S_DRIVES, S_ENSURE, S_CREATE, S_LIST, S_NEXT, S_INFO, S_DELETE_FILE, S_REMOVE, S_TRANSFER, S_SET_FILE_TIME };

// The state of the one transfer that can run at a time. startTransfer() writes the plain fields
// before the thread exists, and from then on they belong to the worker.
struct DirEngine
{
    // Held through the whole of startTransfer(), so two callers cannot both find busy clear and
    // fill the engine together.
    std::mutex startMutex;
    std::atomic<bool> busy{false};
    // A request only: the worker looks at it between messages and ends the run itself.
    std::atomic<bool> abort{false};
    std::atomic<UINT> status{0};
    std::atomic<UINT> error{0};
    // The names the run leaves out, with their reasons; read by the caller after the end.
    std::mutex skippedMutex;
    std::vector<std::string> skipped;

    // Not owned. The worker calls through it during the run, so the link must live until the run
    // has ended.
    CControllerLink *link = nullptr;
    // Without a trailing separator unless it is the bare root; empty when the caller gave none.
    std::string localRoot;
    // Upper case and without a trailing backslash, such as "C:\PROG", so that a relative path can
    // simply be appended.
    std::string remoteRoot;
    bool subdirectories = false;
    bool deleteExtras = false;
    bool fromController = false;
    HWND notify = nullptr;
    DWORD notifyThread = 0;
    int value = 0;
    // The transfer dialog shows the steps itself: status and file counter messages, the file's
    // percent as progress, no messages about files found up to date or the total.
    bool dialogMode = false;

    // Worker only.
    DWORD self = 0;
    // Keeps the worker's loop going. Clearing it ends the run; error tells whether that was a
    // success (0) or a failure.
    bool running = false;
    DirStep step = S_DRIVES;
    // Sends left for the current step or file.
    int tries = 0;
    DirEntryMap local;
    DirEntryMap remote;
    // Remote directories that must exist, parents before their children, since a directory is
    // checked and made one level at a time.
    std::vector<std::string> ensure;
    std::size_t ensureIndex = 0;
    bool created = false; // the directory under ensure has been made once
    // Remote directories to list. It grows while it is being worked through: S_INFO appends the
    // subdirectories it finds, so a parent stands before its children.
    std::vector<std::string> scan;
    std::size_t scanIndex = 0;
    std::string listedName;
    std::string pendingReply; // the pieces of a long answer so far
    // Remote directories without a local counterpart, in the order of scan; they are removed from
    // the back.
    std::vector<std::string> removeList;
    std::size_t removeIndex = 0;
    std::vector<DirEntry> work; // the files to delete or to move
    std::size_t workIndex = 0;
    int fileCounter = 0;
    std::int64_t total = 0;
    // Bytes reported for the current attempt at a file; compared with the file's size at the end
    // to tell success from failure.
    std::int64_t fileBytes = 0;
    // The current attempt is lost and is to be repeated; it also shortens the wait for further
    // reports.
    bool libraryFailed = false;
    // The run was aborted during a serial transfer, so the next end report or the deadline ends
    // the run instead of starting a retry.
    bool libraryCancelled = false;
    // Clock value at which watchDirLibrary() gives up waiting; moved on by each report of the
    // library.
    std::int64_t libraryDeadline = 0;
};

DirEngine &dirEngine()
{
    static DirEngine e;
    return e;
}

void postToOwner(UINT message, WPARAM wParam, LPARAM lParam)
{
    DirEngine &e = dirEngine();
    PostToWindowOrThread(e.notify, e.notifyThread, message, wParam, lParam);
}

// Posts a text as a global atom, cut to the longest atom length. Once posted, the atom is the
// receiver's to delete; if posting fails it is deleted here, as nobody else would know of it.
bool postText(UINT message, const std::string &text, LPARAM lParam)
{
    const ATOM atom = plat::GlobalAddAtom(text.substr(0, plat::kMaxAtomLength));
    if (!atom)
        return false;
    DirEngine &e = dirEngine();
    const bool posted = PostToWindowOrThread(e.notify, e.notifyThread, message, WPARAM(atom), lParam);
    if (!posted)
        plat::GlobalDeleteAtom(atom);
    return posted;
}

// Records a left-out name without stopping the run. The lock is needed because
// GetDirectoryTransferSkipped() may read the list from another thread.
void skip(const std::string &name, const std::string &reason)
{
    DirEngine &e = dirEngine();
    std::lock_guard lock(e.skippedMutex);
    e.skipped.push_back(name + ": " + reason);
}

// A short name the controller can hold: a base, and no blank, control or reserved character.
bool usableOnController(const std::string &shortName)
{
    if (shortName.empty() || shortName[0] == '.')
        return false;
    for (char c : shortName) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// Ends the run with an error id. It does not leave the calling function, so callers return right
// after it and the loop in transferThread() then stops.
void fail(UINT id)
{
    DirEngine &e = dirEngine();
    e.error = id;
    e.running = false;
}

// Turns a controller path into a local one: with the root "/data", "\SUB\A.TXT" becomes
// "/data/SUB/A.TXT".
std::string localPathOf(const std::string &relative)
{
    std::string path = dirEngine().localRoot;
    for (char c : relative)
        path += c == '\\' ? '/' : c;
    return path;
}

// ---- Local scan ------------------------------------------------------------------------------

void scanLocal(const std::string &folder, const std::string &relative)
{
    DirEngine &e = dirEngine();
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code forms report a failure without throwing; an error ends the reading of this
    // folder.
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory order is unspecified, so sorting makes it repeatable which of two names with the
    // same short form is kept.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string full = entry.path().string();
        // The path below the root, for the skipped list: with the root "/data", "/data/sub/long
        // name.txt" is shown as "sub/long name.txt".
        const std::string shown = full.substr(std::min(full.size(), e.localRoot.size() + 1));
        const std::string shortName = ShortName83(name);
        std::error_code kind;
        const bool directory = entry.is_directory(kind);
        // Folders are not recorded as skipped here, because the caller asked for a run without
        // them.
        if (directory && !e.subdirectories)
            continue;
        // Entries that are neither a folder nor a regular file fall through all branches and are
        // passed over without a record.
        if ((directory || entry.is_regular_file(kind)) && !usableOnController(shortName)) {
            skip(shown, "no name the controller can hold");
            continue;
        }
        if (directory) {
            const std::string sub = relative + "\\" + shortName;
            // Added before the recursion, so the parent is made on the controller before anything
            // below it.
            e.ensure.push_back(e.remoteRoot + sub);
            scanLocal(full, sub);
        } else if (entry.is_regular_file(kind)) {
            const std::uintmax_t size = entry.file_size(kind);
            if (kind) {
                skip(shown, kind.message());
                continue;
            }
            // The limit is the largest 32-bit number: a file of exactly 0xFFFFFFFF bytes still
            // passes, one byte more is left out.
            if (size > 0xFFFFFFFFu) {
                skip(shown, "larger than 4 GB");
                continue;
            }
            const std::string key = relative + "\\" + shortName;
            // Two local names with one short form: the first keeps it, as the controller can
            // hold only one of them.
            if (auto taken = e.local.find(key); taken != e.local.end()) {
                skip(shown, "the same controller name " + shortName + " as " + fs::path(taken->second.fullPath).filename().string());
                continue;
            }
            e.local[key] = {full, key, std::int64_t(size), GetFileTime64(full)};
            // Counts only the files accepted above, so skipped ones are not part of the total sent
            // to the owner.
            e.total += std::int64_t(size);
        }
    }
}

// ---- Steps -----------------------------------------------------------------------------------

void sendCommand(const std::string &command)
{
    DirEngine &e = dirEngine();
    // Taken off before sending, so that an attempt counts whatever becomes of it.
    --e.tries;
    // The worker's thread id makes the answer arrive in its own queue. One command is outstanding
    // at a time, which is why an answer can be matched to e.step alone.
    const int sent = e.link->CICommandThread(e.self, 0, command.c_str(), kDirCommandTimeoutMs);
    if (sent != CI_SENT)
        fail(IDS_DT_BAD_COMMUNICATION);
}

// For the scan entry "C:\PROG" with subdirectories this gives "FVFC:\PROG\*.* $10"; without them
// the ending is "$0".
std::string listCommand()
{
    DirEngine &e = dirEngine();
    return "FVF" + e.scan[e.scanIndex] + (e.subdirectories ? "\\*.* $10" : "\\*.* $0");
}

std::string remotePathOf(const DirEntry &entry)
{
    return dirEngine().remoteRoot + entry.relativePath;
}

void startFile();

// Builds the command from the step and the current indices and changes neither, so calling it
// again repeats the same request.
void sendDirStep()
{
    DirEngine &e = dirEngine();
    switch (e.step) {
    case S_DRIVES: sendCommand("FP"); break;
    case S_ENSURE: sendCommand("FE" + e.ensure[e.ensureIndex]); break;
    case S_CREATE: sendCommand("FVM" + e.ensure[e.ensureIndex]); break;
    case S_LIST: sendCommand(listCommand()); break;
    case S_NEXT: sendCommand("FVN"); break;
    case S_INFO: sendCommand("FT" + e.scan[e.scanIndex] + "\\" + e.listedName); break;
    case S_DELETE_FILE: sendCommand("FD" + remotePathOf(e.work[e.workIndex])); break;
    case S_REMOVE: sendCommand("FVR" + e.removeList[e.removeIndex]); break;
    case S_TRANSFER: startFile(); break;
    // The time is read from the file again instead of taken from the scanned entry; the size is
    // filled in by the same call and not used.
    case S_SET_FILE_TIME: {
        const DirEntry &entry = e.work[e.workIndex];
        int size = 0;
        std::int64_t modified = 0;
        GetFileSizeAndTime(entry.fullPath, &size, &modified);
        sendCommand(FileTimeCommand(remotePathOf(entry), modified));
        break;
    }
    }
}

// 0 means "keep the current status", and an unchanged id is not posted again. Deleting ten files
// therefore gives the dialog one message, not ten.
void setStatus(UINT status)
{
    DirEngine &e = dirEngine();
    if (!status || status == e.status)
        return;
    e.status = status;
    if (e.dialogMode)
        postToOwner(GetDirectoryTransferStatusMessage(), WPARAM(status), 0);
}

// The way into a new step: it refills the tries, so a repeat must go through tryAgain() or
// retryFile() instead, or it would never run out. The step is set before sending because
// sendDirStep() chooses the command by it.
void enter(DirStep step, UINT status = 0)
{
    DirEngine &e = dirEngine();
    e.step = step;
    e.tries = kTries;
    setStatus(status);
    sendDirStep();
}

// False means the tries are used up and the caller must decide what follows. True means the step
// has been dealt with, even if the send itself failed, since sendCommand() has then already ended
// the run.
bool tryAgain()
{
    DirEngine &e = dirEngine();
    if (e.tries <= 0)
        return false;
    sendDirStep();
    return true;
}

void startList();
void afterListing();
void nextDirectoryToRemove();
void nextFile();

// Checks the directory at ensureIndex, or moves on to listing once all exist. Clearing created
// gives each directory its own single attempt at being made.
void nextEnsure()
{
    DirEngine &e = dirEngine();
    e.created = false;
    if (e.ensureIndex >= e.ensure.size()) {
        e.scanIndex = 0;
        startList();
        return;
    }
    enter(S_ENSURE, IDS_DT_CHECK_DIRECTORY);
}

void startList()
{
    DirEngine &e = dirEngine();
    // The size is read anew each time because S_INFO may have added directories since the last
    // call.
    if (e.scanIndex >= e.scan.size()) {
        afterListing();
        return;
    }
    enter(S_LIST, IDS_DT_REQUEST_FILES);
}

void nextScanDirectory()
{
    ++dirEngine().scanIndex;
    startList();
}

// Towards the controller: what is up to date leaves both maps; remote extras stay only when
// they are to go.
void compare()
{
    // Afterwards e.local holds the files to send and e.remote the files to delete; a changed file
    // stands in both, so its old copy is deleted before the new one is sent.
    DirEngine &e = dirEngine();
    // The remote root is itself in ensure and so never lands in the remove list. The list is built
    // whether or not deleteExtras is set; that flag governs files only.
    for (std::size_t i = 0; i < e.scan.size(); ++i) {
        const bool ensured = std::any_of(e.ensure.begin(), e.ensure.end(),
                                         [&](const std::string &d) { return sameNoCase(d, e.scan[i]); });
        if (!ensured)
            e.removeList.push_back(e.scan[i]);
    }
    for (auto it = e.remote.begin(); it != e.remote.end();) {
        auto local = e.local.find(it->first);
        if (local != e.local.end()) {
            // Times one apart still count as equal: a difference of 1 or -1 is up to date, 2 is a
            // change.
            const std::int64_t difference = local->second.time - it->second.time;
            if (local->second.size == it->second.size && difference > -2 && difference < 2) {
                // The file's bytes are reported as if they had been moved, so the owner's sum can
                // still reach the total announced after the scan.
                if (local->second.size > 0 && !e.dialogMode)
                    postToOwner(GetFtpProgressMessage(), WPARAM(local->second.size), 0);
                e.local.erase(local);
                it = e.remote.erase(it);
                continue;
            }
            ++it;
        } else if (e.deleteExtras) {
            ++it;
        } else {
            // Taken off the list of files to delete, so the remote file stays as it is.
            it = e.remote.erase(it);
        }
    }
}

void beginFile();

// Fills work with the files to move, replacing the deletions it held before. Names that cannot be
// moved go to the skipped list and do not stop the others.
void startTransfers()
{
    DirEngine &e = dirEngine();
    e.work.clear();
    for (const auto &[key, entry] : e.fromController ? e.remote : e.local) {
        std::error_code ec;
        // A file cannot be written where a folder of the same name stands.
        if (e.fromController && fs::is_directory(fs::path(localPathOf(entry.relativePath)), ec)) {
            skip(entry.relativePath, "a local folder has this name");
            continue;
        }
        const std::string pcPath = e.fromController ? localPathOf(entry.relativePath) : entry.fullPath;
        // Both ends must fit, as the library gets both paths; exactly 255 characters still pass.
        if (pcPath.size() > kLongestTransferPath || remotePathOf(entry).size() > kLongestTransferPath) {
            skip(entry.relativePath, "the path is longer than a file transfer takes (255 characters)");
            continue;
        }
        e.work.push_back(entry);
    }
    e.workIndex = 0;
    e.fileCounter = 0;
    if (e.work.empty()) {
        e.running = false; // nothing (more) to move: success
        return;
    }
    beginFile();
}

// Fetching goes straight to the transfers and deletes nothing remotely. Sending first deletes
// files, then directories, then transfers, so that directories are emptied of listed files before
// their removal is asked for.
void afterListing()
{
    DirEngine &e = dirEngine();
    if (e.fromController) {
        startTransfers();
        return;
    }
    compare();
    e.work.clear();
    for (const auto &[key, entry] : e.remote)
        e.work.push_back(entry);
    e.workIndex = 0;
    if (e.work.empty()) {
        // One past the last entry, because nextDirectoryToRemove() counts down before it uses the
        // index.
        e.removeIndex = e.removeList.size();
        nextDirectoryToRemove();
        return;
    }
    enter(S_DELETE_FILE, IDS_DT_DELETING_FILES);
}

// Removes from the last (deepest) to the first.
void nextDirectoryToRemove()
{
    DirEngine &e = dirEngine();
    // With three directories the index runs 3, 2, 1, 0: entries 2, 1 and 0 are removed, and the
    // next call starts the transfers.
    if (e.removeIndex == 0) {
        startTransfers();
        return;
    }
    --e.removeIndex;
    enter(S_REMOVE, IDS_DT_DELETING_FILES);
}

// Starts one attempt at the current file and resets what the last attempt left behind. The
// deadline is set before the start, so a transfer that never reports is caught too.
void startFile()
{
    DirEngine &e = dirEngine();
    const DirEntry &entry = e.work[e.workIndex];
    --e.tries;
    e.fileBytes = 0;
    e.libraryFailed = false;
    e.libraryCancelled = false;
    e.libraryDeadline = TransferClockMs() + kDirLibrarySilenceMs;
    const std::string pcPath = e.fromController ? localPathOf(entry.relativePath) : entry.fullPath;
    const std::string remotePath = remotePathOf(entry);
    const int started = e.link->FileTransferStart(e.self, pcPath.c_str(), remotePath.c_str(),
                                                  e.fromController ? FILE_TRANSFER_READ : FILE_TRANSFER_WRITE);
    if (started != 0) {
        // Nothing was taken on, so no report follows: try the file again shortly (the library's
        // last transfer may still be ending).
        e.libraryFailed = true;
        // watchDirLibrary() calls retryFile() when this passes, and the failed flag keeps it from
        // cancelling a transfer that never began. Refused starts use up tries like any other
        // attempt.
        e.libraryDeadline = TransferClockMs() + 200;
    }
}

// Announces the file and then starts it. The counter goes up here and not in startFile(), so a
// retry neither counts nor announces the file again.
void beginFile()
{
    DirEngine &e = dirEngine();
    const DirEntry &entry = e.work[e.workIndex];
    ++e.fileCounter;
    char info[300];
    // snprintf cuts a long path to the buffer, and the text always stays terminated.
    std::snprintf(info, sizeof info, "%s %d bytes", entry.relativePath.c_str(), int(entry.size));
    if (e.dialogMode)
        postToOwner(GetDirectoryTransferCounterMessage(), WPARAM(e.fileCounter), LPARAM(e.work.size()));
    postText(GetFileInfoMessage(), info, e.value);
    enter(S_TRANSFER, IDS_DT_TRANSFERRING);
}

void nextFile()
{
    DirEngine &e = dirEngine();
    if (++e.workIndex >= e.work.size()) {
        e.running = false; // success
        return;
    }
    beginFile();
}

// Gives the copy the time of its source, by which compare() can recognise it as up to date in a
// later run. Locally that is done at once; on the controller it takes a command, so the next file
// waits for the answer in S_SET_FILE_TIME.
void fileDone()
{
    DirEngine &e = dirEngine();
    if (e.fromController) {
        const DirEntry &entry = e.work[e.workIndex];
        SetFileTime64(localPathOf(entry.relativePath), entry.time);
        nextFile();
        return;
    }
    enter(S_SET_FILE_TIME);
}

// Calls startFile() directly because enter() would refill the tries and a failing file would be
// repeated for ever.
void retryFile()
{
    DirEngine &e = dirEngine();
    if (e.tries <= 0) {
        fail(IDS_DT_BAD_COMMUNICATION);
        return;
    }
    startFile();
}

// An error is an answer from the controller and can carry meaning, such as the end of a listing; a
// timeout means no answer came, and ends the run once the tries are used up.
enum DirInput { DI_REPLY, DI_ERROR, DI_TIMEOUT };

// Takes one complete answer and chooses the next step. An answer that cannot be parsed is repeated
// like a timeout in the steps that need its contents.
void onInput(DirInput input, const std::string &t)
{
    DirEngine &e = dirEngine();
    const bool reply = input == DI_REPLY;
    switch (e.step) {
    case S_DRIVES:
        if (reply && IsDriveListAnswer(t)) {
            // The first character of the remote root is taken as its drive letter, already in
            // upper case.
            if (DriveListHas(t, e.remoteRoot[0])) {
                e.ensureIndex = 0;
                nextEnsure();
            } else {
                fail(IDS_DT_NO_DRIVE);
            }
        } else if (!tryAgain()) {
            fail(IDS_DT_BAD_COMMUNICATION);
        }
        return;
    // For a missing directory the course is FE answered 0, FVM, FE answered 1, then the next
    // directory. If the second FE still answers 0, the run fails.
    case S_ENSURE: {
        int exists = 0;
        if (reply && ParseFlagAnswer(t, &exists)) {
            if (exists) {
                ++e.ensureIndex;
                nextEnsure();
            } else if (e.created) {
                // Made once and still missing: asking again would go on for ever.
                fail(IDS_DT_CANNOT_CREATE_DIRECTORY);
            } else {
                enter(S_CREATE, IDS_DT_CREATE_DIRECTORY);
            }
        } else if (!tryAgain()) {
            fail(IDS_DT_BAD_COMMUNICATION);
        }
        return;
    }
    case S_CREATE:
        if (input == DI_TIMEOUT && tryAgain())
            return;
        if (input == DI_TIMEOUT) {
            fail(IDS_DT_BAD_COMMUNICATION);
            return;
        }
        // An error answer to the creation leads here as well: whether it worked is decided by
        // asking for the directory again.
        e.created = true;
        e.step = S_ENSURE;
        e.tries = kTries;
        // Stored directly and not through setStatus(), so the dialog gets no message for this
        // second check.
        e.status = IDS_DT_CHECK_DIRECTORY;
        sendDirStep();
        return;
    case S_LIST:
    case S_NEXT: {
        std::string name;
        if (reply && ParseListEntry(t, &name)) {
            // The name as listed, without the line end the reply may carry.
            std::string listed = t.substr(1, t.find_last_not_of("\r\n"));
            // The listed directory below the remote root, for the skipped list: "C:\PROG\SUB"
            // under "C:\PROG" gives "\SUB\", the root itself "\".
            const std::string where = e.scan[e.scanIndex].substr(e.remoteRoot.size()) + "\\";
            // A name is one path part: anything that could lead out of the roots is passed over.
            if (listed != name) {
                skip(where + "'" + listed + "'", "a name ending in blanks cannot be asked for");
                enter(S_NEXT);
            } else if (name == "." || name == "..") {
                // The entries for the directory itself and its parent; following them would list
                // the same directories without end.
                enter(S_NEXT);
            } else if (name.find_first_of("/\\:") != std::string::npos) {
                skip(where + name, "the name leads out of the folder");
                enter(S_NEXT);
            } else {
                // Kept in the engine because a repeated S_INFO builds its command from it again.
                e.listedName = name;
                enter(S_INFO);
            }
        } else if (!tryAgain()) {
            // An error answer also marks the end of a list. It is believed after the third one,
            // and then the next directory follows; a timeout or an unreadable answer at that point
            // fails the run.
            if (input == DI_ERROR)
                nextScanDirectory();
            else
                fail(IDS_DT_BAD_COMMUNICATION);
        }
        return;
    }
    case S_INFO: {
        RemoteFileInfo info;
        const std::string full = e.scan[e.scanIndex] + "\\" + e.listedName;
        const std::string relative = full.substr(e.remoteRoot.size());
        if (reply && ParseRemoteFileInfo(t, &info)) {
            const std::int64_t time =
                MakeControllerTime64(int(info.year), int(info.month), int(info.day), int(info.hour),
                                     int(info.minute), int(info.second));
            // Assigning by key means that a name listed twice leaves one entry, the later one.
            e.remote[relative] = {full, relative, std::int64_t(info.size), time};
            enter(S_NEXT);
        } else if (!tryAgain()) {
            // Only an error answer is taken as "no file"; silence must not turn a file into a
            // directory.
            if (input != DI_ERROR) {
                fail(IDS_DT_BAD_COMMUNICATION);
                return;
            }
            // No size and time: the name is a directory.
            if (e.fromController) {
                const fs::path folder(localPathOf(relative));
                std::error_code ec;
                // The error code is not looked at: the check that follows also accepts a folder
                // that was already there.
                fs::create_directories(folder, ec);
                if (!fs::is_directory(folder, ec)) {
                    // A local file of that name: the folder and everything in it stay out.
                    skip(relative, fs::exists(folder, ec) ? "a local file has this name" : "the local folder cannot be made");
                    enter(S_NEXT);
                    return;
                }
            }
            // Queued and not listed at once: FVN names no directory, so the current list has to be
            // finished before another FVF begins.
            e.scan.push_back(full);
            enter(S_NEXT);
        }
        return;
    }
    // An error answer counts as dealt with, so a file the controller will not delete does not stop
    // the run; a timeout is repeated and then does.
    case S_DELETE_FILE:
        if (input == DI_TIMEOUT && tryAgain())
            return;
        if (input == DI_TIMEOUT) {
            fail(IDS_DT_BAD_COMMUNICATION);
            return;
        }
        if (++e.workIndex < e.work.size()) {
            enter(S_DELETE_FILE);
        } else {
            e.removeIndex = e.removeList.size();
            nextDirectoryToRemove();
        }
        return;
    // As with files, an error answer is passed over and the next directory follows.
    case S_REMOVE:
        if (input == DI_TIMEOUT && tryAgain())
            return;
        if (input == DI_TIMEOUT) {
            fail(IDS_DT_BAD_COMMUNICATION);
            return;
        }
        nextDirectoryToRemove();
        return;
    // The answer has the form of file information. Without it the run fails, even though the
    // file's contents have already been moved.
    case S_SET_FILE_TIME: {
        RemoteFileInfo info;
        if (reply && ParseRemoteFileInfo(t, &info))
            nextFile();
        else if (!tryAgain())
            fail(IDS_DT_BAD_COMMUNICATION);
        return;
    }
    case S_TRANSFER:
        return;
    }
}

// Handles one report on the file under way: wParam 0 is progress with the bytes of the block in
// lParam, 1 is the end, and other values are a failure.
void onDirLibraryReport(WPARAM wParam, LPARAM lParam)
{
    DirEngine &e = dirEngine();
    // Each report extends the wait: 30 seconds for a healthy transfer, 5 for one that has failed
    // and should only report its end.
    e.libraryDeadline = TransferClockMs() + (e.libraryFailed ? kDirLibraryEndWaitMs : kDirLibrarySilenceMs);
    if (wParam == 0) {
        if (lParam > 0) {
            e.fileBytes += lParam;
            if (e.dialogMode) {
                const std::int64_t size = e.work[e.workIndex].size;
                // 512 of 2048 bytes give 25. An empty file counts as 100, which avoids dividing by
                // zero, and the cap holds if more bytes are reported than the scan found.
                postToOwner(GetFtpProgressMessage(), WPARAM(size ? std::min<std::int64_t>(100, e.fileBytes * 100 / size) : 100), 0);
            } else {
                postToOwner(GetFtpProgressMessage(), WPARAM(lParam), 0);
            }
        }
        return;
    }
    if (wParam == 1) {
        if (e.libraryCancelled) {
            e.running = false;
            return;
        }
        // A failure the library reported, or one it could not tell apart from progress.
        if (e.libraryFailed || e.fileBytes != e.work[e.workIndex].size)
            retryFile();
        else
            fileDone();
        return;
    }
    e.libraryFailed = true;
    // On a serial line the retry waits for the end report, which comes in as wParam 1 with
    // libraryFailed set.
    if (CControllerLink::UsedCommPlatform() != CORVANE_SERIAL) {
        // TFTP says nothing more after its failure.
        e.link->FileTransferCancel();
        retryFile();
    }
}

// Called on each turn of the loop and acts only when the deadline has passed, so a lost report
// cannot hold up the run for ever.
void watchDirLibrary()
{
    DirEngine &e = dirEngine();
    if (e.step != S_TRANSFER || !e.running || TransferClockMs() < e.libraryDeadline)
        return;
    if (e.libraryCancelled) {
        e.running = false;
        return;
    }
    // A silent transfer may still be under way and is cancelled before the next attempt; one
    // marked as failed is not.
    if (!e.libraryFailed)
        e.link->FileTransferCancel();
    retryFile();
}

// Sorts the messages of the worker's queue. Commands and file transfers report through the same
// message, so the current step decides how its parameters are read.
void onDirMessage(const plat::Msg &msg, UINT replyMessage)
{
    DirEngine &e = dirEngine();
    if (msg.message != replyMessage)
        return;
    if (!e.running) {
        DropReplyAtom(msg.wParam);
        return;
    }
    if (e.step == S_TRANSFER) {
        DropReplyAtom(msg.wParam);
        // The answer to a command that had already timed out could otherwise be taken for a report
        // on the file.
        if (IsLateCommandAnswer(msg.wParam))
            return;
        onDirLibraryReport(msg.wParam, msg.lParam);
        return;
    }
    std::string text;
    const ReplyKind kind = ReadReply(msg.wParam, &text);
    // A long answer (a listed name of many characters) comes in pieces of one atom each.
    if (kind == ReplyKind::MoreChunks) {
        e.pendingReply += text;
        return;
    }
    // Pieces "AB" and "CD" followed by a last "EF" give "ABCDEF". The store is emptied for errors
    // and timeouts too, so that leftover pieces cannot get in front of the next answer.
    text = std::exchange(e.pendingReply, {}) + text;
    switch (kind) {
    case ReplyKind::MoreChunks: return;
    case ReplyKind::Error: onInput(DI_ERROR, {}); return;
    case ReplyKind::Timeout: onInput(DI_TIMEOUT, {}); return;
    case ReplyKind::Answer: onInput(DI_REPLY, text); return;
    }
}

// The life of one run: scan the local tree, wait for the library to be idle, work through the
// steps until running is cleared, then settle the result and report the end.
void transferThread()
{
    DirEngine &e = dirEngine();
    InitTimeBias();
    UINT error = 0;
    {
        // Lives in this inner block, so the queue is gone before EndTransferWorker() is called.
        plat::ThreadMessageQueue queue;
        e.self = queue.threadId();
        const UINT replyMessage = CControllerLink::JQX4CIWindowMsg();
        e.running = true;
        e.error = 0;
        e.total = 0;
        e.status = 0;
        setStatus(IDS_DT_SCANNING_LOCAL);
        // An empty local root skips the scan, and the local side then counts as an empty tree.
        if (!e.fromController && !e.localRoot.empty()) {
            scanLocal(e.localRoot, {});
            if (!e.dialogMode)
                postToOwner(replyMessage, kDirectoryTotalSize, LPARAM(e.total));
        }
        // Waits while the library is active; an abort ends this wait within about 100 ms.
        while (CControllerLink::IsActive() && !e.abort)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!e.abort)
            enter(S_DRIVES, IDS_DT_REQUEST_DRIVES);
        std::uint32_t lastTick = plat::GetTickCount();
        bool acknowledged = false;
        while (e.running) {
            // An abort during a serial transfer leaves the loop running, so this flag makes sure
            // that the cancel is sent once only.
            if (e.abort && !acknowledged) {
                acknowledged = true;
                if (e.step == S_TRANSFER && CControllerLink::UsedCommPlatform() == CORVANE_SERIAL) {
                    // The library still reports the end of the file on the line; wait for it.
                    e.link->FileTransferCancel();
                    e.libraryCancelled = true;
                    e.libraryDeadline = TransferClockMs() + kDirLibraryEndWaitMs;
                } else {
                    if (e.step == S_TRANSFER)
                        e.link->FileTransferCancel();
                    e.running = false;
                    break;
                }
            }
            plat::Msg msg;
            // The wait is bounded, so aborts and deadlines are noticed even when no message comes.
            if (queue.getMessage(msg, 25))
                onDirMessage(msg, replyMessage);
            watchDirLibrary();
            AdvanceTickTimer(&lastTick);
        }
        // An abort outranks an error found before it. Skipped names become the result only if
        // nothing else went wrong.
        error = e.abort ? IDS_DT_ABORTED : e.error.load();
        if (error == 0 && !GetDirectoryTransferSkipped().empty())
            error = IDS_DT_NAMES_SKIPPED;
        setStatus(error);
        // Replies still queued are dropped while the queue exists; no later code could read them.
        DropQueuedReplies(queue, replyMessage);
        e.local.clear();
        e.remote.clear();
        e.ensure.clear();
        e.scan.clear();
        e.removeList.clear();
        e.work.clear();
    }
    // Stored before the end is reported, so that whoever is told of it reads this run's result.
    e.error = error;
    EndTransferWorker(e, WPARAM(error));
}

} // namespace

// Prefers the string table and falls back to the built-in English texts when the table has nothing
// for the id. An unknown id gives an empty string.
std::string DirectoryTransferText(UINT id)
{
    std::string t = plat::LoadString(id);
    // A status line: without the line end the messages output gets (5601).
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    if (id == IDS_DT_NAMES_SKIPPED) {
        if (t.empty())
            t = "These names were not transferred:";
        // The list is that of the latest run; the next start clears it, so the text has to be
        // fetched before then.
        for (const std::string &name : GetDirectoryTransferSkipped())
            t += "\n" + name;
        return t;
    }
    if (!t.empty())
        return t;
    switch (id) {
    case IDS_DT_SCANNING_LOCAL: return "Scanning local directory";
    case IDS_DT_REQUEST_DRIVES: return "Request controller drives";
    case IDS_DT_CHECK_DIRECTORY: return "Check controller directory";
    case IDS_DT_CREATE_DIRECTORY: return "Create controller directory";
    case IDS_DT_REQUEST_FILES: return "Requesting files and info";
    case IDS_DT_DELETING_FILES: return "Deleting controller files";
    case IDS_DT_TRANSFERRING: return "Transfering file";
    case IDS_DT_NO_THREAD: return "Could not create transfer thread";
    case IDS_DT_CANNOT_OPEN: return "Could not open CI";
    case IDS_DT_CANNOT_LOGON: return "Could not logon";
    case IDS_DT_BAD_COMMUNICATION: return "Bad communication to controller";
    case IDS_DT_NO_DRIVE: return "Controller does not have drive";
    case IDS_DT_NO_LOCAL_DIRECTORY: return "Local directory not found";
    case IDS_DT_CANNOT_CREATE_DIRECTORY: return "Could not create directory on controller";
    case IDS_DT_ABORTED: return "File transfer has been terminated";
    default: return {};
    }
}

// Registering the same string gives the same id throughout the session, so a receiver can obtain
// it independently; the static keeps it after the first call.
UINT GetDirectoryTransferStatusMessage()
{
    static const UINT id = plat::RegisterWindowMessage("QZVDirTransferStatus");
    return id;
}

UINT GetDirectoryTransferCounterMessage()
{
    static const UINT id = plat::RegisterWindowMessage("QZVDirTransferCounter");
    return id;
}

UINT GetFileInfoMessage()
{
    return GetJQX4FTPWindowMsgFileInfo();
}

int IsDirectoryTransferBusy()
{
    return dirEngine().busy ? 1 : 0;
}

// After a failed, aborted or incomplete run this is the error id; after a full success it stays at
// the last step, since setStatus() ignores 0.
UINT GetDirectoryTransferStatus()
{
    return dirEngine().status;
}

UINT GetDirectoryTransferError()
{
    return dirEngine().error;
}

// Returns a copy made under the lock, so the caller can keep it while the worker adds names.
std::vector<std::string> GetDirectoryTransferSkipped()
{
    DirEngine &e = dirEngine();
    std::lock_guard lock(e.skippedMutex);
    return e.skipped;
}

namespace {

// Checks everything first and touches the engine only afterwards, because a run in progress is
// still using it. A refused call therefore leaves that run and its results alone.
int startTransfer(CControllerLink *link, const char *localRoot, const char *remoteRoot, int subdirectories,
                  int deleteRemoteExtras, int fromController, HWND notify, int value, DWORD notifyThread,
                  bool dialogMode)
{
    DirEngine &e = dirEngine();
    std::lock_guard lock(e.startMutex);
    GetFtpCompleteMessage();
    GetFtpProgressMessage();
    GetFileInfoMessage();
    std::string local = localRoot ? localRoot : "";
    std::string remote = remoteRoot ? remoteRoot : "";
    // An empty local root is accepted; one that is given must be an existing folder.
    if (!local.empty()) {
        std::error_code ec;
        if (!fs::is_directory(fs::path(local), ec))
            return 1;
    }
    if (remote.empty() || remote.find('\\') == std::string::npos)
        return 2;
    if (e.busy)
        return 3;
    if (!link)
        return 6;
    // Stops at one character so that the root "/" is not emptied.
    while (local.size() > 1 && (local.back() == '/' || local.back() == '\\'))
        local.pop_back();
    remote = upper(remote);
    // "c:\prog\" ends up as "C:\PROG", and "c:\" as "C:".
    while (remote.size() > 2 && remote.back() == '\\')
        remote.pop_back();
    if (remote.back() == '\\')
        remote.pop_back();

    e.link = link;
    e.localRoot = local;
    e.remoteRoot = remote;
    e.subdirectories = subdirectories != 0;
    e.deleteExtras = deleteRemoteExtras != 0;
    e.fromController = fromController != 0;
    e.notify = notify;
    e.notifyThread = notifyThread;
    e.value = value;
    e.dialogMode = dialogMode;
    e.local.clear();
    e.remote.clear();
    // Each leading part of the remote root, then the root itself; the local subdirectories join
    // during the scan. The drive is asked for by "FP" only.
    e.ensure.clear();
    // The search starts after the first backslash: "C:\A\B" yields "C:\A" here, and the line after
    // the loop adds "C:\A\B".
    for (std::size_t at = remote.find('\\', remote.find('\\') + 1); at != std::string::npos;
         at = remote.find('\\', at + 1))
        e.ensure.push_back(remote.substr(0, at));
    e.ensure.push_back(remote);
    e.scan = {remote};
    e.removeList.clear();
    e.pendingReply.clear();
    {
        std::lock_guard skippedLock(e.skippedMutex);
        e.skipped.clear();
    }
    // Cleared so that an abort meant for an earlier run cannot stop this one.
    e.abort = false;
    e.error = 0;
    // Set before the thread starts: an abort right after the return is then accepted, and a very
    // short run cannot end before it is marked as busy.
    e.busy = true;
    try {
        // Nobody joins the thread; its state is static and so does not depend on the caller's
        // stack.
        std::thread(transferThread).detach();
    } catch (...) {
        // std::thread throws when no thread can be created. Without this reset, later calls would
        // be refused as busy.
        e.busy = false;
        e.link = nullptr;
        return 6;
    }
    return 0;
}

} // namespace

int TransferDirectory(CControllerLink *link, const char *localRoot, const char *remoteRoot, int subdirectories,
                      int deleteRemoteExtras, int fromController, HWND notify, int value, DWORD notifyThread)
{
    return startTransfer(link, localRoot, remoteRoot, subdirectories, deleteRemoteExtras, fromController, notify,
                         value, notifyThread, false);
}

// The dialog is addressed by its window alone, so the value and the notify thread are 0.
int TransferDirectoryForDialog(CControllerLink *link, const char *localRoot, const char *remoteRoot,
                               int subdirectories, int deleteRemoteExtras, int fromController, HWND dialog)
{
    return startTransfer(link, localRoot, remoteRoot, subdirectories, deleteRemoteExtras, fromController, dialog, 0,
                         0, true);
}

// Returns at once; the worker may still need some seconds to cancel a file, and the run is over
// only when its completion is reported.
int AbortDirectoryTransfer()
{
    DirEngine &e = dirEngine();
    if (!e.busy)
        return 1;
    e.abort = true;
    return 0;
}
