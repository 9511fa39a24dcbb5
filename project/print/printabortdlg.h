#pragma once
// "Abort Printing": shown while a job prints; Cancel stops it.

#include <QDialog>

class CPrintAbortDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPrintAbortDlg(QWidget *parent = nullptr);
    bool IsAborted() const { return m_aborted; }

private:
    bool m_aborted = false;
};
