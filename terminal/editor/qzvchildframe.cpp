/*
 * Runs a document window that switches between editing a configuration offline and watching a
 * connected terminal online. OnOnline() logs in, empties the document and exchanges the lower
 * pane; OnEditor() closes the link and loads the document's own file again. While online, a timer
 * message starts a read job, replies feed it through WindowProc(), and its completion either
 * merges the records into the document or starts a reconnection. m_online selects the panes that
 * receive commands, and m_job being set means that a read is still running. Work on views, dialogs
 * and the link goes through hooks in two process-wide objects.
 */
#include "terminal/editor/qzvchildframe.h"

#include "appservices/appframehooks.h"
#include "appservices/cisettings.h"
#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "platform/ticktimer.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulerecord.h"
#include "terminal/editor/qzvdocmanager.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/editor/qzvkonfview.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QThread>

namespace {

constexpr int kFilePrintPreview = 57609;
// "The connection to the terminal %s was lost. ..."
constexpr unsigned kStrConnectionLost = 8902;
// "QZV-VKW is connecting to it again..."
constexpr unsigned kStrReconnecting = 8904;


// Shared by all child frames. -1 means not read yet, so the first frame fetches the stored
// setting; zero or less starts no timer.
int g_refreshInterval = -1;

constexpr WPARAM kUploadFailedFlag = 0x10000;

// Has to run before the job is dropped. Each freed slot is set to null, so a second call on the
// same job frees nothing twice. A null job or a job without records is accepted.
void freeJobRecords(CQZVTerminalJob *job)
{
    if (!job)
        return;
    ModuleRecord **records = job->Modules();
    for (int i = 0; records && i < kSlotCount; ++i) {
        FreeModule(records[i]);
        records[i] = nullptr;
    }
}

} // namespace

// One set of hooks serves the whole process. A hook may be left empty, so callers test it before
// the call.
CQZVFrameServices &CQZVFrameServices::instance()
{
    static CQZVFrameServices services;
    return services;
}

CQZVFrameLink &CQZVFrameLink::instance()
{
    static CQZVFrameLink link;
    return link;
}

int CQZVChildFrame::GetRefreshInterval()
{
    return g_refreshInterval;
}

// A running timer is not touched; the new value counts from the next start, which each accepted
// tick makes.
void CQZVChildFrame::SetRefreshInterval(int interval)
{
    g_refreshInterval = interval;
}

CQZVChildFrame::CQZVChildFrame(CQZVKonfDoc *doc, QWidget *parent)
    : CMainFrame(parent)
    , m_doc(doc)
    , m_refreshTimer(std::make_unique<CTickTimer>())
{
    setObjectName(QStringLiteral("CQZVChildFrame"));
    m_tickMessage = GetTickTimerMessage();
    if (g_refreshInterval == -1)
        GetOnlineRefreshInterval(&g_refreshInterval);
    if (m_doc)
        connect(m_doc, &CQZVKonfDoc::viewsUpdated, this, &CQZVChildFrame::OnUpdateFrameTitle);
    // The active view is the pane that last had the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Walks up from the focused widget, so focus on a child inside a pane counts for that
        // pane. Focus going elsewhere, to a menu for example, leaves the last pane active.
        for (QWidget *w = now; w; w = w->parentWidget()) {
            if (w == m_upperView || w == m_lowerView) {
                m_upperActive = w == m_upperView;
                return;
            }
        }
    });
}

CQZVChildFrame::~CQZVChildFrame()
{
    m_refreshTimer->Stop();
    freeJobRecords(m_job.get());
}

bool CQZVChildFrame::Create()
{
    if (!OnCreate())
        return false;
    if (!OnCreateClient())
        return false;
    OnUpdateFrameTitle();
    return true;
}

// The graph pane is optional: without its hook or without a document the window has the list
// alone. A hook that is set but returns no view makes the creation fail.
bool CQZVChildFrame::OnCreateClient()
{
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("0xE900"));
    m_splitter->setChildrenCollapsible(false);
    const auto &services = CQZVFrameServices::instance();
    if (services.createGraphView && m_doc) {
        m_upperView = services.createGraphView(*m_doc, m_splitter);
        if (!m_upperView)
            return false;
        m_splitter->addWidget(m_upperView);
    }
    m_lowerView = new CQZVKonfView(m_doc, m_splitter);
    m_splitter->addWidget(m_lowerView);
    if (m_upperView)
        m_splitter->setSizes({260, 340});
    setCentralWidget(m_splitter);
    m_lowerView->setFocus();
    return true;
}

