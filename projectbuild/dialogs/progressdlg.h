#pragma once
// Dialog 681 "Global Replace": runs the project-wide replace in its worker thread as soon as it is
// shown, shows which program is being worked on, and keeps the number of replacements for the
// caller when it ends (by itself, or by Cancel after the program being worked on).

#include "projectbuild/globalreplace.h"
#include "project/globalfind.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CProgressDlg(QWidget *parent = nullptr, GlobalReplaceSettings settings = GetGlobalReplaceSettings());
    ~CProgressDlg() override;

    int GetReplaceCount() const { return m_count; }
    QProgressBar *ProgressBar() const { return m_bar; }
    QLabel *ObjectText() const { return m_object; }
    QLabel *PercentText() const { return m_percent; }
    QPushButton *CancelButton() const { return m_cancel; }

public Q_SLOTS:
    void reject() override;

private:
    void OnOK();
    void OnCancel();
    void ShowProgress(const GlobalReplaceProgress &progress);

    GlobalReplaceSettings m_settings;
    GlobalReplaceWorker m_worker;
    QProgressBar *m_bar = nullptr;
    QLabel *m_object = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_cancel = nullptr;
    int m_count = 0;
    bool m_ended = false;
};

// The Global Replace command: asks for the texts (dialog 680), runs the replace (dialog 681) and
// tells how many occurrences were replaced. The number, or -1 when the user cancelled the question.
int RunGlobalReplaceCommand(QWidget *parent);
