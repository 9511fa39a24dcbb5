/*
 * Runs the download engine inside the modal progress dialog and ends through the engine's report.
 */
#include "terminal/online/qzvdownloaddlg.h"

#include "terminal/online/qzvcommandport.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QPushButton>
#include <QTimer>

CQZVDownloadDlg::CQZVDownloadDlg(QWidget *parent) : CQZVProgressDlg(m_download, parent)
{
    m_download.SetPort(&TerminalLinkPort());
    Attach();
    m_caption = plat::fromAnsi(plat::LoadString(4018));
}

CQZVDownloadDlg::~CQZVDownloadDlg()
{
    // The engine is a member and outlives this body, so it must drop the view before the dialog
    // parts are torn down.
    m_download.SetView(nullptr);
}

int CQZVDownloadDlg::DoModal()
{
    InitCommon();
    m_ok->hide();
    m_ok->setEnabled(false);
    // Queued, so the first step runs inside the modal loop.
    QTimer::singleShot(0, this, [this] { m_download.Start(ReplyWindow()); });
    return RunModal();
}

void CQZVDownloadDlg::reject()
{
    if (m_download.State() == CQZVSequencer::kStateStart) {
        QDialog::reject();
        return;
    }
    // The engine ends the dialog through DownloadEnded(Cancelled).
    m_download.Step(CQZVSequencer::InCancel);
}