// Exchanges the lower pane while keeping its place, its size and, if it had it, the focus. Needs a
// document when the online hook is used, as it is passed by reference.
void CQZVChildFrame::replaceLowerView(bool online)
{
    const bool lowerHadFocus = m_lowerView && m_lowerView->hasFocus();
    QWidget *view = nullptr;
    const auto &services = CQZVFrameServices::instance();
    if (online && services.createOnlineView)
        view = services.createOnlineView(*m_doc, m_splitter);
    if (!view) {
        // Without an online view the module list shows what the terminal holds, read-only.
        auto *list = new CQZVKonfView(m_doc, m_splitter);
        list->SetReadOnly(online);
        view = list;
    }
    // Position and sizes are read before the delete, because removing the old pane makes the
    // splitter share out its space anew.
    const int index = m_splitter->indexOf(m_lowerView);
    const QList<int> sizes = m_splitter->sizes();
    delete m_lowerView;
    m_lowerView = view;
    m_splitter->insertWidget(index < 0 ? m_splitter->count() : index, view);
    m_splitter->setSizes(sizes);
    if (lowerHadFocus || !m_upperView)
        view->setFocus();
}

// Passing true hides the bar. The frame brings back only a bar that it hid itself, so one the user
// had closed stays closed after an online session.
void CQZVChildFrame::ShowCatalogBar(bool hide)
{
    QDockWidget *dock = GetCatalogDock();
    if (!dock)
        return;
    if (hide) {
        if (dock->isVisible()) {
            dock->hide();
            m_catalogHiddenByFrame = true;
        }
    } else if (m_catalogHiddenByFrame) {
        dock->show();
        m_catalogHiddenByFrame = false;
    }
}

void CQZVChildFrame::OnViewCatalog()
{
    QDockWidget *dock = GetCatalogDock();
    if (!dock)
        return;
    // The user's own choice overrides what the frame remembered, so a later ShowCatalogBar(false)
    // does not reopen the bar.
    m_catalogHiddenByFrame = false;
    dock->setVisible(!dock->isVisible());
}

bool CQZVChildFrame::CloseOnlineWindows()
{
    const auto &services = CQZVFrameServices::instance();
    return services.closeOnlineWindows ? services.closeOnlineWindows() : false;
}

void CQZVChildFrame::OnUpdateFrameTitle()
{
    const std::string &path = m_doc ? m_doc->GetPathName() : std::string();
    const QString docTitle = path.empty() ? plat::fromAnsi(plat::LoadString(61443)) : QFileInfo(plat::fromPath(path)).fileName();
    QString title = docTitle + QStringLiteral(" - ") + plat::fromAnsi(CAppFrameHooks::instance().appName);
    // The online suffix is left out when the title already contains such a mark.
    if (m_online && m_doc && !title.contains(QStringLiteral("[ONLINE"))) {
        title += QStringLiteral(" - ") + plat::fromAnsi(LoadMessageText(8901, {GetConnectString()}));
    }
    setWindowTitle(title);
}

// False means cancelled or failed, and SaveModified() then holds up the action that asked for the
// save. Having no document counts as success, so nothing is held up.
bool CQZVChildFrame::DoFileSave(bool saveAs)
{
    if (!m_doc)
        return true;
    std::string path = m_doc->GetPathName();
    const bool newName = saveAs || path.empty();
    if (newName) {
        // The document manager's dialog: the template's filter and the folder last used.
        if (!CQZVDocManager::instance().DoPromptFileName(path, 61441, {}, false, this))
            return false;
    }
    const bool ok = m_doc->DoSave(path);
    // A document saved under a new name is one the user will want to open again.
    if (ok && newName && CAppFrameHooks::instance().addRecentFile)
        CAppFrameHooks::instance().addRecentFile(path);
    OnUpdateFrameTitle();
    return ok;
}

