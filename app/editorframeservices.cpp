/*
 * Registers in the shared frame services how the update interval is asked for, with the given
 * frame as the dialog's parent.
 */
#include "app/editorframeservices.h"

#include "terminal/editor/onlinespeeddlg.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzvframeservices.h"

#include <QPointer>

// The force-mode upload and download are the online functions' own (RegisterTerminalOnlineServices).
void InstallEditorFrameServices(CQZVChildFrame *frame)
{
    // Becomes null once the frame is destroyed, so the stored function never holds a dangling
    // parent.
    QPointer<CQZVChildFrame> owner(frame);
    auto &services = CQZVFrameServices::instance();
    services.runUpdateSpeedDialog = [owner](int *interval) {
        COnlineSpeedDlg dlg(owner);
        dlg.m_period = *interval;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        *interval = dlg.m_period;
        return true;
    };
}
