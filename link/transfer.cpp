/*
 * Runs one directory transfer behind a modal dialog. The first show queues begin(), which checks
 * the roots, opens the link, starts the worker and only then logs in. From there the worker
 * reports through window messages to m_target, and onMessage() turns them into label texts,
 * progress and the final result. The connection and options must be set before the dialog is
 * shown, because begin() reads them once. m_error, m_running and m_finishing are shared by these
 * steps and decide whether the dialog closes, stays open or ignores a late completion.
 */
#include "link/transfer.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/dirtransfer.h"
#include "link/filetransferengine.h"
#include "platform/atoms.h"
#include "platform/codepage.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

CTransfer::CTransfer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("105"));
    setWindowTitle(QStringLiteral("Filetransfer"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("1001"));
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("1002"));
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("1004"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1026"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_cancel, &QPushButton::clicked, this, &CTransfer::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_counter);
    layout->addWidget(m_file);
    layout->addWidget(m_progress);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    m_target = std::make_unique<plat::MessageTarget>(
        [this](UINT message, WPARAM wParam, LPARAM lParam) { return onMessage(message, wParam, lParam); });
}

// Ends a worker that is still busy while the message target and the link still exist. After a
// successful transfer finish() has already run and finds nothing left to do.
CTransfer::~CTransfer()
{
    finish();
}

void CTransfer::SetConnection(const std::string &connection, int owner)
{
    m_connection = connection;
    m_owner = owner;
}

void CTransfer::SetOptions(const std::string &localRoot, const std::string &remoteRoot, bool subdirectories,
                           bool deleteRemoteExtras, bool fromController)
{
    m_localRoot = localRoot;
    m_remoteRoot = remoteRoot;
    m_subdirectories = subdirectories;
    m_deleteExtras = deleteRemoteExtras;
    m_fromController = fromController;
}

// A dialog can be shown more than once, so m_started keeps a second show from starting another
// transfer.
void CTransfer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // After the dialog is up: the login that follows is a modal dialog of its own.
        QTimer::singleShot(0, this, &CTransfer::begin);
    }
}

void CTransfer::showError(UINT id)
{
    m_error = id;
    m_status->setText(plat::fromAnsi(DirectoryTransferText(id)));
}

void CTransfer::begin()
{
    // An empty local root passes this check; only a named directory that does not exist is
    // refused.
    if (!m_localRoot.empty() && !QDir(QString::fromStdString(m_localRoot)).exists()) {
        showError(IDS_DT_NO_LOCAL_DIRECTORY);
        return;
    }
    if (m_remoteRoot.find('\\') == std::string::npos) {
        showError(IDS_DT_CANNOT_CREATE_DIRECTORY);
        return;
    }
    // With an owner of 0, the link gets this dialog's own message target as its owner.
    m_link = std::make_unique<CControllerLink>(m_owner ? m_owner : int(reinterpret_cast<std::intptr_t>(m_target->handle())),
                                               m_connection.c_str());
    if (m_link->GetConnectResult() != 0) {
        m_link.reset();
        showError(IDS_DT_CANNOT_OPEN);
        return;
    }
    if (TransferDirectoryForDialog(m_link.get(), m_localRoot.c_str(), m_remoteRoot.c_str(), m_subdirectories ? 1 : 0,
                                   m_deleteExtras ? 1 : 0, m_fromController ? 1 : 0, m_target->handle())
        != 0) {
        showError(IDS_DT_NO_THREAD);
        return;
    }
    // Set before the login, so that a completion message handled while the login dialog is open
    // can clear it and is not overwritten afterwards.
    m_running = true;
    // The worker waits while the login dialog is open.
    if (m_link->StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS) != 1) {
        // m_running stays set here. The worker's completion message clears it, and m_error keeps
        // the login error until then.
        AbortDirectoryTransfer();
        showError(IDS_DT_CANNOT_LOGON);
    }
}

LRESULT CTransfer::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == GetDirectoryTransferStatusMessage()) {
        m_status->setText(plat::fromAnsi(DirectoryTransferText(UINT(wParam))));
    } else if (message == GetDirectoryTransferCounterMessage()) {
        m_counter->setText(QStringLiteral("File %1 / %2").arg(int(wParam)).arg(int(lParam)));
    } else if (message == GetFileInfoMessage()) {
        std::string text;
        plat::GlobalGetAtomName(ATOM(wParam), text);
        // The file name arrives as a global atom, and the receiver deletes it once the text is
        // copied; otherwise each file would leave an atom behind.
        plat::GlobalDeleteAtom(ATOM(wParam));
        m_file->setText(plat::fromAnsi(text));
        m_progress->setValue(0);
    } else if (message == GetFtpProgressMessage()) {
        m_progress->setValue(int(wParam));
    } else if (message == GetFtpCompleteMessage() && !m_finishing) {
        m_running = false;
        // An error noted earlier wins over the worker's own result: after a failed login, even a
        // completion with 0 shows the login error and keeps the dialog open.
        const UINT error = m_error ? m_error : UINT(wParam);
        if (error) {
            showError(error);
        } else {
            finish();
            QDialog::accept();
        }
    }
    return 0;
}

// The wait handles events, so a completion message can arrive in the middle of it. m_finishing
// makes onMessage() ignore that message and turns a nested call into a no-op.
void CTransfer::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    if (IsDirectoryTransferBusy()) {
        AbortDirectoryTransfer();
        QElapsedTimer waited;
        waited.start();
        while (IsDirectoryTransferBusy() && waited.elapsed() < 6000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    }
    m_running = false;
    if (m_link) {
        m_link->Logout();
        m_link.reset();
    }
    m_finishing = false;
}

// While the worker runs, this only asks it to stop, and the dialog stays until the completion
// message arrives.
void CTransfer::reject()
{
    if (m_running) {
        AbortDirectoryTransfer();
        return;
    }
    finish();
    QDialog::reject();
}