// True means that the caller may go on and replace or close the document: nothing had changed, the
// user chose No, or the save succeeded. Cancel and a failed save return false.
bool CQZVChildFrame::SaveModified()
{
    if (!m_doc || !m_doc->IsModified())
        return true;
    const std::string &path = m_doc->GetPathName();
    const std::string name = path.empty() ? plat::LoadString(61443) : plat::toAnsi(QFileInfo(plat::fromPath(path)).fileName());
    const int answer = CQZVDocServices::instance().showMessage(LoadMessageText(61709, {name}),
                                                                0x3 /* Yes/No/Cancel */ | QZVMsg::IconExclamation);
    if (answer == QZVMsg::IdCancel)
        return false;
    if (answer == QZVMsg::IdYes)
        return DoFileSave(false);
    return true;
}

void CQZVChildFrame::InitialUpdateFrame()
{
    if (auto *graph = qobject_cast<CQZVGraphView *>(m_upperView))
        graph->OnInitialUpdate();
}

// Order matters here: unsaved edits are offered for saving first, then the login runs, and the
// document is emptied only after both succeeded. A refused login thus leaves the editor's contents
// untouched.
void CQZVChildFrame::OnOnline()
{
    if (!m_doc || !m_lowerView || m_online || IsOnlineMode())
        return;
    if (!SaveModified())
        return;
    const HWND hwnd = GetSafeHwnd();
    const CQZVFrameLink &link = CQZVFrameLink::instance();
    if (!link.openAndLogin || !link.openAndLogin(hwnd, GetConnectString()))
        return;
    m_doc->DeleteContents();
    SetOnlineMode(true);
    m_online = true;
    replaceLowerView(true);
    InitialUpdateFrame();
    ShowCatalogBar(true);
    OnUpdateFrameTitle();
    SendCommand(FrameCmd::Refresh);
    // WindowProc() compares incoming messages with these numbers and passes over those that are
    // zero.
    m_replyMessage = link.replyMessage();
    m_completeMessage = GetQZVUploadWindowMsgComplete();
    m_progressMessage = GetQZVUploadWindowMsgProgress();
    if (g_refreshInterval > 0)
        m_refreshTimer->Start(static_cast<DWORD>(g_refreshInterval), hwnd, 0);
}

// Serves both as the way back to the editor and as the clean-up of an offline frame, which ends
// after closing the link and dropping the job. If an online window had to be closed, the posted
// command runs the method again from the top.
void CQZVChildFrame::OnEditor()
{
    // Stopped first, so that no tick starts a new job while the link is being taken down.
    m_refreshTimer->Stop();
    if (CloseOnlineWindows()) {
        // The ended sheet's modal loops unwind first.
        PostCommand(FrameCmd::Editor);
        return;
    }
    const auto &services = CQZVFrameServices::instance();
    const CQZVFrameLink &link = CQZVFrameLink::instance();
    // The force mode question is put only over an open link with remote state 0, and therefore
    // before the link is closed. Choosing Yes without success, or with no hook to do it, brings up
    // the second message.
    if (link.isOpen && link.isOpen() && link.remoteState() == 0 && services.uploadForceMode) {
        int forceMode = 0;
        if (services.uploadForceMode(&forceMode) && forceMode != 0) {
            const int answer = CQZVDocServices::instance().showMessage(plat::LoadString(147),
                                                                        QZVMsg::YesNo | QZVMsg::IconExclamation);
            if (answer == QZVMsg::IdYes && !(services.disableForceMode && services.disableForceMode()))
                CQZVDocServices::instance().showMessage(plat::LoadString(148), QZVMsg::IconExclamation);
        }
    }
    if (link.close)
        link.close();
    freeJobRecords(m_job.get());
    m_job.reset();
    if (!m_online)
        return;
    // The document now holds the terminal's data, which must not be taken for unsaved edits of the
    // user's file.
    m_doc->SetModifiedFlag(false);
    m_doc->SetForceMode(0);
    SetOnlineMode(false);
    m_online = false;
    replaceLowerView(false);
    // Held as a copy, so the path stays valid while the document is loaded again.
    const std::string path = m_doc->GetPathName();
    if (path.empty())
        m_doc->OnNewDocument();
    else
        m_doc->OnOpenDocument(path);
    m_doc->UpdateAllViews();
    InitialUpdateFrame();
    ShowCatalogBar(false);
    OnUpdateFrameTitle();
}

