#pragma once
// Dialog 402 "Download": the start checks of a download or update on the UI thread, the login
// through the dialog's own binding, the worker thread's progress, and the summary at the end.
// Long waits (the make, the worker's end after Cancel) run on timers and posted messages, so the
// UI thread keeps its event loop: the access library's sockets and time-outs live there.

#include <QDialog>

#include <memory>

class CControllerLink;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace plat {
class MessageTarget;
}

class CDownload : public QDialog
{
    Q_OBJECT

public:
    // connection: the access library's connection string (the application's GetConnectString).
    CDownload(QWidget *parent, const char *connection, int ownerWindow);
    ~CDownload() override;

    QProgressBar *ProgressBar() const { return m_bar; }
    QLabel *ObjectText() const { return m_object; }
    QLabel *PercentText() const { return m_percent; }
    QPushButton *CancelButton() const { return m_cancel; }
    CControllerLink *Binding() const { return m_link.get(); }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool OnInitDialog();
    void OnOK();
    void RunChecks();
    bool CancelledDuringChecks();
    void OnCancel();
    void WaitForWorker();
    // The worker has not ended within the wait's limit: the run is summed up as cancelled.
    void StopWaiting();
    void Summarise(int result);
    void ShowPercent(int percent);
    void EndWithResult(int result);

    std::unique_ptr<CControllerLink> m_link;
    std::unique_ptr<plat::MessageTarget> m_target;
    QProgressBar *m_bar = nullptr;
    QLabel *m_object = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_waitTimer = nullptr;
    int m_waitedMs = 0;
    bool m_initDone = false;
    // Cancel pressed while the checks wait in a message box or the login: taken up when they return.
    bool m_inChecks = false;
    bool m_cancelPending = false;
    bool m_summarised = false;
};

// The application's Download and Update commands: fill the download state from the open project,
// show the dialog modally, clear the running flag. connection and ownerWindow (the main window's
// handle: the access library takes no connection without an owner) as for CDownload.
void OnDownloadProject(QWidget *parent, const char *connection, int ownerWindow);
void OnUpdateProject(QWidget *parent, const char *connection, int ownerWindow);

// How long Cancel waits for the worker to end its step (120000 ms; tests shorten it). A worker still
// running then keeps the dialog's binding until it has ended, and no new download starts meanwhile.
void SetDownloadCancelWaitLimit(int ms);
// Program exit: asks a worker that outlived its dialog to stop and waits up to ms for it.
void FinishLingeringDownload(int ms);
