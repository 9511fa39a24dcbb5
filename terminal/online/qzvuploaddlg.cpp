#include "terminal/online/qzvuploaddlg.h"

#include "terminal/online/qzvcommandport.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QPushButton>

CQZVUploadDlg::CQZVUploadDlg(QWidget *parent) : CQZVProgressDlg(m_upload, parent)
{
    m_upload.SetPort(&TerminalLinkPort());
    Attach();
    m_caption = plat::fromAnsi(plat::LoadString(4076));
    // Uploads of a few commands (a page's one module) often end within a frame.
    m_showDelayMs = FrameIntervalMs();
}

CQZVUploadDlg::~CQZVUploadDlg()
{
    m_upload.SetView(nullptr);
}

int CQZVUploadDlg::DoModal()
{
    InitCommon();
    m_ok->setVisible(m_autoClose == 0);
    m_ok->setEnabled(false);
    m_cancelled = 0;
    // Started before the modal loop is set up, so that the first command is on its way meanwhile;
    // the job's end comes as a message, inside the loop.
    m_upload.Start(ReplyWindow());
    return RunModal();
}

void CQZVUploadDlg::reject()
{
    m_cancelled = 1;
    m_upload.m_cancelled = 1;
    const bool running = m_upload.Outcome() == 0 && m_upload.State() != CQZVSequencer::kStateStart;
    m_upload.Step(CQZVSequencer::InCancel);
    // A running job reports its end by the completion message; a finished one closes now.
    if (!running)
        QDialog::reject();
}

LRESULT CQZVUploadDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == GetUploadCompleteMsg()) {
        OnComplete(wParam);
        return 0;
    }
    if (message == GetUploadProgressMsg())
        return 0;
    return CQZVProgressDlg::OnMessage(message, wParam, lParam);
}

void CQZVUploadDlg::OnComplete(WPARAM wParam)
{
    const bool success = (wParam >> 16) == 0;
    // Nothing is painted for a dialog that closes now.
    FlushView(success ? m_autoClose == 0 : m_cancelled == 0);
    if (success) {
        if (m_autoClose) {
            QDialog::accept();
            return;
        }
        m_ok->setEnabled(true);
        if (m_ok->isHidden())
            m_cancel->setText(plat::fromAnsi(plat::LoadString(3008)));
        ShowNow();
        return;
    }
    if (m_cancelled) {
        QDialog::reject();
        return;
    }
    ShowLog();
}
