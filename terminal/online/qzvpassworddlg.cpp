/*
 * Builds a small modal entry field for a password and, only when the user confirms, copies the
 * typed text into the public string that the caller reads after exec().
 */
#include "terminal/online/qzvpassworddlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CQZVPasswordDlg::CQZVPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName("137");
    setWindowTitle(plat::fromAnsi(plat::LoadString(4607)));
    auto *label = new QLabel(plat::fromAnsi(plat::LoadString(4608)), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1026");
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setMaxLength(4);
    // Zero to four digits count as valid, so an empty or shorter entry such as "12" can also be
    // confirmed.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_edit));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CQZVPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs once, during construction: a password assigned to the member later does not reach the
    // field.
    m_edit->setText(plat::fromAnsi(m_password));
}

CQZVPasswordDlg::~CQZVPasswordDlg() = default;

// Stores the text before the base class ends the dialog; reject() bypasses this, so cancelling
// leaves m_password as it was.
void CQZVPasswordDlg::accept()
{
    m_password = plat::toAnsi(m_edit->text());
    QDialog::accept();
}
