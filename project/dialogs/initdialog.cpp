/*
 * Runs a dialog's start-up once, before it is shown, and supplies the buttons such dialogs share.
 */
#include "project/dialogs/initdialog.h"

#include "platform/codepage.h"

#include <QDialogButtonBox>
#include <QPushButton>

int CInitDialog::exec()
{
    // Done ahead of the modal run, whose own show event then finds the work finished.
    InitDialogOnce();
    return QDialog::exec();
}

void CInitDialog::showEvent(QShowEvent *event)
{
    InitDialogOnce();
    QDialog::showEvent(event);
}

void CInitDialog::InitDialogOnce()
{
    if (m_initialised)
        return;
    // Set before OnInitDialog, so that a show caused from within it does not start it again.
    m_initialised = true;
    if (!m_title.empty())
        setWindowTitle(plat::fromAnsi(m_title));
    OnInitDialog();
}

// The box belongs to the dialog, but it is invisible to its layout until the caller adds it.
QDialogButtonBox *AddOkCancelButtons(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QPushButton *AddBrowseButton(QDialog *dialog)
{
    auto *browse = new QPushButton(QStringLiteral("..."), dialog);
    browse->setObjectName(QStringLiteral("1089"));
    browse->setAutoDefault(false);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    return browse;
}
