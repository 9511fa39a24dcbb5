#pragma once
// The modal download dialog: the progress dialog over a download engine. Callers fill the
// engine's request (mask, module index, records and values) and run DoModal; the records stay
// theirs.

#include "terminal/online/qzvdownloadengine.h"
#include "terminal/online/qzvprogressdlg.h"

class CQZVDownloadDlg : public CQZVProgressDlg
{
    Q_OBJECT

public:
    explicit CQZVDownloadDlg(QWidget *parent = nullptr);
    ~CQZVDownloadDlg() override;

    CQZVDownloadEngine &Engine() { return m_download; }
    // QDialog::Accepted after "Done!".
    int DoModal();
    void reject() override;

private:
    CQZVDownloadEngine m_download;
};
