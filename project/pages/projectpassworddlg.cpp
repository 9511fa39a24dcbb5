/*
 * Exchanges one password string with a masked edit that OnInitDialog must create before
 * DoDataExchange runs.
 */
#include "project/pages/projectpassworddlg.h"

#include "platform/codepage.h"

#include <QFormLayout>
#include <QLineEdit>

CProjectPasswordDlg::CProjectPasswordDlg()
    : CPropertyPage(333, QStringLiteral("Password"))
{
}

void CProjectPasswordDlg::OnInitDialog()
{
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1079"));
    // Masks the display alone; text() still returns the typed characters, which is what saving
    // stores.
    m_edit->setEchoMode(QLineEdit::Password);
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Password:"), m_edit);
}

bool CProjectPasswordDlg::DoDataExchange(bool save)
{
    if (save)
        m_password = plat::toAnsi(m_edit->text());
    else
        m_edit->setText(plat::fromAnsi(m_password));
    return true;
}
