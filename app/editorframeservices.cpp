#include "app/editorframeservices.h"

#include "terminal/config/onlinespeeddlg.h"
#include "terminal/config/qzvchildframe.h"
#include "terminal/config/qzvframeservices.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvoperationmask.h"
#include "terminal/online/qzvuploaddlg.h"

#include <QPointer>

void InstallEditorFrameServices(CQZVChildFrame *frame)
{
    QPointer<CQZVChildFrame> owner(frame);
    auto &services = CQZVFrameServices::instance();
    services.uploadForceMode = [owner](int *forceMode) {
        CQZVUploadDlg dlg(owner);
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = QZVOp::ForceMode;
        dlg.Engine().m_moduleIndex = -1;
        const bool ok = dlg.DoModal() == QDialog::Accepted;
        *forceMode = dlg.Engine().m_forceMode;
        dlg.Engine().FreeResults();
        return ok;
    };
    services.disableForceMode = [owner] {
        CQZVDownloadDlg dlg(owner);
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = QZVOp::ForceMode;
        dlg.Engine().m_forceMode = 0;
        return dlg.DoModal() == QDialog::Accepted;
    };
    services.runUpdateSpeedDialog = [owner](int *interval) {
        COnlineSpeedDlg dlg(owner);
        dlg.m_period = *interval;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        *interval = dlg.m_period;
        return true;
    };
}
