#pragma once
// The modal upload dialog: the progress dialog over an upload engine. Callers set the engine's
// request (mask, module index), run DoModal and, on OK, take the results over from the engine.

#include "terminal/online/qzvprogressdlg.h"
#include "terminal/online/qzvuploadengine.h"

class CQZVUploadDlg : public CQZVProgressDlg
{
    Q_OBJECT

public:
    explicit CQZVUploadDlg(QWidget *parent = nullptr);
    ~CQZVUploadDlg() override;

    CQZVUploadEngine &Engine() { return m_upload; }
    // Starts the upload once the dialog runs; QDialog::Accepted after success.
    int DoModal();
    void reject() override;

    int m_cancelled = 0;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnComplete(WPARAM wParam);

private:
    CQZVUploadEngine m_upload;
};
