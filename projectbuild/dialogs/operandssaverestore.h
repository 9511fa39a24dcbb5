#pragma once
// Dialog 691 "Backup Operands": backup of a controller's operands into the operand image file, or
// restore from it, through the dialog's own binding. The sequence runs on the UI thread, driven by
// the posted replies; the dialog never waits for the controller.

#include <QDialog>

#include <QElapsedTimer>

#include <deque>
#include <memory>
#include <string>
#include <utility>

class CControllerLink;
class OperandBackupRun;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace plat {
class MessageTarget;
}

class COperandsSaveRestore : public QDialog
{
    Q_OBJECT

public:
    // connection: the access library's connection string (the application's GetConnectString);
    // ownerWindow: the binding's owner (the main window's handle).
    COperandsSaveRestore(QWidget *parent, bool restore, const char *connection, int ownerWindow);
    ~COperandsSaveRestore() override;

    // Controls, group 1 to 4 (flag words, registers, timer presets, counter presets).
    QCheckBox *GroupCheck(int group) const { return m_check[group - 1]; }
    QSpinBox *FirstEdit(int group) const { return m_first[group - 1]; }
    QSpinBox *LastEdit(int group) const { return m_last[group - 1]; }
    QComboBox *FileCombo() const { return m_file; }
    QPushButton *StartButton() const { return m_start; }
    QPushButton *BrowseButton() const { return m_browse; }
    QProgressBar *Progress() const { return m_progress; }
    const OperandBackupRun *Run() const { return m_run.get(); }

    void OnStart();
    void OnBrowse();

private:
    void OnReply(int kind, const std::string &text);
    // Takes the replies that have waited out the pause after the last send.
    void TakeReplies();
    void Finish();

    bool m_restore;
    std::unique_ptr<CControllerLink> m_link;
    std::unique_ptr<plat::MessageTarget> m_target;
    std::unique_ptr<OperandBackupRun> m_run;
    std::string m_chunks;
    // The controller is given a pause after each command: replies that arrive sooner wait here.
    QElapsedTimer m_sinceSend;
    std::deque<std::pair<int, std::string>> m_replies;
    bool m_takeScheduled = false;
    std::string m_path;
    QCheckBox *m_check[4] = {};
    QSpinBox *m_first[4] = {};
    QSpinBox *m_last[4] = {};
    QComboBox *m_file = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_start = nullptr;
    QProgressBar *m_progress = nullptr;
};

// The application's commands: the dialog, modal, in backup or restore mode.
void OnBackupOperands(QWidget *parent, const char *connection, int ownerWindow);
void OnRestoreOperands(QWidget *parent, const char *connection, int ownerWindow);
