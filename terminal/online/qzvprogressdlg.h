#pragma once
// The progress dialog both terminal engines share (template 614, caption "Progress"): status
// line, progress bar, the log list with its Copy button, OK and Cancel. It receives the engine's
// reply messages through a message target of its own. Thin: the engines hold the state.

#include "terminal/online/qzvsequencerview.h"

#include "platform/wintypes.h"

#include <QDialog>
#include <QElapsedTimer>
#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class CQZVSequencer;
namespace plat {
class MessageTarget;
}

class CQZVProgressDlg : public QDialog, public CQZVSequencerView
{
    Q_OBJECT

public:
    ~CQZVProgressDlg() override;

    // The target the engine sends with; its replies come back to it.
    HWND ReplyWindow() const;

    QString m_caption;
    int m_autoClose = 0;
    // A modal run puts the dialog on screen only after this many milliseconds (0: at once): a job
    // that ends sooner shows no window that would stand for less than a frame of the screen. The
    // rest of the program takes no input meanwhile, as behind the shown dialog.
    int m_showDelayMs = 0;

    // CQZVSequencerView
    void SetStatusText(const std::string &text) override;
    void AddLogLine(const std::string &line) override;
    void SetProgress(int percent) override;
    bool ConfirmWrite() override;
    bool AskPassword(std::string &password) override;
    void ShowWrongPassword() override;
    void DownloadEnded(End end) override;

    // Copies the log (every line and CR LF) to the clipboard.
    void OnCopyLog();

protected:
    // The engine is a member of the derived dialog: it is only referred to here, and Attach (from
    // the derived constructor) connects it once it exists.
    CQZVProgressDlg(CQZVSequencer &engine, QWidget *parent);
    void Attach();
    // Messages other than the CI reply reach the derived dialog here.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Shows the log in place of the progress bar, Copy, and Cancel relabelled "Close".
    void ShowLog();
    // Puts the latest status text and progress and the new log lines on screen now (they
    // otherwise follow once per frame of the screen, so that a fast job does not paint the dialog
    // once per command). paint false: the widgets take the values, but nothing is painted at once
    // (the dialog is about to close).
    void FlushView(bool paint = true);
    void InitCommon();
    // Runs the dialog modally, as exec() does, also when it ends before it was shown.
    int RunModal();
    // One frame of the screen, in milliseconds.
    int FrameIntervalMs() const;
    // A dialog that waits to be shown goes on screen now: it stays open, or asks something.
    void ShowNow();
    void showEvent(QShowEvent *event) override;
    void setVisible(bool visible) override;

    CQZVSequencer &m_engine;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    // The log list is made when it is first shown; it shows the engine's log.
    QListWidget *m_log = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

private:
    void MakeLog();
    void EndShowWait();
    void ScheduleFlush();
    // After a reply was handled (the next command is on its way): the changes when a frame is due.
    void FlushIfDue();

    std::unique_ptr<plat::MessageTarget> m_target;
    QVBoxLayout *m_layout = nullptr;
    QTimer *m_viewTimer = nullptr;
    int m_frameMs = 16;
    QTimer *m_showTimer = nullptr;
    bool m_deferNextShow = false;
    bool m_captionPending = false;
    bool m_showWaiting = false;
    std::unique_ptr<QObject> m_inputGuard;
    QElapsedTimer m_sinceFlush;
    std::string m_pendingStatus;
    int m_pendingProgress = -1;
    bool m_statusPending = false;
    bool m_viewDirty = false;
    // Log lines of the engine already in the list.
    std::size_t m_logShown = 0;
};
