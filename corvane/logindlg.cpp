/*
 * Shows the progress of a login and hands the user's Retry to a LoginSession, which decides each
 * step. The constructor builds fields and buttons, then a message target, then the session that
 * uses the target's handle for its replies. Replies posted there go to the session, which answers
 * through the overridden view methods. The search starts once exec() runs, and closing returns the
 * result kept in the connection record.
 */
#include "corvane/logindlg.h"

#include "corvane/connectionrecord.h"
#include "corvane/libtexts.h"
#include "corvane/passworddlg.h"

#include "platform/codepage.h"
#include "platform/messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

CLoginDlg::CLoginDlg(bool terminal, bool hideClose, QWidget *parent) : QDialog(parent)
{
    const UINT dialog = terminal ? 130 : 129;
    setObjectName(QString::number(dialog));
    // The title says which port or address is being tried.
    const ConnectionRecord &c = conn();
    QString target;
    if (c.transport == kIp) {
        target = QString::fromLatin1(c.ipAddress);
    } else if (c.transport == kSerial) {
        const QString text = QString::fromLocal8Bit(c.connection).trimmed();
        // Only the first word is shown: "COM2 19200" gives "COM2". An empty text leaves the title
        // without a suffix.
        target = text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    setWindowTitle(target.isEmpty() ? libText(dialog * 100) : libText(dialog * 100) + QStringLiteral(" - ") + target);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const int order[4] = {kFieldTarget, kFieldVersion, kFieldProject, kFieldState};
    const int terminalOrder[4] = {kFieldState, kFieldTarget, kFieldVersion, kFieldProject};
    for (int id : terminal ? terminalOrder : order) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setReadOnly(true);
        // Wide enough for the longest status ("Searching controller... (3)") in every language.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
        // Label texts are numbered by dialog and field: field 1022 in dialog 129 takes text 12922,
        // in dialog 130 text 13022.
        form->addRow(libText(dialog * 100 + UINT(id - 1000)), edit);
        m_fields[id] = edit;
    }
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    m_retry = new QPushButton(libText(dialog * 100 + 1), this);
    m_retry->setObjectName(QStringLiteral("1"));
    m_close = new QPushButton(libText(dialog * 100 + 2), this);
    m_close->setObjectName(QStringLiteral("2"));
    m_close->setVisible(!hideClose);
    buttons->addStretch();
    buttons->addWidget(m_retry);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    const UINT replyMessage = conn().replyMessage;
    m_target = std::make_unique<plat::MessageTarget>([this, replyMessage](UINT message, WPARAM wParam, LPARAM) {
        // The session is made after the target and ended before it, so a message may find none.
        if (message == replyMessage && m_session)
            m_session->onReply(wParam);
        return LRESULT(0);
    });
    m_session = std::make_unique<LoginSession>(*this, m_target->handle());
    connect(m_retry, &QPushButton::clicked, this, [this] { m_session->retry(); });
    connect(m_close, &QPushButton::clicked, this, &CLoginDlg::onClose);
}

CLoginDlg::~CLoginDlg()
{
    // The session ends while the target still exists; its destructor also takes the handle out of
    // the connection record.
    m_session.reset();
}

HWND CLoginDlg::window() const
{
    return m_target->handle();
}

int CLoginDlg::exec()
{
    // The search starts once the dialog is up, as its first step shows in it.
    QTimer::singleShot(0, this, [this] { m_session->start(); });
    return QDialog::exec();
}

// Escape and the title bar's close button arrive here, so they too return the recorded login
// result and not QDialog::Rejected.
void CLoginDlg::reject()
{
    onClose();
}

void CLoginDlg::onClose()
{
    done(conn().loginDialogResult);
}

void CLoginDlg::setField(int id, const std::string &text)
{
    auto it = m_fields.find(id);
    if (it != m_fields.end())
        it->second->setText(plat::fromAnsi(text));
}

void CLoginDlg::setRetryEnabled(bool enabled)
{
    m_retry->setEnabled(enabled);
}

bool CLoginDlg::askPassword(std::string &password)
{
    CPasswordDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) {
        password.clear();
        return false;
    }
    password = dlg.takePassword();
    return true;
}

void CLoginDlg::showPasswordWarning()
{
    QMessageBox::warning(this, libText(2000), libText(2001));
}

void CLoginDlg::beep()
{
    QApplication::beep();
}

void CLoginDlg::closeLater()
{
    // Deferred to the event loop, because the session calls this in mid-step and still has its
    // result to post.
    QTimer::singleShot(0, this, &CLoginDlg::onClose);
}

} // namespace corvane
