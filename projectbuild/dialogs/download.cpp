/*
 * Runs a project download or update behind a progress dialog. Posted messages drive it: Ok starts
 * RunChecks, which may start a make that posts Ok again, then logs in, compares controller and
 * project and starts the worker thread. The worker reports progress by messages, and Cancel leads
 * through OnCancel to Summarise, which reports the outcome and closes the dialog. Dialog and
 * worker share the one DownloadState, and the worker uses the dialog's binding, so a worker that
 * outlives the dialog takes the binding over until it has ended.
 */
#include "projectbuild/dialogs/download.h"

#include "appservices/filehelpers.h"
#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/downloadchain.h"
#include "projectbuild/downloadcheck.h"
#include "projectbuild/projectmake.h"
#include "projectbuild/updatefile.h"
#include "projectbuild/wavesound.h"
#include "link/controllerlink.h"
#include "link/filetransferengine.h"
#include "platform/messages.h"
#include "platform/textfold.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kWmCommand = 0x0111;
constexpr WPARAM kIdOk = 1;
constexpr WPARAM kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr UINT kMbOkCancel = 0x1;
constexpr UINT kMbYesNoCancel = 0x3;
constexpr UINT kMbYesNo = 0x4;
constexpr UINT kMbIconQuestion = 0x20;
constexpr int kWaitStepMs = 100;
constexpr int kWaitLimitMs = 120000;
// How long OnCancel lets the worker finish, changeable through SetDownloadCancelWaitLimit. The
// default is 1200 ticks of 100 ms; 0 or less means no waiting at all.
int g_waitLimitMs = kWaitLimitMs;
// The controller type index that is spared the question about a missing TCP/IP driver in
// RunChecks.
constexpr int kWrv4Row = 8;

// The text of id must hold exactly one %s. Results longer than 1023 characters are cut.
std::string format(UINT id, const char *argument)
{
    char text[1024];
    std::snprintf(text, sizeof text, DownloadText(id), argument);
    return text;
}

// Like format, but the text must take one unsigned long, and the cut comes at 511 characters.
std::string formatNumber(UINT id, unsigned long value)
{
    char text[512];
    std::snprintf(text, sizeof text, DownloadText(id), value);
    return text;
}

bool fileExists(const std::string &path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// The binding of a dialog whose worker outlived it: the worker still uses it, so it goes only once
// the worker has ended (checked on the UI thread, where the binding lives).
struct LingeringWorker
{
    std::unique_ptr<CControllerLink> link;
    QTimer *timer = nullptr;
};

LingeringWorker &lingering()
{
    static LingeringWorker worker;
    return worker;
}

// Does nothing while the worker lives, so the timer can call it again and again. Once the worker
// has ended, the thread is joined before its binding is destroyed, and the shared state is marked
// idle for the next run.
void releaseEndedWorker()
{
    LingeringWorker &w = lingering();
    if (IsDownloadThreadAlive())
        return;
    JoinDownloadThread();
    if (w.timer)
        w.timer->stop();
    w.link.reset();
    DownloadState &s = GetDownloadState();
    s.cancelRequest = false;
    s.dialogWindow = nullptr;
    s.running = 0;
}

// Takes ownership of the binding. The timer is made once and belongs to the application object,
// because the dialog that hands over the binding is being destroyed.
void keepUntilWorkerEnds(std::unique_ptr<CControllerLink> link)
{
    LingeringWorker &w = lingering();
    w.link = std::move(link);
    if (!w.timer) {
        w.timer = new QTimer(QCoreApplication::instance());
        w.timer->setInterval(kWaitStepMs);
        QObject::connect(w.timer, &QTimer::timeout, releaseEndedWorker);
    }
    w.timer->start();
}

} // namespace

void SetDownloadCancelWaitLimit(int ms)
{
    g_waitLimitMs = ms;
}

// Asks a worker left over from a closed dialog to stop and waits up to ms for it. Messages are
// pumped meanwhile, so that the UI thread still serves what is posted to it. If the time runs out,
// the binding stays where it is, since releaseEndedWorker returns early for a live worker.
void FinishLingeringDownload(int ms)
{
    if (!lingering().link)
        return;
    GetDownloadState().cancelRequest = true;
    QDeadlineTimer deadline(ms);
    while (IsDownloadThreadAlive() && !deadline.hasExpired())
        PumpWaitingMessages();
    releaseEndedWorker();
}