void CQZVChildFrame::OnChangeUpdateSpeed()
{
    const auto &services = CQZVFrameServices::instance();
    int interval = g_refreshInterval;
    // The dialog works on a copy, so cancelling it keeps the interval in force.
    if (services.runUpdateSpeedDialog && services.runUpdateSpeedDialog(&interval))
        g_refreshInterval = interval;
}

// One tick starts at most one job. It is skipped while the window is minimised or the previous job
// has not finished, so slow replies do not pile up reads.
LRESULT CQZVChildFrame::OnRefreshTick(WPARAM value)
{
    if (value != 0)
        return 0;
    if (m_online && m_doc && !isMinimized() && !m_job) {
        const auto &services = CQZVFrameServices::instance();
        if (services.createTerminalJob) {
            m_job = services.createTerminalJob(0x402);
            // A job that could not start is dropped at once; left in m_job it would block all
            // later ticks.
            if (m_job && !m_job->Start(GetSafeHwnd()))
                m_job.reset();
        }
    }
    // Started again even when the tick was skipped. The interval is read afresh, so a changed
    // update speed takes effect here.
    if (g_refreshInterval > 0)
        m_refreshTimer->Start(static_cast<DWORD>(g_refreshInterval), GetSafeHwnd(), 0);
    return 0;
}

// Flags up to 0xFFFF report a finished read, whose records are merged; larger ones, such as
// 0x10000, report a failure. A failure while the link is busy or a message box is open only drops
// the job, and the timer, still running, tries again later.
LRESULT CQZVChildFrame::OnUploadComplete(WPARAM flags, LPARAM value)
{
    if (flags <= 0xFFFF) {
        if (m_online && m_doc && m_job)
            m_doc->MergeOnlineData(m_job->Modules());
    } else if (const CQZVFrameLink &link = CQZVFrameLink::instance();
               (!link.busyCount || link.busyCount() == 0) && !IsMessageBoxOpen()) {
        m_refreshTimer->Stop();
        if (CloseOnlineWindows()) {
            // The same message is posted again so that the reconnection begins after the closed
            // windows have unwound. The job is kept for that second pass.
            plat::PostMessage(GetSafeHwnd(), m_completeMessage, flags, value);
            return 0;
        }
        const std::string terminal = GetConnectString();
        const std::string lost = LoadMessageText(kStrConnectionLost, {terminal});
        // Takes the first line of the message. Without a line break find() returns npos, and
        // substr() then yields the whole text.
        const std::string lostLine = lost.substr(0, lost.find('\n'));
        // Said at once and the same way on either line; the notice stays open while the
        // reconnection runs (its login dialog may wait for the user) and then either goes or says
        // that the program is offline.
        SetMessageText(plat::fromAnsi(lostLine));
        openLostConnectionNotice(lostLine + "\n" + LoadMessageText(kStrReconnecting));
        // The short wait and the message pump let the notice appear before the login takes over.
        QThread::msleep(100);
        PumpWaitingMessages();
        // Closed ahead of OnEditor(), which asks about force mode only over an open link.
        if (link.close)
            link.close();
        // The automatic reconnection: log in again and upload the whole terminal anew.
        OnEditor();
        // OnEditor() has cleared m_online, without which this call would return at once. Its value
        // afterwards tells whether the login got through.
        OnOnline();
        if (!m_online) {
            // The reconnection did not get through; no timer runs now, so nothing else follows.
            SetMessageText(plat::fromAnsi(lostLine));
            if (m_lostNotice)
                m_lostNotice->setText(plat::fromAnsi(lost));
        } else if (m_lostNotice) {
            m_lostNotice->close();
        }
    }
    // After a reconnection the job is already gone and this does nothing. In the other cases it
    // clears the way for the next tick.
    freeJobRecords(m_job.get());
    m_job.reset();
    return 0;
}

