/*
 * Fetches one file from the controller in a modal dialog, driven by messages from the transfer
 * engine. Showing the dialog queues OnOK, which starts the transfer. Progress messages then move
 * the bar, and the completion message stores the result and calls OnOK again to close the dialog.
 * m_started and m_done tell these two passes apart, and also tell Cancel and the destructor
 * whether a transfer is still running.
 */
#include "projectbuild/dialogs/onlineupload.h"

#include "appservices/msgwnd.h"
#include "projectbuild/projectupload.h"
#include "link/filetransferengine.h"
#include "platform/messages.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
}

COnlineUpload::COnlineUpload(QWidget *parent, CControllerLink *link, std::string source, std::string destination,
                             bool firstAttempt)
    : QDialog(parent)
    , m_link(link)
    , m_source(std::move(source))
    , m_destination(std::move(destination))
    , m_firstAttempt(firstAttempt)
{
    setWindowTitle(QStringLiteral("Upload Source"));
    m_object = new QLabel(QString::fromStdString(m_source), this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_percent = new QLabel(QStringLiteral("0 %"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_object);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &COnlineUpload::reject);
    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == GetFtpProgressMessage()) {
            m_bar->setValue(int(wParam));
            m_percent->setText(QString::number(int(wParam)) + QStringLiteral(" %"));
        } else if (message == GetFtpCompleteMessage()) {
            m_done = true;
            m_result = int(wParam);
            OnOK();
        }
        return 0;
    });
}

COnlineUpload::~COnlineUpload()
{
    // The transfer must not report to a window that is gone.
    if (m_started && !m_done) {
        AbortFileTransfer();
        // Events are handled in slices of up to 20 ms until the engine is idle; only then is
        // m_target released.
        while (IsFileTransferBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    m_target.reset();
}

void COnlineUpload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero timer lets the show finish first, and a later show does not start a second
    // transfer.
    if (!m_started)
        QTimer::singleShot(0, this, &COnlineUpload::OnOK);
}

void COnlineUpload::OnOK()
{
    if (!m_done && !m_started) {
        m_started = true;
        // The destination goes before the source here, the reverse of the constructor's order.
        const int start = StartFileTransfer(m_link, m_destination.c_str(), m_source.c_str(), m_target->handle(), 0, 1, 0);
        if (start == 0)
            return; // the completion comes back here
        // A refused start brings no completion message, so its code is taken as the result and
        // handled below at once.
        m_done = true;
        m_result = start;
    }
    if (!m_done)
        return;
    if (m_result == 0) {
        accept();
        return;
    }
    // On a first attempt, result 1 closes without a message and the caller reads it from Result().
    // On a later attempt the same 1 shows text 5480; other failures show 5481.
    if (m_result == 1 && m_firstAttempt) {
        QDialog::reject();
        return;
    }
    const char *text = UploadText(m_result == 1 ? 5480 : 5481);
    MsgWndPrintf("%s\r\n", text);
    UiMessageBox(text, MB_ICONSTOP);
    QDialog::reject();
}

void COnlineUpload::reject()
{
    // Cancel stops a running transfer; its completion (cancelled) ends the dialog.
    if (m_started && !m_done) {
        AbortFileTransfer();
        return;
    }
    QDialog::reject();
}