CDownload::CDownload(QWidget *parent, const char *connection, int ownerWindow)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Download"));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_object = new QLabel(this);
    m_percent = new QLabel(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_object);
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addWidget(m_percent);
    row->addStretch();
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &CDownload::reject);

    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(kWaitStepMs);
    connect(m_waitTimer, &QTimer::timeout, this, &CDownload::WaitForWorker);

    // The worker and the make reach the dialog only by posted messages.
    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == GetFtpProgressMessage()) {
            ShowPercent(int(wParam));
        } else if (message == GetDownloadWhatNameMessage()) {
            // The message carries no text; the step name is read when the message arrives.
            m_object->setText(QString::fromLatin1(DownloadStepText()));
        } else if (message == kWmCommand && wParam == kIdOk) {
            // Comes from OnInitDialog and again from a finished make.
            OnOK();
        } else if (message == kWmCommand && wParam == kIdCancel) {
            OnCancel();
        }
        return 0;
    });
    m_link = std::make_unique<CControllerLink>(ownerWindow, connection ? connection : "");
}

CDownload::~CDownload()
{
    m_waitTimer->stop();
    DownloadState &s = GetDownloadState();
    // The worker uses the binding: a worker that has not ended yet keeps it.
    if (IsDownloadThreadAlive()) {
        s.cancelRequest = true;
        // Removes the message target first, so that nothing the worker still posts reaches the
        // half-destroyed dialog.
        m_target.reset();
        keepUntilWorkerEnds(std::move(m_link));
        return;
    }
    JoinDownloadThread();
    s.cancelRequest = false;
    s.dialogWindow = nullptr;
    m_target.reset();
    m_link.reset();
}

// Only the first show starts the work. After a failed start the dialog is closed from the event
// loop, once this event is over.
void CDownload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_initDone) {
        m_initDone = true;
        if (!OnInitDialog())
            QTimer::singleShot(0, this, [this] { done(-1); });
    }
}

void CDownload::ShowPercent(int percent)
{
    m_bar->setValue(percent);
    m_percent->setText(QString::number(percent) + QStringLiteral(" %"));
}

// Clears the results of the last run and posts Ok to itself. An update needs the run file kept
// from the last successful download, because the difference is computed against it; without that
// file the dialog ends here.
bool CDownload::OnInitDialog()
{
    DownloadState &s = GetDownloadState();
    s.result = s.resultOverride = 0;
    ShowPercent(0);
    m_object->setText(QString::fromStdString(s.projectName));
    if (s.updateMode && !fileExists(s.localLastDownload)) {
        UiMessageBox(DownloadText(6124), MB_ICONSTOP);
        return false;
    }
    // The checks run once the dialog is visible.
    plat::PostMessage(m_target->handle(), kWmCommand, kIdOk, 0);
    return true;
}

// Posts Cancel instead of calling OnCancel, because inside RunChecks that call would only set
// m_cancelPending. The message is handled after the checks have returned, and Summarise then
// reports the stored result.
void CDownload::EndWithResult(int result)
{
    GetDownloadState().result = result;
    plat::PostMessage(m_target->handle(), kWmCommand, kIdCancel, 0);
}

// Message boxes and the login can let other messages in, so a second Ok during the checks, or one
// after the summary, is dropped. A Cancel that came in meanwhile and was not used up by the checks
// is carried out here: it stops a worker that has just started, or ends a dialog that is still
// open.
void CDownload::OnOK()
{
    if (m_inChecks || m_summarised)
        return;
    m_inChecks = true;
    RunChecks();
    m_inChecks = false;
    if (m_cancelPending && !m_summarised) {
        m_cancelPending = false;
        if (IsDownloadThreadAlive())
            OnCancel();
        else if (isVisible())
            EndWithResult(DL_CANCELLED);
    }
}

// Asked after each message box and after the login, the points where a Cancel can slip in. It uses
// the request up and posts the cancelled result; on true the caller must return at once.
bool CDownload::CancelledDuringChecks()
{
    if (!m_cancelPending)
        return false;
    m_cancelPending = false;
    EndWithResult(DL_CANCELLED);
    return true;
}

