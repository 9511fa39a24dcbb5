/*
 * Maps Qt's check states to the numbers 0, 1 and 2, steps through them in that order and gives the
 * focus back on Enter.
 */
#include "ui/inplacecheckbox.h"

#include <QKeyEvent>

CInplaceCheckbox::CInplaceCheckbox(QWidget *parent) : QCheckBox(parent)
{
    setObjectName(QStringLiteral("1000"));
    setTristate(true);
}

int CInplaceCheckbox::GetCheck() const
{
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CInplaceCheckbox::SetCheck(int check)
{
    // Values other than 1 and 2 uncheck the box.
    setCheckState(check == 1 ? Qt::Checked : check == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// QCheckBox itself would go from unchecked to partial; this goes 0, 1, 2 and, by (2 + 1) % 3, back
// to 0.
void CInplaceCheckbox::nextCheckState()
{
    SetCheck((GetCheck() + 1) % 3);
}

void CInplaceCheckbox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT focusToParent();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
    event->accept();
}
