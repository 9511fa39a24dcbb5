/*
 * Sets up a "..." push button that takes neither the focus nor the auto-default role in a dialog.
 */
#include "ui/inplacetriggerbutton.h"

CInplaceTriggerButton::CInplaceTriggerButton(QWidget *parent) : QPushButton(QStringLiteral("..."), parent)
{
    setObjectName(QStringLiteral("1012"));
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}