// Can run twice in one dialog: when a make is needed it starts the make and returns, and the
// make's Ok brings it back with makeStarted set. Paths that call done close the dialog without a
// summary; paths through EndWithResult get one.
void CDownload::RunChecks()
{
    DownloadState &s = GetDownloadState();
    CJQXProject *project = GetProject();
    if (s.makeStarted && GetBuildErrorCount() > 0) {
        done(QDialog::Accepted);
        return;
    }
    // A missing or non-numeric setting reads as 0, which ends the dialog after the make without
    // downloading.
    const unsigned long make = std::strtoul(project->ReadSetting("DOWNLOAD", "MAKE").c_str(), nullptr, 10);
    if (s.makeStarted && make == 0) {
        done(QDialog::Accepted);
        return;
    }
    if (s.updateMode && !fileExists(s.localLastDownload)) {
        UiMessageBox(DownloadText(6124), MB_ICONSTOP);
        done(QDialog::Accepted);
        return;
    }
    if (s.moduleMode)
        MsgWndPost("%s", "\r\nJQX Module Download\r\n\r\n");
    else
        MsgWndPost("%s", DownloadText(s.updateMode ? 6125 : 5400));
    s.totalSize = 0;

    bool makeFirst = false;
    if (s.moduleMode) {
        // The drive is the first character of the remote path, so "A:/X.RUN" gives "A".
        s.requiredDrives = s.remoteRunFile.substr(0, 1);
        int size = 0;
        std::int64_t time = 0;
        GetFileSizeAndTime(s.projectDir + "/MODULE.RUN", &size, &time);
        s.totalSize = std::uint32_t(size);
    } else {
        DownloadCheckOutputs out;
        const int check = CheckProjectBeforeDownload(s.projectDir, s.target, s.projectName, s.localRunFile, out);
        s.autostart = out.autostart;
        s.portDigit = out.portDigit;
        s.unloadFirst = out.unloadFirst;
        s.stopFirst = out.stopFirst;
        s.requiredDrives = out.requiredDrives;
        s.rebootNeeded = out.rebootNeeded;
        s.totalSize = out.totalSize;
        if (check == DOWNLOAD_CHECK_REFUSED) {
            // A project still refused after its make is not made again; otherwise the same
            // question would come round endlessly.
            if (s.makeStarted) {
                MsgWndPost("%s", DownloadText(s.updateMode ? 6102 : 5406));
                done(QDialog::Accepted);
                return;
            }
            const int answer = UiMessageBox(DownloadText(5451), kMbYesNo | MB_ICONSTOP);
            if (CancelledDuringChecks())
                return;
            if (answer != kIdYes) {
                MsgWndPost("%s", DownloadText(5406));
                done(QDialog::Accepted);
                return;
            }
            makeFirst = true;
        } else if (check == DOWNLOAD_CHECK_NOT_RECENT) {
            // Yes makes the project first, No downloads it as it is and has Summarise repeat the
            // warning, and anything else cancels.
            const int answer = UiMessageBox(DownloadText(5451), kMbYesNoCancel | kMbIconQuestion);
            if (CancelledDuringChecks())
                return;
            if (answer == kIdYes) {
                makeFirst = true;
            } else if (answer == kIdNo) {
                MsgWndPost("%s", DownloadText(5411));
                s.noMakeWarning = true;
            } else {
                EndWithResult(DL_CANCELLED);
                return;
            }
        }
    }
    if (makeFirst) {
        // The make posts OK back when it is done, and the checks run again.
        if (StartProjectMake(0, m_target->handle(), kWmCommand, kIdOk, 0)) {
            s.makeStarted = true;
            return;
        }
        done(QDialog::Accepted);
        return;
    }
    // Comes after any make, so that the update files are built from the new run file.
    if (s.updateMode && CreateDownloadFiles() != 1) {
        done(QDialog::Accepted);
        return;
    }
    // The cancel test comes before the login result, so a login broken off by the user counts as
    // cancelled and not as failed.
    const int login = m_link->StartLogin(nullptr, 0, 1);
    if (CancelledDuringChecks())
        return;
    if (login != 1) {
        MsgWndPost("%s", DownloadText(5422));
        done(QDialog::Accepted);
        return;
    }
    const std::string platform = CControllerLink::RemoteKernelPlatform();
    if (!plat::equalNoCase(platform, s.target)) {
        EndWithResult(DL_WRONG_CONTROLLER);
        return;
    }
    if (m_link->IsInIOMode()) {
        EndWithResult(DL_REMOTE_IO_MODE);
        return;
    }
    if (s.moduleMode) {
        int version = 0;
        m_link->RemoteKernelVersion(&version);
        // The version holds the major number above the low byte: 0x21B is 2 and 27, so 0x21A is
        // turned away and shown as 2 and 26.
        if (version < 0x21B) {
            MsgWndPost(DownloadText(5459), version >> 8, version & 0xFF);
            EndWithResult(DL_KERNEL_TOO_OLD);
            return;
        }
    }
    const std::string remoteProject = m_link->RemoteKernelProject();
    // An update only fits the project it was computed for, so another project on the controller
    // ends it. A full download may replace the other project, but only after the user agrees.
    if (s.updateMode && !plat::equalNoCase(remoteProject, s.projectName)) {
        MsgWndPost(DownloadText(5457), remoteProject.c_str());
        EndWithResult(DL_OTHER_PROJECT);
        return;
    }
    if (!remoteProject.empty() && !plat::equalNoCase(remoteProject, s.projectName)) {
        MsgWndPost(DownloadText(5444), remoteProject.c_str());
        const int answer = UiMessageBox(format(5401, remoteProject.c_str()), kMbYesNo | kMbIconQuestion);
        if (CancelledDuringChecks())
            return;
        if (answer != kIdYes) {
            EndWithResult(DL_CANCELLED);
            return;
        }
    }
    if (CControllerLink::UsedCommPlatform() == 2 && !ProjectHasTcpIpDriver()
        && project->GetControllerTypeIndex() != kWrv4Row) {
        MsgWndPost("%s", DownloadText(5447));
        const int answer = UiMessageBox(DownloadText(5448), kMbOkCancel | MB_ICONEXCLAMATION);
        if (CancelledDuringChecks())
            return;
        if (answer != int(kIdOk)) {
            EndWithResult(DL_CANCELLED);
            return;
        }
    }
    if (s.moduleMode)
        MsgWndPost("\r\ndownload Size: %u Bytes\r\n", unsigned(s.totalSize));
    else
        MsgWndPost(DownloadText(s.updateMode ? 6119 : 5415), unsigned(s.totalSize));
    // Nothing to send: this is caught before the worker is started.
    if (s.totalSize == 0) {
        MsgWndPost("%s", DownloadText(5406));
        UiMessageBox(DownloadText(5451), MB_OK | MB_ICONSTOP);
        done(QDialog::Accepted);
        return;
    }
    PlayWaveFile(s.moduleMode ? "module.wav" : "download.wav");
    // The worker reads this state, so it must be complete before the thread starts. Clearing
    // cancelRequest any later could wipe out a fresh cancel.
    s.cancelRequest = false;
    s.cancelDelivered = false;
    s.dialogWindow = m_target->handle();
    PrepareDownloadRun(m_link.get());
    // 0 means the thread runs, and the dialog then just waits for its messages. On failure the
    // window and binding are taken out of the state again before the dialog closes.
    if (StartDownloadThread() != 0) {
        s.result = DL_NO_THREAD;
        MsgWndPost("%s", DownloadText(5450));
        UiMessageBox(DownloadText(5450), MB_ICONSTOP);
        s.dialogWindow = nullptr;
        s.binding = nullptr;
        m_link->Logout();
        done(QDialog::Accepted);
    }
}

