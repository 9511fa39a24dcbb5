#pragma once
// Dialog 536 "Breakpoints": the modeless window that shows the controller's breakpoint table,
// refreshes it on a timer through its own binding and sends the user's changes. Every wait is a
// posted reply or a timer: the window never blocks the UI thread. At most one exists.

#include <QDialog>

#include <functional>
#include <memory>

class BreakpointPoller;
class CControllerLink;
class QCheckBox;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace plat {
class MessageTarget;
}

class CBreakpointsDlg : public QDialog
{
    Q_OBJECT

public:
    // connection: the access library's connection string; refreshMs: the application's online
    // refresh interval, taken the first time a window is made.
    // ownerWindow: the binding's owner (the main window's handle).
    CBreakpointsDlg(QWidget *parent, const char *connection, int refreshMs, int ownerWindow);
    ~CBreakpointsDlg() override;

    // The application's breakpoints command: shows the one window, making it when none exists.
    static CBreakpointsDlg *ShowBreakpoints(QWidget *parent, const char *connection, int refreshMs, int ownerWindow);
    static CBreakpointsDlg *Instance();
    static int RefreshPeriod();

    // Opening a program's source is the application's: without a hook Open Program stays hidden.
    static void SetOpenProgramHook(std::function<void(int program)> hook);

    QTreeWidget *List() const { return m_list; }
    QPushButton *NewButton() const { return m_new; }
    QPushButton *DeleteButton() const { return m_delete; }
    QPushButton *SettingsButton() const { return m_settings; }
    QPushButton *OpenProgramButton() const { return m_open; }
    QPushButton *ClearAllButton() const { return m_clearAll; }
    QCheckBox *HideTemporaryBox() const { return m_hideTemporary; }
    BreakpointPoller *Poller() const { return m_poller.get(); }

    // Makes command the pending one; shows 7000 while another waits.
    bool QueueCommand(const std::string &command);
    void OnNew();
    void OnSettings();
    void OnDelete();
    void OnClearAll();
    void OnUpdateSpeed();
    void Refill();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool OnInitDialog();
    void Login();
    void UpdateButtons();
    int SelectedIndex() const;

    std::unique_ptr<CControllerLink> m_link;
    std::unique_ptr<plat::MessageTarget> m_target;
    std::unique_ptr<BreakpointPoller> m_poller;
    std::string m_connection;
    std::string m_replyPieces; // the pieces of a long reply so far
    QTimer *m_timer = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_settings = nullptr;
    QPushButton *m_speed = nullptr;
    QPushButton *m_clearAll = nullptr;
    QCheckBox *m_hideTemporary = nullptr;
    bool m_initDone = false;
};