QMessageBox *CQZVChildFrame::GetLostConnectionNotice() const
{
    return m_lostNotice;
}

void CQZVChildFrame::openLostConnectionNotice(const std::string &text)
{
    // A notice that is still open gets the new text, so repeated losses do not stack up boxes.
    if (!m_lostNotice) {
        // Not modal: the reconnection goes on behind it.
        m_lostNotice = new QMessageBox(QMessageBox::Warning, plat::fromAnsi(CAppFrameHooks::instance().appName),
                                       QString(), QMessageBox::Ok, this);
        m_lostNotice->setObjectName(QStringLiteral("LostConnection"));
        m_lostNotice->setAttribute(Qt::WA_DeleteOnClose);
        m_lostNotice->setWindowModality(Qt::NonModal);
    }
    m_lostNotice->setText(plat::fromAnsi(text));
    m_lostNotice->show();
    m_lostNotice->raise();
}

// These message numbers are known only at run time and so cannot be switch cases. A reply that
// arrives after its job was dropped is answered with 0, and progress messages are swallowed.
LRESULT CQZVChildFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == m_tickMessage && m_tickMessage != 0)
        return OnRefreshTick(wParam);
    if (m_replyMessage != 0 && message == m_replyMessage)
        return m_job ? m_job->OnReply(wParam, lParam) : 0;
    if (m_completeMessage != 0 && message == m_completeMessage)
        return OnUploadComplete(wParam, lParam);
    if (m_progressMessage != 0 && message == m_progressMessage)
        return 0;
    return CMainFrame::WindowProc(message, wParam, lParam);
}

// Commands of the frame come first and count as handled even when the present mode makes them do
// nothing. The rest are offered to the active graph pane, the module list, the online view, the
// document and finally the base class, until one takes them. OnUpdateCmdUI() asks in the same
// order, so a change here usually needs its counterpart there.
bool CQZVChildFrame::OnCmdMsg(int id)
{
    switch (id) {
    case FrameCmd::ViewCatalog:
        if (m_doc && !m_online)
            OnViewCatalog();
        return true;
    case FrameCmd::Editor:
        OnEditor();
        return true;
    case FrameCmd::Online:
        OnOnline();
        return true;
    case FrameCmd::UpdateSpeed:
        if (m_doc && m_online)
            OnChangeUpdateSpeed();
        return true;
    case FrameCmd::FileSave:
        DoFileSave(false);
        return true;
    case FrameCmd::FileSaveAs:
        DoFileSave(true);
        return true;
    case kFilePrintPreview:
        // The print is a library of the application's own, opened on the first print.
        if (m_doc && m_doc->IsCommandEnabled(FrameCmd::FilePrint) && CAppFrameHooks::instance().onCommand)
            CAppFrameHooks::instance().onCommand(kFilePrintPreview);
        return true;
    default:
        break;
    }
    if (auto *graph = qobject_cast<CQZVGraphView *>(m_upperView); graph && m_upperActive && !m_online
        && graph->IsCommandEnabled(id) && graph->OnCommand(id))
        return true;
    if (auto *view = qobject_cast<CQZVKonfView *>(m_lowerView); view && !m_online && view->OnCommand(id))
        return true;
    if (auto *target = dynamic_cast<CQZVViewCommandTarget *>(m_lowerView); target && m_online) {
        bool handled = false;
        if (target->IsViewCommandEnabled(id, &handled) && target->OnViewCommand(id))
            return true;
        // The online view has claimed the command but did not carry it out, so it must not fall
        // through to the document.
        if (handled)
            return true;
    }
    if (m_doc && m_doc->IsCommandEnabled(id) && m_doc->OnCommand(id)) {
        // A document command may have changed what the title shows.
        OnUpdateFrameTitle();
        return true;
    }
    return CMainFrame::OnCmdMsg(id);
}

