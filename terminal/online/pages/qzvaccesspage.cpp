/*
 * Shows the terminal's write access and sends lock, unlock and password changes to it. The buttons
 * are filled from an upload and not from the user's click, so OnRefresh is the one place where the
 * shown state is brought into line with the terminal. The three actions share runDownload and
 * differ in the operation mask; lock and unlock read again whatever the result, a password change
 * only after success. Password text passes through the string members, which UpdateData fills from
 * the fields or writes back to them.
 */
#include "terminal/online/pages/qzvaccesspage.h"

#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvterminalpassword.h"
#include "terminal/online/qzvuploadengine.h"

#include "platform/codepage.h"
#include "terminal/model/qzvdocservices.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

CQZVAccessPage::CQZVAccessPage(QWidget *parent)
    : CQZVPropertyPage(675, QStringLiteral("Modify Access"), parent)
{
}

void CQZVAccessPage::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    auto *access = new QHBoxLayout;
    m_unlock = new QPushButton(QStringLiteral("Unlock"), this);
    m_unlock->setObjectName(QStringLiteral("1086"));
    m_lock = new QPushButton(QStringLiteral("Lock"), this);
    m_lock->setObjectName(QStringLiteral("1085"));
    m_unlock->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_lock->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto *pair = new QButtonGroup(this);
    for (QPushButton *button : {m_unlock, m_lock}) {
        button->setCheckable(true);
        button->setToolTip(button->text());
        pair->addButton(button);
    }
    // Checking one button unchecks the other, so OnRefresh needs to set only the one that applies.
    // A click moves the check before the terminal has answered; the read that follows corrects it
    // after a refusal.
    pair->setExclusive(true);
    connect(m_lock, &QPushButton::clicked, this, &CQZVAccessPage::OnLock);
    connect(m_unlock, &QPushButton::clicked, this, &CQZVAccessPage::OnUnlock);
    access->addWidget(m_unlock);
    access->addWidget(m_lock);
    access->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Access:"), access);
    auto makeEdit = [this](const char *id) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(id));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(4);
        // The pattern accepts zero to four digits, so an empty field is valid input;
        // OnChangePassword gives it a meaning of its own.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
        return edit;
    };
    m_old = makeEdit("1083");
    m_new = makeEdit("1028");
    m_again = makeEdit("1029");
    form->addRow(QStringLiteral("Old Password:"), m_old);
    form->addRow(QStringLiteral("New Password:"), m_new);
    form->addRow(QStringLiteral("Again:"), m_again);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    m_change = new QPushButton(PageQText(7027), this);
    m_change->setObjectName(QStringLiteral("1084"));
    connect(m_change, &QPushButton::clicked, this, &CQZVAccessPage::OnChangePassword);
    row->addStretch(1);
    row->addWidget(m_change);
    layout->addLayout(row);
    layout->addStretch(1);
}

// The first read waits until the widgets exist, because OnRefresh writes to them.
void CQZVAccessPage::OnAfterInit()
{
    OnRefresh();
}

bool CQZVAccessPage::DoDataExchange(bool save)
{
    if (save) {
        m_strAgain = plat::toAnsi(m_again->text().left(4));
        m_strNew = plat::toAnsi(m_new->text().left(4));
        m_strOld = plat::toAnsi(m_old->text().left(4));
    } else {
        m_again->setText(plat::fromAnsi(m_strAgain));
        m_new->setText(plat::fromAnsi(m_strNew));
        m_old->setText(plat::fromAnsi(m_strOld));
    }
    return true;
}

bool CQZVAccessPage::WriteAllowedShown() const
{
    return m_unlock->isChecked();
}

void CQZVAccessPage::OnRefresh()
{
    int writeAllowed = 0, passwordSet = 0;
    // Both flags are copied out of the engine inside the callback. When the upload fails the
    // function returns early and the page keeps its former state.
    if (!RunPageUpload(this, 0x80000000, -1, {}, [&](CQZVUploadEngine &e) {
            writeAllowed = e.m_writeAllowed;
            passwordSet = e.m_passwordSet;
        }))
        return;
    (writeAllowed ? m_unlock : m_lock)->setChecked(true);
    // The old password can be typed only when the terminal reports that one is set; the button's
    // text changes with the same flag.
    m_old->setEnabled(passwordSet != 0);
    m_change->setText(PageQText(passwordSet ? 7027 : 7028));
}

bool CQZVAccessPage::runDownload(unsigned mask, const std::string &oldPassword, const std::string &newPassword)
{
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = mask;
    dlg.Engine().m_moduleIndex = -1;
    dlg.Engine().m_oldPassword = oldPassword;
    dlg.Engine().m_newPassword = newPassword;
    // Closing the dialog with success is not enough: the engine must also report outcome 1.
    return dlg.DoModal() == QDialog::Accepted && dlg.Engine().Outcome() == 1;
}

bool CQZVAccessPage::OnLock()
{
    // A refused lock keeps the download's log open; the fresh read shows what holds now.
    const bool done = runDownload(0x40000000);
    OnRefresh();
    return done;
}

bool CQZVAccessPage::OnUnlock()
{
    // The same bit asks for the access state when OnRefresh gives it to an upload; in a download
    // it unlocks. A mask has meaning only together with its direction.
    const bool done = runDownload(0x80000000);
    OnRefresh();
    return done;
}

bool CQZVAccessPage::OnChangePassword()
{
    if (!UpdateData(true))
        return false;
    // The entries are compared as text, not as numbers, so "0123" and "123" differ. After a
    // mismatch all fields keep their content.
    if (QString::fromLatin1(m_strNew.c_str()).compare(QString::fromLatin1(m_strAgain.c_str()), Qt::CaseInsensitive) != 0) {
        PageMessage(PageText(7039), QZVMsg::IconExclamation);
        m_new->setFocus();
        return false;
    }
    // An empty field stands for the default password, for the old and the new one alike. Leaving
    // both new fields empty therefore passes the comparison above and sends the default as the new
    // password.
    const std::string oldPassword = m_strOld.empty() ? QZVDefaultTerminalPassword() : m_strOld;
    const std::string newPassword = m_strNew.empty() ? QZVDefaultTerminalPassword() : m_strNew;
    // Only a change the terminal took empties the fields; a refused one leaves its log open.
    if (!runDownload(0x20000000, oldPassword, newPassword))
        return false;
    m_strAgain.clear();
    m_strNew.clear();
    m_strOld.clear();
    // Writes the emptied strings back to the fields; the read after it updates the old-password
    // field and the button text.
    UpdateData(false);
    OnRefresh();
    return true;
}