// The Cancel button, the Escape key and the window's close button all end up here. The dialog
// stays open until Summarise calls done.
void CDownload::reject()
{
    OnCancel();
}

// Acts by phase. A repeated Cancel is ignored once waiting or summarised; during the checks it is
// only noted for them to find; with a live worker it asks for a stop and waits by timer; otherwise
// the stored result is reported. The worker's own closing Cancel takes the same way, as its thread
// may still be ending.
void CDownload::OnCancel()
{
    if (m_summarised || m_waitTimer->isActive())
        return;
    if (m_inChecks) {
        m_cancelPending = true;
        return;
    }
    if (IsDownloadThreadAlive()) {
        // The worker ends its step and posts Cancel; the UI thread keeps running meanwhile.
        GetDownloadState().cancelRequest = true;
        m_waitedMs = 0;
        m_cancel->setEnabled(false);
        if (g_waitLimitMs <= 0)
            StopWaiting();
        else
            m_waitTimer->start();
        return;
    }
    Summarise(GetDownloadState().result);
}

// Counts timer ticks rather than real time. With a limit of 250 the third tick, at 300, gives up.
void CDownload::WaitForWorker()
{
    m_waitedMs += kWaitStepMs;
    if (IsDownloadThreadAlive()) {
        if (m_waitedMs >= g_waitLimitMs)
            StopWaiting();
        return;
    }
    m_waitTimer->stop();
    Summarise(GetDownloadState().result);
}