void CQZVChildFrame::showDisabledHint(QAction *action, const std::string &hint)
{
    // The command's own tips are kept aside while a hint says why it is off.
    static const char *const kToolTip = "qzvOwnToolTip";
    static const char *const kStatusTip = "qzvOwnStatusTip";
    // The stored property doubles as the mark that a hint is showing. Setting it to an invalid
    // QVariant removes it and so clears the mark.
    const bool hinted = action->property(kToolTip).isValid();
    if (hint.empty()) {
        if (hinted) {
            action->setToolTip(action->property(kToolTip).toString());
            action->setStatusTip(action->property(kStatusTip).toString());
            action->setProperty(kToolTip, QVariant());
            action->setProperty(kStatusTip, QVariant());
        }
        return;
    }
    // Saved with the first hint only; a second hint in a row would otherwise store the first one
    // as the command's own tip.
    if (!hinted) {
        action->setProperty(kToolTip, action->toolTip());
        action->setProperty(kStatusTip, action->statusTip());
    }
    const QString text = plat::fromAnsi(hint);
    action->setToolTip(text);
    action->setStatusTip(text);
    // Qt menus do not show the tool tips of their actions unless told to.
    for (QObject *owner : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(owner))
            menu->setToolTipsVisible(true);
}

bool CQZVChildFrame::OnUpdateCmdUI(int id, QAction *action)
{
    switch (id) {
    case FrameCmd::ViewCatalog:
        action->setEnabled(m_doc && !m_online);
        action->setChecked(GetCatalogDock() && GetCatalogDock()->isVisible());
        return true;
    case FrameCmd::Editor:
        action->setEnabled(true);
        // Editor and Online are checked in opposition, so with a document exactly one of the two
        // is marked.
        action->setChecked(m_doc && !m_online);
        return true;
    case FrameCmd::Online:
        action->setEnabled(true);
        action->setChecked(m_doc && m_online);
        return true;
    case FrameCmd::UpdateSpeed:
        action->setEnabled(m_doc && m_online && CQZVFrameServices::instance().runUpdateSpeedDialog);
        return true;
    case FrameCmd::FileSave:
    case FrameCmd::FileSaveAs:
        action->setEnabled(m_doc != nullptr);
        return true;
    case kFilePrintPreview:
        action->setEnabled(m_doc && m_doc->IsCommandEnabled(FrameCmd::FilePrint));
        return true;
    default:
        break;
    }
    if (auto *graph = qobject_cast<CQZVGraphView *>(m_upperView); graph && m_upperActive && !m_online
        && graph->IsCommandEnabled(id)) {
        action->setEnabled(true);
        return true;
    }
    if (auto *view = qobject_cast<CQZVKonfView *>(m_lowerView); view) {
        bool handled = false;
        const bool enabled = view->IsCommandEnabled(id, &handled);
        // A command the list knows is settled here, and while online it is disabled even if the
        // list would allow it.
        if (handled) {
            action->setEnabled(enabled && !m_online);
            return true;
        }
    }
    if (auto *target = dynamic_cast<CQZVViewCommandTarget *>(m_lowerView); target && m_online) {
        bool handled = false;
        const bool enabled = target->IsViewCommandEnabled(id, &handled);
        if (handled) {
            action->setEnabled(enabled);
            return true;
        }
    }
    // Called before the enabled test, because an empty hint is what puts the command's own tips
    // back.
    if (m_doc)
        showDisabledHint(action, m_doc->CommandDisabledHint(id));
    if (m_doc && m_doc->IsCommandEnabled(id)) {
        action->setEnabled(true);
        return true;
    }
    return CMainFrame::OnUpdateCmdUI(id, action);
}

void CQZVChildFrame::OnUpdatePanes()
{
    // Online too: the totals are those of what the terminal holds, not the editor's last ones.
    if (GetAddressPane() && m_doc)
        GetAddressPane()->setText(plat::fromAnsi(m_doc->GetAddressPaneText()));
}

void CQZVChildFrame::changeEvent(QEvent *event)
{
    CMainFrame::changeEvent(event);
}

void CQZVChildFrame::closeEvent(QCloseEvent *event)
{
    // Leaving online mode first closes the link and brings back the user's file, so the save
    // question that follows is about that file and not about terminal data.
    if (m_doc && m_online)
        SendCommand(FrameCmd::Editor);
    // Cancelling the question or failing to save keeps the window open.
    if (!OnClose() || !SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}
