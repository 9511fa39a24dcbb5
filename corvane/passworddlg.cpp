/*
 * Asks for a password in a masked field; after exec() has returned Accepted, the caller fetches
 * the text once with takePassword().
 */
#include "corvane/passworddlg.h"

#include "corvane/libtexts.h"

#include "platform/codepage.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

CPasswordDlg::CPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("137"));
    setWindowTitle(libText(13700));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(libText(13710), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1026"));
    m_edit->setEchoMode(QLineEdit::Password);
    // Limits the characters typed; takePassword() applies the same limit to the converted bytes.
    m_edit->setMaxLength(29);
    layout->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(libText(13701), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    // Return in the edit field accepts the dialog.
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(libText(13702), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string CPasswordDlg::takePassword()
{
    // Converted before the field is cleared, so a second call gets an empty text.
    std::string password = plat::toAnsi(m_edit->text());
    m_edit->clear();
    // The limit the session also keeps: with "LX" in front, the command is at most 31 bytes.
    if (password.size() > 29)
        password.resize(29);
    return password;
}

} // namespace corvane