void CDownload::StopWaiting()
{
    m_waitTimer->stop();
    MsgWndPost("%s", "WARNING: The download is still ending its last step.\r\n");
    // The worker has been asked to stop: whatever it still does, the run counts as cancelled.
    Summarise(DL_CANCELLED);
}

// The flag is set first because the error box below lets messages in, and a late Ok or Cancel must
// not start anything again. A worker that has ended is joined here; one that still runs is left to
// the destructor.
void CDownload::Summarise(int result)
{
    m_summarised = true;
    if (!IsDownloadThreadAlive())
        JoinDownloadThread();
    DownloadState &s = GetDownloadState();
    if (s.updateMode)
        QFile::remove(QString::fromStdString(s.localUpdateFile));
    if (s.noMakeWarning)
        MsgWndPost("%s", DownloadText(5411));
    if (result == DL_SUCCESS) {
        // The copy is what the next update is computed against: a cut copy must not stay.
        if (!CopyFileKeepTime(s.localLastDownload, s.localRunFile)) {
            QFile::remove(QString::fromStdString(s.localLastDownload));
            MsgWndPostEx(1, "%s", "ERROR: Could not write Download.RUN; the next download must be a full one.\r\n");
        }
        MsgWndPost("%s", DownloadText(s.updateMode ? 6115 : 5424));
    } else if (result == DL_CANCELLED) {
        MsgWndPost("%s", DownloadText(s.updateMode ? 6126 : 5426));
    } else {
        std::string text;
        // Uses the error text stored for this number, or a general text that shows the number
        // itself.
        if (LookupErrorText("ErrorDld", result, &text))
            text = "\r\n" + text + "\r\n";
        else
            text = formatNumber(s.updateMode ? 6100 : 5425, unsigned(result));
        MsgWndPost("%s", text.c_str());
        UiMessageBox(text, MB_ICONSTOP);
    }
    // Also reached after a success, so the dialog's return value does not tell the outcome;
    // DownloadState::result holds it.
    done(QDialog::Rejected);
}

namespace {

// Shared by download and update. InitDownloadState would overwrite the state under a worker that
// still runs, so a new run is refused until that one has ended.
void runDownloadDialog(QWidget *parent, const char *connection, int ownerWindow, bool update)
{
    // The state belongs to a worker that outlived its dialog until it has ended.
    if (IsDownloadThreadAlive()) {
        UiMessageBox("The last download is still ending its last step. Please try again later.", MB_ICONSTOP);
        return;
    }
    InitDownloadState(update);
    DownloadState &s = GetDownloadState();
    s.running = 1;
    {
        // The inner block destroys the dialog before the thread is tested again: its destructor
        // either joins the worker or hands it the binding.
        CDownload dialog(parent, connection, ownerWindow);
        dialog.exec();
    }
    // A worker that has not ended yet keeps the download running.
    if (!IsDownloadThreadAlive())
        s.running = 0;
}

} // namespace

void OnDownloadProject(QWidget *parent, const char *connection, int ownerWindow)
{
    runDownloadDialog(parent, connection, ownerWindow, false);
}

void OnUpdateProject(QWidget *parent, const char *connection, int ownerWindow)
{
    runDownloadDialog(parent, connection, ownerWindow, true);
}
